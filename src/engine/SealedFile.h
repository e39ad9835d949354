#pragma once

#include "core/Body.h"
#include "core/Box.h"
#include "engine/Transfers.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <array>
#include <memory>
#include <optional>

namespace kovela {

// A file sent as a sealed blob (nonce, tag, ciphertext) without ever being held whole. The blob
// puts the tag first, so seal() reads the file once, encrypting it with a fresh nonce only to learn
// the tag, and hashes what it read. Each delivery (open()) reads the file again and encrypts it on
// the fly with the same key and nonce, which gives the same ciphertext as long as the file is
// unchanged. A file that changes (its size or modification time, checked before each slice; its
// contents, through the tag computed on the way) fails that delivery before its last slice leaves,
// so a receiver never completes a blob that does not match its tag.
//
// seal() runs away from the main thread (it reads and encrypts the whole file); open()'s sources
// run on the push client's thread. Immutable once made; the file stays open until the last source
// and the SealedFile are gone, so its path may disappear meanwhile (a shared copy is removed as
// soon as it is sealed).
class SealedFile : public std::enable_shared_from_this<SealedFile> {
 public:
  // Nothing when the file cannot be read to its end (`error` then says why, in words for the user).
  static std::shared_ptr<const SealedFile> seal(std::shared_ptr<const Box> box, const QString& path, QString& error);
  ~SealedFile();
  SealedFile(const SealedFile&) = delete;
  SealedFile& operator=(const SealedFile&) = delete;

  qint64 size() const { return size_; }  // content bytes
  qint64 blobSize() const { return size_ + Box::kBlobOverhead; }
  const QByteArray& sha256() const { return sha256_; }  // 32 bytes
  QString fileName() const { return fileName_; }

  // One delivery's body. `progress` (optional) counts the bytes made and may cancel it.
  std::unique_ptr<BodySource> open(std::shared_ptr<TransferProgress> progress) const;

  static constexpr qint64 kSlice = 1 << 20;

 private:
  SealedFile() = default;
  friend class SealedFileSource;
  bool unchanged() const;

  std::shared_ptr<const Box> box_;
  int fd_ = -1;
  struct stat identity_ {};
  qint64 size_ = 0;
  std::array<unsigned char, Box::kNonceSize> nonce_{};
  std::array<unsigned char, Box::kTagSize> tag_{};
  QByteArray sha256_;
  QString fileName_;
};

}  // namespace kovela
