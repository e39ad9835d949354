// The controlled side of InputShare: approval, the screen lock, one active link, lockout, the
// self-test.
#include "input/InputTestSupport.h"
#include "input/Lockout.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using namespace kovela::testing;

const QString kKeyText = QString::fromLatin1(kKey);

struct ListenerFixture : ::testing::Test {
  FakeClock clock;
  Machine b{clock, QStringLiteral("bbbbbbbbbbbb"), QStringLiteral("Bravo")};
  QList<std::pair<QString, std::function<void(bool)>>> questions;

  void SetUp() override {
    b.share->askApproval = [this](const QString& name, std::function<void(bool)> reply) { questions.append({name, reply}); };
    ASSERT_TRUE(b.share->listening());
  }
  std::unique_ptr<Peer> controller(const QString& id = QStringLiteral("aaaaaaaaaaaa"), const QString& name = QStringLiteral("Alfa"),
                                   const QString& key = kKeyText) {
    auto peer = std::make_unique<Peer>(clock, key, id, name);
    EXPECT_TRUE(peer->dial(b.share->listenPort()));
    return peer;
  }
  // Sends a message and waits until the listener has handled it (a ping behind it is answered).
  void deliver(Peer& peer, const QJsonObject& m) {
    const int pongs = peer.of(QStringLiteral("pong")).size();
    peer.send(m);
    peer.send(msg({{"t", "ping"}}));
    ASSERT_TRUE(peer.waitFor(QStringLiteral("pong"), pongs + 1));
  }
  void enter(Peer& peer, double y = 0.5) { deliver(peer, msg({{"t", "enter"}, {"edge", "left"}, {"y", y}})); }
  std::shared_ptr<Link> inboundOf(const Peer& peer) const {
    for (const auto& link : b.share->inbound()) {
      if (link->peerId == peer.host.id) return link;
    }
    return nullptr;
  }
};

TEST_F(ListenerFixture, AnUnknownControllerIsAskedAboutOnceAndKeptOutUntilAllowed) {
  const auto a = controller();
  enter(*a, 0.3);
  enter(*a, 0.7);
  ASSERT_EQ(a->of(QStringLiteral("leave")).size(), 2);
  EXPECT_DOUBLE_EQ(a->of(QStringLiteral("leave"))[0].value(QStringLiteral("y")).toDouble(), 0.3);
  EXPECT_DOUBLE_EQ(a->of(QStringLiteral("leave"))[1].value(QStringLiteral("y")).toDouble(), 0.7);
  ASSERT_EQ(questions.size(), 1) << "one question while it is open";
  EXPECT_EQ(questions[0].first, QStringLiteral("Alfa"));
  EXPECT_TRUE(b.injector.posted.isEmpty());

  questions.takeFirst().second(false);  // "Reddet"
  EXPECT_TRUE(b.settings.get(setting::inputApproved).isEmpty());
  enter(*a);
  ASSERT_EQ(questions.size(), 1) << "refused: the next entry asks again";
  EXPECT_FALSE(b.share->controlledBy());

  questions.takeFirst().second(true);  // "İzin ver"
  EXPECT_EQ(b.settings.get(setting::inputApproved), QStringList{QStringLiteral("aaaaaaaaaaaa")});
  EXPECT_TRUE(b.logText().contains(QStringLiteral("fare: aaaaaaaaaaaa kontrol izni aldı")));
  enter(*a, 0.25);
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(b.injector.take(), QStringList{QStringLiteral("move 1 200")});
  EXPECT_EQ(b.share->controlledBy(), QStringLiteral("Alfa"));
  EXPECT_EQ(a->of(QStringLiteral("leave")).size(), 3);
}

