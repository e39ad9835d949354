/*
 * Wraps OpenSSL for the steps of a pairing. A P256KeyPair is generated or rebuilt from a scalar,
 * and its public bytes go to the other side. derivePairing validates the bytes that come back,
 * runs ECDH, and turns the shared secret into a pair key by HKDF and into a short code by SHA-256.
 * The pair key then serves sealCombined and openCombined. No state is kept between calls, and
 * contexts sit in smart pointers so that early returns free them.
 */
#include "bluetooth/PairingCrypto.h"

#include "core/RandomHex.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/ec.h>
#include <openssl/sha.h>

#include <QtEndian>

namespace kovela::ble {
namespace {

constexpr int kNonce = 12;
constexpr int kTag = 16;
constexpr char kCurve[] = "P-256";

const unsigned char* u8(const char* p) { return reinterpret_cast<const unsigned char*>(p); }
unsigned char* u8(char* p) { return reinterpret_cast<unsigned char*>(p); }

// The free function is a template argument, so the deleter stores nothing and is called only for
// non-null pointers.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX, EVP_KDF_CTX_free>>;

std::shared_ptr<EVP_PKEY> own(EVP_PKEY* key) { return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free); }

// A P-256 public key from X9.63 bytes; checked to be a point on the curve.
std::shared_ptr<EVP_PKEY> publicFrom(QByteArrayView x963) {
  // The size is tested first, which also keeps the index off an empty view.
  if (x963.size() != kPublicKeySize || x963[0] != 0x04) return nullptr;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(kCurve), 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char*>(x963.data()),
                                        static_cast<size_t>(x963.size())),
      OSSL_PARAM_construct_end()};
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 || EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1) {
    return nullptr;
  }
  // Owned before the check, so a key that fails it is freed on return.
  std::shared_ptr<EVP_PKEY> owned = own(key);
  PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) return nullptr;
  return owned;
}

// The first derive call, with a null buffer, only reports the length. For P-256 the secret is the
// X coordinate of the shared point, hence 32 bytes; the second call writes it.
std::optional<QByteArray> ecdh(EVP_PKEY* mine, EVP_PKEY* theirs) {
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, mine, nullptr));
  size_t length = 0;
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), theirs) != 1 ||
      EVP_PKEY_derive(ctx.get(), nullptr, &length) != 1 || length != 32) {
    return std::nullopt;
  }
  QByteArray secret(static_cast<qsizetype>(length), Qt::Uninitialized);
  if (EVP_PKEY_derive(ctx.get(), u8(secret.data()), &length) != 1) return std::nullopt;
  return secret;
}

// No mode is set, so HKDF runs both extract and expand, and size is the number of bytes expanded.
// A length of 0 for the digest name makes OpenSSL measure the string itself.
std::optional<QByteArray> hkdfSha256(QByteArrayView secret, QByteArrayView salt, QByteArrayView info, int size) {
  std::unique_ptr<EVP_KDF, Deleter<EVP_KDF, EVP_KDF_free>> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) return std::nullopt;
  KdfCtx ctx(EVP_KDF_CTX_new(kdf.get()));
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(secret.data()), static_cast<size_t>(secret.size())),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), static_cast<size_t>(salt.size())),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), static_cast<size_t>(info.size())),
      OSSL_PARAM_construct_end()};
  QByteArray out(size, Qt::Uninitialized);
  if (!ctx || EVP_KDF_derive(ctx.get(), u8(out.data()), static_cast<size_t>(size), params) != 1) return std::nullopt;
  return out;
}

}  // namespace

std::optional<P256KeyPair> P256KeyPair::generate() {
  EVP_PKEY* key = EVP_EC_gen(kCurve);
  if (!key) return std::nullopt;
  return P256KeyPair(own(key));
}

std::optional<P256KeyPair> P256KeyPair::fromPrivate(QByteArrayView scalar) {
  if (scalar.size() != 32) return std::nullopt;
  // The public point is computed from the scalar by the provider when it is not given.
  BIGNUM* number = BN_bin2bn(u8(scalar.data()), 32, nullptr);
  if (!number) return std::nullopt;
  unsigned char little[32];
  // The scalar arrives big-endian, while OSSL_PARAM integers use the machine's byte order,
  // little-endian here. Padding keeps the full width: a scalar of 1 becomes 01 followed by 31 zero
  // bytes.
  BN_bn2lebinpad(number, little, 32);
  BN_free(number);
  std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>> point(group ? EC_POINT_new(group.get()) : nullptr);
  std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> priv(BN_bin2bn(u8(scalar.data()), 32, nullptr));
  unsigned char pub[kPublicKeySize];
  // The public point is the scalar times the curve's generator, computed here and passed along
  // with the private key. A zero scalar gives the point at infinity, which encodes to one byte
  // instead of 65, so the result is absent.
  if (!point || !priv || EC_POINT_mul(group.get(), point.get(), priv.get(), nullptr, nullptr, nullptr) != 1 ||
      EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, pub, sizeof pub, nullptr) != sizeof pub) {
    return std::nullopt;
  }
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(kCurve), 0),
      OSSL_PARAM_construct_BN(OSSL_PKEY_PARAM_PRIV_KEY, little, sizeof little),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub, sizeof pub),
      OSSL_PARAM_construct_end()};
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 || EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params) != 1) {
    return std::nullopt;
  }
  return P256KeyPair(own(key));
}

