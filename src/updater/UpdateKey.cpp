/*
 * Builds a P-256 public key from base64 text and checks detached ECDSA signatures with it through
 * OpenSSL's EVP interface. Outside callers get a key from fromBase64, which hands one out after
 * the curve check has passed; verify then works with that key and makes a new digest context on
 * each call.
 */
#include "updater/UpdateKey.h"

#include "core/Base64.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace kovela {
namespace {

constexpr qsizetype kPointBytes = 65;       // 0x04 || X || Y
// Each INTEGER has 2 bytes of tag and length before at most 33 of content, and the SEQUENCE adds
// 2: 2 + 2 * 35 = 72.
constexpr qsizetype kMaxSignatureBytes = 72;  // DER of two 33-byte integers

struct ContextFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

std::optional<UpdateKey> UpdateKey::fromBase64(const QString& text) {
  const std::optional<QByteArray> point = base64DecodeStrict(text.toLatin1());
  // The size test comes before at(0), which must not be called on an empty array.
  if (!point || point->size() != kPointBytes || point->at(0) != 0x04) return std::nullopt;

  // The parameters below hold pointers, not copies, so `group` and `pub` must stay alive and
  // unchanged until EVP_PKEY_fromdata returns.
  char group[] = "prime256v1";
  QByteArray pub = *point;
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub.data(), size_t(pub.size())),
      OSSL_PARAM_construct_end(),
  };
  std::unique_ptr<EVP_PKEY_CTX, ContextFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) != 1) {
    return std::nullopt;
  }
  std::shared_ptr<EVP_PKEY> key(raw, EVP_PKEY_free);
  // fromdata takes the coordinates as given; the point must also lie on the curve.
  std::unique_ptr<EVP_PKEY_CTX, ContextFree> check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) return std::nullopt;
  return UpdateKey(std::move(key));
}

bool UpdateKey::verify(QByteArrayView body, QByteArrayView signatureFile) const {
  const std::optional<QByteArray> der = base64DecodeStrict(signatureFile.trimmed());
  if (!der || der->isEmpty() || der->size() > kMaxSignatureBytes) return false;
  std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
  // OpenSSL also refuses a signature that is not in canonical DER or has bytes after it.
  return ctx && EVP_DigestVerifyInit_ex(ctx.get(), nullptr, "SHA256", nullptr, nullptr, key_.get(), nullptr) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(der->constData()), size_t(der->size()),
                          reinterpret_cast<const unsigned char*>(body.data()), size_t(body.size())) == 1;
}

}  // namespace kovela
