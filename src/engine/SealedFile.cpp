/*
 * Encrypts a file twice with one key and nonce: seal() does it to learn the tag and hash, and each
 * SealedFileSource does it again while sending. The sources share the SealedFile's descriptor but
 * read with pread, which leaves the file position alone, so deliveries do not disturb each other.
 * Each source keeps its own cipher stream and must produce its slices in order from the start.
 * Failures reach the caller as -1 from read(), with the words in error().
 */
#include "engine/SealedFile.h"

#include "core/RandomHex.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kovela {
namespace {

QString changedText() { return QCoreApplication::translate("Engine", "Dosya gönderilirken değişti"); }
QString unreadableText() { return QCoreApplication::translate("Engine", "Dosya okunamadı"); }
QString cancelledText() { return QCoreApplication::translate("Engine", "İptal edildi"); }

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Reads exactly `size` bytes at `offset`, or fails.
bool readAt(int fd, char* into, qint64 size, qint64 offset) {
  while (size > 0) {
    const ssize_t n = pread(fd, into, static_cast<size_t>(size), offset);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended early, which is a failure because the caller asked for bytes that
    // existed when the size was taken.
    if (n <= 0) return false;
    into += n;
    size -= n;
    offset += n;
  }
  return true;
}

}  // namespace

// One delivery: the nonce and tag, then the ciphertext made slice by slice from the file.
class SealedFileSource final : public BodySource {
 public:
  SealedFileSource(std::shared_ptr<const SealedFile> file, std::shared_ptr<TransferProgress> progress)
      : file_(std::move(file)), progress_(std::move(progress)) {}
  ~SealedFileSource() override {
    if (progress_) progress_->finished = true;  // delivered, refused, failed or cancelled: it ends here
  }
  SealedFileSource(const SealedFileSource&) = delete;
  SealedFileSource& operator=(const SealedFileSource&) = delete;

  qint64 size() const override { return file_->blobSize(); }
  QString error() const override { return error_; }
  bool cancelled() const override { return progress_ && progress_->cancelled; }

  qint64 read(char* into, qint64 room) override {
    if (cancelled()) return fail(cancelledText());
    // A small room can split the head over several calls, so it is rebuilt each time and copied
    // from where the last call stopped. No file content goes out in the same call.
    if (sent_ < Box::kBlobOverhead) {
      char head[Box::kBlobOverhead];
      std::memcpy(head, file_->nonce_.data(), Box::kNonceSize);
      std::memcpy(head + Box::kNonceSize, file_->tag_.data(), Box::kTagSize);
      const qint64 count = std::min<qint64>(room, Box::kBlobOverhead - sent_);
      std::memcpy(into, head + sent_, static_cast<size_t>(count));
      return advance(count);
    }
    const qint64 offset = sent_ - Box::kBlobOverhead;
    const qint64 count = std::min(room, file_->size_ - offset);
    // An empty file ends here: its blob is the nonce and tag alone.
    if (count <= 0) return 0;
    if (!stream_) {
      stream_ = file_->box_->encryptor(file_->nonce_.data());
      if (!stream_) return fail(unreadableText());
    }
    if (!file_->unchanged()) return fail(changedText());
    if (!readAt(file_->fd_, into, count, offset)) return fail(changedText());
    // Encrypts in place, so the caller's buffer needs no second copy.
    if (!stream_->update(into, into, count)) return fail(unreadableText());
    if (offset + count == file_->size_) {
      // The last slice leaves only when everything before it matched what the tag was made from.
      const std::optional<std::array<unsigned char, Box::kTagSize>> tag = stream_->tag();
      if (!tag || *tag != file_->tag_) return fail(changedText());
    }
    return advance(count);
  }

 private:
  qint64 advance(qint64 count) {
    sent_ += count;
    // Counts the nonce and tag too, so a full delivery reaches blobSize(), not size().
    if (progress_) progress_->done = sent_;
    return count;
  }
  qint64 fail(const QString& why) {
    error_ = why;
    return -1;
  }

  std::shared_ptr<const SealedFile> file_;
  std::shared_ptr<TransferProgress> progress_;
  std::optional<Box::Stream> stream_;
  qint64 sent_ = 0;
  QString error_;
};

std::shared_ptr<const SealedFile> SealedFile::seal(std::shared_ptr<const Box> box, const QString& path, QString& error) {
  // The constructor is private, so std::make_shared cannot be used.
  std::shared_ptr<SealedFile> file(new SealedFile);
  file->box_ = std::move(box);
  file->fileName_ = QFileInfo(path).fileName();
  // Set up front for the early returns below; a changed file replaces it and success clears it.
  error = unreadableText();
  file->fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  // This fstat is the baseline for unchanged(), so it must come before the first read. Folders,
  // pipes and devices are turned away here.
  if (file->fd_ < 0 || fstat(file->fd_, &file->identity_) != 0 || !S_ISREG(file->identity_.st_mode)) return nullptr;
  file->size_ = file->identity_.st_size;

  secureRandom(file->nonce_.data(), Box::kNonceSize);
  std::optional<Box::Stream> stream = file->box_->encryptor(file->nonce_.data());
  using DigestCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
  DigestCtx digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!stream || !digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) return nullptr;
  // At least one byte, so an empty file still gets a buffer; the loop then never runs and the tag
  // and hash cover no content. A file of 2.5 MiB is read as 1, 1 and 0.5 MiB.
  QByteArray slice(std::min(kSlice, std::max<qint64>(file->size_, 1)), Qt::Uninitialized);
  QByteArray sealed(slice.size(), Qt::Uninitialized);
  for (qint64 offset = 0; offset < file->size_; offset += slice.size()) {
    const qint64 count = std::min<qint64>(slice.size(), file->size_ - offset);
    if (!readAt(file->fd_, slice.data(), count, offset)) return nullptr;
    // The hash covers the plain content, not the ciphertext. What lands in `sealed` is overwritten
    // by the next slice, as only the tag is wanted.
    if (EVP_DigestUpdate(digest.get(), slice.constData(), static_cast<size_t>(count)) != 1 ||
        !stream->update(slice.constData(), sealed.data(), count)) {
      return nullptr;
    }
  }
  const std::optional<std::array<unsigned char, Box::kTagSize>> tag = stream->tag();
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int hashLength = 0;
  if (!tag || EVP_DigestFinal_ex(digest.get(), hash, &hashLength) != 1) return nullptr;
  // Checked after the last read, so that a write noticed during the pass does not leave a tag made
  // from mixed content.
  if (!file->unchanged()) {
    error = changedText();
    return nullptr;
  }
  file->tag_ = *tag;
  file->sha256_ = QByteArray(reinterpret_cast<const char*>(hash), hashLength);
  error.clear();
  return file;
}

SealedFile::~SealedFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool SealedFile::unchanged() const {
  // Size and modification time: every write moves them. (Not the change time, which also moves
  // when a shared copy's name is removed while it is still being sent.)
  struct stat now {};
  return fstat(fd_, &now) == 0 && now.st_size == identity_.st_size && sameTime(now.st_mtim, identity_.st_mtim);
}

std::unique_ptr<BodySource> SealedFile::open(std::shared_ptr<TransferProgress> progress) const {
  // The source shares ownership of this object, which keeps the descriptor open until the delivery
  // ends.
  return std::make_unique<SealedFileSource>(shared_from_this(), std::move(progress));
}

}  // namespace kovela
