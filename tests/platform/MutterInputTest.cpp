// The GNOME injector against a stand-in for mutter's D-Bus interfaces (mutter_standin.py) that
// writes down every Notify call: the layout it reads (scale, a turned monitor, the primary first),
// the session it opens (with a screen cast stream per monitor, or without where PipeWire is
// missing), what each event becomes, and what happens when mutter closes the session. The
// end-to-end test on headless mutter shows what applications receive.
#include "platform/linux/MutterInputInjector.h"

#include "fakes/RealServices.h"

#include <QProcess>

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using testing::haveSessionBus;
using testing::settle;
using testing::waitUntil;

struct MutterStandIn {
  QProcess process;
  QStringList calls;
  explicit MutterStandIn(const QStringList& args) {
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(KOVELA_MUTTER_STANDIN)} + args);
  }
  ~MutterStandIn() {
    process.kill();
    process.waitForFinished();
  }
  bool ready() { return waitUntil([&] { return process.canReadLine(); }, 10000) && process.readLine().trimmed() == "ready"; }
  // The Notify calls so far, one line each.
  QStringList& read() {
    while (process.canReadLine()) calls.append(QString::fromUtf8(process.readLine().trimmed()));
    return calls;
  }
  // Waits for `count` calls after the first `from` and returns them.
  QStringList next(int from, int count) {
    waitUntil([&] { return read().size() >= from + count; }, 3000);
    return read().mid(from);
  }
};

const QString kLeftStream = QStringLiteral("/org/gnome/Mutter/ScreenCast/Stream/DP_1");
const QString kRightStream = QStringLiteral("/org/gnome/Mutter/ScreenCast/Stream/HDMI_1");

TEST(MutterInputInjector, PostsEachEventThroughTheSessionWithAStreamPerMonitor) {
  KOVELA_REQUIRE(haveSessionBus(), "a session bus");
  MutterStandIn mutter({});
  ASSERT_TRUE(mutter.ready());
  MutterInputInjector injector(QDBusConnection::sessionBus());
  int ready = 0;
  injector.onReady = [&] { ready += 1; };
  ASSERT_TRUE(waitUntil([&] { return injector.standalone(); }));
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(injector.state(), MutterInputInjector::State::absolute);
  EXPECT_TRUE(injector.route().contains(QStringLiteral("mutlak konum")));
  // The primary first; DP-1's 2560x1600 mode at scale 2 is 1280x800 in the layout, HDMI-1 turned
  // a quarter stands 1080 wide.
  EXPECT_EQ(injector.screens(), (QList<QRect>{QRect(1280, 0, 1080, 1920), QRect(0, 0, 1280, 800)}));

  struct Case {
    std::function<void()> act;
    QStringList expected;
  };
  const std::vector<Case> cases{
      // Positions within each monitor's stream, in the stream's pixels (DP-1 has two a layout pixel).
      {[&] { injector.moveTo({100, 50}); }, {QStringLiteral("NotifyPointerMotionAbsolute %1 200.0 100.0").arg(kLeftStream)}},
      {[&] { injector.moveTo({1300, 10}); }, {QStringLiteral("NotifyPointerMotionAbsolute %1 20.0 10.0").arg(kRightStream)}},
      // Beyond every monitor: kept on the nearest one.
      {[&] { injector.moveTo({5000, 3000}); }, {QStringLiteral("NotifyPointerMotionAbsolute %1 1079.0 1919.0").arg(kRightStream)}},
      {[&] { injector.button(0, true, 1); }, {QStringLiteral("NotifyPointerButton %1 True").arg(BTN_LEFT)}},
      {[&] { injector.button(1, false, 1); }, {QStringLiteral("NotifyPointerButton %1 False").arg(BTN_RIGHT)}},
      // A click up is a step up (mutter counts downwards); both axes go as steps of their own.
      {[&] { injector.scroll(1, -2); }, {QStringLiteral("NotifyPointerAxisDiscrete 0 -1"), QStringLiteral("NotifyPointerAxisDiscrete 1 2")}},
      // A third of a click down as continuous scrolling, 10 units a click.
      {[&] { injector.scrollSmooth(-1.0 / 3, 0); }, {QStringLiteral("NotifyPointerAxis 0.0 3.333333333333333 8")}},
      {[&] { injector.key(KEY_LEFTSHIFT, true); }, {QStringLiteral("NotifyKeyboardKeycode %1 True").arg(KEY_LEFTSHIFT)}},
      {[&] { injector.key(KEY_LEFTSHIFT, false); }, {QStringLiteral("NotifyKeyboardKeycode %1 False").arg(KEY_LEFTSHIFT)}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int from = int(mutter.read().size());
    cases[i].act();
    EXPECT_EQ(mutter.next(from, int(cases[i].expected.size())).join(u'|').toStdString(), cases[i].expected.join(u'|').toStdString())
        << "case " << i;
  }
  // Keys outside the evdev range the link carries are not posted.
  const int from = int(mutter.read().size());
  injector.key(-1, true);
  injector.key(300, true);
  injector.key(KEY_A, true);
  EXPECT_EQ(mutter.next(from, 1), QStringList{QStringLiteral("NotifyKeyboardKeycode %1 True").arg(KEY_A)});

  // mutter closes the session: nothing is posted any more, and the owner hears why.
  QString lost;
  injector.onLost = [&](const QString& why) { lost = why; };
  mutter.process.write("close\n");
  ASSERT_TRUE(waitUntil([&] { return !lost.isEmpty(); }));
  EXPECT_FALSE(injector.standalone());
  const int after = int(mutter.read().size());
  injector.moveTo({10, 10});
  settle(200);
  EXPECT_EQ(mutter.read().size(), after);
}

TEST(MutterInputInjector, WithoutPipeWireMovesByRelativeMotionFromThePinnedCorner) {
  KOVELA_REQUIRE(haveSessionBus(), "a session bus");
  MutterStandIn mutter({QStringLiteral("--no-pipewire")});
  ASSERT_TRUE(mutter.ready());
  MutterInputInjector injector(QDBusConnection::sessionBus());
  ASSERT_TRUE(waitUntil([&] { return injector.standalone(); }));
  EXPECT_EQ(injector.state(), MutterInputInjector::State::relative);
  EXPECT_TRUE(injector.route().contains(QStringLiteral("göreli hareket")));
  ASSERT_TRUE(waitUntil([&] { return injector.screens().size() == 2; }));

  // The first move pins the pointer beyond the layout's top-left corner, then goes the rest;
  // the next ones go by the difference, kept on the monitors.
  int from = int(mutter.read().size());
  injector.moveTo({100, 50});
  const QStringList first = mutter.next(from, 2);
  ASSERT_EQ(first.size(), 2);
  EXPECT_TRUE(first[0].startsWith(QStringLiteral("NotifyPointerMotionRelative -"))) << first[0].toStdString();
  EXPECT_EQ(first[1], QStringLiteral("NotifyPointerMotionRelative 100.0 50.0"));
  from = int(mutter.read().size());
  injector.moveTo({110, 45});
  EXPECT_EQ(mutter.next(from, 1), QStringList{QStringLiteral("NotifyPointerMotionRelative 10.0 -5.0")});
  from = int(mutter.read().size());
  injector.moveTo({-500, 45});
  EXPECT_EQ(mutter.next(from, 1), QStringList{QStringLiteral("NotifyPointerMotionRelative -110.0 0.0")});
}

}  // namespace
}  // namespace kovela
