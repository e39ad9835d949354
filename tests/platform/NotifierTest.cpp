// System notifications over a session bus of each test's own: the stand-in servers take the
// notification service's name, which two tests running at once must not share.
#include "platform/linux/FreedesktopNotifier.h"

#include "fakes/PrivateBus.h"
#include "fakes/RealServices.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using namespace kovela::testing;

// A notification server stand-in, running until the test ends.
struct Server {
  // `ready` turns true once the script prints something within 10 seconds, which the tests take as
  // the sign that it is serving.
  explicit Server(const QStringList& arguments) {
    process.start(QStringLiteral("/usr/bin/python3"), arguments);
    ready = process.waitForReadyRead(10'000);
  }
  // Waits for the process to end, so a test that destroys the server can go on to expect its name
  // to leave the bus. The tests declare the bus first, so the server is gone before its bus is.
  ~Server() {
    process.closeWriteChannel();
    process.terminate();
    process.waitForFinished(5'000);
  }
  QProcess process;
  bool ready = false;
};

TEST(FreedesktopNotifier, AServerThatNeverAnswersHoldsUpNothing) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ready);
  // Held by pointer so that the test can end the server midway with reset().
  auto silent = std::make_unique<Server>(QStringList{QStringLiteral(KOVELA_SILENT_NOTIFIER)});
  ASSERT_TRUE(silent->ready);
  FreedesktopNotifier notifier;
  ASSERT_TRUE(waitUntil([&] { return notifier.available(); })) << "learnt from the bus, without asking the server";

  // Notices wait for the server's capabilities, within their bound; the main thread keeps turning.
  for (int i = 0; i < 3 * FreedesktopNotifier::kMaxWaiting; ++i) notifier.notify(QStringLiteral("Başlık"), QStringLiteral("gövde"));
  // The loop above never turns the event loop, so no notice can leave the queue meanwhile: of
  // three times the bound, one share waits and two are dropped.
  EXPECT_EQ(notifier.waiting(), FreedesktopNotifier::kMaxWaiting);
  EXPECT_EQ(notifier.dropped(), 2 * FreedesktopNotifier::kMaxWaiting);
  int turns = 0;
  // Fifty ticks of a 1 ms timer can only arrive if the main thread keeps returning to its event
  // loop while the server stays silent.
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
  ticker.start(1);
  ASSERT_TRUE(waitUntil([&] { return turns >= 50; }));
  EXPECT_GT(notifier.waiting(), 0) << "the server has not answered, yet the event loop ran";
  EXPECT_TRUE(notifier.available());

  // Past the deadlines (capabilities, then each notice) nothing waits any more.
  ASSERT_TRUE(waitUntil([&] { return notifier.waiting() == 0; }, 4 * FreedesktopNotifier::kCallTimeoutMs + 5'000));

  // The server going away is told by the bus.
  silent.reset();
  // waitUntil keeps the event loop turning, which the notifier needs in order to hear that the
  // name lost its owner.
  EXPECT_TRUE(waitUntil([&] { return !notifier.available(); }));
}

TEST(FreedesktopNotifier, AServerThatAnswersShowsEachNoticeAsWritten) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ready);
  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("notices.jsonl"));
  // Created before the server, so at first nobody on this bus owns the notification name and the
  // notifier has to learn of the newcomer.
  FreedesktopNotifier notifier;
  Server server({QStringLiteral(KOVELA_NOTIFICATION_LOG), log});
  ASSERT_TRUE(server.ready);
  ASSERT_TRUE(waitUntil([&] { return notifier.available(); })) << "a server that comes later is noticed";
  notifier.notify(QStringLiteral("Kopyalandı"), QStringLiteral("<b>kalın değil</b>"));
  notifier.notify(QStringLiteral("İkinci"), QStringLiteral("ikinci gövde"));
  // Reopens the log on each poll. A file that does not exist yet counts as no lines, and counting
  // newlines leaves out a last line that is only half written.
  const auto lines = [&] {
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
  };
  ASSERT_TRUE(waitUntil([&] { return lines() == 2; }));
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // The server reads no markup: the body goes as it is.
  EXPECT_TRUE(text.contains(QStringLiteral("\"body\": \"<b>kalın değil</b>\""))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\"title\": \"İkinci\"")));
  EXPECT_EQ(notifier.dropped(), 0);
}

TEST(FreedesktopNotifier, NoticesBeforeTheFirstWordWaitForItAndGoBackWhenNobodyShowsThem) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ready);
  // No server is ever started on this bus, so its first answer will be that nobody shows notices.
  FreedesktopNotifier notifier;
  QStringList back;
  notifier.onUndelivered = [&](const QString& title, const QString& body) { back.append(title + QStringLiteral(": ") + body); };
  // Holds because the event loop has not turned since construction, so no reply can have been
  // handled. The notices below must be posted before it turns.
  ASSERT_TRUE(notifier.deciding()) << "the bus has not answered yet";
  notifier.notify(QStringLiteral("Kovela Sync güncellendi"), QStringLiteral("Yeni sürüm: 0.2.0"));
  for (int i = 0; i < 2 * FreedesktopNotifier::kMaxWaiting; ++i) notifier.notify(QStringLiteral("Başlık"), QStringLiteral("gövde"));
  // One notice plus twice the bound were posted. With a bound of n, that is 2n + 1 notices, of
  // which n wait and n + 1 are turned away.
  EXPECT_EQ(notifier.waiting(), FreedesktopNotifier::kMaxWaiting);
  ASSERT_TRUE(waitUntil([&] { return !notifier.deciding(); }));
  EXPECT_FALSE(notifier.available());
  // Only the notices that were waiting come back; those dropped on overflow do not, or there would
  // be more than the bound.
  ASSERT_EQ(back.size(), FreedesktopNotifier::kMaxWaiting) << "no server: the waiting notices come back to be shown otherwise";
  // The oldest notice kept its place, so overflow costs later ones, and the title and body come
  // back as they were given.
  EXPECT_EQ(back.first(), QStringLiteral("Kovela Sync güncellendi: Yeni sürüm: 0.2.0"));
  EXPECT_EQ(notifier.waiting(), 0);
}

TEST(FreedesktopNotifier, NoticesBeforeTheFirstWordReachAServerThatRuns) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ready);
  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("notices.jsonl"));
  Server server({QStringLiteral(KOVELA_NOTIFICATION_LOG), log});
  ASSERT_TRUE(server.ready);
  // Created once the server is up, so the bus's first answer already names an owner and the
  // waiting notice can go out.
  FreedesktopNotifier notifier;
  bool cameBack = false;
  // A delivered notice must not be handed back too, or the owner would show it a second time.
  notifier.onUndelivered = [&](const QString&, const QString&) { cameBack = true; };
  ASSERT_TRUE(notifier.deciding());
  notifier.notify(QStringLiteral("Kovela Sync güncellendi"), QStringLiteral("Yeni sürüm: 0.2.0"));
  ASSERT_TRUE(waitUntil([&] {
    QFile file(log);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("Yeni sürüm: 0.2.0");
  }));
  EXPECT_TRUE(notifier.available());
  EXPECT_FALSE(cameBack);
}

}  // namespace
}  // namespace kovela
