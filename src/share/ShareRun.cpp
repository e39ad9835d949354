/*
 * Sends a list of shared items through the caller's poster and turns the replies into a text and
 * an exit status. sendAll posts texts first, then files and data, one at a time; problemWith reads
 * each reply, and the first problem ends the run. What was posted before a failure is not taken
 * back. exitStatus maps the final outcome to the process's status.
 */
#include "share/ShareRun.h"

#include "share/FileNameEncoding.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

namespace kovela::share {

// The 12 characters are eight hex digits, the hyphen and three more digits.
QString newGroup() { return QUuid::createUuid().toString(QUuid::WithoutBraces).left(12).toLower(); }

std::optional<QString> problemWith(const Reply& reply) {
  // Comes first because such a reply may have status 0 too and would then read as "not running".
  if (!reply.unsafe.isEmpty()) return reply.unsafe;
  if (reply.status == 200) return std::nullopt;
  if (reply.status == 0) return text::kNotRunning;
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
  const QString error = doc.isObject() ? doc.object().value(QStringLiteral("error")).toString() : QString();
  // Named errors win over the status, so a 413 with "nopeers" still says there are no peers.
  if (error == QStringLiteral("nopeers")) return text::kNoPeers;
  if (error == QStringLiteral("disabled")) return text::kDisabled;
  if (reply.status == 413) return text::kTooBig;
  const QString reason = doc.isObject() ? doc.object().value(QStringLiteral("reason")).toString() : QString();
  if (!reason.isEmpty()) return text::kFailedBecause.arg(reason.left(400));
  return text::kFailed;
}

int exitStatus(const Outcome& outcome) {
  if (outcome.unsafe) return kExitUnsafe;
  return outcome.ok ? kExitSent : kExitFailed;
}

namespace {

// The program took the item and sends it on without its sender waiting for the outcome.
bool handedOver(const Reply& reply) {
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
  return reply.status == 200 && doc.isObject() && doc.object().value(QStringLiteral("pending")).toBool();
}

}  // namespace

Outcome sendAll(const QList<Payload>& payloads, const Poster& post, const QString& group, bool handOverPaths, bool wait) {
  if (payloads.isEmpty()) return {text::kNothing, false};

  bool anyHandedOver = false;
  // One item: nothing when the program took it (and, when waiting, its receivers confirmed it).
  const auto send = [&](const QByteArray& body, Headers headers) -> std::optional<Outcome> {
    if (wait) headers.append(std::pair<QByteArray, QByteArray>("X-Wait", "1"));
    const Reply reply = post(body, headers);
    if (const std::optional<QString> problem = problemWith(reply)) return Outcome{*problem, false, !reply.unsafe.isEmpty()};
    anyHandedOver = anyHandedOver || handedOver(reply);
    return std::nullopt;
  };

  // X-Index and X-Count leave texts out, and the count must be known before the first file goes.
  // One text with two files gives indexes 0 and 1 and a count of 2.
  QList<Payload> others;
  for (const Payload& payload : payloads) {
    if (const auto* item = std::get_if<TextPayload>(&payload)) {
      if (std::optional<Outcome> failed = send(item->text.toUtf8(), {{"X-Kind", "text"}})) return *failed;
    } else {
      others.append(payload);
    }
  }
  for (qsizetype index = 0; index < others.size(); ++index) {
    QByteArray bytes;
    QString name;
    QByteArray handedOverPath;
    if (const auto* data = std::get_if<DataPayload>(&others[index])) {
      bytes = data->bytes;
      name = data->name;
    } else {
      const QString& path = std::get<FilePayload>(others[index]).path;
      const QFileInfo info(path);
      if (info.isDir()) return {text::kFolder, false};
      name = info.fileName();
      // An unreadable file takes the other branch, where the failed open gives its error text.
      if (handOverPaths && info.isFile() && info.isReadable()) {
        // The program reads the file itself, where it is: no bytes travel, no copy is made.
        handedOverPath = QUrl::toPercentEncoding(info.absoluteFilePath(), "/");
      } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {text::kUnreadable.arg(info.fileName()), false};
        bytes = file.readAll();
        // readAll returns what it got before an error, so without this check a cut-off file would
        // go out as if whole.
        if (file.error() != QFileDevice::NoError) return {text::kUnreadable.arg(info.fileName()), false};
      }
    }
    Headers headers{{"X-File-Name", encodeFileName(name)},
                    {"X-Group", group.toLatin1()},
                    {"X-Index", QByteArray::number(index)},
                    {"X-Count", QByteArray::number(others.size())}};
    // This header tells a handed-over file from an empty one, since both have an empty body.
    if (!handedOverPath.isEmpty()) headers.append({"X-File-Path", handedOverPath});
    if (std::optional<Outcome> failed = send(bytes, headers)) return *failed;
  }
  return {anyHandedOver ? text::kHandedOver : text::kSent, true};
}

}  // namespace kovela::share
