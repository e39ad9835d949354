/*
 * Drives an HttpClient over real loopback sockets, against the fixture's HttpServer, a peer that
 * stays silent or a listener that is full, and checks what each request reports. A test posts with
 * record() as the callback; the callback adds a Reply to the locked Results, and the test waits
 * for the expected count before it reads an entry. What the fixture's server received is kept in
 * requests, so both ends of an exchange can be compared. Where something must not happen, the test
 * lets some time pass with settle() and then checks that the counts have not moved.
 */
#include "net/HttpClient.h"
#include "net/HttpServer.h"
#include "platform/PoolExecutor.h"

#include "fakes/RealServices.h"
#include "fakes/SilentServer.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>
#include <cerrno>
#include <cstring>

namespace kovela {
namespace {

using namespace kovela::testing;

// Completions arrive on the client's thread.
struct Results {
  void add(const HttpClient::Reply& reply) {
    std::lock_guard lock(mutex);
    replies.push_back(reply);
  }
  size_t size() {
    std::lock_guard lock(mutex);
    return replies.size();
  }
  HttpClient::Reply at(size_t i) {
    // Returns a copy made under the lock: a reference could dangle when a later reply makes the
    // vector grow. An index that has not arrived yet throws, so wait for size() first.
    std::lock_guard lock(mutex);
    return replies.at(i);
  }
  std::mutex mutex;
  std::vector<HttpClient::Reply> replies;
};

// A body made slice by slice: byte i is (i * 7) mod 251. It can fail at a given offset and be
// cancelled from another thread; it counts what it has produced.
class PatternSource final : public BodySource {
 public:
  explicit PatternSource(qint64 size, qint64 failAt = -1) : size_(size), failAt_(failAt) {}
  qint64 size() const override { return size_; }
  QString error() const override { return QStringLiteral("kaynak bozuldu"); }
  bool cancelled() const override { return cancel && cancel->load(); }
  qint64 read(char* into, qint64 room) override {
    if (cancelled()) return -1;
    // Once everything is made, count is 0 and read() returns 0, which is the normal end; -1 is
    // kept for failure and cancellation.
    const qint64 count = std::min(room, size_ - made_);
    // Refuses the whole slice that would cross failAt_, so no byte past it is ever made. With
    // failAt_ at 100 and 90 bytes made, a read of 10 succeeds and a read of 11 fails.
    if (failAt_ >= 0 && made_ + count > failAt_) return -1;
    for (qint64 i = 0; i < count; ++i) into[i] = static_cast<char>(((made_ + i) * 7) % 251);
    made_ += count;
    // Stores the running total, not the size of this slice.
    if (produced) *produced = made_;
    return count;
  }
  static QByteArray expected(qint64 size) {
    QByteArray out(size, Qt::Uninitialized);
    // Must stay the same formula as in read(). The pattern repeats every 251 bytes, which no power
    // of two is a multiple of, so a lost or repeated block of such a size shifts the rest and
    // shows in a comparison.
    for (qint64 i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7) % 251);
    return out;
  }
  // Both pointers are optional and not owned. They are set before the source is moved into post(),
  // because the test has no access to it afterwards.
  std::atomic<bool>* cancel = nullptr;
  std::atomic<qint64>* produced = nullptr;

 private:
  qint64 size_;
  qint64 failAt_;
  qint64 made_ = 0;
};

// Gives each test a running server, an executor for name lookups and a place for replies. The
// client is a local of the test body, so it is destroyed before the results and lookups it uses.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.setHandler([this](HttpRequest request) {
      requests.push_back(std::move(request));
      // Read anew for each request, so a test that wants another answer assigns response before it
      // posts.
      return response;
    });
    bool ready = false;
    // Port 0 lets the system choose a free port; tests ask server.port() for it.
    server.start(0, [&](const std::optional<QString>&) { ready = true; });
    ASSERT_TRUE(waitUntil([&] { return ready; }));
  }
  // Replies are stored in the order in which requests end, not in which they were posted. Tests
  // that rely on an index therefore wait for one reply before they cause the next.
  HttpClient::Done record() {
    return [this](const HttpClient::Reply& reply) { results.add(reply); };
  }

  PoolExecutor lookups;
  HttpServer server;
  std::vector<HttpRequest> requests;
  HttpResponse response{200, QStringLiteral("application/json; charset=utf-8"), "{\"ok\":true}"};
  Results results;
};

