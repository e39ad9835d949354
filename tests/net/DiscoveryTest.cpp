#include "net/Discovery.h"

#include "fakes/RealServices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kovela {
namespace {

using namespace kovela::testing;

// From `source` (a loopback address: all of 127.0.0.0/8 is this machine's).
void sendTo(quint16 port, const QByteArray& bytes, const char* source = nullptr) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (source) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  sendto(fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
}

TEST(Discovery, DatagramsReachTheMainThreadInOrderWithTheSender) {
  Discovery discovery(0);
  QList<std::pair<QByteArray, QString>> got;
  ASSERT_TRUE(discovery.start([&](const QByteArray& data, const QString& sender) { got.append({data, sender}); }));
  ASSERT_GE(discovery.fd(), 0);
  for (int i = 0; i < 20; ++i) sendTo(discovery.boundPort(), QByteArray::number(i));
  sendTo(discovery.boundPort(), QByteArray(65'000, 'x'));
  ASSERT_TRUE(waitUntil([&] {
    discovery.deliverWaiting();
    return got.size() == 21;
  }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(got[i].first, QByteArray::number(i));
  EXPECT_EQ(got[20].first.size(), 65'000);
  EXPECT_EQ(got[0].second, QStringLiteral("127.0.0.1"));
}

TEST(Discovery, AnIdenticalCopyFromTheSameSenderIsHandedOnOnce) {
  // A hello reaches every host twice (subnet and limited broadcast); a later, different one passes.
  Discovery discovery(0);
  QList<QByteArray> got;
  ASSERT_TRUE(discovery.start([&](const QByteArray& data, const QString&) { got.append(data); }));
  for (const char* datagram : {"hello 1", "hello 1", "hello 2", "hello 2", "hello 1", "end"})
    sendTo(discovery.boundPort(), datagram);
  ASSERT_TRUE(waitUntil([&] {
    discovery.deliverWaiting();
    return got.contains("end");
  }));
  EXPECT_EQ(got, (QList<QByteArray>{"hello 1", "hello 2", "end"}));
}

TEST(Discovery, AKnownSenderWaitsForTheNextWakeANewOneWakesAtOnce) {
  Discovery discovery(0);
  QList<QByteArray> got;
  ASSERT_TRUE(discovery.start([&](const QByteArray& data, const QString&) { got.append(data); }));
  sendTo(discovery.boundPort(), "first");  // never heard from 127.0.0.1: handed over at once
  ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
  sendTo(discovery.boundPort(), "again");
  EXPECT_FALSE(waitUntil([&] { return got.size() == 2; }, 300)) << "a known sender does not wake the main thread";
  discovery.deliverWaiting();
  ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got.back(), QByteArray("again"));

  // A flood from a known sender does not pile up unseen: past its limit the main thread wakes.
  for (int i = 0; i <= Discovery::kWaitingPerSender; ++i) sendTo(discovery.boundPort(), QByteArray::number(i));
  EXPECT_TRUE(waitUntil([&] { return got.size() > 2; }));
}

// Waits without running the event loop (nothing is handed to the main thread meanwhile).
bool waitOffLoop(const std::function<bool()>& condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(Discovery, AFloodWaitsWithinBoundsAndAKnownPeerStillGetsThrough) {
  Discovery discovery(0);
  QList<std::pair<QByteArray, QString>> got;
  ASSERT_TRUE(discovery.start([&](const QByteArray& data, const QString& sender) { got.append({data, sender}); }));
  discovery.setPreferredSenders({QStringLiteral("127.0.0.1")});
  // 600 datagrams from 300 addresses while the main thread is busy: at most the bound waits, the
  // rest is dropped (by us, or by the kernel once the socket's buffer is full).
  int sent = 0;
  for (int a = 0; a < 300; ++a) {
    const QByteArray source = "127.0." + QByteArray::number(1 + a / 200) + '.' + QByteArray::number(2 + a % 200);
    for (int copy = 0; copy < 2; ++copy, ++sent) sendTo(discovery.boundPort(), "flood " + QByteArray::number(sent), source.constData());
  }
  ASSERT_TRUE(waitOffLoop([&] { return discovery.dropped() > 0; })) << "the flood overflows what may wait";
  // The receive thread has read all that the kernel kept (a slow machine may drop more in the kernel).
  ASSERT_TRUE(waitOffLoop([&] {
    int unread = 0;
    return ioctl(discovery.fd(), FIONREAD, &unread) == 0 && unread == 0;
  }));
  // The peer's hello takes the place of a waiting one of the flood and goes first. It is read after
  // every datagram of the flood (one socket, one queue), so once it waits the flood is all in.
  const std::uint64_t before = discovery.dropped();
  sendTo(discovery.boundPort(), "real hello", "127.0.0.1");
  ASSERT_TRUE(waitOffLoop([&] { return discovery.waitingFrom(QStringLiteral("127.0.0.1")) == 1; }));
  EXPECT_GT(discovery.dropped(), before);
  ASSERT_TRUE(waitUntil([&] { return got.size() >= static_cast<qsizetype>(Discovery::kWaitingDatagrams); }));
  settle(100);
  ASSERT_FALSE(got.isEmpty());
  EXPECT_EQ(got.first(), std::make_pair(QByteArray("real hello"), QStringLiteral("127.0.0.1")));
  EXPECT_EQ(got.size(), static_cast<qsizetype>(Discovery::kWaitingDatagrams));

  // Once the flood is over, others get through again.
  sendTo(discovery.boundPort(), "after", "127.0.3.3");
  EXPECT_TRUE(waitUntil([&] { return got.last().first == "after"; }));
}

TEST(Discovery, OurOwnDatagramsAreDroppedBeforeTheyAreReceived) {
  // Sent from the discovery socket itself to itself: the source is our address and our port.
  Discovery discovery(0);
  QList<QByteArray> got;
  ASSERT_TRUE(discovery.start([&](const QByteArray& data, const QString&) { got.append(data); }));
  const auto sendFromOurSocket = [&](const QByteArray& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(discovery.boundPort());
    sendto(discovery.fd(), bytes.constData(), static_cast<size_t>(bytes.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  };
  const auto arrived = [&](const QByteArray& bytes) {
    return waitUntil([&] {
      discovery.deliverWaiting();
      return got.contains(bytes);
    });
  };
  sendFromOurSocket("before");
  ASSERT_TRUE(arrived("before")) << "without our addresses nothing is filtered";

  discovery.setOwnAddresses({QStringLiteral("10.1.2.3"), QStringLiteral("127.0.0.1")});
  sendFromOurSocket("ours");
  sendTo(discovery.boundPort(), "from another port of this machine");
  ASSERT_TRUE(arrived("from another port of this machine"));
  EXPECT_FALSE(got.contains("ours"));

  discovery.setOwnAddresses({QStringLiteral("10.1.2.3")});
  sendFromOurSocket("after");
  EXPECT_TRUE(arrived("after")) << "an address that is no longer ours passes again";
}

TEST(Discovery, TwoProgramsCanShareThePort) {
  Discovery first(0);
  ASSERT_TRUE(first.start({}));
  Discovery second(first.boundPort());
  EXPECT_TRUE(second.start({}));
  EXPECT_GE(second.fd(), 0);
}

TEST(Discovery, APortThatCannotBeBoundLeavesDiscoveryOff) {
  // A plain socket on the port without address reuse blocks every later bind.
  const int blocker = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  socklen_t length = sizeof any;
  getsockname(blocker, reinterpret_cast<sockaddr*>(&any), &length);

  Discovery discovery(ntohs(any.sin_port));
  EXPECT_FALSE(discovery.start({}));
  EXPECT_EQ(discovery.fd(), -1);
  discovery.broadcast("nothing is sent");  // and nothing breaks
  close(blocker);
}

}  // namespace
}  // namespace kovela
