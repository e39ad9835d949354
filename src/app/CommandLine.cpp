#include "app/CommandLine.h"

#include "app/PanelLists.h"
#include "core/AppLog.h"
#include "core/ByteFormat.h"
#include "engine/Engine.h"
#include "platform/linux/LinuxPlatform.h"
#include "share/LoopbackPoster.h"
#include "share/Payload.h"
#include "share/ProgressWatch.h"
#include "share/ShareRun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>

namespace kovela::cli {
namespace {

const QStringList kCommands = {QStringLiteral("status"), QStringLiteral("peers"), QStringLiteral("history"),
                               QStringLiteral("copy"),   QStringLiteral("send"),  QStringLiteral("pair"),
                               QStringLiteral("pin"),    QStringLiteral("unpin"), QStringLiteral("sync"),
                               QStringLiteral("log")};

QString notRunningText() {
  return QCoreApplication::translate("CommandLine", "Kovela Sync çalışmıyor: bu kullanıcının oturumunda soketi yanıt vermedi. Tepsi programını başlat ya da "
                   "ekransız hizmeti aç: systemctl --user start kovela-sync");
}

void say(const QString& text) {
  std::fputs((text + u'\n').toUtf8().constData(), stdout);
  std::fflush(stdout);
}
void complain(const QString& text) {
  std::fputs((text + u'\n').toUtf8().constData(), stderr);
  std::fflush(stderr);
}
void sayJson(const QJsonObject& object) { say(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))); }

// Reads at most `most` + 1 bytes of standard input (one more tells that it was longer).
QByteArray readInput(qint64 most) {
  QByteArray bytes;
  char buffer[65'536];
  while (bytes.size() <= most) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, std::min<qint64>(n, most + 1 - bytes.size()));
  }
  return bytes;
}

// A text the running program made in its own language (it may have been started with another one),
// in this command's language when it is one of the program's known texts: the Bluetooth states and
// the clipboard's routes that carry no detail of their own.
QString inOurLanguage(const QString& text) {
  const QByteArray source = text.toUtf8();
  for (const char* context : {"StateTexts", "AppDelegate", "Platform"}) {
    const QString translated = QCoreApplication::translate(context, source.constData());
    if (translated != text) return translated;
  }
  return text;
}

QString onOff(bool on) { return on ? QCoreApplication::translate("CommandLine", "açık") : QCoreApplication::translate("CommandLine", "kapalı"); }

QString ago(double ms) {
  const qint64 seconds = std::max<qint64>(0, (QDateTime::currentMSecsSinceEpoch() - qint64(ms)) / 1000);
  const int minutes = int(std::min<qint64>(seconds / 60, 60));
  const int hours = int(std::min<qint64>(seconds / 3600, std::numeric_limits<int>::max()));
  if (seconds < 60) return QCoreApplication::translate("CommandLine", "%n sn önce", nullptr, int(seconds));
  if (minutes < 60) return QCoreApplication::translate("CommandLine", "%n dk önce", nullptr, minutes);
  return QCoreApplication::translate("CommandLine", "%n sa önce", nullptr, hours);
}

// What an error word of the program means to the user.
QString errorText(const QString& error, const Invocation& invocation) {
  if (error == QStringLiteral("disabled")) return QCoreApplication::translate("CommandLine", "Eşitleme kapalı. Açmak için: kovela-sync sync on");
  if (error == QStringLiteral("noitem")) return QCoreApplication::translate("CommandLine", "Böyle bir öğe yok: %1").arg(invocation.operands.value(0));
  if (error == QStringLiteral("pinsfull")) return QCoreApplication::translate("CommandLine", "Sabitler dolu; önce birinin sabitlemesini kaldır.");
  if (error == QStringLiteral("shortkey")) return QCoreApplication::translate("CommandLine", "Anahtar en az 8 karakter olmalı.");
  if (error == QStringLiteral("nodevice")) return QCoreApplication::translate("CommandLine", "Yakında eşleşmemiş böyle bir cihaz yok: %1").arg(invocation.operands.value(0));
  if (error == QStringLiteral("busy")) return QCoreApplication::translate("CommandLine", "Kovela Sync şu an başka isteklerle meşgul; biraz sonra tekrar dene.");
  if (error == QStringLiteral("toolong")) return QCoreApplication::translate("CommandLine", "Metin çok uzun (en fazla 1 MB).");
  if (error == QStringLiteral("empty")) return QCoreApplication::translate("CommandLine", "Metin boş.");
  if (error == QStringLiteral("notutf8")) return QCoreApplication::translate("CommandLine", "Metin UTF-8 değil.");
  if (error == QStringLiteral("unknown")) return QCoreApplication::translate("CommandLine", "Çalışan Kovela Sync bu komutu bilmiyor (daha eski bir sürüm olabilir).");
  return QCoreApplication::translate("CommandLine", "Olmadı: %1").arg(error.isEmpty() ? QCoreApplication::translate("CommandLine", "bilinmeyen bir hata") : error);
}