TEST_F(HttpClientTest, PostsHeadersAndBodyAndReportsTheReply) {
  HttpClient client(lookups);
  QByteArray body(3 << 20, Qt::Uninitialized);
  // Marks every 512th byte with a counter that wraps after 256 marks (128 KiB). The bytes between
  // are left as they were in memory, which does no harm since the received body is compared with
  // this same array.
  for (qsizetype i = 0; i < body.size(); i += 512) body[i] = static_cast<char>(i / 512);
  client.post(QStringLiteral("127.0.0.1"), server.port(), "/push-blob",
              {{"Content-Type", "application/octet-stream"}, {"X-Meta", "abc="}}, body, record());
  // A name instead of a numeric address, so this request needs a lookup first.
  client.post(QStringLiteral("localhost"), server.port(), "/push", {{"Content-Type", "application/json"}}, "{}", record());
  ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }, 10000));
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_FALSE(results.at(i).transportError);
    EXPECT_EQ(results.at(i).status, 200);
    EXPECT_EQ(results.at(i).body, QByteArray("{\"ok\":true}"));
  }
  ASSERT_EQ(requests.size(), 2u);
  // Two requests under way together may arrive in either order, so the blob is found by its path.
  const HttpRequest& blob = requests[0].path == QStringLiteral("/push-blob") ? requests[0] : requests[1];
  EXPECT_EQ(blob.method, QStringLiteral("POST"));
  // Sent as X-Meta and found in lower case: the server's header keys do not keep the sender's
  // spelling.
  EXPECT_EQ(blob.headers.value(QStringLiteral("x-meta")), QStringLiteral("abc="));
  EXPECT_EQ(blob.headers.value(QStringLiteral("content-type")), QStringLiteral("application/octet-stream"));
  EXPECT_EQ(blob.body, body);
}

TEST_F(HttpClientTest, RefusalsComeWithTheReceiversReason) {
  HttpClient client(lookups);
  response = {500, QStringLiteral("application/json; charset=utf-8"), "{\"ok\":false,\"error\":\"Disk dolu\"}"};
  client.post(QStringLiteral("127.0.0.1"), server.port(), "/push-blob", {}, "x", record());
  ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }));
  EXPECT_FALSE(results.at(0).transportError);
  EXPECT_EQ(results.at(0).status, 500);
  EXPECT_EQ(results.at(0).body, QByteArray("{\"ok\":false,\"error\":\"Disk dolu\"}"));
}

TEST_F(HttpClientTest, StreamedBodiesArriveWhole) {
  HttpClient client(lookups);
  // 5,243,003 bytes: the odd 123 make the last slice a short one.
  const qint64 size = (5 << 20) + 123;
  client.post(QStringLiteral("127.0.0.1"), server.port(), "/push-blob", {}, std::make_unique<PatternSource>(size), record());
  ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }, 10000));
  EXPECT_EQ(results.at(0).status, 200);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, PatternSource::expected(size));
}

TEST_F(HttpClientTest, AnEarlyRefusalEndsTheUploadAtOnce) {
  // The server refuses at the head; the client hears it while it is still writing and stops.
  HttpServer refusing;
  refusing.setAdmission([](const HttpRequest&) {
    return Admission::answered({413, QStringLiteral("application/json; charset=utf-8"), "{\"ok\":false}"});
  });
  bool ready = false;
  refusing.start(0, [&](const std::optional<QString>&) { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));

  HttpClient client(lookups);
  // Atomic because the source is read on another thread while the test looks at the total.
  std::atomic<qint64> produced{0};
  auto source = std::make_unique<PatternSource>(qint64(200) << 20);
  source->produced = &produced;
  client.post(QStringLiteral("127.0.0.1"), refusing.port(), "/push-blob", {}, std::move(source), record());
  ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }, 10000));
  EXPECT_EQ(results.at(0).status, 413);
  EXPECT_FALSE(results.at(0).transportError);
  // Some slices are made before the refusal is heard, so the bound is half of the 200 MiB and not
  // zero.
  EXPECT_LT(produced.load(), qint64(100) << 20) << "the rest of the body was never made";
}

