// The controlled side of InputShare: approval, the screen lock, one active link, lockout, the
// self-test.
#include "core/Lockout.h"
#include "input/InputSettings.h"
#include "input/InputTestSupport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QHash>

#include <algorithm>
#include <optional>

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using namespace kovela::testing;

const QString kKeyText = QString::fromLatin1(kKey);

// Runs one InputShare as the controlled machine and lets scripted peers dial it. The clock is
// declared before the machine because the machine keeps a reference to it.
struct ListenerFixture : ::testing::Test {
  FakeClock clock;
  Machine b{clock, QStringLiteral("bbbbbbbbbbbb"), QStringLiteral("Bravo")};
  // The controller's name with the callback that takes the answer. A test plays the user by
  // calling that callback with true or false, as late as it likes.
  QList<std::pair<QString, std::function<void(bool)>>> questions;

  void SetUp() override {
    b.share->askApproval = [this](const QString& name, std::function<void(bool)> reply) { questions.append({name, reply}); };
    // A fatal failure in SetUp keeps the test body from running, so tests can rely on an open
    // port.
    ASSERT_TRUE(b.share->listening());
  }
  std::unique_ptr<Peer> controller(const QString& id = QStringLiteral("aaaaaaaaaaaa"), const QString& name = QStringLiteral("Alfa"),
                                   const QString& key = kKeyText) {
    // The peer is returned even if the dial failed; the failure is recorded and the test goes on.
    // The caller owns the connection, and resetting the pointer ends it.
    auto peer = std::make_unique<Peer>(clock, key, id, name);
    EXPECT_TRUE(peer->dial(b.share->listenPort()));
    return peer;
  }
  // Sends a message and waits until the listener has handled it (a ping behind it is answered).
  void deliver(Peer& peer, const QJsonObject& m) {
    // Messages keep their order on a link, so the new pong proves that m was handled. Replies to
    // m, such as a "leave", were sent before that pong, so tests can check for them without
    // waiting again.
    const int pongs = peer.of(QStringLiteral("pong")).size();
    peer.send(m);
    peer.send(msg({{"t", "ping"}}));
    ASSERT_TRUE(peer.waitFor(QStringLiteral("pong"), pongs + 1));
  }
  void enter(Peer& peer, double y = 0.5) { deliver(peer, msg({{"t", "enter"}, {"edge", "left"}, {"y", y}})); }
  std::shared_ptr<Link> inboundOf(const Peer& peer) const {
    for (const auto& link : b.share->inbound()) {
      // Matches by the id the peer gave in its hello. The result is null when no such link is
      // left, so callers that dereference it must know the peer is connected.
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
  EXPECT_TRUE(questions.isEmpty()) << "refused: its next pushes raise no question";
  // Stops one second short of the refusal's end; the two seconds added below pass it by one.
  clock.advanceMs(InputShare::kRefusedMs - 1000);
  enter(*a);
  EXPECT_TRUE(questions.isEmpty()) << "nor within ten minutes";
  clock.advanceMs(2000);
  enter(*a);
  ASSERT_EQ(questions.size(), 1) << "after them it is asked again";
  EXPECT_FALSE(b.share->controlledBy());
  questions.takeFirst().second(false);
  // Clears the refusal given just before as well as stored approvals, so no time has to pass
  // before the next question.
  b.share->forgetApprovals();
  enter(*a);
  ASSERT_EQ(questions.size(), 1) << "forgetting the answers asks again at once";
  // Two entries before the first answer, then one each after the refusal, near its end, past its
  // end and after forgetting: 2 + 4 = 6. The count stays at 6 once the controller is approved.
  EXPECT_EQ(a->of(QStringLiteral("leave")).size(), 6) << "every entry before approval is turned back";

  questions.takeFirst().second(true);  // "İzin ver"
  EXPECT_EQ(b.settings.get(setting::inputApproved), QStringList{QStringLiteral("aaaaaaaaaaaa")});
  EXPECT_TRUE(b.logText().contains(QStringLiteral("fare: aaaaaaaaaaaa kontrol izni aldı")));
  enter(*a, 0.25);
  EXPECT_TRUE(questions.isEmpty());
  // The fake screen is 800 high, so y 0.25 lands at 200. Entering from the left puts the pointer
  // at x 1, one pixel inside the edge.
  EXPECT_EQ(b.injector.take(), QStringList{QStringLiteral("move 1 200")});
  EXPECT_EQ(b.share->controlledBy(), QStringLiteral("Alfa"));
  EXPECT_EQ(a->of(QStringLiteral("leave")).size(), 6);
}

TEST_F(ListenerFixture, InboundMessagesBecomeLocalEvents) {
  b.approve(QStringLiteral("aaaaaaaaaaaa"));
  const auto a = controller();
  // The cases share one link and one pointer, so their order matters: entering gives 1,400, the
  // motion of 10,-5 leads to 11,395, and the mistyped motion posts that same place again.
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
    // take() also empties the record, so each case sees just the events it caused.
    EXPECT_EQ(b.injector.take(), c.posted);
  }
}

TEST_F(ListenerFixture, ALockedScreenRefusesControl) {
  b.approve(QStringLiteral("aaaaaaaaaaaa"));
  const auto a = controller();
  for (const ScreenLock::State state : {ScreenLock::State::locked, ScreenLock::State::unknown}) {
    // Assigning current changes the state without a notice, so the refusal has to come from a
    // check made when the controller enters.
    b.lock.current = state;
    const int leaves = a->of(QStringLiteral("leave")).size();
    enter(*a, 0.4);
    ASSERT_EQ(a->of(QStringLiteral("leave")).size(), leaves + 1);
    EXPECT_DOUBLE_EQ(a->of(QStringLiteral("leave")).last().value(QStringLiteral("y")).toDouble(), 0.4);
    EXPECT_FALSE(b.share->controlledBy()) << (state == ScreenLock::State::unknown ? "unknown counts as locked" : "locked");
  }
  // The log says why control is refused when nothing tells the lock state: once while it lasts,
  // and again when it comes back.
  const QString unknown = QStringLiteral("fare: ekran kilidinin durumu öğrenilemiyor");
  const auto said = [&] { return b.logText().count(unknown); };
  // The first refusal in the unknown state wrote the line. Entering again and a repeated notice of
  // the same state add nothing, but an unlocked spell in between lets it be written a second time.
  EXPECT_EQ(said(), 1);
  enter(*a);
  b.lock.set(ScreenLock::State::unknown);
  EXPECT_EQ(said(), 1);
  b.lock.set(ScreenLock::State::unlocked);
  EXPECT_FALSE(b.share->screenLocked());
  b.lock.set(ScreenLock::State::unknown);
  EXPECT_EQ(said(), 2);
}

// The lock comes while a controller drives this machine and holds keys and a button.
TEST_F(ListenerFixture, TheLockEndsRemoteControlAndReleasesWhatIsHeld) {
  b.approve(QStringLiteral("aaaaaaaaaaaa"));
  const auto a = controller();
  // Puts the machine back under control with left shift and button 0 held, whatever state the
  // previous round left it in. The events this causes are thrown away, so the next take() shows
  // what the lock did.
  const auto drive = [&] {
    b.lock.set(ScreenLock::State::unlocked);
    b.clock.advanceMs(1000);  // each press a single click
    enter(*a);
    deliver(*a, msg({{"t", "k"}, {"h", 225}, {"d", true}}));  // left shift held
    deliver(*a, msg({{"t", "b"}, {"b", 0}, {"d", true}}));
    b.injector.take();
  };
  // The order is part of the check: buttons are released before keys.
  const QStringList released{QStringLiteral("button 0 up"), QStringLiteral("key %1 up").arg(KEY_LEFTSHIFT)};

  // Through the session's notice: at once, with nothing sent by the controller.
  for (const ScreenLock::State state : {ScreenLock::State::locked, ScreenLock::State::unknown}) {
    SCOPED_TRACE(state == ScreenLock::State::locked ? "locked" : "unknown");
    drive();
    const int leaves = a->of(QStringLiteral("leave")).size();
    // set() changes the state and gives notice of it, so the release has already happened when the
    // next line looks.
    b.lock.set(state);
    EXPECT_EQ(b.injector.take(), released) << "held keys are let go at the lock";
    EXPECT_FALSE(b.share->controlledBy());
    EXPECT_TRUE(a->waitFor(QStringLiteral("leave"), leaves + 1)) << "the controller gets its pointer back";
  }

  // Without a notice: each kind of event finds the lock before anything is posted.
  const QJsonObject events[] = {msg({{"t", "m"}, {"x", 1}}), msg({{"t", "b"}, {"b", 1}, {"d", true}}),
                                msg({{"t", "w"}, {"y", -120}}), msg({{"t", "k"}, {"h", 4}, {"d", true}}),
                                msg({{"t", "k"}, {"h", 225}, {"d", false}})};
  for (const QJsonObject& event : events) {
    SCOPED_TRACE(QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString());
    drive();
    // Only the state changes here, with no notice, so the share first learns of the lock while
    // handling the event.
    b.lock.current = ScreenLock::State::locked;
    deliver(*a, event);
    EXPECT_EQ(b.injector.take(), released) << "only the release of what was held reaches the display";
    EXPECT_FALSE(b.share->controlledBy());
    deliver(*a, msg({{"t", "k"}, {"h", 4}, {"d", true}}));
    EXPECT_TRUE(b.injector.take().isEmpty()) << "the link no longer drives anything";
  }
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
  // The keys of the old controller go up before the pointer moves for the new one; otherwise a
  // held Control would act on what the new controller does.
  EXPECT_EQ(b.injector.take(), QStringList({QStringLiteral("key %1 up").arg(KEY_LEFTCTRL), "move 1 400"}))
      << "the first controller's held keys are let go";
  EXPECT_FALSE(inboundOf(*a)->active);
  EXPECT_TRUE(inboundOf(*c)->active);
  // The first link stays open and still answers pings, but its motion is dropped because it is no
  // longer the active one.
  deliver(*a, msg({{"t", "m"}, {"x", 50}}));
  EXPECT_TRUE(b.injector.take().isEmpty());
  deliver(*c, msg({{"t", "m"}, {"x", 50}}));
  // The pointer moves on from where the second controller entered: 1 + 50 = 51.
  EXPECT_EQ(b.injector.take(), QStringList{QStringLiteral("move 51 400")});
  EXPECT_EQ(b.share->controlledBy(), QStringLiteral("Charlie"));
}

TEST_F(ListenerFixture, LeavingThroughTheEntryEdgeGivesControlBack) {
  b.approve(QStringLiteral("aaaaaaaaaaaa"));
  const auto a = controller();
  enter(*a, 0.75);
  deliver(*a, msg({{"t", "b"}, {"b", 0}, {"d", true}}));
  b.injector.take();
  // Entering at 0.75 put the pointer at 1,600. Moving by -2 takes x to -1, past the left edge, and
  // that hands control back.
  deliver(*a, msg({{"t", "m"}, {"x", -2}, {"y", 40}}));
  ASSERT_EQ(a->of(QStringLiteral("leave")).size(), 1);
  // The reported height is 600 / 800 = 0.75; the 40 pixels down in the leaving motion are not
  // counted.
  EXPECT_DOUBLE_EQ(a->of(QStringLiteral("leave"))[0].value(QStringLiteral("y")).toDouble(), 0.75);
  // No move is posted for the motion that leaves, only the release of the held button.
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
  // The share learns of the lost connection through socket events, so the release is checked after
  // its link has left the list.
  ASSERT_TRUE(waitUntil([&] { return b.share->inbound().isEmpty(); }));
  EXPECT_EQ(b.injector.take(), QStringList({"button 1 up", QStringLiteral("key %1 up").arg(KEY_LEFTSHIFT)}));
  EXPECT_FALSE(b.share->controlledBy());
  EXPECT_TRUE(b.share->lockout().entries().isEmpty()) << "a link that worked is no failure";
}

TEST_F(ListenerFixture, TakingControlOfAMachineThatControlsAnotherReturnsItsPointerFirst) {
  TargetListener target{clock};
  // The dial port is given at construction, so the share is rebuilt. The old one goes first
  // because both use the same fakes, settings and log. The new one has no askApproval callback, so
  // the controller is approved beforehand.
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
  // The tick timer is set to an hour, so this call is what makes the share dial the listed peer.
  b.share->tick();
  ASSERT_TRUE(waitUntil([&] { return b.share->out() && b.share->out()->ready(); }));
  // Pushing right by 5 while at x 1279, the last column of the 1280-wide screen, sends control to
  // the target.
  b.capture.move(5, 0, QPoint(1279, 400));
  ASSERT_TRUE(b.share->remote());

  b.approve(QStringLiteral("aaaaaaaaaaaa"));
  const auto a = controller();
  enter(*a);
  EXPECT_FALSE(b.share->remote());
  EXPECT_FALSE(b.capture.grabbed);
  // The pointer comes back 40 pixels inside the edge it had left by: 1279 - 40 = 1239.
  EXPECT_EQ(b.capture.releasedAt, QPoint(1239, 400));
  EXPECT_EQ(b.injector.take(), QStringList{QStringLiteral("move 1 400")});
}

TEST_F(ListenerFixture, TenFailedHandshakesLockTheAddressForTenMinutes) {
  // True if the listener sent its 16 challenge bytes. The raw socket closes on return without a
  // hello, so a call that gets a challenge also counts as a failed handshake.
  const auto connectionGetsChallenge = [&] {
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, b.share->listenPort());
    waitUntil([&] { return raw.bytesAvailable() >= 16 || raw.state() == QAbstractSocket::UnconnectedState; }, 3000);
    return raw.bytesAvailable() >= 16;
  };
  // A link that works and ends does not count.
  controller().reset();
  for (int i = 0; i < 9; ++i) {
    // The wrong key lets the stranger connect and answer, but its hello cannot be opened, so each
    // round adds one failure for 127.0.0.1.
    Peer stranger(clock, QString::fromLatin1(kOtherKey), QStringLiteral("eeeeeeeeeeee"), QStringLiteral("Yabancı"));
    EXPECT_FALSE(stranger.dial(b.share->listenPort()));
  }
  // A failure is counted when the listener's side closes, so the test waits for all of them before
  // reading the count.
  ASSERT_TRUE(waitUntil([&] { return b.share->inbound().isEmpty(); }));
  EXPECT_EQ(b.share->lockout().entries().value(QStringLiteral("127.0.0.1")).n, 9);
  EXPECT_TRUE(connectionGetsChallenge());  // the tenth failure: it sends nothing and goes
  ASSERT_TRUE(waitUntil([&] { return b.logText().contains(QStringLiteral("fare: 127.0.0.1 10 dk engellendi")); }));
  EXPECT_FALSE(connectionGetsChallenge()) << "locked: cancelled without a challenge";
  Peer friendly(clock, kKeyText, QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("Alfa"));
  EXPECT_FALSE(friendly.dial(b.share->listenPort())) << "the right key does not help a locked address";
  // One millisecond more than the 600,000 ms of the lock. The fake clock decides this, so no real
  // time passes.
  clock.advanceMs(600'001);
  EXPECT_TRUE(controller()->link->ready()) << "ten minutes later";
}

// Silent connections from one address, or from many, never keep a machine with the key out:
// each flood is larger than the waiting caps, and the keyed dialer comes last.
TEST_F(ListenerFixture, SilentConnectionsNeverKeepAKeyedControllerOut) {
  struct Case {
    const char* what;
    int count;
    std::function<QHostAddress(int)> from;
    int perAddressLimit;  // the most waiting connections one flooding address may hold
  } cases[] = {
      {"one address", 3 * InputShare::kMaxWaitingPerAddress, [](int) { return QHostAddress(QStringLiteral("127.0.3.1")); },
       InputShare::kMaxWaitingPerAddress},
      {"rotating addresses", InputShare::kMaxWaiting + 40,
       [](int i) { return QHostAddress(QStringLiteral("127.0.4.%1").arg(1 + i)); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Keeps the sockets open and idle; destroying one would end its connection and free its place.
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < c.count; ++i) {
      silent.push_back(std::make_unique<QTcpSocket>());
      ASSERT_TRUE(silent.back()->bind(c.from(i)));
      silent.back()->connectToHost(QHostAddress::LocalHost, b.share->listenPort());
    }
    // Every connection has been let in and given its challenge, or pushed out, or refused.
    ASSERT_TRUE(waitUntil([&] {
      return std::all_of(silent.begin(), silent.end(), [](const auto& s) {
        // Either outcome will do: a challenge means the connection was let in, an unconnected
        // socket that it was pushed out or refused.
        return s->bytesAvailable() >= Link::kChallengeSize || s->state() == QAbstractSocket::UnconnectedState;
      });
    }, 20'000)) << [&] {
      // Evaluated only if the wait fails, to show in the message how many sockets had a challenge
      // and how many were in each state.
      QHash<int, int> states;
      int withChallenge = 0;
      for (const auto& s : silent) {
        states[int(s->state())] += 1;
        withChallenge += s->bytesAvailable() >= Link::kChallengeSize;
      }
      QString out = QStringLiteral("with challenge %1; states").arg(withChallenge);
      for (auto it = states.begin(); it != states.end(); ++it) out += QStringLiteral(" %1:%2").arg(it.key()).arg(it.value());
      return out.toStdString();
    }();
    QHash<QString, int> waiting;
    for (const auto& link : b.share->inbound()) {
      // Links that finished their handshake do not use up a waiting place, so they are left out of
      // the tally.
      if (!link->ready()) waiting[link->remoteAddress()] += 1;
    }
    int total = 0;
    for (const int n : waiting) {
      EXPECT_LE(n, c.perAddressLimit);
      total += n;
    }
    EXPECT_LE(total, InputShare::kMaxWaiting);

    auto a = std::make_unique<Peer>(clock, kKeyText, QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("Alfa"));
    // Dials from an address that the flood does not use, so the limit per address cannot be what
    // stops it; it needs room under the total limit.
    EXPECT_TRUE(a->dial(b.share->listenPort(), QHostAddress(QStringLiteral("127.0.0.2")))) << "the keyed dialer gets in";
    a.reset();
    silent.clear();
    // The next case needs an empty listener, or connections left from this one would count towards
    // its limits.
    ASSERT_TRUE(waitUntil([&] { return b.share->inbound().isEmpty(); }));
  }
}

TEST_F(ListenerFixture, AConnectionThatSaysNothingIsClosedBeforeTheHandshakeDeadline) {
  QTcpSocket silent;
  silent.connectToHost(QHostAddress::LocalHost, b.share->listenPort());
  // Measured in real time, because the FakeClock stands still in this test and the link is closed
  // all the same.
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 10'000));
  EXPECT_LT(timer.elapsed(), LinkOptions{}.handshakeMs) << "closed for its silence, not by the handshake deadline";
  EXPECT_EQ(b.share->lockout().entries().value(QStringLiteral("127.0.0.1")).n, 1) << "a failed handshake";
}

TEST_F(ListenerFixture, AReadyLinkBeyondTheCapPushesOutTheOldestThatDrivesNothing) {
  b.approve(QStringLiteral("a0"));
  std::vector<std::unique_ptr<Peer>> peers;
  // One link more than the cap allows, since i runs from 0 up to and including kMaxReady.
  for (int i = 0; i <= InputShare::kMaxReady; ++i) {
    peers.push_back(std::make_unique<Peer>(clock, kKeyText, QStringLiteral("a%1").arg(i), QStringLiteral("P%1").arg(i)));
    peers.back()->host.cipher = b.host.cipher;  // one key derivation for all of them
    ASSERT_TRUE(peers.back()->dial(b.share->listenPort()));
    // It enters as soon as it is connected, so it is already active when the last link arrives.
    // Being the oldest, it would otherwise be the one to go.
    if (i == 0) enter(*peers.front());  // the first one drives the pointer
  }
  ASSERT_TRUE(waitUntil([&] { return peers[1]->closed; })) << "the oldest idle link made room";
  EXPECT_FALSE(peers.front()->closed) << "the link that drives the pointer stays";
  EXPECT_FALSE(peers.back()->closed);
  EXPECT_EQ(b.share->inbound().size(), InputShare::kMaxReady);
}

TEST_F(ListenerFixture, SwitchingOffClosesEveryInboundLink) {
  const auto a = controller();
  b.share->setEnabled(false);
  EXPECT_FALSE(b.share->listening());
  // Checked without waiting: the machine's own list is empty when setEnabled returns, while the
  // peer hears of the close later, over its socket.
  EXPECT_TRUE(b.share->inbound().isEmpty());
  EXPECT_TRUE(waitUntil([&] { return a->closed; }));
}

// A session where input can be posted but not watched (a Wayland compositor's virtual devices):
// other machines drive this one, and it never watches local input nor dials out.
TEST(DrivenOnly, ListensAndIsDrivenButNeverWatchesOrDials) {
  FakeClock clock;
  // Starts switched off, so the fakes can be set to "cannot watch, can post" before
  // setEnabled(true) looks at them.
  Machine b{clock, QStringLiteral("bbbbbbbbbbbb"), QStringLiteral("Bravo"), 0, false};
  b.capture.isTrusted = false;
  b.injector.isStandalone = true;
  // A recently seen peer that a machine able to drive would dial at the next tick, so the missing
  // outgoing link below means something.
  b.host.peerList.append(InputPeer{QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("Alfa"), QStringLiteral("127.0.0.1"), clock.nowMs()});
  b.share->setEnabled(true);
  EXPECT_TRUE(b.share->drivable());
  EXPECT_FALSE(b.share->trusted());
  ASSERT_TRUE(b.share->listening());
  EXPECT_FALSE(b.capture.watching) << "local input is not watched";
  b.share->tick();
  EXPECT_FALSE(b.share->out()) << "no machine is dialled: this one cannot drive";

  b.approve(QStringLiteral("aaaaaaaaaaaa"));
  Peer a(clock, kKeyText, QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("Alfa"));
  ASSERT_TRUE(a.dial(b.share->listenPort()));
  const auto deliver = [&](const QJsonObject& m) {
    // The same fence as in the fixture: the extra pong shows that the message before the ping has
    // been handled.
    const int pongs = a.of(QStringLiteral("pong")).size();
    a.send(m);
    a.send(msg({{"t", "ping"}}));
    ASSERT_TRUE(a.waitFor(QStringLiteral("pong"), pongs + 1));
  };
  deliver(msg({{"t", "enter"}, {"edge", "left"}, {"y", 0.5}}));
  deliver(msg({{"t", "b"}, {"b", 0}, {"d", true}}));
  EXPECT_EQ(b.injector.take(), QStringList({"move 1 400", "button 0 down"}));
  EXPECT_EQ(b.share->controlledBy(), QStringLiteral("Alfa"));

  // The unknown lock state counts as locked here too.
  b.lock.set(ScreenLock::State::unknown);
  EXPECT_FALSE(b.share->controlledBy());
  EXPECT_EQ(b.injector.take(), QStringList({"button 0 up"})) << "what was held is let go";

  // The compositor goes away: the listener closes at the next tick.
  b.injector.isStandalone = false;
  b.share->tick();
  EXPECT_FALSE(b.share->listening());
  EXPECT_TRUE(waitUntil([&] { return a.closed; }));
}

TEST(SelfTest, ReportsEachCheckAndWhetherAllPassed) {
  FakeClock clock;
  // Sharing is switched off here, and the self-test still has to find a listener to talk to.
  Machine m{clock, QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("Alfa"), 0, false};
  EXPECT_FALSE(m.share->listening());
  QStringList lines;
  // Empty until the final callback, so a self-test that never finishes is not mistaken for one
  // that failed.
  std::optional<bool> allPassed;
  m.share->selfTest([&](const QString& check, bool passed) { lines.append((passed ? "PASS " : "FAIL ") + check); },
                    [&](bool all) { allPassed = all; });
  ASSERT_TRUE(waitUntil([&] { return allPassed.has_value(); }, 8000));
  EXPECT_TRUE(*allPassed) << lines.join(QLatin1Char('\n')).toStdString();
  // The checks report in a fixed order, and the texts below are compared as they stand, so
  // rewording a check means changing them too.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("PASS dinleyici açık (port ")));
  EXPECT_EQ(lines[1], QStringLiteral("PASS anahtarla el sıkışma (karşı uç Alfa/win)"));
  EXPECT_EQ(lines[2], QStringLiteral("PASS ping/pong"));
  EXPECT_EQ(lines[3], QStringLiteral("PASS anahtarsız bağlantı düşürüldü (gelen bağlantı: 1, 1 olmalı)"));
  EXPECT_TRUE(m.logText().contains(QStringLiteral("fare öz-sınama: PASS ping/pong")));
  EXPECT_EQ(m.share->lockout().entries().value(QStringLiteral("127.0.0.1")).n, 1) << "the garbage counts as a failure";
  EXPECT_FALSE(m.share->out()) << "the link to itself is closed at the end";
}

TEST(Lockout, StaysBoundedAndForgetsOldFailures) {
  Lockout lockout;
  const double start = 1e12;
  double now = start;
  // The clock moves 1 ms with each failure, which gives the addresses a clear order of age.
  // Splitting i by 250 keeps them valid and distinct: i = 251 gives 10.0.1.1.
  for (int i = 0; i < Lockout::kMaxAddresses + 50; ++i) lockout.fail(QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250), now++);
  EXPECT_EQ(lockout.entries().size(), Lockout::kMaxAddresses);
  EXPECT_FALSE(lockout.entries().contains(QStringLiteral("10.0.0.0"))) << "the oldest made room";

  // fail() returns true for the failure that locks the address, the tenth, and false for the nine
  // before it.
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(lockout.fail(QStringLiteral("10.9.9.9"), now));
  EXPECT_TRUE(lockout.fail(QStringLiteral("10.9.9.9"), now));
  EXPECT_TRUE(lockout.locked(QStringLiteral("10.9.9.9"), now + Lockout::kLockMs - 1));
  // The lock covers the time up to, but not including, kLockMs after the last failure.
  EXPECT_FALSE(lockout.locked(QStringLiteral("10.9.9.9"), now + Lockout::kLockMs));
  EXPECT_EQ(lockout.entries().value(QStringLiteral("10.9.9.9")).n, 0) << "the count starts afresh";

  lockout.prune(start + Lockout::kForgetMs / 2);
  EXPECT_EQ(lockout.entries().size(), Lockout::kMaxAddresses) << "nothing is a day old yet";
  // The newest entry dates from now, so this moment lies more than kForgetMs after every one of
  // them.
  lockout.prune(now + Lockout::kForgetMs + 1);
  EXPECT_TRUE(lockout.entries().isEmpty());
}

TEST(Lockout, AFullTableNeverMakesRoomByUnlockingAnAddress) {
  const double start = 1e12;
  const auto address = [](int i) { return QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250); };
  struct Case {
    const char* what;
    int locked;        // the first (oldest) `locked` addresses are locked, the rest have one failure
    double later;      // when the newcomer fails, after the table was filled
    bool counted;      // the newcomer gets an entry
    // In the first case addresses 0 to 2 are locked, so 3 is the oldest that may go. With all
    // locked, nobody goes until a lock has run out, and then it is the oldest, 0.
    int evicted;       // the address that made room (-1: none)
  } cases[] = {
      {"the oldest is locked: the oldest unlocked one goes", 3, 1000, true, 3},
      {"all locked: the newcomer is not counted", Lockout::kMaxAddresses, 1000, false, -1},
      {"all locked, the oldest lock has run out: it goes", Lockout::kMaxAddresses, Lockout::kLockMs + 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lockout lockout;
    for (int i = 0; i < Lockout::kMaxAddresses; ++i) {
      // Ten failures lock an address and one merely enters it. All failures of address i happen at
      // start + i, so a lower number is an older entry.
      for (int n = 0; n < (i < c.locked ? Lockout::kLimit : 1); ++n) lockout.fail(address(i), start + i);
    }
    ASSERT_EQ(lockout.entries().size(), Lockout::kMaxAddresses);
    const double now = start + c.later;
    // False in all three cases: a first failure never locks, whether or not it was counted.
    EXPECT_FALSE(lockout.fail(QStringLiteral("192.0.2.1"), now));
    EXPECT_EQ(lockout.entries().contains(QStringLiteral("192.0.2.1")), c.counted);
    EXPECT_LE(lockout.entries().size(), Lockout::kMaxAddresses);
    for (int i = 0; i < Lockout::kMaxAddresses; ++i) {
      const bool present = lockout.entries().contains(address(i));
      // Checks the whole table, so a second entry removed along with the expected one would show.
      ASSERT_EQ(present, i != c.evicted) << address(i).toStdString();
      // In the last case now is start + kLockMs + 1. The locks of addresses 0 and 1 have run out
      // by then, while that of 2 still has 1 ms left, so from 2 on they must hold.
      const bool stillLocked = i < c.locked && now < start + i + Lockout::kLockMs;
      ASSERT_TRUE(!stillLocked || lockout.locked(address(i), now)) << address(i).toStdString() << " stays locked";
    }
  }
}

}  // namespace
}  // namespace kovela