// One request to the program; on failure the message is written here and the status returned.
struct Answer {
  int exit = kOk;
  QJsonObject body;
};
Answer ask(const Invocation& invocation, const QByteArray& line, const QByteArray& body = {}) {
  const share::Reply reply = share::askOverSocket(line, body);
  if (!reply.unsafe.isEmpty()) {
    if (invocation.json) sayJson({{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("unsafe")}});
    complain(reply.unsafe);
    return {kFailed, {}};
  }
  if (reply.status == 0) {
    if (invocation.json) sayJson({{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("notrunning")}});
    complain(notRunningText());
    return {kNotRunning, {}};
  }
  const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
  if (reply.status != 200 || !answer.value(QStringLiteral("ok")).toBool()) {
    const QString error = answer.value(QStringLiteral("error")).toString();
    if (invocation.json) {
      sayJson({{QStringLiteral("ok"), false}, {QStringLiteral("error"), error.isEmpty() ? QString::number(reply.status) : error}});
    }
    complain(errorText(error.isEmpty() && reply.status == 403 ? QCoreApplication::translate("CommandLine", "izin yok") : error, invocation));
    return {kFailed, answer};
  }
  if (invocation.json) sayJson(answer);
  return {kOk, answer};
}

int status(const Invocation& invocation) {
  const Answer answer = ask(invocation, "GET /local/cli/status");
  if (answer.exit != kOk || invocation.json) return answer.exit;
  const QJsonObject& s = answer.body;
  const QJsonObject clipboard = s.value(QStringLiteral("clipboard")).toObject();
  const QJsonObject input = s.value(QStringLiteral("input")).toObject();
  QString inputText = QCoreApplication::translate("CommandLine", "yok");
  if (input.value(QStringLiteral("available")).toBool()) {
    inputText = onOff(input.value(QStringLiteral("enabled")).toBool());
    if (input.value(QStringLiteral("target")).isString()) inputText = QCoreApplication::translate("CommandLine", "%1, hedef %2").arg(inputText, input.value(QStringLiteral("target")).toString());
    if (input.value(QStringLiteral("controlledBy")).isString()) {
      inputText = QCoreApplication::translate("CommandLine", "%1, bu bilgisayarı yöneten: %2").arg(inputText, input.value(QStringLiteral("controlledBy")).toString());
    }
  }
  const QString port = s.value(QStringLiteral("serverError")).isString()
                           ? QCoreApplication::translate("CommandLine", "dinlenemiyor (%1)").arg(s.value(QStringLiteral("serverError")).toString())
                           : QString::number(s.value(QStringLiteral("port")).toInt());
  say(QCoreApplication::translate("CommandLine", "Ad:               %1").arg(s.value(QStringLiteral("name")).toString()));
  say(QCoreApplication::translate("CommandLine", "Sürüm:            %1").arg(s.value(QStringLiteral("version")).toString()));
  say(QCoreApplication::translate("CommandLine", "Çalışma biçimi:   %1").arg(s.value(QStringLiteral("mode")).toString() == QStringLiteral("headless")
                                                  ? QCoreApplication::translate("CommandLine", "ekransız hizmet") : QCoreApplication::translate("CommandLine", "tepsi programı")));
  say(QCoreApplication::translate("CommandLine", "Anahtar izi:      %1").arg(s.value(QStringLiteral("keyFingerprint")).toString()));
  say(QCoreApplication::translate("CommandLine", "Bağlantı noktası: %1").arg(port));
  say(QCoreApplication::translate("CommandLine", "Pano:             %1 (%2)")
          .arg(clipboard.value(QStringLiteral("follows")).toBool() ? QCoreApplication::translate("CommandLine", "izleniyor") : QCoreApplication::translate("CommandLine", "izlenmiyor"),
               inOurLanguage(clipboard.value(QStringLiteral("backend")).toString())));
  say(QCoreApplication::translate("CommandLine", "Fare ve klavye:   %1").arg(inputText));
  say(QCoreApplication::translate("CommandLine", "Bluetooth:        %1").arg(s.value(QStringLiteral("bluetooth")).isString() ? inOurLanguage(s.value(QStringLiteral("bluetooth")).toString()) : QCoreApplication::translate("CommandLine", "yok")));
  say(QCoreApplication::translate("CommandLine", "Eşitleme:         %1").arg(onOff(s.value(QStringLiteral("sync")).toBool())));
  say(QCoreApplication::translate("CommandLine", "Dosyalar:         %1").arg(onOff(s.value(QStringLiteral("syncFiles")).toBool())));
  say(QCoreApplication::translate("CommandLine", "Telefon sayfası:  %1").arg(onOff(s.value(QStringLiteral("phoneAccess")).toBool())));
  say(QCoreApplication::translate("CommandLine", "Bağlı cihaz:      %1").arg(QString::number(s.value(QStringLiteral("activePeers")).toInt())));
  return kOk;
}

