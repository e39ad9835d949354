#pragma once

#include "engine/AppLog.h"
#include "engine/Engine.h"
#include "engine/Keychain.h"
#include "engine/Settings.h"

#include "platform/linux/QtImageCodec.h"

#include "fakes/FakeClipboard.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/FakeSystemLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace kovela {

// An engine on in-memory fakes with its files (settings, log, home, inbox) in a scratch folder.
// make() may be called again to model a restart: the stores and files carry over.
struct EngineHarness {
  QTemporaryDir dir;
  FakeSecretStore store;
  FakeClipboard clipboard;
  FakeClock clock;
  FakeSystemLog systemLog;
  QtImageCodec images;
  EngineOptions options;
  std::unique_ptr<AppLog> log;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<Keychain> keychain;

  EngineHarness() {
    options.homeDir = dir.filePath(QStringLiteral("home"));
    options.inboxDir = dir.filePath(QStringLiteral("home/Downloads/Kovela Sync"));
    options.tempDir = dir.filePath(QStringLiteral("tmp"));
    options.hostName = QStringLiteral("Masaüstü");
    options.version = QStringLiteral("1.2.3");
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
  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QString logText() const { return QString::fromUtf8(read(log->path())); }

  std::unique_ptr<Engine> make() {
    settings = std::make_unique<Settings>(settingsPath());
    keychain = std::make_unique<Keychain>(store, *log);
    return std::make_unique<Engine>(
        EngineServices{*settings, *keychain, clipboard, clock, *log, systemLog, images, nullptr, {}}, options);
  }
};

}  // namespace kovela