QByteArray P256KeyPair::publicKey() const {
  QByteArray out(kPublicKeySize, Qt::Uninitialized);
  size_t length = 0;
  // A failed call or an encoding of another length gives an empty array, which callers must tell
  // from a key.
  if (EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY, u8(out.data()), static_cast<size_t>(out.size()),
                                      &length) != 1 ||
      length != kPublicKeySize) {
    return {};
  }
  return out;
}

bool isP256PublicKey(QByteArrayView x963) { return publicFrom(x963) != nullptr; }

QString codeFromDigest(QByteArrayView digest) {
  // Reads four bytes without checking the size, so the digest must have at least that many. Bytes
  // 00 0F 42 41 are 1,000,001, which leaves 1 and is shown as "000001".
  const quint32 number = qFromBigEndian<quint32>(digest.data());
  return QStringLiteral("%1").arg(number % 1'000'000u, 6, 10, QLatin1Char('0'));
}

std::optional<PairingSecrets> derivePairing(const P256KeyPair& own, QByteArrayView theirs, QByteArrayView initiatorPub,
                                            QByteArrayView responderPub) {
  const std::shared_ptr<EVP_PKEY> other = publicFrom(theirs);
  if (!other) return std::nullopt;
  const std::optional<QByteArray> shared = ecdh(own.get(), other.get());
  if (!shared) return std::nullopt;

  // The order is by role, not by own and other: if each side put its own key first, the two would
  // derive different pair keys.
  QByteArray info = initiatorPub.toByteArray();
  info.append(responderPub);
  // The size less one drops the terminating zero, which would otherwise become part of the salt
  // and change the key.
  const std::optional<QByteArray> pairKey = hkdfSha256(*shared, QByteArrayView(kHkdfSalt, sizeof kHkdfSalt - 1), info, kPairKeySize);
  if (!pairKey) return std::nullopt;

  std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>> sha(EVP_MD_CTX_new());
  unsigned char digest[SHA256_DIGEST_LENGTH];
  unsigned int digestSize = 0;
  // The code covers both public keys and the secret, so sides that saw different keys will almost
  // surely show different codes.
  if (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(sha.get(), kCodeLabel, sizeof kCodeLabel - 1) != 1 ||
      EVP_DigestUpdate(sha.get(), initiatorPub.data(), static_cast<size_t>(initiatorPub.size())) != 1 ||
      EVP_DigestUpdate(sha.get(), responderPub.data(), static_cast<size_t>(responderPub.size())) != 1 ||
      EVP_DigestUpdate(sha.get(), shared->constData(), static_cast<size_t>(shared->size())) != 1 ||
      EVP_DigestFinal_ex(sha.get(), digest, &digestSize) != 1) {
    return std::nullopt;
  }
  return PairingSecrets{*pairKey, codeFromDigest(QByteArrayView(reinterpret_cast<const char*>(digest), sizeof digest))};
}

std::optional<QByteArray> sealCombined(QByteArrayView key, QByteArrayView plain) {
  if (key.size() != kPairKeySize) return std::nullopt;
  // Five plain bytes give a box of 12 + 5 + 16 = 33.
  QByteArray box(kNonce + plain.size() + kTag, Qt::Uninitialized);
  unsigned char* nonce = u8(box.data());
  // A fresh nonce for each box, because GCM loses its protection when a nonce repeats under the
  // same key.
  secureRandom(nonce, kNonce);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int written = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u8(key.data()), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nonce + kNonce, &written, u8(plain.data()), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), nonce + kNonce + written, &written) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, nonce + kNonce + plain.size()) != 1) {
    return std::nullopt;
  }
  return box;
}

std::optional<QByteArray> openCombined(QByteArrayView key, QByteArrayView box) {
  // A box of exactly 28 bytes is valid and holds an empty text; anything shorter would make
  // cipherSize negative.
  if (key.size() != kPairKeySize || box.size() < kNonce + kTag) return std::nullopt;
  const qsizetype cipherSize = box.size() - kNonce - kTag;
  QByteArray plain(cipherSize, Qt::Uninitialized);
  unsigned char tag[kTag];
  // Copied because the control call takes a writable pointer and the box is read-only.
  std::copy_n(u8(box.data()) + kNonce + cipherSize, kTag, tag);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int written = 0;
  // Update writes plain text before anything is verified; the tag is compared in the final step,
  // so it must be set before that, and plain is returned only once it matches. A wrong key or a
  // changed byte gives nothing.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u8(key.data()), u8(box.data())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), u8(plain.data()), &written, u8(box.data()) + kNonce, static_cast<int>(cipherSize)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), u8(plain.data()) + written, &written) != 1) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace kovela::ble