int peers(const Invocation& invocation) {
  const Answer answer = ask(invocation, "GET /local/cli/peers");
  if (answer.exit != kOk || invocation.json) return answer.exit;
  const QJsonArray list = answer.body.value(QStringLiteral("peers")).toArray();
  if (list.isEmpty()) say(QCoreApplication::translate("CommandLine", "Bilinen cihaz yok."));
  for (const QJsonValue& value : list) {
    const QJsonObject peer = value.toObject();
    const QString via = peer.value(QStringLiteral("via")).toString();
    QStringList parts{peer.value(QStringLiteral("name")).isString() ? peer.value(QStringLiteral("name")).toString() : QCoreApplication::translate("CommandLine", "(elle eklenen)")};
    if (peer.value(QStringLiteral("address")).isString()) parts.append(peer.value(QStringLiteral("address")).toString());
    parts.append(via == QStringLiteral("lan") ? QCoreApplication::translate("CommandLine", "yerel ağ") : via == QStringLiteral("bluetooth") ? QStringLiteral("Bluetooth") : QCoreApplication::translate("CommandLine", "elle eklenen adres"));
    if (peer.value(QStringLiteral("lastSeen")).isDouble()) parts.append(QCoreApplication::translate("CommandLine", "son görülme %1").arg(ago(peer.value(QStringLiteral("lastSeen")).toDouble())));
    if (via == QStringLiteral("lan")) parts.append(peer.value(QStringLiteral("active")).toBool() ? QCoreApplication::translate("CommandLine", "bağlı") : QCoreApplication::translate("CommandLine", "sessiz"));
    say(parts.join(QStringLiteral(" · ")));
  }
  return kOk;
}

