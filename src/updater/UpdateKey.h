#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;

namespace kovela {

// The update-signing public key: a P-256 point in the uncompressed X9.63 form (0x04, X, Y; 65
// bytes), written as standard base64 (88 characters). Verifies the detached signature of a
// manifest: ECDSA with SHA-256 over the manifest's exact bytes.
//
// Immutable after construction; safe to use from any thread.
class UpdateKey {
 public:
  // Nothing when the text is not base64 of 65 bytes, or the point is not on the curve.
  static std::optional<UpdateKey> fromBase64(const QString& text);

  // `signatureFile` is the signature file as served: base64 of a DER-encoded ECDSA signature,
  // with white space and line breaks around it allowed. False for anything that is not such a
  // signature over exactly `body`.
  bool verify(QByteArrayView body, QByteArrayView signatureFile) const;

 private:
  explicit UpdateKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
  std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace kovela
