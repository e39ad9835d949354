/*
 * Tests the encrypted link between two machines: its challenge handshake, the rules each frame
 * must keep, and how it closes. Most tests give Link no socket and pass bytes by hand, through
 * onWrite on one side and receive() on the other, so everything happens inside the call. The
 * listener speaks first with a bare challenge, the dialer answers with a sealed hello, and the
 * listener's welcome completes the exchange. After that, each direction numbers its messages with
 * a growing "n". The last tests use real sockets, including a separate Python implementation.
 */
#include "input/Link.h"

#include "core/Base64.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeInput.h"
#include "fakes/RealServices.h"
#include "input/LinkTestSupport.h"

#include <QJsonArray>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using testing::kKey;
using testing::lengthPrefix;
using testing::openFrames;
using testing::sealedFrame;

QJsonObject msg(std::initializer_list<QPair<QString, QJsonValue>> members) { return QJsonObject(members); }

// A dialer and a listener wired to each other in memory (no sockets); what each writes is also
// kept, and what each receives after the handshake is collected.
struct Pair {
  FakeClock clock;
  // The hosts are declared before the links and so outlive them. A link keeps reading its host
  // after the handshake, as the test that swaps the dialer's cipher shows.
  FakeInputHost dialerHost{QString::fromLatin1(kKey), QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("Alfa")};
  FakeInputHost listenerHost{QString::fromLatin1(kKey), QStringLiteral("bbbbbbbbbbbb"), QStringLiteral("Bravo")};
  std::shared_ptr<Link> dialer;
  std::shared_ptr<Link> listener;
  QByteArray fromDialer, fromListener;
  QList<QJsonObject> atDialer, atListener;
  int dialerClosed = 0, listenerClosed = 0;
  bool connected = true;
  // Set this before handshake(), or the handshake itself is delivered in whole writes.
  bool byteByByte = false;

  // With a null socket a link hands its output to onWrite, and each end's output goes straight
  // into the other's receive(). The callbacks capture this, so a Pair must stay where it was
  // built.
  explicit Pair(LinkOptions options = {}) {
    dialer = Link::create(nullptr, dialerHost, true, clock, options);
    listener = Link::create(nullptr, listenerHost, false, clock, options);
    dialer->onWrite = [this](QByteArrayView bytes) {
      fromDialer += bytes;
      if (connected) deliver(*listener, bytes);
    };
    listener->onWrite = [this](QByteArrayView bytes) {
      fromListener += bytes;
      if (connected) deliver(*dialer, bytes);
    };
    dialer->onMessage = [this](const QJsonObject& m) { atDialer.append(m); };
    listener->onMessage = [this](const QJsonObject& m) { atListener.append(m); };
    dialer->onClose = [this] { dialerClosed += 1; };
    listener->onClose = [this] { listenerClosed += 1; };
  }
  void deliver(Link& to, QByteArrayView bytes) const {
    if (!byteByByte) {
      to.receive(bytes);
      return;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) to.receive(bytes.sliced(i, 1));
  }
  void handshake() {
    // The dialer must be started first: the listener's start() writes the challenge at once, and
    // the dialer receives it inside that call.
    dialer->start();
    listener->start();  // sends the challenge; the rest follows at once in memory
  }
};

TEST(Link, HandshakeMakesBothEndsReadyAndTellsWhoIsOnTheOtherSide) {
  // The second round cuts the challenge, the length prefixes and the sealed blocks into single
  // bytes, so the link has to put them together again across many receive() calls.
  for (const bool sliced : {false, true}) {
    SCOPED_TRACE(sliced ? "one byte at a time" : "whole writes");
    Pair p;
    p.byteByByte = sliced;
    p.handshake();
    EXPECT_TRUE(p.dialer->ready());
    EXPECT_TRUE(p.listener->ready());
    EXPECT_TRUE(p.listener->everReady());
    EXPECT_EQ(p.listener->peerId, QStringLiteral("aaaaaaaaaaaa"));
    EXPECT_EQ(p.listener->peerName, QStringLiteral("Alfa"));
    EXPECT_EQ(p.listener->peerOS, QStringLiteral("win"));
    // The dialer learns this from the welcome, the listener from the hello.
    EXPECT_EQ(p.dialer->peerOS, QStringLiteral("win"));
    // The only bytes outside a frame are the listener's 16 challenge bytes.
    EXPECT_EQ(p.fromListener.left(16), p.listener->challenge());
    // The dialer sends nothing outside frames, so its stream can be opened from the first byte;
    // the listener's would need its first 16 bytes skipped.
    const QList<QJsonObject> hello = openFrames(p.fromDialer);
    ASSERT_EQ(hello.size(), 1);
    EXPECT_EQ(hello[0].value(QStringLiteral("c")).toString(), QString::fromLatin1(base64Encode(p.listener->challenge())));
    // "c" returns the listener's challenge to it, while "cc" brings the dialer's own, which the
    // welcome has to echo.
    EXPECT_EQ(hello[0].value(QStringLiteral("cc")).toString(), QString::fromLatin1(base64Encode(p.dialer->challenge())));
    EXPECT_EQ(hello[0].value(QStringLiteral("n")).toInt(-1), 0);

    // Hello and welcome each used number 0 in their own direction, so the first message either way
    // carries 1.
    p.dialer->send(msg({{"t", "ping"}}));
    p.listener->send(msg({{"t", "pong"}}));
    ASSERT_EQ(p.atListener.size(), 1);
    EXPECT_EQ(p.atListener[0], msg({{"t", "ping"}, {"n", 1}}));
    ASSERT_EQ(p.atDialer.size(), 1);
    EXPECT_EQ(p.atDialer[0], msg({{"t", "pong"}, {"n", 1}}));
  }
}