QString itemLine(const QJsonObject& item) {
  const QString kind = item.value(QStringLiteral("kind")).toString();
  QString line = QString::number(item.value(QStringLiteral("index")).toInt()) + QStringLiteral(". ");
  if (item.value(QStringLiteral("pinned")).toBool()) line += QStringLiteral("📌 ");
  const QString from = item.value(QStringLiteral("from")).toString();
  if (kind == QStringLiteral("text")) {
    QString preview = item.value(QStringLiteral("preview")).toString().simplified();
    if (preview.size() > 80) preview = preview.left(79) + u'…';
    return line + QCoreApplication::translate("CommandLine", "[metin] %1 · %2").arg(preview, from);
  }
  if (kind == QStringLiteral("image")) {
    const QJsonValue size = item.value(QStringLiteral("size"));
    return line + QCoreApplication::translate("CommandLine", "[görsel] %1 · %2")
                      .arg(historyLabel(ClipKind::image, item.value(QStringLiteral("name")).toString(), 0) +
                               (size.isDouble() ? QStringLiteral(" · ") + formatByteCount(qint64(size.toDouble())) : QString()),
                           from);
  }
  QStringList files;
  for (const QJsonValue& value : item.value(QStringLiteral("files")).toArray()) {
    const QJsonObject file = value.toObject();
    const QJsonValue size = file.value(QStringLiteral("size"));
    files.append(file.value(QStringLiteral("name")).toString() + QStringLiteral(" (") +
                 (size.isDouble() ? formatByteCount(qint64(size.toDouble())) : QCoreApplication::translate("CommandLine", "yok")) + u')');
  }
  return line + QCoreApplication::translate("CommandLine", "[dosya] %1 · %2").arg(files.join(QStringLiteral(", ")), from);
}

int history(const Invocation& invocation) {
  const Answer answer = ask(invocation, "GET /local/cli/history?limit=" + QByteArray::number(invocation.limit));
  if (answer.exit != kOk || invocation.json) return answer.exit;
  const QJsonArray items = answer.body.value(QStringLiteral("items")).toArray();
  if (items.isEmpty()) say(QCoreApplication::translate("CommandLine", "Geçmiş boş."));
  for (const QJsonValue& item : items) say(itemLine(item.toObject()));
  const QJsonArray pins = answer.body.value(QStringLiteral("pins")).toArray();
  if (!pins.isEmpty()) {
    say(QCoreApplication::translate("CommandLine", "Sabitler:"));
    for (const QJsonValue& item : pins) say(QStringLiteral("  ") + itemLine(item.toObject()));
  }
  return kOk;
}

int copy(const Invocation& invocation) {
  QByteArray text;
  if (invocation.operands.front() == QStringLiteral("-")) {
    text = readInput(Engine::kMaxText);
  } else {
    text = invocation.operands.front().toUtf8();
  }
  if (text.size() > Engine::kMaxText) {
    if (invocation.json) sayJson({{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("toolong")}});
    complain(errorText(QStringLiteral("toolong"), invocation));
    return kFailed;
  }
  const Answer answer = ask(invocation, "POST /local/cli/copy", text);
  if (answer.exit != kOk || invocation.json) return answer.exit;
  const int count = answer.body.value(QStringLiteral("peers")).toInt();
  say(count > 0 ? QCoreApplication::translate("CommandLine", "Panoya kondu ve gönderildi (%n cihaz).", nullptr, count)
                : QCoreApplication::translate("CommandLine", "Panoya kondu; bağlı cihaz yok, gönderilecek kimse bulunamadı."));
  return kOk;
}

int send(const Invocation& invocation) {
  QList<share::Payload> payloads;
  for (const QString& argument : invocation.operands) {
    std::optional<share::Payload> payload = share::payloadForArgument(argument);
    const auto* file = payload ? std::get_if<share::FilePayload>(&*payload) : nullptr;
    if (!file) {
      complain(QCoreApplication::translate("CommandLine", "Dosya değil: %1").arg(argument));
      return kUsage;
    }
    payloads.append(*payload);
  }
  const share::Channel channel = share::openSocketChannel();
  share::Outcome outcome;
  int exit = kOk;
  if (!channel.unsafe.isEmpty()) {
    outcome = {channel.unsafe, false, true};
    exit = kFailed;
  } else if (!channel.post) {
    outcome = {notRunningText(), false, false};
    exit = kNotRunning;
  } else {
    // As kovela-share: how far it has come while the receivers confirm (not in --json output).
    const QString group = share::newGroup();
    std::optional<share::ProgressWatch> watch;
    if (!invocation.json) {
      watch.emplace(channel, group, [](int percent) { say(share::text::kSendingPercent.arg(percent)); });
    }
    outcome = share::sendAll(payloads, channel.post, group, true, true);
    watch.reset();
    exit = outcome.ok ? kOk : kFailed;
  }
  if (invocation.json) {
    QJsonObject out{{QStringLiteral("ok"), outcome.ok}, {QStringLiteral("message"), outcome.text}};
    if (exit == kNotRunning) out.insert(QStringLiteral("error"), QStringLiteral("notrunning"));
    if (outcome.unsafe) out.insert(QStringLiteral("error"), QStringLiteral("unsafe"));
    sayJson(out);
  }
  if (outcome.ok && !invocation.json) say(QStringLiteral("✓ ") + outcome.text);
  if (!outcome.ok) complain(outcome.text);
  return exit;
}

