/*
 * Holds an engine together with the fakes, log, settings and keyring it is built from, and hands
 * out one shared instance, so state left by one input is still there for the next.
 */
#pragma once

// One engine on in-memory fakes, made once per fuzzing run, whose message handlers take the
// fuzzer's bytes as if a peer with our key had sent them.
#include "core/AppLog.h"
#include "core/Settings.h"
#include "engine/Engine.h"
#include "engine/Keyring.h"
#include "platform/linux/QtImageCodec.h"

#include "fakes/FakeClipboard.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/FakeSystemLog.h"
#include "fakes/InlineExecutor.h"

#include "FuzzSupport.h"

#include <QDir>
#include <QTemporaryDir>

struct FuzzEngine {
  // Declared first because the log and settings paths below are built from it; being destroyed
  // last, it removes the directory only after they are gone.
  QTemporaryDir dir;
  kovela::FakeSecretStore store;
  kovela::FakeClipboard clipboard;
  kovela::FakeClock clock;
  kovela::FakeSystemLog systemLog;
  kovela::QtImageCodec images;
  kovela::InlineExecutor executor;
  kovela::AppLog log{dir.filePath(QStringLiteral("log"))};
  kovela::Settings settings{dir.filePath(QStringLiteral("settings.json"))};
  kovela::Keyring keyring{store, log};
  // Last member, so it is destroyed before the services it was given.
  std::unique_ptr<kovela::Engine> engine;

  FuzzEngine() {
    // Must precede the engine's construction below; the keyring already exists by now.
    store.items.insert(QStringLiteral("pairing-key"), {QString(), "FUZZ-KEYS-FUZZ-KEYS"});
    kovela::EngineOptions options;
    options.homeDir = dir.path();
    options.inboxDir = dir.filePath(QStringLiteral("inbox"));
    options.tempDir = dir.filePath(QStringLiteral("tmp"));
    options.addresses = [] { return QList<std::pair<QString, QString>>{{QStringLiteral("eth0"), QStringLiteral("10.0.0.7")}}; };
    engine = std::make_unique<kovela::Engine>(
        kovela::EngineServices{settings, keyring, clipboard, clock, log, systemLog, images, executor, nullptr, {}}, options);
  }
};

inline FuzzEngine& fuzzEngine() {
  // Runs before the static below, so the application is also destroyed after the engine.
  ensureApplication();
  static FuzzEngine instance;
  return instance;
}
