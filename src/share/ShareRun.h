#pragma once

#include "share/Payload.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace kovela::share {

// The texts the user sees. Each is kept as its Turkish source and translated where it is used, so
// that it speaks the language chosen when the program started.
namespace text {
struct Text {
  const char* source;
  QString str() const { return QCoreApplication::translate("kovela-share", source); }
  operator QString() const { return str(); }  // implicit: it stands wherever a QString does
  template <typename... Args>
  QString arg(Args&&... args) const {
    return str().arg(std::forward<Args>(args)...);
  }
};
inline QString operator+(const Text& text, const QString& more) { return text.str() + more; }
inline bool operator==(const QString& shown, const Text& text) { return shown == text.str(); }

inline constexpr Text kSending{QT_TRANSLATE_NOOP("kovela-share", "Gönderiliyor…")};
// The percent sign goes before the number in Turkish ("%42") and after it in English.
inline constexpr Text kSendingPercent{QT_TRANSLATE_NOOP("kovela-share", "Gönderiliyor… %%1")};
inline constexpr Text kSent{QT_TRANSLATE_NOOP("kovela-share", "Gönderildi")};
inline constexpr Text kNothing{QT_TRANSLATE_NOOP("kovela-share", "Gönderilecek bir şey bulunamadı.")};
inline constexpr Text kFolder{QT_TRANSLATE_NOOP("kovela-share", "Klasörler şimdilik gönderilemiyor.")};
inline constexpr Text kNotRunning{QT_TRANSLATE_NOOP("kovela-share", "Kovela Sync açık değil. Uygulama menüsünden başlatıp tekrar dene.")};
inline constexpr Text kNoPeers{QT_TRANSLATE_NOOP("kovela-share", "Bağlı cihaz yok. Diğer bilgisayarda Kovela Sync açık ve aynı ağda olmalı.")};
inline constexpr Text kDisabled{QT_TRANSLATE_NOOP("kovela-share", "Eşitleme kapalı. Kovela Sync menüsünden aç.")};
inline constexpr Text kTooBig{QT_TRANSLATE_NOOP("kovela-share", "Dosya çok büyük (en fazla 100 MB).")};
inline constexpr Text kFailed{QT_TRANSLATE_NOOP("kovela-share", "Gönderilemedi.")};
inline constexpr Text kFailedBecause{QT_TRANSLATE_NOOP("kovela-share", "Gönderilemedi: %1")};
inline constexpr Text kHandedOver{QT_TRANSLATE_NOOP("kovela-share", "Kovela Sync'e verildi, gönderiliyor. Sonucu Kovela Sync'in bildirimi söyleyecek.")};
inline constexpr Text kUnreadable{QT_TRANSLATE_NOOP("kovela-share", "Dosya okunamadı: %1")};
inline constexpr Text kUnsafeFolder{QT_TRANSLATE_NOOP("kovela-share", "Güvenli değil: %1 klasörü başka bir kullanıcıya ait ya da başkaları yazabiliyor. Hiçbir şey gönderilmedi.")};
inline constexpr Text kUnsafeSocket{QT_TRANSLATE_NOOP("kovela-share", "Güvenli değil: %1 başka bir kullanıcıya ait ya da başkaları yazabiliyor. Hiçbir şey gönderilmedi.")};
inline constexpr Text kForeignServer{QT_TRANSLATE_NOOP("kovela-share", "Güvenli değil: paylaşım soketini başka bir kullanıcının programı dinliyor. Hiçbir şey gönderilmedi.")};
inline constexpr Text kForeignPort{QT_TRANSLATE_NOOP("kovela-share", "Güvenli değil: %1 numaralı yerel bağlantı noktasını başka bir kullanıcının programı dinliyor. Hiçbir şey gönderilmedi.")};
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
