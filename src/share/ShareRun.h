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
inline const QString kFailedBecause = QStringLiteral("Gönderilemedi: ");
inline const QString kHandedOver =
    QStringLiteral("Kovela Sync'e verildi, gönderiliyor. Sonucu Kovela Sync'in bildirimi söyleyecek.");
inline const QString kUnreadable = QStringLiteral("Dosya okunamadı: ");
inline const QString kUnsafeFolder =
    QStringLiteral("Güvenli değil: %1 klasörü başka bir kullanıcıya ait ya da başkaları yazabiliyor. Hiçbir şey gönderilmedi.");
inline const QString kUnsafeSocket =
    QStringLiteral("Güvenli değil: %1 başka bir kullanıcıya ait ya da başkaları yazabiliyor. Hiçbir şey gönderilmedi.");
inline const QString kForeignServer =
    QStringLiteral("Güvenli değil: paylaşım soketini başka bir kullanıcının programı dinliyor. Hiçbir şey gönderilmedi.");
inline const QString kForeignPort =
    QStringLiteral("Güvenli değil: %1 numaralı yerel bağlantı noktasını başka bir kullanıcının programı dinliyor. Hiçbir şey gönderilmedi.");
}  // namespace text

// The reply to one request, or why there is none.
struct Reply {
  int status = 0;  // 0: no HTTP answer (nothing listening, timeout, not HTTP)
  QByteArray body;
  QString unsafe = {};  // set when nothing was sent because the other end may be another user's
};

using Headers = QList<std::pair<QByteArray, QByteArray>>;
// Sends one item; blocking. The program's poster talks to http://127.0.0.1:47820/local/share.
using Poster = std::function<Reply(const QByteArray& body, const Headers& headers)>;

struct Outcome {
  QString text;
  bool ok = false;
  bool unsafe = false;  // nothing was sent: the way to the program may be another user's
};

// Exit statuses of kovela-share.
enum ExitStatus : int {
  kExitSent = 0,      // every receiver confirmed it has everything (with --no-wait: Kovela Sync took it all)
  kExitFailed = 1,    // not sent, or not confirmed: a receiver refused or cancelled, no peers, not running...
  kExitUnsafe = 2,    // nothing sent: the runtime folder, the socket or the program behind it is not ours
  kExitUsage = 64,    // an unknown option
};
int exitStatus(const Outcome& outcome);

// The whole send sequence of one share action: texts first, in order, then files and data with
// "X-File-Name", one "X-Group" for the action, "X-Index" and "X-Count"; one request at a time;
// the first failure stops it. With `handOverPaths` (the program is reached over its Unix socket)
// a readable file goes as its path ("X-File-Path", percent-encoded, no body) instead of its bytes.
// With `wait` every request carries "X-Wait: 1": the program then answers a text, and the last
// file of the group, only once every receiver has confirmed it (or failed); without it the program
// answers as soon as it has taken the item ("pending"), and the outcome is the handed-over text.
// Runs on any thread (it blocks).
Outcome sendAll(const QList<Payload>& payloads, const Poster& post, const QString& group, bool handOverPaths = false,
                bool wait = false);

// A new group id: the first 12 characters of a random UUID, lower-cased.
QString newGroup();

// What a reply means: nothing when it is a success, else the text to show.
std::optional<QString> problemWith(const Reply& reply);

}  // namespace kovela::share