TEST_F(HttpClientTest, AFailingOrCancelledSourceEndsItsRequestOnly) {
  HttpClient client(lookups);
  // The source fails at 3 MiB of 4, when the head and part of the body may already be on their
  // way. The failure is reported as bodyError, apart from cancelled.
  client.post(QStringLiteral("127.0.0.1"), server.port(), "/push-blob", {}, std::make_unique<PatternSource>(4 << 20, 3 << 20),
              record());
  ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }, 10000));
  EXPECT_EQ(results.at(0).bodyError, QStringLiteral("kaynak bozuldu"));
  EXPECT_FALSE(results.at(0).cancelled);

  // A source cancelled while its receiver reads nothing: it ends when asked, not at a timeout.
  SilentServer silent(false);
  std::atomic<bool> cancel{false};
  // 64 MiB is far more than the socket buffers take, so writing stalls while the peer reads
  // nothing.
  auto source = std::make_unique<PatternSource>(qint64(64) << 20);
  source->cancel = &cancel;
  client.post(QStringLiteral("127.0.0.1"), silent.port, "/push-blob", {}, std::move(source), record());
  silent.acceptOne();
  settle(200);
  EXPECT_EQ(results.size(), 1u) << "still stuck writing";
  // The flag comes first, so that checkCancelled() finds it set. While the socket is stalled,
  // nothing else leads the client to ask the source.
  cancel = true;
  client.checkCancelled();
  ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }, 3000));
  EXPECT_TRUE(results.at(1).cancelled);
  EXPECT_TRUE(requests.empty()) << "the first request never completed either";
}

TEST_F(HttpClientTest, OneDestinationGetsFewConnectionsAtATime) {
  HttpClient client(lookups);
  SilentServer silent(false);
  for (int i = 0; i < 10; ++i) client.post(QStringLiteral("127.0.0.1"), silent.port, "/push", {}, "x", record());
  for (int i = 0; i < 3; ++i) client.post(QStringLiteral("127.0.0.1"), silent.port, "/push-blob", {}, std::make_unique<PatternSource>(100), record());
  int accepted = 0;
  ASSERT_TRUE(waitUntil([&] {
    // acceptWaiting() gives the number of newly accepted connections, so the calls are added up.
    accepted += silent.acceptWaiting();
    return accepted >= 5;
  })) << accepted;
  // Reaching five is not enough: a sixth connection would need this time to show up. Of the 13
  // requests, six buffered and two streamed ones must still be waiting.
  settle(300);
  accepted += silent.acceptWaiting();
  EXPECT_EQ(accepted, 5) << "four buffered requests and one streamed request, no more";
  EXPECT_EQ(results.size(), 0u);
}

// Sockets of this process connecting (SYN sent, no answer yet) to `port` on the loopback.
int connectingTo(quint16 port) {
  QFile table(QStringLiteral("/proc/net/tcp"));
  if (!table.open(QIODevice::ReadOnly)) return -1;
  // The table writes ports as four upper-case hex digits: 8080 becomes ":1F90" and 80 becomes
  // ":0050".
  const QByteArray remote = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
  int count = 0;
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // Field 2 is the remote address and field 3 the state. The heading line has words in these
    // places and never matches.
    if (fields.size() > 3 && fields[2].endsWith(remote) && fields[3] == "02") ++count;  // 02: SYN_SENT
  }
  return count;
}

