// Request handling: peer pushes, the phone page and its API, and the local share endpoint.
#include "engine/Engine.h"

#include "core/AppLog.h"
#include "core/Base64.h"
#include "core/ByteFormat.h"
#include "core/JsonText.h"
#include "core/RandomHex.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "engine/BlobSink.h"
#include "engine/IncomingFile.h"
#include "engine/RequestIntake.h"
#include "engine/ShareWait.h"
#include "engine/SyncSettings.h"
#include "engine/UploadSink.h"
#include "net/HttpParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

namespace kovela {
namespace {

const QString kJson = QStringLiteral("application/json; charset=utf-8");

HttpResponse reply(int status, const QJsonObject& object) {
  return {status, kJson, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}
HttpResponse ok() { return reply(200, {{QStringLiteral("ok"), true}}); }
HttpResponse fail(int status) { return reply(status, {{QStringLiteral("ok"), false}}); }
HttpResponse fail(int status, const QString& error) {
  return reply(status, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
}

const QString kTooLong = QStringLiteral("Metin çok uzun (en fazla 1 MB).");

// A sealed phone request: at most a 1 MiB text, which JSON escaping (up to six bytes per
// character) and Base64 make about eight times longer, plus the envelope around it.
constexpr qint64 kMaxSealedRequest = 8 * Engine::kMaxText + 65'536;

// Strict UTF-8; nothing when the bytes are not valid UTF-8.
std::optional<QString> utf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// Why a request was refused, for the log (never what it carried): what its status means, or, for
// a conflict or a failure here (a cancel on this side, a file that could not be saved), the
// reply's own words.
QString refusal(const HttpResponse& response) {
  const QJsonDocument said = QJsonDocument::fromJson(response.body);
  const QString error = said.isObject() ? said.object().value(QStringLiteral("error")).toString() : QString();
  if (!error.isEmpty() && response.contentType == kJson && (response.status == 409 || response.status >= 500)) {
    return error.left(160);
  }
  switch (response.status) {
    case 401: return QStringLiteral("yanlış anahtar");
    case 403: return QStringLiteral("anahtar uymuyor ya da izin yok");
    case 400: return QStringLiteral("bozuk içerik");
    case 409: return QStringLiteral("eşitleme kapalı ya da bağlı cihaz yok");
    case 413: return QStringLiteral("çok büyük");
    case 429: return QStringLiteral("çok fazla yanlış deneme");
    default: return QStringLiteral("durum ") + QString::number(response.status);
  }
}

// A request id of the phone: 16 lowercase hexadecimal characters, like a message id.
bool isRequestId(const QJsonValue& value) {
  static const QRegularExpression kId(QStringLiteral("^[0-9a-f]{16}$"));
  return value.isString() && kId.match(value.toString()).hasMatch();
}

}  // namespace

ShareHeaders parseShareHeaders(const QHash<QString, QString>& headers) {
  ShareHeaders item;
  item.text = headers.value(QStringLiteral("x-kind")) == QStringLiteral("text");
  const auto name = headers.constFind(QStringLiteral("x-file-name"));
  item.fileName = name == headers.constEnd() ? QStringLiteral("dosya") : percentDecode(*name).value_or(QStringLiteral("dosya"));
  // A path is checked where it is used (it must name a readable file by its absolute path); one
  // that does not even decode is kept empty, so that it is refused rather than read as no path.
  const auto path = headers.constFind(QStringLiteral("x-file-path"));
  if (path != headers.constEnd()) item.path = percentDecode(*path).value_or(QString());
  // The group id becomes part of a folder name: only short plain ids are taken as they are.
  static const QRegularExpression kGroupId(QStringLiteral("^[0-9A-Za-z-]{1,64}$"));
  const QString group = headers.value(QStringLiteral("x-group"));
  if (kGroupId.match(group).hasMatch()) item.group = group;
  const auto number = [&](const QString& header) -> std::optional<int> {
    const std::optional<qint64> value = parseDecimal(headers.value(header));
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*value);
  };
  item.index = number(QStringLiteral("x-index")).value_or(0);
  item.count = std::clamp(number(QStringLiteral("x-count")).value_or(1), 1, 100);
  return item;
}

HttpResponse Engine::handle(HttpRequest request) {
  const QString& method = request.method;
  const QString& path = request.path;
  const bool push = method == QStringLiteral("POST") && (path == QStringLiteral("/push") || path == QStringLiteral("/push-blob"));
  if (push || (path.startsWith(QStringLiteral("/api/")) && !request.loopback)) {
    // Pushes and phone requests leave one line each: what, how big, from where, and the result.
    const QString what = path == QStringLiteral("/push") ? QStringLiteral("metin") : path == QStringLiteral("/push-blob") ? QStringLiteral("görsel/dosya") : path;
    const QString from = request.remoteIP;
    qint64 bytes = request.stream ? request.contentLength : request.body.size();
    const HttpResponse response = path == QStringLiteral("/push") ? handlePush(request)
                                  : path == QStringLiteral("/push-blob") ? handlePushBlob(request)
                                                                         : handlePhoneApi(request);
    // A streamed body is no longer in the request: the content's own size is in its metadata.
    if (const auto* blob = dynamic_cast<const BlobSink*>(request.stream.get())) {
      if (const std::optional<qint64> announced = blob->meta().size) bytes = *announced;
    }
    const QString size = formatByteCount(bytes);
    if (push || response.status != 200) {
      services_.appLog(QStringLiteral("alındı: ") + what + QStringLiteral(", ") + size + QStringLiteral(", ") + from + QStringLiteral(": ") +
                       (response.status == 200 ? QStringLiteral("kabul edildi") : QStringLiteral("reddedildi (") + refusal(response) + u')'));
    }
    return response;
  }
  if (method == QStringLiteral("GET") && path == QStringLiteral("/latest")) return handleLatest();
  if (method == QStringLiteral("GET") && path == QStringLiteral("/")) {
    return {200, QStringLiteral("text/html; charset=utf-8"), phonePage_.toUtf8()};
  }
  if (method == QStringLiteral("POST") && path == QStringLiteral("/local/share")) {
    if (!request.loopback) {
      services_.appLog(QStringLiteral("reddedildi: /local/share, ") + request.remoteIP + QStringLiteral(" (yalnızca bu kullanıcının kendi bilgisayarından)"));
      return fail(403);
    }
    return localShare(request);
  }
  if (method == QStringLiteral("GET") && path == QStringLiteral("/local/progress")) {
    if (!request.loopback) return fail(403);
    return shareProgress(request);
  }
  if (path.startsWith(QStringLiteral("/local/cli/"))) {
    // The command line may change the key and the switches: only this same user's programs on
    // the Unix socket (where the kernel names the caller) get there, never loopback TCP.
    if (!request.localUser) {
      services_.appLog(QStringLiteral("reddedildi: ") + path + QStringLiteral(" (yalnızca bu kullanıcının Unix soketinden)"));
      return fail(403);
    }
    if (callbacks_.onCommand) return callbacks_.onCommand(request);
    return fail(404);
  }
  if (path.startsWith(QStringLiteral("/api/"))) return handlePhoneApi(request);
  return fail(404);
}

HttpResponse Engine::handlePush(const HttpRequest& request) {
  const std::optional<wire::TextMessage> message = openText(request.body);
  if (!message) return fail(403);
  if (fresh(message->stamp)) applyRemoteText(*message);
  return ok();
}

std::optional<HttpResponse> Engine::takeInline(HttpRequest& request) const {
  if (request.stream) return std::nullopt;
  request.contentLength = request.body.size();
  Admission admission = intake_->admit(request);
  if (admission.kind == Admission::Kind::answer) return admission.response;
  if (admission.kind != Admission::Kind::stream) return std::nullopt;
  request.stream = admission.sink;
  if (request.stream->write(request.body.data(), request.body.size())) request.stream->finish();
  request.body.clear();
  return std::nullopt;
}

HttpResponse Engine::handlePushBlob(HttpRequest& request) {
  // Through the server the body was decrypted and checked slice by slice as it arrived; a request
  // handed in directly goes through the same sink here.
  if (std::optional<HttpResponse> refused = takeInline(request)) return *refused;
  auto* blob = dynamic_cast<BlobSink*>(request.stream.get());
  if (!blob) return fail(403);
  const QString name = safeFileName(blob->meta().fileName.value_or(QStringLiteral("dosya")));
  switch (blob->outcome()) {
    case BlobSink::Outcome::complete: break;
    case BlobSink::Outcome::tampered: return fail(403);
    case BlobSink::Outcome::mismatch:
    case BlobSink::Outcome::cut:
    case BlobSink::Outcome::receiving: return fail(400);
    case BlobSink::Outcome::cancelled: return fail(409, QStringLiteral("Alıcı iptal etti"));
    case BlobSink::Outcome::saveFailed:
      notice(QCoreApplication::translate("Engine", "Dosya kaydedilemedi"), name);
      return fail(500, saveFailureReason(blob->saveError()));
  }
  if (!fresh(blob->meta().stamp)) return ok();
  if (blob->inMemory()) {
    // Complete means the sink found the content's digest equal to the metadata's "sha".
    applyRemoteBlob(blob->meta(), blob->takeContent(), blob->meta().sha);
    return ok();
  }
  std::unique_ptr<IncomingFile> file = blob->takeFile();
  if (const int error = applyReceivedFile(blob->meta(), *file)) return fail(500, saveFailureReason(error));
  return ok();
}

HttpResponse Engine::handleLatest() {
  QJsonObject latest{{QStringLiteral("text"), QString()}, {QStringLiteral("name"), name_}, {QStringLiteral("ts"), 0}};
  for (const ClipItem& item : history()) {
    if (item.kind != ClipKind::text) continue;
    latest = {{QStringLiteral("text"), item.text}, {QStringLiteral("name"), item.from}, {QStringLiteral("ts"), item.ts}};
    break;
  }
  return {200, QStringLiteral("application/json"), box_->seal(latest).value_or(QByteArray())};
}

HttpResponse Engine::handlePhoneApi(const HttpRequest& request) {
  if (!services_.settings.get(setting::phoneAccess)) {
    return fail(403, QStringLiteral("Telefon erişimi kapalı. Bilgisayarda Kovela Sync menüsünden “Telefonu bağla…”yı seç."));
  }
  const QString& address = request.remoteIP;
  if (phoneGate_.locked(address, now())) {
    return fail(429, QStringLiteral("Çok fazla yanlış deneme. 10 dakika sonra tekrar dene."));
  }
  if (request.method == QStringLiteral("POST") && request.path == QStringLiteral("/api/sealed")) {
    return handleSealedPhone(request);
  }
  const auto presented = request.headers.constFind(QStringLiteral("x-key"));
  if (!box_->checkKey(presented == request.headers.constEnd() ? std::nullopt : std::optional<QString>(*presented))) {
    return wrongPhoneKey(address);
  }
  phoneGate_.succeed(address);

  if (request.method == QStringLiteral("GET") && request.path == QStringLiteral("/api/clip")) {
    return reply(200, {{QStringLiteral("ok"), true}, {QStringLiteral("name"), name_}, {QStringLiteral("items"), phoneItems()}});
  }
  if (request.method == QStringLiteral("GET") && request.path == QStringLiteral("/api/clip.txt")) {
    for (const ClipItem& item : history()) {
      if (item.kind == ClipKind::text) return {200, QStringLiteral("text/plain; charset=utf-8"), item.text.toUtf8()};
    }
    return {200, QStringLiteral("text/plain; charset=utf-8"), {}};
  }
  if (request.method == QStringLiteral("POST") && request.path == QStringLiteral("/api/clip")) {
    QString text = utf8(request.body).value_or(QString());
    if (request.headers.value(QStringLiteral("content-type")).contains(QStringLiteral("json"))) {
      const QJsonDocument doc = QJsonDocument::fromJson(request.body);
      const QJsonValue member = doc.isObject() ? doc.object().value(QStringLiteral("text")) : QJsonValue();
      if (!member.isString()) return fail(400, QStringLiteral("JSON bozuk"));
      text = member.toString();
    }
    if (text.isEmpty()) return fail(400, QStringLiteral("Metin boş"));
    const QString device = graphemePrefix(request.headers.value(QStringLiteral("x-device"), QStringLiteral("Telefon")), 40);
    if (applyRemoteText(wire::TextMessage::make(text, device))) sendText(text, device);
    return ok();
  }
  return fail(404);
}

HttpResponse Engine::wrongPhoneKey(const QString& address) {
  switch (phoneGate_.fail(address, now())) {
    case PhoneGate::Failure::counted: break;
    case PhoneGate::Failure::lockedAddress:
      notice(QCoreApplication::translate("Engine", "Şüpheli deneme engellendi"),
             QCoreApplication::translate("Engine", "%1 adresi 10 kez yanlış anahtar denedi; 10 dakika engellendi.").arg(address));
      break;
    case PhoneGate::Failure::lockedAll:
      notice(QCoreApplication::translate("Engine", "Şüpheli deneme engellendi"),
             QCoreApplication::translate("Engine", "Birçok adresten yanlış anahtar denendi; telefon erişimi 10 dakika kapalı."));
      break;
  }
  return fail(401, QStringLiteral("Anahtar yanlış"));
}

QJsonArray Engine::phoneItems() const {
  QJsonArray items;
  for (const ClipItem& item : history()) {
    QString shown = item.text;
    if (item.kind == ClipKind::files) shown = QStringLiteral("📄 ") + item.text + QStringLiteral(" (bilgisayarda)");
    if (item.kind == ClipKind::image) shown = QStringLiteral("🖼 ") + item.text + QStringLiteral(" (bilgisayarda)");
    items.append(QJsonObject{{QStringLiteral("text"), shown}, {QStringLiteral("from"), item.from}, {QStringLiteral("ts"), item.ts}});
  }
  return items;
}

// The phone page's channel: the request is a sealed envelope, so the pairing key never travels;
// one that does not open with our key is a wrong key for the lockout. Once it opens, every reply
// is sealed and carries the request's id ("re"), so the page can tell its own reply from a replayed
// or forged one, and this computer's clock ("now"), so a phone whose clock is off can correct it.
// The request's id and time stamp go through the replay guard like a peer's message: a request
// played again, or one outside the freshness window, changes nothing.
HttpResponse Engine::handleSealedPhone(const HttpRequest& request) {
  if (request.body.size() > kMaxSealedRequest) return fail(413, kTooLong);
  const std::optional<QJsonObject> message = box_->open(request.body);
  if (!message) return wrongPhoneKey(request.remoteIP);
  phoneGate_.succeed(request.remoteIP);

  const QJsonValue requestId = message->value(QStringLiteral("id"));
  const auto answer = [&](int status, QJsonObject object) -> HttpResponse {
    if (isRequestId(requestId)) object.insert(QStringLiteral("re"), requestId);
    object.insert(QStringLiteral("now"), now());
    const std::optional<QByteArray> sealed = box_->seal(object);
    if (!sealed) return fail(500);
    return {status, QStringLiteral("application/json"), *sealed};
  };
  const auto refuse = [&](int status, const QString& error) {
    QJsonObject object{{QStringLiteral("ok"), false}};
    if (!error.isEmpty()) object.insert(QStringLiteral("error"), error);
    return answer(status, object);
  };

  if (!isRequestId(requestId)) return refuse(400, QStringLiteral("JSON bozuk"));
  const QJsonValue ts = message->value(QStringLiteral("ts"));
  if (!replay_.admit(requestId.toString(), ts.isDouble() ? ts.toDouble() : 0.0, now())) {
    return refuse(409, QStringLiteral("Telefonun saati bilgisayarınkinden çok farklı; saati düzeltip yeniden dene."));
  }

  const QString op = message->value(QStringLiteral("op")).toString();
  if (op == QStringLiteral("list")) {
    return answer(200, {{QStringLiteral("ok"), true}, {QStringLiteral("name"), name_}, {QStringLiteral("items"), phoneItems()}});
  }
  if (op == QStringLiteral("latest")) {
    QJsonObject latest{{QStringLiteral("ok"), true}, {QStringLiteral("text"), QString()}, {QStringLiteral("from"), name_},
                       {QStringLiteral("ts"), 0}};
    for (const ClipItem& item : history()) {
      if (item.kind != ClipKind::text) continue;
      latest.insert(QStringLiteral("text"), item.text);
      latest.insert(QStringLiteral("from"), item.from);
      latest.insert(QStringLiteral("ts"), item.ts);
      break;
    }
    return answer(200, latest);
  }
  if (op == QStringLiteral("send")) {
    const QJsonValue text = message->value(QStringLiteral("text"));
    if (!text.isString()) return refuse(400, QStringLiteral("JSON bozuk"));
    if (text.toString().isEmpty()) return refuse(400, QStringLiteral("Metin boş"));
    // Said rather than dropped: the page would otherwise report a send that never happened.
    if (text.toString().toUtf8().size() > kMaxText) return refuse(413, kTooLong);
    const QJsonValue named = message->value(QStringLiteral("device"));
    const QString device = graphemePrefix(named.isString() && !named.toString().isEmpty() ? named.toString()
                                                                                         : QStringLiteral("Telefon"),
                                          40);
    if (applyRemoteText(wire::TextMessage::make(text.toString(), device))) sendText(text.toString(), device);
    return answer(200, {{QStringLiteral("ok"), true}});
  }
  return refuse(404, QString());
}

HttpResponse Engine::localShare(HttpRequest& request) {
  if (!enabled_) {
    notice(QCoreApplication::translate("Engine", "Eşitleme kapalı"), QCoreApplication::translate("Engine", "Göndermek için menüden “Eşitleme açık”ı işaretle."));
    return fail(409, QStringLiteral("disabled"));
  }
  const QList<Peer> active = activePeers();
  if (active.isEmpty()) {
    notice(QCoreApplication::translate("Engine", "Bağlı cihaz yok"), QCoreApplication::translate("Engine", "Diğer bilgisayarda Kovela Sync açık ve aynı ağda olmalı."));
    return fail(409, QStringLiteral("nopeers"));
  }

  if (parseShareHeaders(request.headers).text) {
    const QString text = QString::fromUtf8(request.body);  // invalid sequences replaced
    if (text.isEmpty() || request.body.size() > kMaxText) return fail(400);
    remember(ClipItem{ClipKind::text, text, name_, now(), std::nullopt, {}});
    const QString groupId = randomHex(6);
    auto wait = std::make_shared<ShareWait>(groupId, QStringLiteral("Metin"), request.body.size());
    sendText(text, name_, wait);
    wait->allStarted();
    return awaitShare(request, groupId, wait);
  }

  return shareFile(request, parseShareHeaders(request.headers));
}

HttpResponse Engine::shareFile(HttpRequest& request, const ShareHeaders& item) {
  const QString groupId = item.group.value_or(randomHex(6));
  QString kept;
  if (item.path) {
    // A file handed over by its path is sent from where it is, without a copy; only this same
    // user's programs (on the Unix socket, where the kernel names them) may hand over paths.
    if (!request.localUser) return fail(403);
    const QFileInfo info(*item.path);
    if (!item.path->startsWith(u'/') || !info.isFile() || !info.isReadable()) return fail(400);
    if (info.size() > kMaxPayload) return fail(413);
    if (!shares_.folderFor(groupId, item.count, now())) return fail(500);
    kept = info.absoluteFilePath();
  } else {
    // The bytes were written as they arrived into a nameless file in the temporary folder; it
    // gets its name in the group's folder now.
    if (std::optional<HttpResponse> refused = takeInline(request)) return *refused;
    auto* upload = dynamic_cast<UploadSink*>(request.stream.get());
    if (!upload) return fail(500);
    if (upload->outcome() == UploadSink::Outcome::saveFailed) return fail(500, saveFailureReason(upload->saveError()));
    if (upload->outcome() != UploadSink::Outcome::complete) return fail(400);
    const std::optional<QString> folder = shares_.folderFor(groupId, item.count, now());
    std::unique_ptr<IncomingFile> file = upload->takeFile();
    const std::optional<QString> path = folder ? file->keep(*folder, safeFileName(item.fileName)) : std::nullopt;
    if (!path) return fail(500, saveFailureReason(file->error()));
    kept = *path;
  }
  const std::optional<ShareGroups::Group> done = shares_.add(groupId, item.index, kept, now());
  if (!done) return ok();

  QList<QUrl> files;
  qint64 bytes = 0;
  for (const QString& file : done->files) {
    files.append(QUrl::fromLocalFile(file));  // in index order
    bytes += std::max<qint64>(0, QFileInfo(file).size());
  }
  const QString label = files.size() == 1 ? QFileInfo(files.front().toLocalFile()).fileName()
                                          : QString::number(files.size()) + QStringLiteral(" dosya");
  // "Gönderildi" only once every receiver has said it has the files whole; until then the sender
  // waits (or, having asked not to, was told the files are on their way).
  auto wait = std::make_shared<ShareWait>(groupId, label, bytes);
  // The group's folder (copies only; handed-over files stay where they are) goes once its files
  // are open for sending.
  sendFiles(files, true, [dir = done->dir] { ShareGroups::release(dir); }, wait);
  return awaitShare(request, groupId, wait);
}

HttpResponse Engine::awaitShare(HttpRequest& request, const QString& groupId, const std::shared_ptr<ShareWait>& wait) {
  const bool waiting = request.headers.value(QStringLiteral("x-wait")) == QStringLiteral("1") && request.answer;
  const HttpResponse handedOver = reply(200, {{QStringLiteral("ok"), true}, {QStringLiteral("pending"), true}});
  // Nothing left to wait for (nothing could be sent): the outcome is known now.
  if (wait->settled()) return shareOutcome(*wait);
  // Too many waiting already: this one goes out unwatched, and its sender is told so.
  if (pendingShares_.size() >= kMaxPendingShares) return handedOver;
  pendingShares_.insert(groupId, PendingShare{wait, waiting ? std::move(request.answer) : nullptr});
  // Something that takes a while says so; a quick one goes straight to its outcome.
  QTimer::singleShot(1000, [this, alive = lifetime_.watch(), groupId, wait] {
    if (!Lifetime::lives(alive) || pendingShares_.value(groupId).wait != wait) return;
    notice(QCoreApplication::translate("Engine", "Gönderiliyor…"), wait->label() + QStringLiteral(" → ") + activeNames());
  });
  if (!waiting) return handedOver;
  HttpResponse later;
  later.later = true;
  return later;
}

void Engine::settleShare(const QString& groupId) {
  const auto found = pendingShares_.constFind(groupId);
  if (found == pendingShares_.constEnd() || !found->wait->settled()) return;
  const PendingShare share = pendingShares_.take(groupId);
  const HttpResponse outcome = shareOutcome(*share.wait);
  if (share.answer) share.answer(outcome);
}

HttpResponse Engine::shareOutcome(const ShareWait& wait) {
  if (wait.succeeded()) {
    notice(QCoreApplication::translate("Engine", "Gönderildi"), wait.label() + QStringLiteral(" → ") + wait.confirmedBy().join(QStringLiteral(", ")));
    return ok();
  }
  // The failure itself was told where it happened (a receiver's refusal, a file too large).
  const QString reason = wait.failures().isEmpty() ? QCoreApplication::translate("Engine", "Alıcı yanıt vermedi") : wait.failures().join(QStringLiteral("; "));
  return reply(502, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("failed")},
                     {QStringLiteral("reason"), reason.left(400)}});
}

QString Engine::activeNames() const {
  QStringList names;
  for (const Peer& peer : activePeers()) names.append(peer.name);
  return names.join(QStringLiteral(", "));
}

HttpResponse Engine::shareProgress(const HttpRequest& request) const {
  const auto found = pendingShares_.constFind(request.query.value(QStringLiteral("group")));
  if (found == pendingShares_.constEnd()) return fail(404);
  return reply(200, {{QStringLiteral("ok"), true},
                     {QStringLiteral("done"), double(found->wait->done())},
                     {QStringLiteral("total"), double(found->wait->total())}});
}

}  // namespace kovela
