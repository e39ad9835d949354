// The update manifest and its signature file, as a server (or anyone between it and us) could
// serve them: the bytes are parsed as a manifest, compared as versions, and checked as a signature
// file against the manifest's own bytes.
#include "FuzzSupport.h"

#include "updater/Manifest.h"
#include "updater/UpdateKey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ensureApplication();
  static const std::optional<kovela::UpdateKey> key =
      kovela::UpdateKey::fromBase64(QStringLiteral("BJCaeN5QVAZGLLKNm54nGJdTZ2KZMI0Tpk7lpAP96ApEBPPHzVJ0U7cYASL4KAIGSJ9p90RuXon8dw2U5OvcH2U="));
  const QByteArray bytes = bytesOf(data, size);
  if (const std::optional<kovela::Manifest> manifest = kovela::parseManifest(bytes)) {
    kovela::isNewer(manifest->version, QStringLiteral("1.2.3"));
    kovela::isNewer(QStringLiteral("1.2.3"), manifest->version);
  }
  const qsizetype half = bytes.size() / 2;
  kovela::isNewer(QString::fromUtf8(bytes.left(half)), QString::fromUtf8(bytes.mid(half)));
  if (key) key->verify(bytes.left(half), bytes.mid(half));
  kovela::UpdateKey::fromBase64(QString::fromLatin1(bytes.left(100)));
  return 0;
}