TEST_F(HttpClientTest, AnAddressThatNeverAnswersHoldsOneSocketAndFewRequests) {
  // A listener whose queue of unaccepted connections is full drops further SYNs: a connection to
  // it hangs in the handshake, like one to a machine that is only announced.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const quint16 port = ntohs(address.sin_port);
  std::vector<int> fillers;
  // With a backlog of 0, Linux still queues one connection: the first filler completes and the
  // second hangs. They are non-blocking because connect() would otherwise hold up the test.
  for (int i = 0; i < 2; ++i) {
    fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ASSERT_TRUE(waitUntil([&] { return connectingTo(port) >= 1; })) << "the queue is full: the last filler hangs";
  // The hanging filler is in this count too, so the client's own sockets are measured as the
  // difference from it.
  const int before = connectingTo(port);

  HttpClient client(lookups);
  constexpr int kSent = 40;
  for (int i = 0; i < kSent; ++i) client.post(QStringLiteral("127.0.0.1"), port, "/push", {}, "x", record());
  // One request is being connected and waitingPerDestination more may queue behind it; the rest of
  // the 40 must fail at once.
  const int failed = kSent - 1 - HttpClient::Limits{}.waitingPerDestination;
  ASSERT_TRUE(waitUntil([&] { return results.size() == static_cast<size_t>(failed); })) << results.size() << " " << connectingTo(port) << " before " << before;
  for (int i = 0; i < failed; ++i) EXPECT_EQ(results.at(i).transportError, QStringLiteral("sırada çok fazla istek bekliyordu"));
  ASSERT_TRUE(waitUntil([&] { return connectingTo(port) == before + 1; })) << connectingTo(port) << " before " << before;
  settle(200);
  EXPECT_EQ(connectingTo(port), before + 1) << "one connection is tried at a time";
  EXPECT_EQ(results.size(), static_cast<size_t>(failed));

  // A destination that answers still gets several connections at once (see above) and its requests.
  client.post(QStringLiteral("127.0.0.1"), server.port(), "/push", {}, "y", record());
  EXPECT_TRUE(waitUntil([&] { return results.size() == static_cast<size_t>(failed + 1); }));
  // The failed requests fill indexes 0 to failed - 1 and the queued ones have not ended, so this
  // reply comes next.
  EXPECT_EQ(results.at(failed).status, 200);
  for (const int fd : fillers) ::close(fd);
  ::close(listener);
}

TEST_F(HttpClientTest, TransportFailuresAreReported) {
  HttpClient client(lookups, HttpClient::Limits{300, 5000, 5000, 4});
  quint16 closedPort = 0;
  {
    // Started only to learn a port that was free, then destroyed, so nothing listens there and a
    // connection is refused.
    HttpServer gone;
    bool ready = false;
    gone.start(0, [&](const std::optional<QString>&) { ready = true; });
    waitUntil([&] { return ready; });
    closedPort = gone.port();
  }
  client.post(QStringLiteral("127.0.0.1"), closedPort, "/push", {}, "x", record());
  ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }));
  EXPECT_EQ(results.at(0).transportError, QString::fromLocal8Bit(std::strerror(ECONNREFUSED)));

  SilentServer silent(false);
  client.post(QStringLiteral("127.0.0.1"), silent.port, "/push", {}, "x", record());
  silent.acceptOne();
  ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(results.at(1).transportError, QString::fromLocal8Bit(std::strerror(ETIMEDOUT))) << "no answer within the idle limit";

  SilentServer rude(true);
  client.post(QStringLiteral("127.0.0.1"), rude.port, "/push", {}, "x", record());
  rude.acceptOne();
  ASSERT_TRUE(waitUntil([&] { return results.size() == 3; }));
  // Only the presence of an error is checked here, not its text.
  EXPECT_TRUE(results.at(2).transportError) << "closed without an answer";

  client.post(QStringLiteral("no-such-host.invalid"), 47820, "/push", {}, "x", record());
  ASSERT_TRUE(waitUntil([&] { return results.size() == 4; }, 15000));
  EXPECT_TRUE(results.at(3).transportError);
}

TEST_F(HttpClientTest, StoppingWithRequestsInFlightIsSafe) {
  SilentServer silent(false);
  {
    HttpClient client(lookups);
    for (int i = 0; i < 5; ++i) client.post(QStringLiteral("127.0.0.1"), silent.port, "/push", {}, "x", record());
    // Gives the requests time to get under way before the client's destructor runs at the end of
    // this block.
    settle(50);
  }
  EXPECT_EQ(results.size(), 0u) << "dropped without a callback";
}

// Holds its work until told to run it.
class HeldExecutor final : public Executor {
 public:
  void run(std::function<void()> work) override { held.push_back(std::move(work)); }
  std::vector<std::function<void()>> held;
};

TEST_F(HttpClientTest, ALookupThatEndsAfterTheClientNeverReachesIt) {
  HeldExecutor later;
  {
    HttpClient client(later);
    // One name that resolves and one that does not, so both a late success and a late failure are
    // tried.
    client.post(QStringLiteral("localhost"), server.port(), "/push", {}, "x", record());
    client.post(QStringLiteral("no-such-host.invalid"), server.port(), "/push", {}, "x", record());
  }
  ASSERT_EQ(later.held.size(), 2u);
  for (auto& work : later.held) work();  // the client is gone by now
  settle(100);
  EXPECT_EQ(results.size(), 0u);
  // The port belongs to a live server, so a request that was still sent would show up here.
  EXPECT_TRUE(requests.empty());
}

}  // namespace
}  // namespace kovela