int pair(const Invocation& invocation) {
  if (invocation.key) {
    QString key = *invocation.key;
    if (key == QStringLiteral("-")) key = QString::fromUtf8(readInput(4096)).trimmed();
    const Answer answer = ask(invocation, "POST /local/cli/pair",
                              QJsonDocument(QJsonObject{{QStringLiteral("key"), key}}).toJson(QJsonDocument::Compact));
    if (answer.exit == kOk && !invocation.json) {
      say(QCoreApplication::translate("CommandLine", "Anahtar değişti. Anahtar izi: %1").arg(answer.body.value(QStringLiteral("keyFingerprint")).toString()));
    }
    return answer.exit;
  }
  QJsonObject asked{{QStringLiteral("ble"), true}};
  if (!invocation.operands.isEmpty()) asked.insert(QStringLiteral("device"), invocation.operands.front());
  const Answer answer = ask(invocation, "POST /local/cli/pair", QJsonDocument(asked).toJson(QJsonDocument::Compact));
  if (answer.exit != kOk || invocation.json) return answer.exit;
  if (answer.body.contains(QStringLiteral("pairing"))) {
    say(QCoreApplication::translate("CommandLine", "Eşleşme başladı: %1. İki bilgisayarda da aynı kodu onayla.")
            .arg(answer.body.value(QStringLiteral("pairing")).toString()));
    return kOk;
  }
  const QJsonArray nearby = answer.body.value(QStringLiteral("nearby")).toArray();
  if (nearby.isEmpty()) {
    const QJsonValue state = answer.body.value(QStringLiteral("bluetooth"));
    say(QCoreApplication::translate("CommandLine", "Yakında eşleşmemiş cihaz yok (%1).")
            .arg(state.isString() ? inOurLanguage(state.toString()) : QCoreApplication::translate("CommandLine", "Bluetooth yok")));
  } else {
    say(QCoreApplication::translate("CommandLine", "Yakındaki eşleşmemiş cihazlar (eşleşmek için: kovela-sync pair --ble AD):"));
    for (const QJsonValue& device : nearby) say(QStringLiteral("  ") + device.toObject().value(QStringLiteral("name")).toString());
  }
  return kOk;
}

int pin(const Invocation& invocation, bool on) {
  const Answer answer = ask(invocation, (on ? "POST /local/cli/pin?index=" : "POST /local/cli/unpin?index=") +
                                            QUrl::toPercentEncoding(invocation.operands.front()));
  if (answer.exit == kOk && !invocation.json) say(on ? QCoreApplication::translate("CommandLine", "Sabitlendi.") : QCoreApplication::translate("CommandLine", "Sabitlemesi kaldırıldı."));
  return answer.exit;
}

int sync(const Invocation& invocation) {
  const bool on = invocation.operands.front() == QStringLiteral("on");
  const Answer answer = ask(invocation, on ? "POST /local/cli/sync?on=1" : "POST /local/cli/sync?on=0");
  if (answer.exit == kOk && !invocation.json) say(QCoreApplication::translate("CommandLine", "Eşitleme %1.").arg(onOff(answer.body.value(QStringLiteral("sync")).toBool())));
  return answer.exit;
}

