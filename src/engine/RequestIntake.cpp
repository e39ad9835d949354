#include "engine/RequestIntake.h"

#include "core/Base64.h"
#include "engine/BlobSink.h"
#include "engine/Engine.h"
#include "engine/UploadSink.h"
#include "net/HttpParser.h"

#include <QDir>
#include <QJsonDocument>

#include <cerrno>

namespace kovela {
namespace {

HttpResponse refuse(int status) {
  return {status, QStringLiteral("application/json; charset=utf-8"), QByteArrayLiteral("{\"ok\":false}")};
}

// A body limit: larger declared bodies are refused at the head, before any byte is read.
Admission upTo(const HttpRequest& head, qint64 limit) {
  if (head.contentLength > limit) return Admission::answered(refuse(413));
  return Admission::buffered(limit);
}

}  // namespace

QString saveFailureReason(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return QStringLiteral("Disk dolu");
    case EROFS:
    case EACCES:
    case EPERM: return QStringLiteral("Klasöre yazılamıyor");
    default: return QStringLiteral("Dosya kaydedilemedi");
  }
}

RequestIntake::RequestIntake(QString inboxDir, QString tempDir, Transfers& transfers)
    : inboxDir_(std::move(inboxDir)), tempDir_(std::move(tempDir)), transfers_(transfers) {}

void RequestIntake::setBox(std::shared_ptr<const Box> box) {
  std::lock_guard lock(boxMutex_);
  box_ = std::move(box);
}

std::shared_ptr<const Box> RequestIntake::box() const {
  std::lock_guard lock(boxMutex_);
  return box_;
}

Admission RequestIntake::admit(const HttpRequest& head) const {
  const bool post = head.method == QStringLiteral("POST");
  if (post && head.path == QStringLiteral("/push")) return upTo(head, kMaxTextRequest);
  if (post && head.path == QStringLiteral("/push-blob")) return admitBlob(head);
  if (post && head.path == QStringLiteral("/local/share")) return admitShare(head);
  if (head.path.startsWith(QStringLiteral("/api/"))) return upTo(head, kMaxTextRequest);
  if (head.path.startsWith(QStringLiteral("/local/cli/"))) {
    // A command: a text at most as large as a shared one, from this same user's Unix socket only.
    if (!head.localUser) return Admission::answered(refuse(403));
    return upTo(head, kMaxShareText);
  }
  return upTo(head, kMaxSmall);
}

Admission RequestIntake::admitBlob(const HttpRequest& head) const {
  // Only a holder of the key gets past the head; a stranger's body is never read.
  const std::shared_ptr<const Box> cipher = box();
  const auto header = head.headers.constFind(QStringLiteral("x-meta"));
  if (header == head.headers.constEnd() || !cipher) return Admission::answered(refuse(403));
  const std::optional<QByteArray> sealedMeta = base64DecodeStrict(header->toLatin1());
  const std::optional<QJsonObject> opened = sealedMeta ? cipher->open(*sealedMeta) : std::nullopt;
  if (!opened || head.contentLength < Box::kBlobOverhead) return Admission::answered(refuse(403));
  if (head.contentLength - Box::kBlobOverhead > kMaxPayload) return Admission::answered(refuse(413));
  const std::optional<wire::BlobMeta> meta = wire::BlobMeta::fromJson(*opened);
  if (!meta) return Admission::answered(refuse(400));

  std::shared_ptr<TransferProgress> progress =
      transfers_.track(TransferProgress::Direction::incoming, meta->fileName.value_or(QStringLiteral("dosya")),
                       meta->name.value_or(head.remoteIP), head.contentLength);
  // Images go to the clipboard as bytes; files are written where they will stay, nameless.
  if (meta->kind == wire::BlobMeta::Kind::image) {
    return Admission::streamed(std::make_shared<BlobSink>(cipher, *meta, head.contentLength, nullptr, 0, progress));
  }
  QDir().mkpath(inboxDir_);
  int error = 0;
  std::unique_ptr<IncomingFile> file = IncomingFile::create(inboxDir_, error);
  return Admission::streamed(std::make_shared<BlobSink>(cipher, *meta, head.contentLength, std::move(file), error, progress));
}

Admission RequestIntake::admitShare(const HttpRequest& head) const {
  if (!head.loopback) return Admission::answered(refuse(403));
  const ShareHeaders item = parseShareHeaders(head.headers);
  if (item.text) return upTo(head, kMaxShareText);
  if (item.path) return upTo(head, kMaxSmall);  // a path handed over: no bytes
  if (head.contentLength > kMaxPayload) return Admission::answered(refuse(413));
  QDir().mkpath(tempDir_);
  int error = 0;
  std::unique_ptr<IncomingFile> file = IncomingFile::create(tempDir_, error);
  // A hand-over on this computer: quick, and not a transfer the user watches.
  return Admission::streamed(std::make_shared<UploadSink>(std::move(file), error, nullptr));
}

}  // namespace kovela
