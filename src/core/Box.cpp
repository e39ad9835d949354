/*
 * Seals and opens messages and bulk bytes with AES-256-GCM through OpenSSL, under a key derived
 * once in the constructor. seal() and open() convert Qt objects and leave the envelope to
 * sealJson() and openJson(); sealBytes() and openBytes() use the flat blob; both formats go
 * through encrypt() and decrypt(). encryptor() and decryptor() instead hand out a Stream that
 * keeps the cipher state between slices: update() for the data in order, then tag() or verify()
 * once at the end.
 */
#include "core/Box.h"

#include "core/JsonText.h"

#include "core/Base64.h"
#include "core/RandomHex.h"

#include <QJsonDocument>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <utility>

namespace kovela {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The owner frees the context on every return path. It is null when allocation failed, so callers
// test it before use.
CipherCtx newCtx() { return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

// EVP update lengths are ints: feed large buffers in slices.
constexpr qsizetype kSlice = 1 << 30;

std::array<unsigned char, 32> sha256(const QByteArray& bytes) {
  std::array<unsigned char, 32> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()),
         digest.data());
  return digest;
}

const unsigned char* u8(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

}  // namespace

Box::Box(const QString& passphrase) {
  // Key and hash both come from the normalised text, so " abcd-efgh" and "ABCD-EFGH" make equal
  // boxes. checkKey() has to normalise its candidate the same way.
  const QString normalized = normalizeKey(passphrase);
  key_ = deriveKey(normalized);
  keyHash_ = sha256(normalized.toUtf8());
}

QString Box::normalizeKey(const QString& key) { return key.trimmed().toUpper(); }

Box::Key Box::deriveKey(const QString& normalizedKey) {
  const QByteArray password = normalizedKey.toUtf8();
  Key out{};
  // sizeof counts the terminating zero of the salt, hence the - 1; including it would derive a
  // different key from the same text.
  PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()), u8(kSalt),
                    static_cast<int>(sizeof(kSalt) - 1), kIterations, EVP_sha256(),
                    static_cast<int>(out.size()), out.data());
  return out;
}

QString Box::generateKey() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  // The literal 32 in the rejection test and in the modulus below relies on this length.
  static_assert(sizeof(kAlphabet) - 1 == 32);
  QString out;
  for (int position = 0; position < 16; ++position) {
    // A dash goes in before positions 4, 8 and 12, so the result has 16 + 3 = 19 characters.
    if (position > 0 && position % 4 == 0) out += u'-';
    // Rejection sampling: only bytes below the largest multiple of the alphabet size are used,
    // so every symbol is equally likely (with 32 symbols no byte is ever rejected).
    unsigned char byte = 0;
    do {
      secureRandom(&byte, 1);
    } while (byte >= 256 - (256 % 32));
    out += QLatin1Char(kAlphabet[byte % 32]);
  }
  return out;
}

// `out` needs plain.size() bytes, as GCM keeps the length. The nonce is drawn anew on every call
// because repeating one under the same key breaks GCM. After false the outputs may be partly
// written and must be dropped.
bool Box::encrypt(QByteArrayView plain, unsigned char* nonce, unsigned char* tag, unsigned char* out) const {
  secureRandom(nonce, kNonceSize);
  CipherCtx ctx = newCtx();
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(), nonce) != 1) {
    return false;
  }
  int written = 0;
  // Empty input skips the loop, but the final step still produces a tag, so an empty message is
  // authenticated too.
  for (qsizetype done = 0; done < plain.size(); done += kSlice) {
    const int slice = static_cast<int>(std::min(kSlice, plain.size() - done));
    if (EVP_EncryptUpdate(ctx.get(), out + done, &written, u8(plain.data() + done), slice) != 1) return false;
  }
  // The tag can be fetched only after the final step, so these two calls keep this order. GCM has
  // no padding, so the final step writes nothing past the end of `out`.
  return EVP_EncryptFinal_ex(ctx.get(), out + plain.size(), &written) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
}

