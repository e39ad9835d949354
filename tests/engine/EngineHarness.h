#pragma once

#include "core/AppLog.h"
#include "core/Settings.h"
#include "engine/Engine.h"
#include "engine/Keyring.h"

#include "platform/linux/QtImageCodec.h"

#include "fakes/FakeActiveWindow.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/FakeSystemLog.h"
#include "fakes/InlineExecutor.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace kovela {

// The engine's tables, for tests that set up or inspect state no verb reaches directly.
struct EngineTestAccess {
  static PeerTable& peers(Engine& engine) { return engine.peers_; }
  static const IncomingGroups& incoming(const Engine& engine) { return engine.incoming_; }
  static const ShareGroups& shares(const Engine& engine) { return engine.shares_; }
  static const PhoneGate& phoneGate(const Engine& engine) { return engine.phoneGate_; }
  static const ReplayGuard& replay(const Engine& engine) { return engine.replay_; }
};

// An engine on in-memory fakes with its files (settings, log, home, inbox) in a scratch folder.
// make() may be called again to model a restart: the stores and files carry over.
struct EngineHarness {
  QTemporaryDir dir;
  FakeSecretStore store;
  FakeClipboard clipboard;
  FakeClock clock;
  FakeSystemLog systemLog;
  QtImageCodec images;
  FakeActiveWindow activeWindow;
  InlineExecutor executor;
  EngineOptions options;
  std::unique_ptr<AppLog> log;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<Keyring> keyring;
  HttpServer::SameUserCheck sameUser = [](const sockaddr_storage&, const sockaddr_storage&) { return true; };

  EngineHarness() {
    options.homeDir = dir.filePath(QStringLiteral("home"));
    options.inboxDir = dir.filePath(QStringLiteral("home/Downloads/Kovela Sync"));
    options.tempDir = dir.filePath(QStringLiteral("tmp"));
    options.hostName = QStringLiteral("Masaüstü");
    options.version = QStringLiteral("1.2.3");
    options.httpPort = 0;       // engines that start() listen on a free port
    options.discoveryPort = 0;
    options.addresses = [] { return QList<std::pair<QString, QString>>{{QStringLiteral("eth0"), QStringLiteral("192.168.1.7")}}; };
    QDir().mkpath(options.homeDir);
    QDir().mkpath(options.tempDir);
    log = std::make_unique<AppLog>(dir.filePath(QStringLiteral("Kovela Sync.log")));
  }

  QString settingsPath() const { return dir.filePath(QStringLiteral("settings.json")); }

  void seedSettings(const QByteArray& json) const { write(settingsPath(), json); }

  static void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  }
  // A plain picture of the given size, encoded in the given format ("PNG", "JPEG"...).
  static QByteArray picture(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
  }
  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QString logText() const { return QString::fromUtf8(read(log->path())); }

  // Seals a message with the given key, as a peer would.
  static QByteArray sealWith(const QString& pairingKey, const QJsonObject& message) {
    return *Box(pairingKey).seal(message);
  }

  std::unique_ptr<Engine> make() {
    settings = std::make_unique<Settings>(settingsPath());
    keyring = std::make_unique<Keyring>(store, *log);
    return std::make_unique<Engine>(
        EngineServices{*settings, *keyring, clipboard, clock, *log, systemLog, images, executor, &activeWindow, sameUser},
        options);
  }
};

}  // namespace kovela

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kovela {

// A started-or-not engine with a known key, recording what it tells the user interface.
class EngineTest : public ::testing::Test {
 protected:
  static constexpr const char* kKey = "AAAA-BBBB-CCCC-DDDD";

  void SetUp() override {
    h.store.items.insert(QStringLiteral("pairing-key"), {QString(), kKey});
    engine = h.make();
    wire(*engine);
  }
  void wire(Engine& e) {
    e.setCallbacks({[this](const ClipItem& item) { received.append(item); }, [this] { ++changes; },
                    [this](const QString& title, const QString& body) { notices.append(title + u'|' + body); }});
  }
  // The cipher peers with our key use (derived once per test binary).
  static const Box& peerBox() {
    static const Box box{QString::fromLatin1(kKey)};
    return box;
  }
  static const Box& strangerBox() {
    static const Box box{QStringLiteral("ZZZZ-YYYY-XXXX-WWWW")};
    return box;
  }
  QJsonObject textMessage(const QString& text, const QString& messageId, double ts) const {
    return {{QStringLiteral("v"), 1},       {QStringLiteral("id"), messageId}, {QStringLiteral("from"), QStringLiteral("0123456789ab")},
            {QStringLiteral("name"), QStringLiteral("Ofis")}, {QStringLiteral("ts"), ts}, {QStringLiteral("text"), text}};
  }
  static QJsonObject json(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

  EngineHarness h;
  std::unique_ptr<Engine> engine;
  QStringList notices;
  QList<ClipItem> received;
  int changes = 0;
};

}  // namespace kovela
