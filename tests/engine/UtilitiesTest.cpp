#include "core/AppLog.h"
#include "core/ByteFormat.h"
#include "core/RandomHex.h"
#include "engine/Keyring.h"

#include "fakes/FakeSecretStore.h"
#include "fakes/RealServices.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kovela {
namespace {

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(AppLog, WritesTimestampSpaceMessageNewline) {
  QTemporaryDir dir;
  const AppLog log(dir.filePath(QStringLiteral("Kovela Sync.log")));
  log(QStringLiteral("anahtar anahtarlığa taşındı"));
  log(QStringLiteral("ikinci"));
  const QString text = QString::fromUtf8(readFile(log.path()));
  static const QRegularExpression line(
      QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ anahtar anahtarlığa taşındı\n"
                     "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ ikinci\n$"));
  EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
}

TEST(AppLog, EmptiesTheFileOnlyOnceItGrowsBeyondTheCap) {
  QTemporaryDir dir;
  const AppLog log(dir.filePath(QStringLiteral("log")));
  writeFile(log.path(), QByteArray(AppLog::kMaxBytes, 'x'));
  log(QStringLiteral("kept"));
  const QByteArray appended = readFile(log.path());
  EXPECT_GT(appended.size(), AppLog::kMaxBytes);
  EXPECT_TRUE(appended.startsWith(QByteArray(AppLog::kMaxBytes, 'x')));

  log(QStringLiteral("fresh"));
  const QByteArray emptied = readFile(log.path());
  EXPECT_TRUE(emptied.endsWith(" fresh\n"));
  EXPECT_EQ(emptied.count('\n'), 1);
}

TEST(AppLog, MissingFolderLosesTheLineSilently) {
  QTemporaryDir dir;
  const AppLog log(dir.filePath(QStringLiteral("no-such-folder/log")));
  log(QStringLiteral("lost"));
  EXPECT_FALSE(QFile::exists(log.path()));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("no-such-folder"))));
}

TEST(AppLog, LinesStayWholeUnderConcurrentCallers) {
  QTemporaryDir dir;
  const AppLog log(dir.filePath(QStringLiteral("log")));
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      const QString filler(100, QChar(u'a' + t));  // 2,400 lines stay well under the cap
      for (int i = 0; i < kLines; ++i) log(QStringLiteral("t%1 #%2 ").arg(t).arg(i) + filler);
    });
  }
  for (std::thread& thread : threads) thread.join();

  const QList<QByteArray> lines = readFile(log.path()).split('\n');
  ASSERT_EQ(lines.size(), kThreads * kLines + 1);  // the text ends with a line feed
  static const QRegularExpression whole(QStringLiteral("^\\S+Z t(\\d) #\\d+ ([a-h])\\2{99}$"));
  QSet<QString> unique;
  for (int i = 0; i < kThreads * kLines; ++i) {
    const QString line = QString::fromUtf8(lines[i]);
    const QRegularExpressionMatch match = whole.match(line);
    ASSERT_TRUE(match.hasMatch()) << "torn line " << i;
    EXPECT_EQ(match.captured(2).at(0).unicode() - u'a', match.captured(1).toInt());
    unique.insert(line.section(u' ', 1, 2));
  }
  EXPECT_EQ(unique.size(), kThreads * kLines);
}

// The keyring's answer to a set or get on a store that answers at once.
SecretStore::Result setNow(Keyring& keyring, const QString& account, const QByteArray& value) {
  SecretStore::Result got;
  keyring.set(account, value, [&](const SecretStore::Result& r) { got = r; });
  return got;
}
SecretStore::Result getNow(Keyring& keyring, const QString& account) {
  SecretStore::Result got;
  keyring.get(account, [&](const SecretStore::Result& r) { got = r; });
  return got;
}