// The plaintext reaches `out` before the tag is checked. On false those bytes are unauthenticated,
// and the callers discard the buffer.
bool Box::decrypt(QByteArrayView nonce, QByteArrayView tag, QByteArrayView cipher, unsigned char* out) const {
  // Checked first, because the calls below read exactly 12 and 16 bytes through bare pointers.
  if (nonce.size() != kNonceSize || tag.size() != kTagSize) return false;
  CipherCtx ctx = newCtx();
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(), u8(nonce.data())) != 1) {
    return false;
  }
  int written = 0;
  for (qsizetype done = 0; done < cipher.size(); done += kSlice) {
    const int slice = static_cast<int>(std::min(kSlice, cipher.size() - done));
    if (EVP_DecryptUpdate(ctx.get(), out + done, &written, u8(cipher.data() + done), slice) != 1) return false;
  }
  // The control call takes a non-const pointer, so it gets a copy of the tag. It must be set
  // before the final step, which does the comparison.
  std::array<unsigned char, kTagSize> expected{};
  std::copy_n(u8(tag.data()), kTagSize, expected.begin());
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, expected.data()) != 1) return false;
  return EVP_DecryptFinal_ex(ctx.get(), out + cipher.size(), &written) == 1;
}

std::optional<QByteArray> Box::seal(const QJsonObject& message) const {
  return sealJson(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

std::optional<QByteArray> Box::sealJson(QByteArrayView plain) const {
  std::array<unsigned char, kNonceSize> nonce{};
  std::array<unsigned char, kTagSize> tag{};
  QByteArray cipher(plain.size(), Qt::Uninitialized);
  if (!encrypt(plain, nonce.data(), tag.data(), reinterpret_cast<unsigned char*>(cipher.data()))) {
    return std::nullopt;
  }
  // The envelope as Qt writes it: members in sorted order, no spaces.
  const QByteArray data = base64Encode(cipher);
  QByteArray envelope;
  // 80 covers everything but the data: 28 characters of fixed text, 16 for the nonce and 24 for
  // the tag make 68.
  envelope.reserve(data.size() + 80);
  envelope.append("{\"data\":\"").append(data);
  envelope.append("\",\"iv\":\"").append(base64Encode(QByteArrayView(nonce.data(), kNonceSize)));
  envelope.append("\",\"tag\":\"").append(base64Encode(QByteArrayView(tag.data(), kTagSize))).append("\"}");
  return envelope;
}

// Members that are not valid Base64 still pass here; openJson() refuses them.
bool Box::looksSealed(QByteArrayView bytes) { return readEnvelope(bytes).has_value(); }

std::optional<QByteArray> Box::openJson(QByteArrayView envelope) const {
  const std::optional<EnvelopeFields> fields = readEnvelope(envelope);
  if (!fields) return std::nullopt;
  const std::optional<QByteArray> nonce = base64DecodeStrict(fields->iv);
  const std::optional<QByteArray> tag = base64DecodeStrict(fields->tag);
  // Only the data gets spare room, since its buffer becomes the returned plaintext. Decryption
  // keeps the length, so the room still follows the end.
  std::optional<QByteArray> plain = base64DecodeStrict(fields->data, kJsonPadding);
  if (!nonce || !tag || !plain) return std::nullopt;
  // GCM decrypts in place when input and output are the same storage.
  auto* data = reinterpret_cast<unsigned char*>(plain->data());
  if (!decrypt(*nonce, *tag, QByteArrayView(plain->constData(), plain->size()), data)) return std::nullopt;
  return plain;
}

std::optional<QJsonObject> Box::open(QByteArrayView envelope) const {
  const std::optional<QByteArray> plain = openJson(envelope);
  if (!plain) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument message = QJsonDocument::fromJson(*plain, &error);
  // Valid JSON that is not an object, such as an array, fails just like a wrong key.
  if (error.error != QJsonParseError::NoError || !message.isObject()) return std::nullopt;
  return message.object();
}

std::optional<QByteArray> Box::sealBytes(QByteArrayView plain) const {
  QByteArray blob(kBlobOverhead + plain.size(), Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  // The nonce lands at 0, the tag at 12 and the ciphertext at 28, so 3 plain bytes give a blob of
  // 31.
  if (!encrypt(plain, out, out + kNonceSize, out + kBlobOverhead)) return std::nullopt;
  return blob;
}

std::optional<QByteArray> Box::openBytes(QByteArrayView blob) const {
  // Exactly 28 bytes is the blob of an empty message; with fewer, the slices below would run out
  // of range.
  if (blob.size() < kBlobOverhead) return std::nullopt;
  QByteArray plain(blob.size() - kBlobOverhead, Qt::Uninitialized);
  if (!decrypt(blob.first(kNonceSize), blob.sliced(kNonceSize, kTagSize), blob.sliced(kBlobOverhead),
               reinterpret_cast<unsigned char*>(plain.data()))) {
    return std::nullopt;
  }
  return plain;
}

std::optional<QByteArray> Box::openBytesInPlace(QByteArray blob) const {
  if (blob.size() < kBlobOverhead) return std::nullopt;
  auto* data = reinterpret_cast<unsigned char*>(blob.data());  // detaches if shared
  // Taken after data(), because a detach moves the bytes and an earlier view would point at the
  // old storage.
  const QByteArrayView view(blob.constData(), blob.size());
  // GCM decrypts in place when input and output are the same storage.
  if (!decrypt(view.first(kNonceSize), view.sliced(kNonceSize, kTagSize), view.sliced(kBlobOverhead),
               data + kBlobOverhead)) {
    return std::nullopt;
  }
  blob.remove(0, kBlobOverhead);  // moves the start of the array, not the bytes
  return blob;
}

// The source is left with null, which its destructor can pass to the free function, so a context
// has one owner at a time.
Box::Stream::Stream(Stream&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

Box::Stream& Box::Stream::operator=(Stream&& other) noexcept {
  // Without this test a self-move would free the context it is meant to keep.
  if (this != &other) {
    EVP_CIPHER_CTX_free(ctx_);
    ctx_ = std::exchange(other.ctx_, nullptr);
  }
  return *this;
}

Box::Stream::~Stream() { EVP_CIPHER_CTX_free(ctx_); }

// The direction was fixed when the context was set up, so this serves both encryption and
// decryption. How the data is cut into calls does not change the result, but its order does.
// Decrypted bytes stay unauthenticated until verify() returns true.
bool Box::Stream::update(const char* in, char* out, qint64 size) {
  int written = 0;
  for (qint64 done = 0; done < size; done += kSlice) {
    const int slice = static_cast<int>(std::min<qint64>(kSlice, size - done));
    if (EVP_CipherUpdate(ctx_, reinterpret_cast<unsigned char*>(out + done), &written, u8(in + done), slice) != 1) {
      return false;
    }
  }
  return true;
}

// Ends the encryption: no update() may follow. `none` only satisfies the call, since GCM has no
// bytes left to give.
std::optional<std::array<unsigned char, Box::kTagSize>> Box::Stream::tag() {
  std::array<unsigned char, kTagSize> tag{};
  unsigned char none[16];
  int written = 0;
  if (EVP_CipherFinal_ex(ctx_, none, &written) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1) {
    return std::nullopt;
  }
  return tag;
}

// Ends the decryption and compares the tag set in decryptor(). On false, everything update() gave
// out has to be thrown away.
bool Box::Stream::verify() {
  unsigned char none[16];
  int written = 0;
  return EVP_CipherFinal_ex(ctx_, none, &written) == 1;
}

// The caller picks the nonce here, unlike in encrypt(), and must not use one twice under the same
// key.
std::optional<Box::Stream> Box::encryptor(const unsigned char* nonce) const {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return std::nullopt;
  // The stream owns the context from here on, so the early return below frees it.
  Stream stream(ctx);
  if (EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key_.data(), nonce) != 1) return std::nullopt;
  return stream;
}

std::optional<Box::Stream> Box::decryptor(const unsigned char* nonce, const unsigned char* tag) const {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return std::nullopt;
  Stream stream(ctx);
  std::array<unsigned char, kTagSize> expected{};
  std::copy_n(tag, kTagSize, expected.begin());
  if (EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key_.data(), nonce) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, expected.data()) != 1) {
    return std::nullopt;
  }
  return stream;
}

bool Box::checkKey(const std::optional<QString>& candidate) const {
  if (!candidate) return false;
  const std::array<unsigned char, 32> digest = sha256(normalizeKey(*candidate).toUtf8());
  unsigned char difference = 0;
  // Differences are gathered with OR and no early exit, so the time taken does not show where the
  // first unequal byte is.
  for (std::size_t i = 0; i < digest.size(); ++i) difference |= digest[i] ^ keyHash_[i];
  return difference == 0;
}

}  // namespace kovela
