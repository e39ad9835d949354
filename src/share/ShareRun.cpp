#include "share/ShareRun.h"

#include "share/FileNameEncoding.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

namespace kovela::share {

QString newGroup() { return QUuid::createUuid().toString(QUuid::WithoutBraces).left(12).toLower(); }

std::optional<QString> problemWith(const Reply& reply) {
  if (reply.status == 200) return std::nullopt;
  if (reply.status == 0) return text::kNotRunning;
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
  const QString error = doc.isObject() ? doc.object().value(QStringLiteral("error")).toString() : QString();
  if (error == QStringLiteral("nopeers")) return text::kNoPeers;
  if (error == QStringLiteral("disabled")) return text::kDisabled;
  if (reply.status == 413) return text::kTooBig;
  return text::kFailed;
}

Outcome sendAll(const QList<Payload>& payloads, const Poster& post, const QString& group, bool handOverPaths) {
  if (payloads.isEmpty()) return {text::kNothing, false};

  QList<Payload> others;
  for (const Payload& payload : payloads) {
    if (const auto* item = std::get_if<TextPayload>(&payload)) {
      if (const std::optional<QString> problem = problemWith(post(item->text.toUtf8(), {{"X-Kind", "text"}}))) {
        return {*problem, false};
      }
    } else {
      others.append(payload);
    }
  }
  for (qsizetype index = 0; index < others.size(); ++index) {
    QByteArray bytes;
    QString name;
    QByteArray handedOver;
    if (const auto* data = std::get_if<DataPayload>(&others[index])) {
      bytes = data->bytes;
      name = data->name;
    } else {
      const QString& path = std::get<FilePayload>(others[index]).path;
      const QFileInfo info(path);
      if (info.isDir()) return {text::kFolder, false};
      name = info.fileName();
      if (handOverPaths && info.isFile() && info.isReadable()) {
        // The program reads the file itself, where it is: no bytes travel, no copy is made.
        handedOver = QUrl::toPercentEncoding(info.absoluteFilePath(), "/");
      } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {text::kUnreadable + info.fileName(), false};
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) return {text::kUnreadable + info.fileName(), false};
      }
    }
    Headers headers{{"X-File-Name", encodeFileName(name)},
                    {"X-Group", group.toLatin1()},
                    {"X-Index", QByteArray::number(index)},
                    {"X-Count", QByteArray::number(others.size())}};
    if (!handedOver.isEmpty()) headers.append({"X-File-Path", handedOver});
    if (const std::optional<QString> problem = problemWith(post(bytes, headers))) return {*problem, false};
  }
  return {text::kSent, true};
}

}  // namespace kovela::share