TEST(Keyring, AddsWithLabelThenUpdatesOnlyTheValue) {
  QTemporaryDir dir;
  const AppLog log(dir.filePath(QStringLiteral("log")));
  FakeSecretStore store;
  Keyring keyring(store, log);
  EXPECT_EQ(getNow(keyring, QStringLiteral("pins")).status, SecretStore::Status::NoSuchItem);

  ASSERT_EQ(setNow(keyring, QStringLiteral("pins"), "[1]").status, SecretStore::Status::Ok);
  EXPECT_EQ(store.items.value(QStringLiteral("pins")).label, QStringLiteral("Kovela Sync (pins)"));
  store.items[QStringLiteral("pins")].label = QStringLiteral("renamed by the user");
  ASSERT_EQ(setNow(keyring, QStringLiteral("pins"), "[2]").status, SecretStore::Status::Ok);
  EXPECT_EQ(getNow(keyring, QStringLiteral("pins")).value, QByteArray("[2]"));
  EXPECT_EQ(store.items.value(QStringLiteral("pins")).label, QStringLiteral("renamed by the user"));
  EXPECT_FALSE(QFile::exists(log.path())) << "success logs nothing";
}

TEST(Keyring, RefusalsAreLoggedWithTheCodeAndNeverTheValue) {
  QTemporaryDir dir;
  const AppLog log(dir.filePath(QStringLiteral("log")));
  FakeSecretStore store;
  Keyring keyring(store, log);

  store.refuseAdd = true;
  EXPECT_EQ(setNow(keyring, QStringLiteral("pairing-key"), "SECRET-VALUE").status, SecretStore::Status::Failed);
  store.available = false;
  EXPECT_EQ(setNow(keyring, QStringLiteral("pins"), "SECRET-VALUE").status, SecretStore::Status::NoService);
  EXPECT_EQ(getNow(keyring, QStringLiteral("pins")).status, SecretStore::Status::NoService) << "never 'no such item'";

  const QString text = QString::fromUtf8(readFile(log.path()));
  EXPECT_TRUE(text.contains(QStringLiteral(" Anahtarlığa yazılamadı (pairing-key): 3\n")));
  EXPECT_TRUE(text.contains(QStringLiteral(" Anahtarlık güncellenemedi (pins): 2 (anahtarlık servisi yok)\n")));
  EXPECT_TRUE(text.contains(QStringLiteral(" Anahtarlık okunamadı (pins): 1 (anahtarlık servisi yok)\n")));
  EXPECT_FALSE(text.contains(QStringLiteral("SECRET-VALUE")));
}

TEST(Keyring, WritesToOneAccountRunInOrderAndOnlyTheNewestWaits) {
  QTemporaryDir dir;
  const AppLog log(dir.filePath(QStringLiteral("log")));
  FakeSecretStore store;
  store.deferred = true;
  Keyring keyring(store, log);
  QStringList answered;
  for (const char* value : {"1", "2", "3"}) {
    keyring.set(QStringLiteral("pins"), value, [&, value](const SecretStore::Result& r) {
      answered.append(QString::fromLatin1(value) + u'=' + QString::fromUtf8(store.items.value(QStringLiteral("pins")).value));
      EXPECT_EQ(r.status, SecretStore::Status::Ok);
    });
  }
  ASSERT_TRUE(testing::waitUntil([&] { return answered.size() == 3; }));
  EXPECT_EQ(answered, (QStringList{QStringLiteral("1=1"), QStringLiteral("2=3"), QStringLiteral("3=3")}));
  EXPECT_EQ(store.writes, 2) << "one item, added once; the value in between never written";
}

TEST(RandomHex, LengthAndAlphabet) {
  EXPECT_EQ(randomHex(0), QString());
  static const QRegularExpression hex(QStringLiteral("^[0-9a-f]*$"));
  QSet<QString> ids;
  for (int n : {1, 6, 8, 32}) {
    const QString value = randomHex(n);
    EXPECT_EQ(value.size(), 2 * n);
    EXPECT_TRUE(hex.match(value).hasMatch()) << value.toStdString();
  }
  for (int i = 0; i < 1000; ++i) ids.insert(randomHex(8));
  EXPECT_EQ(ids.size(), 1000);
}

TEST(ByteFormat, TurkishFileStyle) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 bayt"},         {999, "999 bayt"},      {1000, "1 KB"},         {1499, "1 KB"},
      {15'400, "15 KB"},     {999'499, "999 KB"},    {999'600, "1 MB"},      {1'000'000, "1 MB"},
      {2'540'000, "2,5 MB"}, {104'857'600, "104,9 MB"}, {1'250'000'000, "1,25 GB"}, {3'000'000'000, "3 GB"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(formatByteCount(bytes), QString::fromUtf8(text)) << bytes;
  }
}

}  // namespace
}  // namespace kovela