TEST_F(ListenerFixture, InboundMessagesBecomeLocalEvents) {
  b.approve(QStringLiteral("aaaaaaaaaaaa"));
  const auto a = controller();
  struct Case {
    const char* what;
    QJsonObject message;
    QStringList posted;
  } cases[] = {
      {"enter without y or edge: left, half-way", msg({{"t", "enter"}}), {"move 1 400"}},
      {"motion", msg({{"t", "m"}, {"x", 10}, {"y", -5}}), {"move 11 395"}},
      {"mistyped motion counts as none", msg({{"t", "m"}, {"x", "10"}}), {"move 11 395"}},
      {"button", msg({{"t", "b"}, {"b", 1}, {"d", true}}), {"button 1 down"}},
      {"button without members", msg({{"t", "b"}}), {"button 0 up"}},
      {"wheel line", msg({{"t", "w"}, {"y", -120}}), {"scroll -1 0"}},
      {"key", msg({{"t", "k"}, {"h", 4}, {"d", true}}), {QStringLiteral("key %1 down").arg(KEY_A)}},
      {"key without a usage", msg({{"t", "k"}, {"d", true}}), {}},
      {"unknown type", msg({{"t", "zz"}}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    deliver(*a, c.message);
    EXPECT_EQ(b.injector.take(), c.posted);
  }
}

TEST_F(ListenerFixture, ALockedScreenRefusesControl) {
  b.approve(QStringLiteral("aaaaaaaaaaaa"));
  const auto a = controller();
  b.lock.isLocked = true;
  enter(*a, 0.4);
  ASSERT_EQ(a->of(QStringLiteral("leave")).size(), 1);
  EXPECT_DOUBLE_EQ(a->of(QStringLiteral("leave"))[0].value(QStringLiteral("y")).toDouble(), 0.4);
  EXPECT_FALSE(b.share->controlledBy());

  b.lock.isLocked = false;
  enter(*a);
  deliver(*a, msg({{"t", "k"}, {"h", 225}, {"d", true}}));
  b.injector.take();
  b.lock.isLocked = true;
  deliver(*a, msg({{"t", "k"}, {"h", 4}, {"d", true}}));
  EXPECT_TRUE(b.injector.take().isEmpty()) << "no keys for the lock screen";
  deliver(*a, msg({{"t", "m"}, {"x", 1}}));
  EXPECT_EQ(b.injector.take(), QStringList{QStringLiteral("key %1 up").arg(KEY_LEFTSHIFT)}) << "held keys are let go";
  ASSERT_EQ(a->of(QStringLiteral("leave")).size(), 2);
  EXPECT_DOUBLE_EQ(a->of(QStringLiteral("leave"))[1].value(QStringLiteral("y")).toDouble(), 0.5);
  EXPECT_FALSE(b.share->controlledBy());
  deliver(*a, msg({{"t", "b"}, {"b", 0}, {"d", true}}));
  EXPECT_TRUE(b.injector.take().isEmpty()) << "the link no longer drives the pointer";
}

TEST_F(ListenerFixture, OnlyTheLastControllerToEnterMovesThePointer) {
  b.approve(QStringLiteral("aaaaaaaaaaaa"));
  b.approve(QStringLiteral("cccccccccccc"));
  const auto a = controller();
  const auto c = controller(QStringLiteral("cccccccccccc"), QStringLiteral("Charlie"));
  enter(*a);
  deliver(*a, msg({{"t", "k"}, {"h", 224}, {"d", true}}));
  b.injector.take();
  enter(*c);
  EXPECT_EQ(b.injector.take(), QStringList({QStringLiteral("key %1 up").arg(KEY_LEFTCTRL), "move 1 400"}))
      << "the first controller's held keys are let go";
  EXPECT_FALSE(inboundOf(*a)->active);
  EXPECT_TRUE(inboundOf(*c)->active);
  deliver(*a, msg({{"t", "m"}, {"x", 50}}));
  EXPECT_TRUE(b.injector.take().isEmpty());
  deliver(*c, msg({{"t", "m"}, {"x", 50}}));
  EXPECT_EQ(b.injector.take(), QStringList{QStringLiteral("move 51 400")});
  EXPECT_EQ(b.share->controlledBy(), QStringLiteral("Charlie"));
}

TEST_F(ListenerFixture, LeavingThroughTheEntryEdgeGivesControlBack) {
  b.approve(QStringLiteral("aaaaaaaaaaaa"));
  const auto a = controller();
  enter(*a, 0.75);
  deliver(*a, msg({{"t", "b"}, {"b", 0}, {"d", true}}));
  b.injector.take();
  deliver(*a, msg({{"t", "m"}, {"x", -2}, {"y", 40}}));
  ASSERT_EQ(a->of(QStringLiteral("leave")).size(), 1);
  EXPECT_DOUBLE_EQ(a->of(QStringLiteral("leave"))[0].value(QStringLiteral("y")).toDouble(), 0.75);
  EXPECT_EQ(b.injector.take(), QStringList{QStringLiteral("button 0 up")});
  EXPECT_FALSE(inboundOf(*a)->active);
}

TEST_F(ListenerFixture, AVanishingControllerLeavesNothingPressed) {
  b.approve(QStringLiteral("aaaaaaaaaaaa"));
  auto a = controller();
  enter(*a);
  deliver(*a, msg({{"t", "k"}, {"h", 225}, {"d", true}}));
  deliver(*a, msg({{"t", "b"}, {"b", 1}, {"d", true}}));
  b.injector.take();
  a.reset();  // its connection ends
  ASSERT_TRUE(waitUntil([&] { return b.share->inbound().isEmpty(); }));
  EXPECT_EQ(b.injector.take(), QStringList({"button 1 up", QStringLiteral("key %1 up").arg(KEY_LEFTSHIFT)}));
  EXPECT_FALSE(b.share->controlledBy());
  EXPECT_TRUE(b.share->lockout().entries().isEmpty()) << "a link that worked is no failure";
}

TEST_F(ListenerFixture, TakingControlOfAMachineThatControlsAnotherReturnsItsPointerFirst) {
  TargetListener target{clock};
  b.share.reset();  // the same machine, made to dial the test's target
  b.settings.set(setting::shareInput, true);
  InputShareOptions options;
  options.port = 0;
  options.dialPort = target.port();
  options.tickMs = 3'600'000;
  options.link = LinkOptions{};
  b.share = std::make_unique<InputShare>(
      InputShareServices{b.host, b.settings, clock, b.log, b.capture, b.injector, b.layout, b.lock}, options);
  b.share->start();
  b.host.peerList = {InputPeer{QStringLiteral("dddddddddddd"), QStringLiteral("Delta"), QStringLiteral("127.0.0.1"), clock.nowMs()}};
  b.share->tick();
  ASSERT_TRUE(waitUntil([&] { return b.share->out() && b.share->out()->ready(); }));
  b.capture.move(5, 0, QPoint(1279, 400));
  ASSERT_TRUE(b.share->remote());

  b.approve(QStringLiteral("aaaaaaaaaaaa"));
  const auto a = controller();
  enter(*a);
  EXPECT_FALSE(b.share->remote());
  EXPECT_FALSE(b.capture.grabbed);
  EXPECT_EQ(b.capture.releasedAt, QPoint(1239, 400));
  EXPECT_EQ(b.injector.take(), QStringList{QStringLiteral("move 1 400")});
}

TEST_F(ListenerFixture, TenFailedHandshakesLockTheAddressForTenMinutes) {
  const auto connectionGetsChallenge = [&] {
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, b.share->listenPort());
    waitUntil([&] { return raw.bytesAvailable() >= 16 || raw.state() == QAbstractSocket::UnconnectedState; }, 3000);
    return raw.bytesAvailable() >= 16;
  };
  // A link that works and ends does not count.
  controller().reset();
  for (int i = 0; i < 9; ++i) {
    Peer stranger(clock, QString::fromLatin1(kOtherKey), QStringLiteral("eeeeeeeeeeee"), QStringLiteral("Yabancı"));
    EXPECT_FALSE(stranger.dial(b.share->listenPort()));
  }
  ASSERT_TRUE(waitUntil([&] { return b.share->inbound().isEmpty(); }));
  EXPECT_EQ(b.share->lockout().entries().value(QStringLiteral("127.0.0.1")).n, 9);
  EXPECT_TRUE(connectionGetsChallenge());  // the tenth failure: it sends nothing and goes
  ASSERT_TRUE(waitUntil([&] { return b.logText().contains(QStringLiteral("fare: 127.0.0.1 10 dk engellendi")); }));
  EXPECT_FALSE(connectionGetsChallenge()) << "locked: cancelled without a challenge";
  Peer friendly(clock, kKeyText, QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("Alfa"));
  EXPECT_FALSE(friendly.dial(b.share->listenPort())) << "the right key does not help a locked address";
  clock.advanceMs(600'001);
  EXPECT_TRUE(controller()->link->ready()) << "ten minutes later";
}

TEST_F(ListenerFixture, ConnectionsBeyondTheCapAreTurnedAway) {
  std::vector<std::unique_ptr<QTcpSocket>> open;
  for (int i = 0; i < InputShare::kMaxInbound; ++i) {
    open.push_back(std::make_unique<QTcpSocket>());
    open.back()->connectToHost(QHostAddress::LocalHost, b.share->listenPort());
  }
  ASSERT_TRUE(waitUntil([&] { return b.share->inbound().size() == InputShare::kMaxInbound; }));
  Peer late(clock, kKeyText, QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("Alfa"));
  EXPECT_FALSE(late.dial(b.share->listenPort()));
  EXPECT_EQ(b.share->inbound().size(), InputShare::kMaxInbound);
  open.clear();
  ASSERT_TRUE(waitUntil([&] { return b.share->inbound().isEmpty(); }));
  clock.advanceMs(Lockout::kLockMs + 1);  // the 32 silent connections were failed handshakes
  EXPECT_TRUE(controller()->link->ready());
}

TEST_F(ListenerFixture, SwitchingOffClosesEveryInboundLink) {
  const auto a = controller();
  b.share->setEnabled(false);
  EXPECT_FALSE(b.share->listening());
  EXPECT_TRUE(b.share->inbound().isEmpty());
  EXPECT_TRUE(waitUntil([&] { return a->closed; }));
}

TEST(SelfTest, ReportsAReadyLinkAndOneInboundLinkAfterTheGarbage) {
  FakeClock clock;
  Machine m{clock, QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("Alfa"), 0, false};
  EXPECT_FALSE(m.share->listening());
  m.share->selfTest();
  ASSERT_TRUE(waitUntil([&] { return m.logText().contains(QStringLiteral("(1 olmalı)")); }, 8000));
  const QString log = m.logText();
  EXPECT_TRUE(log.contains(QStringLiteral("fare öz-sınama: hazır=true karşı=Alfa/win")));
  EXPECT_TRUE(log.contains(QStringLiteral("fare öz-sınama: el sıkışma ve ping/pong tamam (gelen: ")));
  EXPECT_TRUE(log.contains(QStringLiteral("fare öz-sınama: bozuk bağlantı sonrası gelen sayısı 1 (1 olmalı)")));
  EXPECT_EQ(m.share->lockout().entries().value(QStringLiteral("127.0.0.1")).n, 1) << "the garbage counts as a failure";
}

TEST(Lockout, StaysBoundedAndForgetsOldFailures) {
  Lockout lockout;
  const double start = 1e12;
  double now = start;
  for (int i = 0; i < Lockout::kMaxAddresses + 50; ++i) lockout.fail(QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250), now++);
  EXPECT_EQ(lockout.entries().size(), Lockout::kMaxAddresses);
  EXPECT_FALSE(lockout.entries().contains(QStringLiteral("10.0.0.0"))) << "the oldest made room";

  for (int i = 0; i < 9; ++i) EXPECT_FALSE(lockout.fail(QStringLiteral("10.9.9.9"), now));
  EXPECT_TRUE(lockout.fail(QStringLiteral("10.9.9.9"), now));
  EXPECT_TRUE(lockout.locked(QStringLiteral("10.9.9.9"), now + Lockout::kLockMs - 1));
  EXPECT_FALSE(lockout.locked(QStringLiteral("10.9.9.9"), now + Lockout::kLockMs));
  EXPECT_EQ(lockout.entries().value(QStringLiteral("10.9.9.9")).n, 0) << "the count starts afresh";

  lockout.prune(start + Lockout::kForgetMs / 2);
  EXPECT_EQ(lockout.entries().size(), Lockout::kMaxAddresses) << "nothing is a day old yet";
  lockout.prune(now + Lockout::kForgetMs + 1);
  EXPECT_TRUE(lockout.entries().isEmpty());
}

}  // namespace
}  // namespace kovela
