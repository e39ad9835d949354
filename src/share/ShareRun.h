#pragma once

#include "share/Payload.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace kovela::share {

// The texts the user sees.
namespace text {
inline const QString kSending = QStringLiteral("Gönderiliyor…");
inline const QString kSent = QStringLiteral("Gönderildi");
inline const QString kNothing = QStringLiteral("Gönderilecek bir şey bulunamadı.");
inline const QString kFolder = QStringLiteral("Klasörler şimdilik gönderilemiyor.");
inline const QString kNotRunning = QStringLiteral("Kovela Sync açık değil. Uygulama menüsünden başlatıp tekrar dene.");
inline const QString kNoPeers = QStringLiteral("Bağlı cihaz yok. Diğer bilgisayarda Kovela Sync açık ve aynı ağda olmalı.");
inline const QString kDisabled = QStringLiteral("Eşitleme kapalı. Kovela Sync menüsünden aç.");
inline const QString kTooBig = QStringLiteral("Dosya çok büyük (en fazla 100 MB).");
inline const QString kFailed = QStringLiteral("Gönderilemedi.");
inline const QString kUnreadable = QStringLiteral("Dosya okunamadı: ");
}  // namespace text

// The reply to one request, or why there is none.
struct Reply {
  int status = 0;  // 0: no HTTP answer (nothing listening, timeout, not HTTP)
  QByteArray body;
};

using Headers = QList<std::pair<QByteArray, QByteArray>>;
// Sends one item; blocking. The program's poster talks to http://127.0.0.1:47820/local/share.
using Poster = std::function<Reply(const QByteArray& body, const Headers& headers)>;

struct Outcome {
  QString text;
  bool ok = false;
};

// The whole send sequence of one share action: texts first, in order, then files and data with
// "X-File-Name", one "X-Group" for the action, "X-Index" and "X-Count"; one request at a time;
// the first failure stops it. With `handOverPaths` (the program is reached over its Unix socket)
// a readable file goes as its path ("X-File-Path", percent-encoded, no body) instead of its bytes.
// Runs on any thread (it blocks).
Outcome sendAll(const QList<Payload>& payloads, const Poster& post, const QString& group, bool handOverPaths = false);

// A new group id: the first 12 characters of a random UUID, lower-cased.
QString newGroup();

// What a reply means: nothing when it is a success, else the text to show.
std::optional<QString> problemWith(const Reply& reply);

}  // namespace kovela::share
