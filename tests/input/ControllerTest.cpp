// The controlling side of InputShare: edge pushes, forwarding, the return of control, the target.
#include "input/InputSettings.h"
#include "input/InputTestSupport.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <cmath>

namespace kovela {
namespace {

using namespace kovela::testing;
using Kind = InputCapture::Event::Kind;

// Machine a is the controlling side; target plays the other machine inside the same process, over
// loopback. The order of the members matters: a uses the clock and the target's port, so it is
// built last and destroyed first. Time limits under test follow the fake clock, while waitUntil
// and settle wait in real time and leave that clock alone.
struct ControllerFixture : ::testing::Test {
  FakeClock clock;
  TargetListener target{clock};
  std::unique_ptr<Machine> a;

  void SetUp() override { make(); }

  // Replaces the machine, so table tests can start each case afresh. Bravo is marked as heard from
  // right now; a test that moves the clock by 15 s or more has to refresh lastSeen, or Bravo no
  // longer counts as live.
  void make(const QList<QRect>& screens = {QRect(0, 0, 1280, 800)}, const QString& side = QStringLiteral("right")) {
    a = std::make_unique<Machine>(clock, QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("Alfa"), target.port());
    a->layout.rects = screens;
    a->settings.set(setting::shareSide, side);
    a->host.peerList = {InputPeer{QStringLiteral("bbbbbbbbbbbb"), QStringLiteral("Bravo"), QStringLiteral("127.0.0.1"), clock.nowMs()}};
  }
  // tick() dials, then both ends have to report ready. Waiting for the controller's end alone
  // would let a test use target.peer.link before it is set.
  bool linkUp() {
    a->share->tick();
    return waitUntil([&] { return a->share->out() && a->share->out()->ready() && target.peer.link && target.peer.link->ready(); });
  }
  // The user pushes the mouse by dx with the pointer ending at `at`.
  void push(double dx, QPoint at) { a->capture.move(dx, 0, at); }
  // The first two checks do not wait, so the push itself must already have taken control and
  // grabbed the devices. Only the enter message needs time to cross the connection.
  bool switched() {
    return a->share->remote() && a->capture.grabbed && target.peer.waitFor(QStringLiteral("enter"));
  }
  // Puts the value in both button and key, so one helper serves both sorts of event.
  void user(Kind kind, int value = 0, bool synthetic = false) {
    InputCapture::Event e;
    e.kind = kind;
    e.button = e.key = value;
    e.synthetic = synthetic;
    a->capture.user(e);
  }
  // Clears what the target received, so that a test sees only what follows the enter message. A
  // failing ASSERT here leaves just this helper; the calling test carries on.
  void goRemote() {
    ASSERT_TRUE(linkUp());
    push(5, QPoint(1279, 400));
    ASSERT_TRUE(switched());
    target.peer.received.clear();
  }
};

// A switch needs three things at once: the pointer on the last pixel of the chosen side, movement
// towards that side, and no other display beyond it. A screen 1280 wide that starts at 0 ends at x
// 1279; with the second display at 1280, the outer edge moves to 1280 + 1920 - 1 = 3199.
TEST_F(ControllerFixture, PushAgainstTheOuterEdgeHandsThePointerOver) {
  const QList<QRect> one{QRect(0, 0, 1280, 800)};
  const QList<QRect> sideBySide{QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)};
  struct Case {
    const char* what;
    QList<QRect> screens;
    QString side;
    QPoint at;
    double dx;
    bool switches;
    // The side of the target's screen where the pointer comes in, opposite to the side it left by.
    QString edge;
    // The height as a fraction of the display the pointer is on, not of the whole desktop: y 200
    // on the left display is 200 / 800 = 0.25, although its neighbour is 1080 high.
    double y;
  } cases[] = {
      {"right edge, moving right", one, "right", QPoint(1279, 400), 5, true, "left", 0.5},
      {"at the top", one, "right", QPoint(1279, 0), 5, true, "left", 0},
      {"near the bottom", one, "right", QPoint(1279, 799), 1, true, "left", 799.0 / 800},
      {"one pixel short of the edge", one, "right", QPoint(1278, 400), 5, false, "", 0},
      {"at the edge but moving left", one, "right", QPoint(1279, 400), -5, false, "", 0},
      {"a display further right", sideBySide, "right", QPoint(1279, 400), 5, false, "", 0},
      {"the rightmost of two", sideBySide, "right", QPoint(3199, 540), 5, true, "left", 0.5},
      {"left side", sideBySide, "left", QPoint(0, 200), -3, true, "right", 0.25},
      {"left side, moving right", sideBySide, "left", QPoint(0, 200), 3, false, "", 0},
      {"left side on the right display", sideBySide, "left", QPoint(1280, 200), -3, false, "", 0},
      {"a side that is neither", one, "up", QPoint(1279, 400), 5, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine for each case, so that a case which took control does not affect the next one.
    make(c.screens, c.side);
    ASSERT_TRUE(linkUp());
    push(c.dx, c.at);
    if (!c.switches) {
      QCoreApplication::processEvents();
      // There is no event to wait for when nothing should happen, so this gives a wrong enter
      // message time to arrive before the checks.
      testing::settle(30);
      EXPECT_FALSE(a->share->remote());
      EXPECT_FALSE(a->capture.grabbed);
      EXPECT_TRUE(target.peer.of(QStringLiteral("enter")).isEmpty());
      continue;
    }
    ASSERT_TRUE(switched());
    const QJsonObject enter = target.peer.of(QStringLiteral("enter")).front();
    EXPECT_EQ(enter.value(QStringLiteral("edge")).toString(), c.edge);
    EXPECT_DOUBLE_EQ(enter.value(QStringLiteral("y")).toDouble(), c.y);
    // The pointer stays parked where it left; the place of its return is worked out from this
    // point.
    EXPECT_EQ(a->capture.parkedAt, c.at);
    EXPECT_EQ(a->share->parked(), QPointF(c.at));
  }
}

// The fake clock never moves here, so the last push shows that a push refused for a held button or
// a locked screen does not start the two-second wait of a push without a link.
TEST_F(ControllerFixture, NoSwitchWhileDraggingOrWithTheScreenLocked) {
  ASSERT_TRUE(linkUp());
  user(Kind::ButtonDown, 0);
  push(5, QPoint(1279, 400));
  a->lock.set(ScreenLock::State::locked);
  user(Kind::ButtonUp, 0);
  user(Kind::ButtonUp, 0);  // never below zero
  EXPECT_EQ(a->share->buttonsDown(), 0);
  push(5, QPoint(1279, 400));
  testing::settle(30);
  EXPECT_FALSE(a->share->remote());
  a->lock.set(ScreenLock::State::unlocked);
  push(5, QPoint(1279, 400));
  EXPECT_TRUE(switched());
}

TEST_F(ControllerFixture, PushWithoutAReadyLinkWaitsTwoSecondsBeforeTheNext) {
  push(5, QPoint(1279, 400));  // no link yet
  ASSERT_TRUE(linkUp());
  // Exactly 2000 ms is still too early and 2001 ms is enough. The push refused at 2000 ms does not
  // start the wait again, or the one a millisecond later would fail too.
  clock.advanceMs(2000);
  push(5, QPoint(1279, 400));
  testing::settle(30);
  EXPECT_FALSE(a->share->remote()) << "within 2 s of the failed push, even with the link ready now";
  clock.advanceMs(1);
  push(5, QPoint(1279, 400));
  EXPECT_TRUE(switched());
}

TEST_F(ControllerFixture, NoSwitchWhenAnotherProgramHoldsTheGrab) {
  ASSERT_TRUE(linkUp());
  a->capture.grabWorks = false;
  push(5, QPoint(1279, 400));
  testing::settle(30);
  EXPECT_FALSE(a->share->remote());
  // No enter message may go out when the grab fails, or the target would expect a pointer that is
  // still moving here.
  EXPECT_TRUE(target.peer.of(QStringLiteral("enter")).isEmpty());
  EXPECT_TRUE(a->logText().contains(QStringLiteral("fare: fare ve klavye alınamadı")));
  a->capture.grabWorks = true;
  // Goes past the two-second wait, so the second push is not held back by the first.
  clock.advanceMs(2001);
  push(5, QPoint(1279, 400));
  EXPECT_TRUE(switched());
}

// Twelve events go in and eight messages must come out, in the same order. Keys travel as USB HID
// usages, not Linux key codes: KEY_A becomes 4 and KEY_CAPSLOCK 57. Wheel steps travel in units of
// 120 to a click, so -2 clicks become -240.
TEST_F(ControllerFixture, WhileRemoteEveryLocalEventGoesToTheTarget) {
  goRemote();
  a->capture.move(3, -2.5, QPoint(1279, 400));
  a->capture.move(0, 0, QPoint(1279, 400));  // no message
  user(Kind::ButtonDown, 1);
  user(Kind::ButtonUp, 1);
  user(Kind::KeyDown, KEY_A);
  user(Kind::KeyUp, KEY_SYSRQ);  // no usage for it: no message
  user(Kind::KeyDown, KEY_CAPSLOCK);
  user(Kind::KeyDown, KEY_B, true);  // synthetic: never forwarded
  InputCapture::Event wheel;
  wheel.kind = Kind::Wheel;
  wheel.wheelUp = 1;
  a->capture.user(wheel);
  // The same event object is reused, so the other axis goes back to zero to keep each message to
  // one direction.
  wheel.wheelUp = 0;
  wheel.wheelRight = -2;
  a->capture.user(wheel);
  wheel.wheelRight = 0;
  wheel.wheelUp = -0.25;  // a touchpad's step of a quarter click: 30 units, not 0 and not 120
  a->capture.user(wheel);
  wheel.wheelUp = std::nan("");  // no message
  a->capture.user(wheel);
  ASSERT_TRUE(waitUntil([&] { return target.peer.received.size() >= 8; }));
  // The wait above ends at the eighth message. This pause lets a surplus one arrive, so that the
  // size check catches an event that should have been held back.
  testing::settle(30);
  const QList<QJsonObject> expected{
      msg({{"t", "m"}, {"x", 3}, {"y", -2.5}}),  msg({{"t", "b"}, {"b", 1}, {"d", true}}),
      msg({{"t", "b"}, {"b", 1}, {"d", false}}), msg({{"t", "k"}, {"h", 4}, {"d", true}}),
      msg({{"t", "k"}, {"h", 57}, {"d", true}}), msg({{"t", "w"}, {"x", 0}, {"y", 120}}),
      msg({{"t", "w"}, {"x", -240}, {"y", 0}}),  msg({{"t", "w"}, {"x", 0}, {"y", -30}}),
  };
  ASSERT_EQ(target.peer.received.size(), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i) {
    QJsonObject got = target.peer.received[i];
    // The expected messages leave this field out, so it is removed before comparing.
    got.remove(QStringLiteral("n"));
    EXPECT_EQ(got, expected[i]) << i;
  }
}

// The returning pointer lands 2 pixels inside the edge it left by (1279 becomes 1277), where a
// further push is not yet at the edge.
TEST_F(ControllerFixture, LeaveBringsThePointerBackAtTheMatchingPlace) {
  // Two displays stacked at the right edge: the cursor lands on the one nearer to where it left.
  const QList<QRect> stacked{QRect(0, 0, 1920, 1080), QRect(0, 1080, 1920, 1080)};
  struct Case {
    const char* what;
    QList<QRect> screens;
    QPoint at;
    QJsonValue y;
    // y is a fraction of the display the pointer left from, added to that display's top: 0.25
    // gives 1080 + 270 = 1350 on the lower one and 270 on the upper one. Values outside the range
    // end on the first or last row, here 0 or 799.
    QPoint expected;
  } cases[] = {
      {"one display", {QRect(0, 0, 1280, 800)}, QPoint(1279, 400), 0.25, QPoint(1277, 200)},
      {"no y: the middle", {QRect(0, 0, 1280, 800)}, QPoint(1279, 400), QJsonValue(), QPoint(1277, 400)},
      {"y beyond the bottom", {QRect(0, 0, 1280, 800)}, QPoint(1279, 400), 1e300, QPoint(1277, 799)},
      {"y above the top", {QRect(0, 0, 1280, 800)}, QPoint(1279, 400), -2, QPoint(1277, 0)},
      {"stacked, left from the lower one", stacked, QPoint(1919, 1500), 0.25, QPoint(1917, 1350)},
      {"stacked, left from the upper one", stacked, QPoint(1919, 100), 0.25, QPoint(1917, 270)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make(c.screens);
    ASSERT_TRUE(linkUp());
    push(5, c.at);
    ASSERT_TRUE(switched());
    QJsonObject leave = msg({{"t", "leave"}});
    // A null y stands for a message without the field, so the key is not inserted at all.
    if (!c.y.isUndefined() && !c.y.isNull()) leave.insert(QStringLiteral("y"), c.y);
    target.peer.send(leave);
    ASSERT_TRUE(waitUntil([&] { return !a->share->remote(); }));
    EXPECT_FALSE(a->capture.grabbed);
    EXPECT_EQ(a->capture.releasedAt, c.expected);
    EXPECT_FALSE(a->share->out()->closed()) << "the link stays for the next push";
  }
}

// The notice depends on two things together: no movement was forwarded since the enter message,
// and the pointer comes back at the height it went in. The first two rounds each break one of
// these and must stay quiet; the third meets both.
TEST_F(ControllerFixture, ATargetThatTurnsThePointerBackAtOnceIsNamedOnceAMinute) {
  QStringList notices;
  const auto pushAndLeave = [&](bool moveFirst, double leaveY) {
    push(5, QPoint(1279, 400));  // enters with y 0.5
    ASSERT_TRUE(switched());
    if (moveFirst) {
      a->capture.move(-3, 1, QPoint(1279, 400));
      // Makes sure the movement has reached the target before it sends the pointer back.
      ASSERT_TRUE(target.peer.waitFor(QStringLiteral("m")));
    }
    target.peer.send(msg({{"t", "leave"}, {"y", leaveY}}));
    ASSERT_TRUE(waitUntil([&] { return !a->share->remote(); }));
    // Without this, switched() in the next round would be satisfied by the enter message of this
    // one.
    target.peer.received.clear();
    // Ends each round past the wait between pushes, so the next push is free to switch.
    clock.advanceMs(InputShare::kEdgeBackoffMs + 1);
  };
  a->share->onNotice = [&](const QString&, const QString& body) { notices.append(body); };
  ASSERT_TRUE(linkUp());

  pushAndLeave(true, 0.5);  // it let us in and we came back at the same height: nothing to say
  pushAndLeave(false, 0.7);  // sent back from elsewhere on its screen: came back through the edge
  EXPECT_TRUE(notices.isEmpty());

  pushAndLeave(false, 0.5);  // turned back at the door
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Bravo bu makinenin denetimine henüz izin vermedi")));
  EXPECT_TRUE(notices[0].contains(QStringLiteral("\"İzin ver\"")));
  EXPECT_TRUE(a->logText().contains(QStringLiteral("fare: Bravo işaretçiyi geri gönderdi")));

  pushAndLeave(false, 0.5);  // again within the minute: said already
  EXPECT_EQ(notices.size(), 1);
  // The rounds have already added a little over 2 s each, so the minute since the first notice is
  // certainly over.
  clock.advanceMs(InputShare::kTurnedAwayNoticeMs);
  a->host.peerList.front().lastSeen = clock.nowMs();  // still live a minute on
  pushAndLeave(false, 0.5);
  EXPECT_EQ(notices.size(), 2);
}

// A lost link puts the pointer 40 pixels inside the edge (1279 - 40 = 1239), not 2 as after a
// leave message, and the link is dropped instead of kept for the next push.
TEST_F(ControllerFixture, ControlComesBackWhenTheLinkEnds) {
  goRemote();
  target.peer.link->close();
  ASSERT_TRUE(waitUntil([&] { return !a->share->remote(); }));
  EXPECT_EQ(a->capture.releasedAt, QPoint(1239, 400)) << "40 points back from where it left";
  EXPECT_FALSE(a->share->out());
}

TEST_F(ControllerFixture, ControlComesBackWhenTheTargetStopsAnswering) {
  target.peer.answerPings = true;
  goRemote();
  clock.advanceMs(2000);
  a->share->tick();
  ASSERT_TRUE(target.peer.waitFor(QStringLiteral("ping")));
  // The pong comes in through the event loop while the fake clock stands still, so the two times
  // can be compared exactly.
  ASSERT_TRUE(waitUntil([&] { return a->share->out()->lastPong == clock.nowMs(); }));
  target.peer.answerPings = false;
  clock.advanceMs(2500);
  a->share->tick();
  EXPECT_TRUE(a->share->remote()) << "the pong 2.5 s ago counts";
  // Now 2500 + 600 = 3100 ms since the last pong. The two checks place the limit between 2.5 s and
  // 3.1 s without fixing its exact value.
  clock.advanceMs(600);
  a->share->tick();
  EXPECT_FALSE(a->share->remote());
  EXPECT_EQ(a->capture.releasedAt, QPoint(1239, 400));
  EXPECT_TRUE(a->logText().contains(QStringLiteral("fare: yanıt yok, denetim geri alındı")));
}

// All of this is checked straight after setEnabled(), with no tick and no event loop between, so
// both directions have to take effect within the call. The choice is stored in the settings as
// well.
TEST_F(ControllerFixture, SwitchingSharingOffWhileRemoteGivesEverythingBack) {
  goRemote();
  a->share->setEnabled(false);
  EXPECT_FALSE(a->share->remote());
  EXPECT_FALSE(a->capture.grabbed);
  EXPECT_FALSE(a->capture.watching);
  EXPECT_FALSE(a->share->listening());
  EXPECT_FALSE(a->settings.get(setting::shareInput));
  a->share->setEnabled(true);
  EXPECT_TRUE(a->capture.watching);
  EXPECT_TRUE(a->share->listening());
}

// target() is asked directly after the peers and the setting change, without a tick, so its answer
// has to follow their current values. Zeta stands first in the list to show that the name decides,
// not the position.
TEST_F(ControllerFixture, TargetIsTheChosenLivePeerOnlyElseTheFirstByName) {
  const double now = clock.nowMs();
  const auto peer = [](const char* id, const char* name, double seen) {
    return InputPeer{QString::fromLatin1(id), QString::fromUtf8(name), QStringLiteral("127.0.0.1"), seen};
  };
  struct Case {
    const char* what;
    QList<InputPeer> peers;
    QString chosen;
    QString expected;
  } cases[] = {
      {"nobody", {}, "", ""},
      {"first by name", {peer("c1", "Zeta", now), peer("c2", "Beta", now - 1000)}, "", "c2"},
      {"silent for 15 s is not live", {peer("c1", "Zeta", now), peer("c2", "Beta", now - 15000)}, "", "c1"},
      {"the chosen one", {peer("c1", "Zeta", now), peer("c2", "Beta", now)}, "c1", "c1"},
      {"the chosen one is silent: nobody else", {peer("c1", "Zeta", now - 20000), peer("c2", "Beta", now)}, "c1", ""},
      {"the chosen one is unknown: nobody else", {peer("c1", "Zeta", now), peer("c2", "Beta", now)}, "c9", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a->host.peerList = c.peers;
    if (c.chosen.isEmpty()) {
      // Removes the setting instead of storing an empty text, so these cases run with no choice
      // made.
      a->settings.remove(setting::shareTarget.name);
    } else {
      a->settings.set(setting::shareTarget, c.chosen);
    }
    const std::optional<InputShare::Target> t = a->share->target();
    EXPECT_EQ(t ? t->id : QString(), c.expected);
  }
}

TEST_F(ControllerFixture, AnAbsentChosenTargetIsNotReplacedByAnotherMachine) {
  // Bravo is live and listening; the user chose Charlie, who has not been heard from for 20 s.
  a->host.peerList.append(
      InputPeer{QStringLiteral("cccccccccccc"), QStringLiteral("Charlie"), QStringLiteral("127.0.0.1"), clock.nowMs() - 20000});
  a->settings.set(setting::shareTarget, QStringLiteral("cccccccccccc"));
  a->share->tick();
  EXPECT_FALSE(a->share->out()) << "nothing is dialled while the chosen machine is away";
  push(5, QPoint(1279, 400));
  user(Kind::KeyDown, KEY_A);
  user(Kind::KeyUp, KEY_A);
  EXPECT_FALSE(a->share->remote());
  EXPECT_FALSE(a->capture.grabbed);

  // Charlie is heard from again: it, and only it, is dialled.
  a->host.peerList.last().lastSeen = clock.nowMs();
  a->share->tick();
  ASSERT_TRUE(a->share->out());
  // Checked without waiting for the connection, so the id has to come from the peer that was
  // dialled and not from an answer. Both peers lead to the same address and port here; only the id
  // tells them apart.
  EXPECT_EQ(a->share->out()->peerId, QStringLiteral("cccccccccccc"));
}

TEST_F(ControllerFixture, TickDialsTheTargetOnceAndRedialsWhenItChanges) {
  EXPECT_FALSE(a->share->out());
  a->share->tick();
  const std::shared_ptr<Link> first = a->share->out();
  ASSERT_TRUE(first);
  a->share->tick();
  EXPECT_EQ(a->share->out(), first) << "a link still connecting is left alone";
  ASSERT_TRUE(waitUntil([&] { return first->ready(); }));
  EXPECT_EQ(first->peerId, QStringLiteral("bbbbbbbbbbbb"));
  EXPECT_EQ(first->peerName, QStringLiteral("Bravo"));

  a->host.peerList.append(InputPeer{QStringLiteral("cccccccccccc"), QStringLiteral("Charlie"), QStringLiteral("127.0.0.1"), clock.nowMs()});
  a->settings.set(setting::shareTarget, QStringLiteral("cccccccccccc"));
  // One tick has to do both: close the link to the old target and dial the new one.
  a->share->tick();
  EXPECT_TRUE(first->closed());
  ASSERT_TRUE(a->share->out());
  EXPECT_EQ(a->share->out()->peerId, QStringLiteral("cccccccccccc"));

  a->capture.isTrusted = false;  // e.g. the display lost its input extensions
  // setEnabled() is not called; the tick itself has to notice the change and stop both watching
  // and listening.
  a->share->tick();
  EXPECT_FALSE(a->capture.watching);
  EXPECT_FALSE(a->share->listening());
}

}  // namespace
}  // namespace kovela