// One log line as the command line writes it: as it is, or as a JSON object.
void writeLogLine(const QByteArray& line, bool json) {
  const QString text = QString::fromUtf8(line).chopped(line.endsWith('\n') ? 1 : 0);
  if (!json) return say(text);
  const qsizetype space = text.indexOf(u' ');
  sayJson({{QStringLiteral("time"), space > 0 ? text.left(space) : QString()},
           {QStringLiteral("message"), space > 0 ? text.mid(space + 1) : text}});
}

int log(const Invocation& invocation) {
  const QString path = linuxPaths().logFile;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) && !invocation.follow) {
    complain(QCoreApplication::translate("CommandLine", "Günlük okunamadı: %1").arg(path));
    return kFailed;
  }
  QByteArray partial;
  const auto drain = [&] {
    while (!file.atEnd()) {
      partial += file.read(65'536);
      qsizetype end = 0;
      while ((end = partial.indexOf('\n')) >= 0) {
        writeLogLine(partial.left(end + 1), invocation.json);
        partial.remove(0, end + 1);
      }
      if (partial.size() > AppLog::kMaxBytes) partial.clear();  // no line is that long
    }
  };
  if (file.isOpen()) drain();
  if (!invocation.follow) return kOk;
  // Followed until interrupted: the program empties the file when it grows past its limit, and it
  // may be made only later.
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly)) continue;
    if (file.size() < file.pos()) {
      file.seek(0);
      partial.clear();
    }
    drain();
  }
}

}  // namespace

bool isCommand(const QString& word) { return kCommands.contains(word); }

std::variant<Invocation, QString> parse(const QStringList& arguments) {
  Invocation invocation;
  if (arguments.isEmpty() || !isCommand(arguments.front())) return QCoreApplication::translate("CommandLine", "Bilinmeyen komut: %1").arg(arguments.value(0));
  invocation.command = arguments.front();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QStringLiteral("--json")) {
      invocation.json = true;
    } else if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
      invocation.help = true;
    } else if (invocation.command == QStringLiteral("history") && argument == QStringLiteral("--limit")) {
      bool number = false;
      invocation.limit = arguments.value(++i).toInt(&number);
      if (!number || invocation.limit < 1 || invocation.limit > 100) return QCoreApplication::translate("CommandLine", "--limit 1 ile 100 arasında bir sayı ister.");
    } else if (invocation.command == QStringLiteral("log") && (argument == QStringLiteral("-f") || argument == QStringLiteral("--follow"))) {
      invocation.follow = true;
    } else if (invocation.command == QStringLiteral("pair") && argument == QStringLiteral("--key")) {
      if (i + 1 >= arguments.size()) return QCoreApplication::translate("CommandLine", "--key bir anahtar ister (ya da standart girdiden okumak için -).");
      invocation.key = arguments[++i];
    } else if (invocation.command == QStringLiteral("pair") && argument == QStringLiteral("--ble")) {
      invocation.ble = true;
    } else if (argument == QStringLiteral("--")) {
      invocation.operands.append(arguments.mid(i + 1));
      break;
    } else if (argument.startsWith(QStringLiteral("--")) || (argument.startsWith(u'-') && argument.size() > 1)) {
      return QCoreApplication::translate("CommandLine", "Bilinmeyen seçenek: %1").arg(argument);
    } else {
      invocation.operands.append(argument);
    }
  }
  if (invocation.help) return invocation;
  const QString& command = invocation.command;
  const qsizetype count = invocation.operands.size();
  const auto isIndex = [](const QString& word) {
    bool number = false;
    return word.toInt(&number) >= 1 && number;
  };
  if ((command == QStringLiteral("status") || command == QStringLiteral("peers") || command == QStringLiteral("history") ||
       command == QStringLiteral("log")) && count != 0) {
    return QCoreApplication::translate("CommandLine", "%1 başka bir şey almaz: %2").arg(command, invocation.operands.front());
  }
  if (command == QStringLiteral("copy") && count != 1) return QCoreApplication::translate("CommandLine", "copy tek bir metin ister (ya da standart girdi için -).");
  if (command == QStringLiteral("send") && count == 0) return QCoreApplication::translate("CommandLine", "send en az bir dosya ister.");
  if ((command == QStringLiteral("pin") || command == QStringLiteral("unpin")) && (count != 1 || !isIndex(invocation.operands.front()))) {
    return QCoreApplication::translate("CommandLine", "%1 bir sıra numarası ister (kovela-sync history'nin gösterdiği, 1'den başlar).").arg(command);
  }
  if (command == QStringLiteral("sync") && (count != 1 || (invocation.operands.front() != QStringLiteral("on") &&
                                                           invocation.operands.front() != QStringLiteral("off")))) {
    return QCoreApplication::translate("CommandLine", "sync on ya da sync off.");
  }
  if (command == QStringLiteral("pair")) {
    if (invocation.key.has_value() == invocation.ble) return QCoreApplication::translate("CommandLine", "pair ya --key ANAHTAR ya da --ble ister.");
    if (invocation.key && count != 0) return QCoreApplication::translate("CommandLine", "pair --key tek bir anahtar alır.");
    if (invocation.ble && count > 1) return QCoreApplication::translate("CommandLine", "pair --ble en fazla bir cihaz adı alır.");
  }
  return invocation;
}

