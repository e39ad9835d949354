// Opening sealed envelopes: the outer JSON and Base64 checks on the bytes as they come, and the
// sealed message parser on the bytes as the plaintext of an envelope made with the right key
// (what a machine with our key could send).
#include "core/Base64.h"
#include "core/Box.h"

#include "FuzzSupport.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kovela::Box box(QStringLiteral("FUZZ-KEYS-FUZZ-KEYS"));
  const QByteArray bytes = bytesOf(data, size);
  box.open(bytes);

  // A blob holds the same nonce, tag and ciphertext an envelope carries in Base64.
  const QByteArray blob = *box.sealBytes(bytes);
  const QJsonObject envelope{
      {QStringLiteral("iv"), QString::fromLatin1(kovela::base64Encode(blob.first(kovela::Box::kNonceSize)))},
      {QStringLiteral("tag"), QString::fromLatin1(kovela::base64Encode(blob.sliced(kovela::Box::kNonceSize, kovela::Box::kTagSize)))},
      {QStringLiteral("data"), QString::fromLatin1(kovela::base64Encode(blob.sliced(kovela::Box::kBlobOverhead)))}};
  const std::optional<QJsonObject> opened = box.open(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
  if (opened) {
    // Whatever opens must survive a round trip through seal.
    const std::optional<QByteArray> again = box.seal(*opened);
    if (!again || box.open(*again) != opened) __builtin_trap();
  }
  return 0;
}
