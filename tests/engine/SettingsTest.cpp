#include "core/Settings.h"
#include "engine/SyncSettings.h"
#include "input/InputSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kovela {
namespace {

void seed(const QString& path, const QByteArray& json) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(json);
}

TEST(Settings, ValuesOfTheWrongTypeReadAsTheFallback) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("settings.json"));
  seed(path, R"({"enabled": "no", "syncFiles": 0, "phoneAccess": "yes", "deviceId": 42,
                 "manualPeers": ["10.0.0.2", 7], "knownDevices": "abc", "shareSide": true,
                 "skipSecrets": false})");
  const Settings settings(path);
  EXPECT_TRUE(settings.get(setting::enabled));
  EXPECT_TRUE(settings.get(setting::syncFiles));
  EXPECT_FALSE(settings.get(setting::phoneAccess));
  EXPECT_FALSE(settings.get(setting::skipSecrets)) << "a real flag is used";
  EXPECT_FALSE(settings.get(setting::deviceId));
  EXPECT_FALSE(settings.has(setting::deviceId));
  EXPECT_TRUE(settings.get(setting::manualPeers).isEmpty());
  EXPECT_TRUE(settings.get(setting::knownDevices).isEmpty());
  EXPECT_EQ(settings.get(setting::shareSide), QStringLiteral("right"));
}

TEST(Settings, ChangesAreStoredAtOnceAndReadBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sub/settings.json"));
  {
    Settings settings(path);
    settings.set(setting::deviceId, QStringLiteral("0123456789ab"));
    settings.set(setting::enabled, false);
    settings.set(setting::manualPeers, {QStringLiteral("10.0.0.2"), QStringLiteral("host:50000")});
    settings.set(setting::legacyKey, QStringLiteral("x"));
    settings.remove(setting::legacyKey.name);
    EXPECT_FALSE(settings.lastWriteFailed());
  }
  const Settings reread(path);
  EXPECT_EQ(reread.get(setting::deviceId), QStringLiteral("0123456789ab"));
  EXPECT_FALSE(reread.get(setting::enabled));
  EXPECT_EQ(reread.get(setting::manualPeers), (QStringList{QStringLiteral("10.0.0.2"), QStringLiteral("host:50000")}));
  EXPECT_FALSE(reread.has(setting::legacyKey));

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
  EXPECT_TRUE(stored.value(QStringLiteral("enabled")).isBool());
  EXPECT_TRUE(stored.value(QStringLiteral("manualPeers")).isArray());
  EXPECT_FALSE(stored.contains(QStringLiteral("key")));
}

TEST(Settings, AnUnreadableFileIsKeptAsideBeforeAnythingIsWritten) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("settings.json"));
  seed(path, "{\"deviceId\": \"abc\", truncated");
  Settings settings(path);
  EXPECT_FALSE(settings.get(setting::deviceId));
  settings.set(setting::enabled, true);
  QFile broken(path + QStringLiteral(".broken"));
  ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
  EXPECT_EQ(broken.readAll(), QByteArray("{\"deviceId\": \"abc\", truncated"));
}

TEST(Settings, AWriteToAnUnwritableFolderIsReportedAndKeptInMemory) {
  QTemporaryDir dir;
  const QString blocker = dir.filePath(QStringLiteral("file"));
  seed(blocker, "x");
  Settings settings(blocker + QStringLiteral("/settings.json"));  // a file stands where the folder must be
  settings.set(setting::phoneAccess, true);
  EXPECT_TRUE(settings.lastWriteFailed());
  EXPECT_TRUE(settings.get(setting::phoneAccess));
}

}  // namespace
}  // namespace kovela
