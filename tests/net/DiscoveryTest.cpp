#include "net/Discovery.h"

#include "fakes/RealServices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using namespace kovela::testing;

void sendTo(quint16 port, const QByteArray& bytes) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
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

  // A flood from a known sender does not pile up unseen: past the limit the main thread wakes.
  for (std::size_t i = 0; i <= MainQueue::kQuietLimit; ++i) sendTo(discovery.boundPort(), QByteArray::number(static_cast<qulonglong>(i)));
  EXPECT_TRUE(waitUntil([&] { return got.size() > 2; }));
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