QString commandsHelp() {
  return QCoreApplication::translate("CommandLine", "Komutlar (çalışan Kovela Sync'e, tepsi programı ya da ekransız hizmet, bu kullanıcının Unix soketinden sorulur):\n"
      "  status                  ad, anahtar izi (anahtarın kendisi asla), bağlantı noktası, pano ve fare/klavye\n"
      "                          düzenekleri, paylaşımların durumu\n"
      "  peers                   cihazlar: ad, adres, nasıl ulaşıldığı, son görülme\n"
      "  history [--limit N]     geçmiş (en yeni N, 1-100, öntanımlı 20): metinlerin başı, görsellerin ve\n"
      "                          dosyaların adı ve boyutu; ardından sabitler\n"
      "  copy METİN|-            metni bu panoya koy ve gönder (- : standart girdiden, en fazla 1 MB)\n"
      "  send DOSYA...           dosyaları gönder (kovela-share gibi); alıcılar onaylayınca biter\n"
      "  pair --key ANAHTAR|-    anahtarı kullan (anahtar penceresindeki gibi düzeltilir; - : standart girdiden)\n"
      "  pair --ble [CİHAZ]      yakındaki eşleşmemiş cihazları listele ya da biriyle Bluetooth'la eşleş\n"
      "  pin N / unpin N         geçmişin N. öğesini sabitle / N. sabitin sabitlemesini kaldır\n"
      "  sync on|off             eşitlemeyi aç ya da kapat\n"
      "  log [-f]                Kovela Sync'in günlüğü (-f: yeni satırları izle)\n"
      "Her komut --json alır: alan adları değişmeyen tek bir JSON nesnesi (log için satır başına bir nesne).\n"
      "\n"
      "Çıkış durumu:\n"
      "  0  oldu\n"
      "  1  olmadı: Kovela Sync reddetti ya da yapamadı, ya da soket başka bir kullanıcıya ait olabilir\n"
      "  2  komut satırında yanlışlık\n"
      "  3  Kovela Sync çalışmıyor (soketi yanıt vermedi)\n");
}

int run(const Invocation& invocation) {
  if (invocation.help) {
    say(QCoreApplication::translate("CommandLine", "Kullanım: kovela-sync KOMUT [--json] ...\n\n%1").arg(commandsHelp()));
    return kOk;
  }
  const QString& command = invocation.command;
  if (command == QStringLiteral("status")) return status(invocation);
  if (command == QStringLiteral("peers")) return peers(invocation);
  if (command == QStringLiteral("history")) return history(invocation);
  if (command == QStringLiteral("copy")) return copy(invocation);
  if (command == QStringLiteral("send")) return send(invocation);
  if (command == QStringLiteral("pair")) return pair(invocation);
  if (command == QStringLiteral("pin")) return pin(invocation, true);
  if (command == QStringLiteral("unpin")) return pin(invocation, false);
  if (command == QStringLiteral("sync")) return sync(invocation);
  return log(invocation);
}

}  // namespace kovela::cli