// After the handshake the dialer has used "n" 0; every case is one frame from the dialer's side.
TEST(Link, FramesThatBreakTheRulesCloseTheLink) {
  const QJsonObject ping = msg({{"t", "ping"}, {"n", 1}});
  QByteArray flipped = sealedFrame(ping);
  // Byte 20 is byte 16 of the sealed block, after the 4-byte prefix. The length stays valid and
  // the frame is refused because the block no longer opens.
  flipped[20] = char(flipped[20] ^ 0x01);
  struct Case {
    const char* what;
    QByteArray bytes;
    bool closes;
    // How many messages reach onMessage. A refused frame must close the link without being
    // delivered, so closes and a count above 0 never go together here.
    int delivered;
  } cases[] = {
      {"length 0", lengthPrefix(0), true, 0},
      {"length 65537", lengthPrefix(65537), true, 0},
      {"length 65536 is read (its block is still on the way)", lengthPrefix(65536) + QByteArray(1000, 'x'), false, 0},
      {"a flipped bit in the block", flipped, true, 0},
      {"sealed with another key", sealedFrame(ping, testing::otherBox()), true, 0},
      {"too short to open", testing::frameOf(QByteArray(27, 'x')), true, 0},
      {"a JSON list", sealedFrame(QByteArray("[1,2]")), true, 0},
      {"not JSON", sealedFrame(QByteArray("{\"t\":")), true, 0},
      {"n missing", sealedFrame(msg({{"t", "ping"}})), true, 0},
      {"n repeated", sealedFrame(msg({{"t", "ping"}, {"n", 0}})), true, 0},
      {"n 2.5", sealedFrame(msg({{"t", "ping"}, {"n", 2.5}})), true, 0},
      {"n as text", sealedFrame(msg({{"t", "ping"}, {"n", "1"}})), true, 0},
      {"n 1", sealedFrame(ping), false, 1},
      {"n 2.0 is an integer", sealedFrame(QByteArray("{\"t\":\"ping\",\"n\":2.0}")), false, 1},
      {"n may skip ahead", sealedFrame(msg({{"t", "ping"}, {"n", 1000}})), false, 1},
      {"unknown types still arrive", sealedFrame(msg({{"t", "zz"}, {"n", 1}})), false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair p;
    p.handshake();
    ASSERT_TRUE(p.listener->ready());
    // Fed straight to the listener, past the dialer, so the test chooses "n" itself. The listener
    // last saw 0 and takes any larger integer: 1 and 1000 pass, a second 0 does not.
    p.listener->receive(c.bytes);
    EXPECT_EQ(p.listener->closed(), c.closes);
    EXPECT_EQ(p.listenerClosed, c.closes ? 1 : 0);
    EXPECT_EQ(p.atListener.size(), c.delivered);
  }
}

TEST(Link, ReplayedOrOlderFramesCloseTheLink) {
  // After the hello's 0, number 5 is accepted. The next must be above 5, so both the identical
  // frame (5) and the older one (3) end the link, with one message delivered.
  const QByteArray five = sealedFrame(msg({{"t", "m"}, {"n", 5}}));
  const QByteArray three = sealedFrame(msg({{"t", "m"}, {"n", 3}}));
  for (const QByteArray& second : {five, three}) {
    Pair p;
    p.handshake();
    p.listener->receive(five);
    EXPECT_FALSE(p.listener->closed());
    p.listener->receive(second);
    EXPECT_TRUE(p.listener->closed());
    EXPECT_EQ(p.atListener.size(), 1);
  }
}

TEST(Link, ListenerChecksTheHello) {
  const auto helloFor = [](const Link& listener, QJsonObject hello) {
    // The challenge exists only once the listener does, so the right "c" is filled in here. Cases
    // that bring their own "c", wrong or mistyped, keep it.
    if (!hello.contains(QStringLiteral("c"))) hello.insert(QStringLiteral("c"), QString::fromLatin1(base64Encode(listener.challenge())));
    return sealedFrame(hello);
  };
  struct Case {
    const char* what;
    QJsonObject hello;
    bool ready;
    // An accepted hello without a usable name or os gives "?" and "mac". After a refusal id and
    // name stay empty, and os still reads "mac", the value it had from the start.
    QString id, name, os;
  } cases[] = {
      {"complete", msg({{"t", "hello"}, {"n", 0}, {"cc", "eA=="}, {"from", "dddddddddddd"}, {"name", "Delta"}, {"os", "mac"}}),
       true, "dddddddddddd", "Delta", "mac"},
      {"no name, no from, no os", msg({{"t", "hello"}, {"n", 0}, {"cc", "eA=="}}), true, "", "?", "mac"},
      {"mistyped name and os", msg({{"t", "hello"}, {"n", 0}, {"name", 5}, {"os", true}}), true, "", "?", "mac"},
      {"another challenge", msg({{"t", "hello"}, {"n", 0}, {"c", "AAAAAAAAAAAAAAAAAAAAAA=="}}), false, "", "", "mac"},
      {"challenge as a number", msg({{"t", "hello"}, {"n", 0}, {"c", 7}}), false, "", "", "mac"},
      {"a welcome instead", msg({{"t", "welcome"}, {"n", 0}}), false, "", "", "mac"},
      {"first n is -1", msg({{"t", "hello"}, {"n", -1}}), false, "", "", "mac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClock clock;
    FakeInputHost host{QString::fromLatin1(kKey)};
    QByteArray written;
    const auto listener = Link::create(nullptr, host, false, clock);
    listener->onWrite = [&](QByteArrayView b) { written += b; };
    listener->start();
    listener->receive(helloFor(*listener, c.hello));
    EXPECT_EQ(listener->ready(), c.ready);
    EXPECT_EQ(listener->closed(), !c.ready);
    EXPECT_EQ(listener->peerId, c.id);
    EXPECT_EQ(listener->peerName, c.name);
    EXPECT_EQ(listener->peerOS, c.os);
    if (c.ready) {
      // The first 16 bytes are the bare challenge; frames begin after them.
      const QList<QJsonObject> welcome = openFrames(written.mid(16));
      ASSERT_EQ(welcome.size(), 1);
      EXPECT_EQ(welcome[0].value(QStringLiteral("t")).toString(), QStringLiteral("welcome"));
      // The welcome returns the hello's "cc" as the same text: "eA==" comes back as "eA==". That
      // echo is what a dialer checks before it calls itself ready.
      EXPECT_EQ(welcome[0].value(QStringLiteral("c")).toString(), c.hello.value(QStringLiteral("cc")).toString());
      EXPECT_EQ(welcome[0].value(QStringLiteral("os")).toString(), QStringLiteral("win"));
    }
  }
}

TEST(Link, DialerChecksTheWelcome) {
  struct Case {
    const char* what;
    bool echo;  // echo the dialer's own challenge
    QJsonObject welcome;
    bool ready;
  } cases[] = {
      {"echoes our challenge", true, msg({{"t", "welcome"}, {"n", 0}}), true},
      {"empty challenge (a hello without cc)", false, msg({{"t", "welcome"}, {"n", 0}, {"c", ""}}), false},
      {"a hello instead", true, msg({{"t", "hello"}, {"n", 0}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClock clock;
    FakeInputHost host{QString::fromLatin1(kKey)};
    QByteArray written;
    const auto dialer = Link::create(nullptr, host, true, clock);
    dialer->onWrite = [&](QByteArrayView b) { written += b; };
    dialer->start();
    dialer->send(msg({{"t", "ping"}}));
    EXPECT_TRUE(written.isEmpty()) << "nothing leaves before the challenge arrives";
    // Any 16 bytes will do as a challenge. Their arrival makes the dialer send its hello, which
    // takes number 0.
    dialer->receive(QByteArray(16, 'c'));
    dialer->send(msg({{"t", "ping"}}));  // before the welcome: dropped, not queued
    ASSERT_EQ(openFrames(written).size(), 1) << "only the hello";
    QJsonObject welcome = c.welcome;
    // Cases that echo prove that the sender opened the hello; a welcome without the dialer's own
    // challenge closes the link even though it is sealed with the right key.
    if (c.echo) welcome.insert(QStringLiteral("c"), QString::fromLatin1(base64Encode(dialer->challenge())));
    dialer->receive(sealedFrame(welcome));
    EXPECT_EQ(dialer->ready(), c.ready);
    EXPECT_EQ(dialer->closed(), !c.ready);
    if (c.ready) {
      dialer->send(msg({{"t", "ping"}}));
      const QList<QJsonObject> sent = openFrames(written);
      ASSERT_EQ(sent.size(), 2);
      EXPECT_EQ(sent[1].value(QStringLiteral("n")).toInt(), 1) << "the dropped ping used no number";
    }
  }
}

TEST(Link, HandshakeDeadlineClosesALinkThatNeverGotReady) {
  FakeClock clock;
  FakeInputHost host{QString::fromLatin1(kKey)};
  // Short options bring the deadline forward. Nothing is ever received here, and the FakeClock is
  // not moved, so the close comes from a timer running in real time.
  const auto dialer = Link::create(nullptr, host, true, clock, LinkOptions{50, 50});
  int closes = 0;
  dialer->onClose = [&] { closes += 1; };
  dialer->start();
  EXPECT_FALSE(dialer->closed());
  EXPECT_TRUE(testing::waitUntil([&] { return dialer->closed(); }, 2000));
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(dialer->everReady());

  // A link that got ready in time stays open past the deadline.
  Pair p(LinkOptions{50, 50});
  p.handshake();
  // Three times the 50 ms deadline, long enough for a timer left running after the handshake to
  // show itself.
  testing::settle(150);
  EXPECT_FALSE(p.dialer->closed());
  EXPECT_FALSE(p.listener->closed());
}

TEST(Link, ClosesOnceAndNeverReopens) {
  Pair p;
  p.handshake();
  p.listener->close();
  // The second call must not run onClose again, since an owner may count or clean up there.
  p.listener->close();
  EXPECT_EQ(p.listenerClosed, 1);
  EXPECT_FALSE(p.listener->ready());
  // ready() tells the present state, while everReady() keeps the history, so a link that worked
  // can still be told from a failed handshake after it has closed.
  EXPECT_TRUE(p.listener->everReady());
  p.listener->send(msg({{"t", "pong"}}), true);
  p.listener->receive(sealedFrame(msg({{"t", "ping"}, {"n", 9}})));
  EXPECT_TRUE(p.atListener.isEmpty());
  EXPECT_TRUE(p.atDialer.isEmpty());
}

TEST(Link, OwnerMayDropTheLinkFromItsCallbacks) {
  Pair p;
  p.handshake();
  // Takes the listener out of the Pair so that held is its one owner. From here p.dialer must not
  // write, because its onWrite would dereference the emptied p.listener.
  std::shared_ptr<Link> held = std::exchange(p.listener, nullptr);
  const std::weak_ptr<Link> weak = held;
  int messages = 0;
  held->onMessage = [&](const QJsonObject&) {
    messages += 1;
    // This callback is stored in the link it lets go of. Unless the link keeps itself alive while
    // receive() runs, both would be destroyed in the middle of the call.
    held.reset();  // the only owner lets go while the link is still reading
  };
  Link* link = held.get();
  // Called through the raw pointer because held is emptied during the call. Both frames arrive in
  // one delivery, so the second is read after the owner has let go.
  link->receive(sealedFrame(msg({{"t", "ping"}, {"n", 1}})) + sealedFrame(msg({{"t", "ping"}, {"n", 2}})));
  EXPECT_EQ(messages, 2) << "the rest of the delivery is still read";
  EXPECT_TRUE(weak.expired()) << "and the link is gone once it returns";
}

TEST(Link, NewPairingKeyAppliesFromTheNextFrame) {
  Pair p;
  p.handshake();
  // Changes the dialer's side alone. The link seals its next frame with the new cipher, and the
  // listener, still on the old key, cannot open it and closes.
  p.dialerHost.cipher = std::make_shared<const Box>(QString::fromLatin1(testing::kOtherKey));
  p.dialer->send(msg({{"t", "ping"}}));
  EXPECT_TRUE(p.listener->closed());
  EXPECT_TRUE(p.atListener.isEmpty());
}

TEST(Link, APeerThatStopsReadingIsDropped) {
  FakeClock clock;
  FakeInputHost host{QString::fromLatin1(kKey)};
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  // Declared after the server and so destroyed before it; a deleted child leaves its parent's
  // list, so no detaching is needed.
  std::unique_ptr<QTcpSocket> silent;  // accepted, never read
  QObject::connect(&server, &QTcpServer::newConnection, [&] { silent.reset(server.nextPendingConnection()); });
  auto socket = std::make_unique<QTcpSocket>();
  socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
  ASSERT_TRUE(socket->waitForConnected(3000));
  ASSERT_TRUE(testing::waitUntil([&] { return silent != nullptr; }));
  silent->setReadBufferSize(1);  // the kernel's buffers fill up, then ours
  const auto link = Link::create(std::move(socket), host, false, clock);
  link->start();
  int sent = 0;
  while (!link->closed() && sent < 2'000'000) {
    // The flag lets a message out although no handshake took place; without it a link that is not
    // ready drops what it is given. No events are processed in this loop, so the close has to come
    // from send() itself.
    link->send(msg({{"t", "ping"}}), true);
    sent += 1;
  }
  EXPECT_TRUE(link->closed()) << "still open after " << sent << " messages";
}

// Over real loopback TCP against an independent implementation (tests/input/link_peer.py).
TEST(Link, SpeaksWithAnIndependentImplementationOverTcp) {
  FakeClock clock;
  FakeInputHost host{QString::fromLatin1(kKey), QStringLiteral("bbbbbbbbbbbb"), QStringLiteral("Bravo")};

  // Our listener, their dialer.
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  std::shared_ptr<Link> accepted;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
    // Detached from the server, which would otherwise delete the socket while the link owns it.
    socket->setParent(nullptr);
    accepted = Link::create(std::move(socket), host, false, clock);
    accepted->onMessage = [&](const QJsonObject& m) {
      if (m.value(QStringLiteral("t")).toString() == QStringLiteral("ping")) accepted->send(msg({{"t", "pong"}}));
    };
    accepted->start();
  });
  QProcess dial;
  dial.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KOVELA_LINK_PEER), QStringLiteral("dial"), QStringLiteral("127.0.0.1"),
                                                  QString::number(server.serverPort()), QString::fromLatin1(kKey)});
  // Polled with waitUntil, not waitForFinished, because our listener lives in this thread and has
  // to handle its socket events while the script runs.
  ASSERT_TRUE(testing::waitUntil([&] { return dial.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(dial.readAllStandardOutput().trimmed(), QByteArray("ok win"));
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->peerName, QStringLiteral("Mac"));
  EXPECT_EQ(accepted->peerOS, QStringLiteral("mac"));

  // Their listener, our dialer.
  QTcpServer probe;
  // The system picks a free port for the probe, which is then closed so that the script can listen
  // there.
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  probe.close();
  QProcess serve;
  serve.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(KOVELA_LINK_PEER), QStringLiteral("serve"), QString::number(port), QString::fromLatin1(kKey)});
  // Dialling before the script has printed its line could meet a port where nobody listens yet.
  ASSERT_TRUE(testing::waitUntil([&] { return serve.canReadLine(); }, 20000));
  EXPECT_EQ(serve.readLine().trimmed(), QByteArray("listening"));
  auto socket = std::make_unique<QTcpSocket>();
  socket->connectToHost(QHostAddress::LocalHost, port);
  const auto dialer = Link::create(std::move(socket), host, true, clock);
  bool pong = false;
  // Once true it stays true, whatever message follows the pong.
  dialer->onMessage = [&](const QJsonObject& m) { pong = pong || m.value(QStringLiteral("t")).toString() == QStringLiteral("pong"); };
  dialer->start();
  ASSERT_TRUE(testing::waitUntil([&] { return dialer->ready(); }, 20000));
  EXPECT_EQ(dialer->peerOS, QStringLiteral("mac"));
  dialer->send(msg({{"t", "ping"}}));
  EXPECT_TRUE(testing::waitUntil([&] { return pong; }, 5000));
  ASSERT_TRUE(testing::waitUntil([&] { return serve.state() == QProcess::NotRunning; }, 10000));
  EXPECT_EQ(serve.readAllStandardOutput().trimmed(), QByteArray("ok Bravo/win"));
  EXPECT_TRUE(testing::waitUntil([&] { return dialer->closed(); }, 5000)) << "their end closed: so does ours";
}

}  // namespace
}  // namespace kovela
