#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

struct evp_pkey_st;

namespace kovela::ble {

// The key schedule of a Bluetooth pairing: P-256 ECDH, HKDF-SHA256 and the six-digit code, with
// OpenSSL 3. Public keys travel in the uncompressed X9.63 form (0x04, X, Y: 65 bytes).
// Everything here is pure computation, safe on any thread; failures are absent results.

constexpr char kHkdfSalt[] = "marlowe-link-id-q7";  // 18 bytes
constexpr char kCodeLabel[] = "kovela-pair-v1";     // 14 bytes, first in the code digest
constexpr int kPublicKeySize = 65;
constexpr int kPairKeySize = 32;

class P256KeyPair {
 public:
  static std::optional<P256KeyPair> generate();
  // From a 32-byte private scalar (for tests with fixed keys).
  static std::optional<P256KeyPair> fromPrivate(QByteArrayView scalar);

  QByteArray publicKey() const;  // X9.63, 65 bytes
  evp_pkey_st* get() const { return key_.get(); }

 private:
  explicit P256KeyPair(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
  std::shared_ptr<evp_pkey_st> key_;
};

// True when the bytes are a point on P-256 in X9.63 form.
bool isP256PublicKey(QByteArrayView x963);

struct PairingSecrets {
  QByteArray pairKey;  // 32 bytes
  QString code;        // six digits
};

// Both sides run this with their own private key and the other side's public key; the two public
// keys are given in the roles they play (initiator first). Nothing when the other key is invalid.
std::optional<PairingSecrets> derivePairing(const P256KeyPair& own, QByteArrayView theirs, QByteArrayView initiatorPub,
                                            QByteArrayView responderPub);

// The code of a digest's first four bytes: their big-endian value modulo 1,000,000 as six digits.
QString codeFromDigest(QByteArrayView digest);

// AES-256-GCM combined form: nonce (12) | ciphertext | tag (16), no associated data.
std::optional<QByteArray> sealCombined(QByteArrayView key, QByteArrayView plain);
std::optional<QByteArray> openCombined(QByteArrayView key, QByteArrayView box);

}  // namespace kovela::ble
