#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>

struct evp_cipher_ctx_st;

namespace kovela {

// The cipher made from the pairing key: AES-256-GCM under a key derived with
// PBKDF2-HMAC-SHA256 (salt "morvelta-x7k2", 100,000 rounds), a fresh 12-byte nonce per call, a
// 16-byte tag and no associated data. Two encodings:
//   envelope: JSON {"iv","tag","data"} with standard Base64 members, for small JSON messages;
//   blob:     nonce(12) + tag(16) + ciphertext, for bulk bytes.
// Every failure (wrong key, tampering, malformed input) is an absent result; nothing is logged.
//
// Immutable after construction, so one instance may be used from any number of threads.
// Construction runs the key derivation (tens of milliseconds): never per message.
class Box {
 public:
  static constexpr int kNonceSize = 12;
  static constexpr int kTagSize = 16;
  static constexpr int kBlobOverhead = kNonceSize + kTagSize;
  static constexpr int kIterations = 100'000;
  static constexpr char kSalt[] = "morvelta-x7k2";
  using Key = std::array<unsigned char, 32>;

  explicit Box(const QString& passphrase);

  // Surrounding whitespace and line breaks removed, upper-cased; inner characters stay.
  static QString normalizeKey(const QString& key);
  // PBKDF2 output for an already normalised key.
  static Key deriveKey(const QString& normalizedKey);
  // A new key of 16 symbols from "ABCDEFGHJKLMNPQRSTUVWXYZ23456789" in groups of four joined by "-".
  static QString generateKey();

  std::optional<QByteArray> seal(const QJsonObject& message) const;
  std::optional<QJsonObject> open(QByteArrayView envelope) const;
  // The same two for messages whose JSON is written and read without Qt's object model: sealJson
  // takes the message's JSON bytes; openJson gives them back, in a buffer with kJsonPadding bytes
  // of room after its end (the text message decoder uses them instead of copying).
  std::optional<QByteArray> sealJson(QByteArrayView json) const;
  std::optional<QByteArray> openJson(QByteArrayView envelope) const;
  std::optional<QByteArray> sealBytes(QByteArrayView plain) const;
  std::optional<QByteArray> openBytes(QByteArrayView blob) const;

  // openBytes that decrypts inside the blob's own storage: no second buffer of the blob's size.
  std::optional<QByteArray> openBytesInPlace(QByteArray blob) const;

  // True when the bytes have the shape of an envelope (a JSON object with text members "iv", "tag"
  // and "data"), whatever key sealed them.
  static bool looksSealed(QByteArrayView bytes);

  // True when the candidate's normalised SHA-256 equals the pairing key's; compared in constant time.
  bool checkKey(const std::optional<QString>& candidate) const;

  // AES-GCM over a blob that is never held whole, slice by slice: the same key, nonce and tag as
  // sealBytes/openBytes. Owned by one thread at a time.
  class Stream {
   public:
    Stream(Stream&&) noexcept;
    Stream& operator=(Stream&&) noexcept;
    ~Stream();
    // Encrypts or decrypts the next `size` bytes; `out` may be `in`.
    bool update(const char* in, char* out, qint64 size);
    // Encrypting: the tag of everything passed through update().
    std::optional<std::array<unsigned char, kTagSize>> tag();
    // Decrypting: whether the tag given at the start authenticates everything passed through.
    bool verify();

   private:
    friend class Box;
    explicit Stream(evp_cipher_ctx_st* ctx) : ctx_(ctx) {}
    evp_cipher_ctx_st* ctx_ = nullptr;
  };
  std::optional<Stream> encryptor(const unsigned char* nonce) const;
  std::optional<Stream> decryptor(const unsigned char* nonce, const unsigned char* tag) const;

 private:
  bool encrypt(QByteArrayView plain, unsigned char* nonce, unsigned char* tag, unsigned char* out) const;
  bool decrypt(QByteArrayView nonce, QByteArrayView tag, QByteArrayView cipher, unsigned char* out) const;

  Key key_{};
  std::array<unsigned char, 32> keyHash_{};
};

}  // namespace kovela
