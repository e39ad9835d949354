// The HTTP server, driven over real loopback sockets.
#include "net/HttpServer.h"
#include "platform/linux/LoopbackPeer.h"

#include "fakes/RawClient.h"
#include "fakes/RealServices.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kovela {
namespace {

using namespace kovela::testing;

class HttpServerTest : public ::testing::Test {
 protected:
  void start(HttpServer::Limits limits = {}, Admit admit = {}) {
    server = std::make_unique<HttpServer>(limits);
    server->setAdmission(std::move(admit));
    server->setSameUserCheck([this](const sockaddr_storage&, const sockaddr_storage&) { return sameUser; });
    server->setHandler([this](HttpRequest request) {
      requests.push_back(request);
      return response;
    });
    server->start(0, [this](const std::optional<QString>& failure) {
      state = failure.value_or(QStringLiteral("ready"));
    });
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }));
    ASSERT_EQ(state, QStringLiteral("ready"));
    ASSERT_NE(server->port(), 0);
  }

  QByteArray exchange(const QByteArray& bytes) {
    RawClient client(server->port());
    EXPECT_TRUE(client.connected());
    client.send(bytes);
    return client.readUntilClosed();
  }

  std::unique_ptr<HttpServer> server;
  std::vector<HttpRequest> requests;
  HttpResponse response{200, QStringLiteral("application/json; charset=utf-8"), "{\"ok\":true}"};
  bool sameUser = true;
  QString state;
};

TEST_F(HttpServerTest, ResponseHasTheFixedHeadAndTheConnectionCloses) {
  start();
  const QByteArray reply = exchange("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(reply, QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
                              "Content-Length: 11\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n{\"ok\":true}"));
}

TEST_F(HttpServerTest, ReasonPhrases) {
  start();
  const std::pair<int, const char*> cases[] = {{200, "OK"},           {400, "Bad Request"}, {401, "Unauthorized"},
                                               {403, "Forbidden"},    {404, "Not Found"},   {500, "Error"},
                                               {409, "OK"},           {413, "OK"},          {429, "OK"}};
  for (const auto& [status, phrase] : cases) {
    response.status = status;
    const QByteArray reply = exchange("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(reply.startsWith(QByteArray("HTTP/1.1 ") + QByteArray::number(status) + ' ' + phrase + "\r\n"))
        << reply.left(40).toStdString();
  }
}

TEST_F(HttpServerTest, RequestArrivingInTinyPiecesIsParsedOnceComplete) {
  start();
  RawClient client(server->port());
  const QByteArray request = "POST /push-blob?a=%C3%A7 HTTP/1.1\r\nX-Meta: abc\r\nContent-Length: 10\r\n\r\n0123456789";
  for (qsizetype i = 0; i < request.size(); i += 3) {
    client.send(request.mid(i, 3));
    spin(2);
    if (i + 3 < request.size()) {
      EXPECT_TRUE(requests.empty()) << "dispatched early at byte " << i;
    }
  }
  EXPECT_TRUE(client.readUntilClosed().startsWith("HTTP/1.1 200 OK"));
  ASSERT_EQ(requests.size(), 1u);
  const HttpRequest& got = requests.front();
  EXPECT_EQ(got.method, QStringLiteral("POST"));
  EXPECT_EQ(got.path, QStringLiteral("/push-blob"));
  EXPECT_EQ(got.query.value(QStringLiteral("a")), QStringLiteral("ç"));
  EXPECT_EQ(got.headers.value(QStringLiteral("x-meta")), QStringLiteral("abc"));
  EXPECT_EQ(got.body, QByteArray("0123456789"));
  EXPECT_EQ(got.remoteIP, QStringLiteral("127.0.0.1"));
}

TEST_F(HttpServerTest, BodyIsExactlyTheDeclaredLength) {
  start();
  exchange("POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello!!");
  exchange("POST /x HTTP/1.1\r\nContent-Length: -3\r\n\r\nabc");
  exchange("POST /x HTTP/1.1\r\nContent-Length: lots\r\n\r\nabc");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].body, QByteArray("hello"));
  EXPECT_TRUE(requests[1].body.isEmpty());
  EXPECT_TRUE(requests[2].body.isEmpty());
}

TEST_F(HttpServerTest, DeclaredLengthAboveTheMaximumIsCut) {
  HttpServer::Limits limits;
  limits.maxBody = 1000;
  limits.maxBufferedPerConnection = 1000 + 16'384;
  start(limits);
  RawClient client(server->port());
  client.send("POST /x HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + QByteArray(1200, 'b'));
  EXPECT_TRUE(client.readUntilClosed().startsWith("HTTP/1.1 200"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, QByteArray(1000, 'b'));
}

TEST_F(HttpServerTest, MalformedOrOversizedRequestsAreClosedWithoutResponse) {
  HttpServer::Limits limits;
  limits.maxBody = 1000;
  limits.maxBufferedPerConnection = 2000;
  start(limits);
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"one-word request line", "GET\r\n\r\n"},
      {"head that is not UTF-8", "GET / HTTP/1.1\r\nX: \xc3\x28\r\n\r\n"},
      {"no blank line within 64 KiB", "GET / HTTP/1.1\r\nX: " + QByteArray(70'000, 'a')},
      {"head and body above the per-connection bound", "POST / HTTP/1.1\r\nX: " + QByteArray(1500, 'h') +
                                                           "\r\nContent-Length: 1000\r\n\r\n" + QByteArray(1000, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(server->port());
    client.send(c.bytes);
    const QByteArray reply = client.readUntilClosed();
    EXPECT_FALSE(client.timedOut()) << "the server closes the connection";
    EXPECT_TRUE(reply.isEmpty());
  }
  EXPECT_TRUE(requests.empty());

  // The peer giving up halfway is closed too, and the server keeps serving.
  RawClient halfway(server->port());
  halfway.send("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  halfway.finishSending();
  EXPECT_TRUE(halfway.readUntilClosed().isEmpty());
  EXPECT_TRUE(exchange("GET / HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200"));
}

TEST_F(HttpServerTest, LoopbackFlagNeedsTheSameUser) {
  start();
  exchange("GET / HTTP/1.1\r\n\r\n");
  RawClient v6(server->port(), /*ipv6=*/true);
  ASSERT_TRUE(v6.connected());
  v6.send("GET / HTTP/1.1\r\n\r\n");
  v6.readUntilClosed();
  sameUser = false;
  exchange("GET / HTTP/1.1\r\n\r\n");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0].loopback);
  EXPECT_TRUE(requests[1].loopback);
  EXPECT_EQ(requests[1].remoteIP, QStringLiteral("::1"));
  EXPECT_FALSE(requests[2].loopback) << "another user on this machine counts as a stranger";
}

TEST_F(HttpServerTest, KernelSocketTableNamesThisUserForOurOwnConnection) {
  start();
  server->setSameUserCheck(&loopbackPeerIsSameUser);
  exchange("GET / HTTP/1.1\r\n\r\n");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].loopback);
}

// One end of a connection from its address text (IPv4 or IPv6) and port.
SocketEnd end(const char* address, quint16 port) {
  sockaddr_storage storage{};
  if (inet_pton(AF_INET, address, &reinterpret_cast<sockaddr_in&>(storage).sin_addr) == 1) {
    storage.ss_family = AF_INET;
    reinterpret_cast<sockaddr_in&>(storage).sin_port = htons(port);
  } else {
    inet_pton(AF_INET6, address, &reinterpret_cast<sockaddr_in6&>(storage).sin6_addr);
    storage.ss_family = AF_INET6;
    reinterpret_cast<sockaddr_in6&>(storage).sin6_port = htons(port);
  }
  return *socketEnd(storage);
}

TEST(LoopbackPeer, OnlyTheWholeFourTupleNamesTheOwner) {
  // The server listens on 47756 (0xBA8C). Our own push to a LAN peer happens to use local port
  // 54321 (0xD431); another user (1002) bound 127.0.0.2 to that same port and connected to us.
  const QByteArray tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:BA8C 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
      "   1: 0AD72F0A:D431 0BD72F0A:BA8C 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
      "   2: 0200007F:D431 0100007F:BA8C 01 00000000:00000000 00:00000000 00000000  1002        0 3 1\n"
      "   3: 0100007F:9C40 0100007F:BA8C 06 00000000:00000000 00:00000000 00000000     0        0 0 1\n";
  const QByteArray tcp6 =
      "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid\n"
      "   0: 0000000000000000FFFF00000300007F:D431 0000000000000000FFFF00000100007F:BA8C 01 00000000:00000000 00:00000000 00000000  1003 0 4 1\n"
      "   1: 00000000000000000000000001000000:9C41 00000000000000000000000001000000:BA8C 01 00000000:00000000 00:00000000 00000000  1004 0 5 1\n";
  struct Case {
    const char* what;
    const QByteArray& table;
    bool ipv6;
    SocketEnd client;
    std::optional<uid_t> owner;
  };
  const SocketEnd server = end("127.0.0.1", 0xBA8C);
  const Case cases[] = {
      {"the other user's socket answers for itself", tcp, false, end("127.0.0.2", 0xD431), 1002},
      {"a port shared with our LAN push is not a match", tcp, false, end("127.0.0.1", 0xD431), std::nullopt},
      {"TIME_WAIT rows belong to nobody", tcp, false, end("127.0.0.1", 0x9C40), std::nullopt},
      {"the listener is never a client", tcp, false, end("0.0.0.0", 0), std::nullopt},
      {"an IPv4-mapped client in tcp6", tcp6, true, end("127.0.0.3", 0xD431), 1003},
      {"::1 to ::1", tcp6, true, end("::1", 0x9C41), 1004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SocketEnd to = c.client == end("::1", 0x9C41) ? end("::1", 0xBA8C) : server;
    EXPECT_EQ(findSocketUid(c.table, c.ipv6, c.client, to), c.owner);
  }
  EXPECT_EQ(end("::ffff:127.0.0.2", 5), end("127.0.0.2", 5)) << "IPv4 and IPv4-mapped ends compare alike";
}

TEST_F(HttpServerTest, SecondServerOnTheSamePortReportsTheFailure) {
  start();
  HttpServer second;
  std::optional<QString> failure;
  bool reported = false;
  second.start(server->port(), [&](const std::optional<QString>& text) {
    failure = text;
    reported = true;
  });
  ASSERT_TRUE(waitUntil([&] { return reported; }));
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, QStringLiteral("Port %1 açılamadı: %2").arg(server->port()).arg(QString::fromLocal8Bit(std::strerror(EADDRINUSE))));
}

TEST_F(HttpServerTest, IdleConnectionsCannotLockOutARealRequest) {
  HttpServer::Limits limits;
  limits.maxConnections = 8;
  start(limits);
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 20; ++i) {
    idle.push_back(std::make_unique<RawClient>(server->port()));
    idle.back()->send("GET / HTTP/1.1\r\n");  // never finishes its head
  }
  spin(100);
  EXPECT_LE(server->openConnections(), 8);
  EXPECT_TRUE(exchange("POST /push HTTP/1.1\r\nContent-Length: 2\r\n\r\nok").startsWith("HTTP/1.1 200"));
  ASSERT_EQ(requests.size(), 1u);
}

TEST_F(HttpServerTest, BufferedBytesAreBoundedAcrossConnections) {
  HttpServer::Limits limits;
  limits.maxBufferedTotal = 1 << 20;
  start(limits);
  RawClient first(server->port());
  RawClient second(server->port());
  first.send("POST /a HTTP/1.1\r\nContent-Length: 900000\r\n\r\n" + QByteArray(600'000, 'a'));
  ASSERT_TRUE(waitUntil([&] { return server->openConnections() == 2; }));
  spin(100);  // the first one's bytes are read before the second's arrive
  second.send("POST /b HTTP/1.1\r\nContent-Length: 900000\r\n\r\n" + QByteArray(600'000, 'b'));
  EXPECT_TRUE(second.readUntilClosed().isEmpty()) << "the connection over the bound is closed";
  first.send(QByteArray(300'000, 'a'));
  EXPECT_TRUE(first.readUntilClosed().startsWith("HTTP/1.1 200"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, QStringLiteral("/a"));
}

TEST_F(HttpServerTest, ConnectionsEndAtTheirLifetime) {
  HttpServer::Limits limits;
  limits.lifetimeMs = 300;
  start(limits);
  RawClient slow(server->port());
  slow.send("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nab");
  const QByteArray reply = slow.readUntilClosed(3000);
  EXPECT_FALSE(slow.timedOut());
  EXPECT_TRUE(reply.isEmpty());
  EXPECT_EQ(server->openConnections(), 0);
}

TEST_F(HttpServerTest, LargeBodiesArriveWholeAndLargeResponsesLeaveWhole) {
  start();
  QByteArray big(30 << 20, Qt::Uninitialized);
  for (qsizetype i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i >> 12);
  response.body = big;
  RawClient client(server->port());
  client.send("POST /push-blob HTTP/1.1\r\nContent-Length: " + QByteArray::number(big.size()) + "\r\n\r\n" + big);
  const QByteArray reply = client.readUntilClosed(20000);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, big);
  EXPECT_TRUE(reply.endsWith(big));
  EXPECT_EQ(reply.size() - big.size(), reply.indexOf("\r\n\r\n") + 4);
}

TEST_F(HttpServerTest, OneAddressCannotTakeEverySlot) {
  HttpServer::Limits limits;
  limits.maxPerAddress = 4;
  start(limits);
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 10; ++i) {
    idle.push_back(std::make_unique<RawClient>(server->port(), false, "127.0.0.5"));
    idle.back()->send("POST /push HTTP/1.1\r\nContent-Length: 1\r\n\r\n");
  }
  ASSERT_TRUE(waitUntil([&] { return server->openConnections() == 4; })) << server->openConnections();
  EXPECT_TRUE(exchange("POST /push HTTP/1.1\r\nContent-Length: 2\r\n\r\nok").startsWith("HTTP/1.1 200"))
      << "another address still gets in";
}

TEST_F(HttpServerTest, StalledBodiesMakeRoomAndAreClosed) {
  HttpServer::Limits limits;
  limits.maxConnections = 4;
  limits.stalledAfterMs = 100;
  limits.bodyStallMs = 600;
  start(limits);
  std::vector<std::unique_ptr<RawClient>> stalled;
  for (int i = 0; i < 4; ++i) {
    const QByteArray source = "127.0.1." + QByteArray::number(i + 1);  // each from its own address
    stalled.push_back(std::make_unique<RawClient>(server->port(), false, source.constData()));
    stalled.back()->send("POST /push HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  }
  ASSERT_TRUE(waitUntil([&] { return server->openConnections() == 4; })) << server->openConnections();
  spin(200);  // past stalledAfterMs: the four bodies count as stalled from here on
  EXPECT_TRUE(exchange("POST /push HTTP/1.1\r\nContent-Length: 2\r\n\r\nok").startsWith("HTTP/1.1 200"))
      << "a stalled body gave up its slot";
  for (auto& client : stalled) {
    EXPECT_TRUE(client->readUntilClosed(3000).isEmpty());
    EXPECT_FALSE(client->timedOut()) << "closed after its body stalled";
  }
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(HttpServerTest, AnsweredConnectionsWaitingForTheirPeerMakeRoom) {
  // Refusals at the head are answered at once; their peers never close. They must not hold the
  // slots a real request needs.
  HttpServer::Limits limits;
  limits.maxConnections = 4;
  limits.drainMs = 60'000;
  start(limits, [](const HttpRequest& head) {
    if (head.contentLength > 100) return Admission::answered({413, QStringLiteral("application/json"), "{\"ok\":false}"});
    return Admission::buffered(100);
  });
  std::vector<std::unique_ptr<RawClient>> refused;
  for (int i = 0; i < 4; ++i) {
    const QByteArray source = "127.0.2." + QByteArray::number(i + 1);
    refused.push_back(std::make_unique<RawClient>(server->port(), false, source.constData()));
    refused.back()->send("POST /push HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n");
  }
  ASSERT_TRUE(waitUntil([&] { return server->openConnections() == 4; })) << server->openConnections();
  EXPECT_TRUE(exchange("POST /push HTTP/1.1\r\nContent-Length: 2\r\n\r\nok").startsWith("HTTP/1.1 200"));
  EXPECT_EQ(requests.size(), 1u);
}

// Keeps what it is given (on the server's thread) and says when it was left unfinished.
class KeepingSink final : public BodySink {
 public:
  bool write(char* data, qint64 size) override {
    bytes.append(data, size);
    return true;
  }
  void finish() override { finished = true; }
  bool cancelled() const override { return cancel.load(); }
  void abandon() override { abandoned = true; }
  QByteArray bytes;
  bool finished = false;
  bool abandoned = false;
  std::atomic<bool> cancel{false};
};

TEST_F(HttpServerTest, AdmissionRefusesAtTheHeadAndStreamsWhereItSays) {
  auto sink = std::make_shared<KeepingSink>();
  start({}, [&](const HttpRequest& head) {
    if (head.path == QStringLiteral("/stream")) return Admission::streamed(sink);
    if (head.contentLength > 100) return Admission::answered({413, QStringLiteral("application/json"), "{\"ok\":false}"});
    return Admission::buffered(100);
  });

  // The refusal comes while the declared 100 MB were never sent.
  RawClient refused(server->port());
  refused.send("POST /push HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n");
  EXPECT_TRUE(refused.readUntilClosed(3000).startsWith("HTTP/1.1 413 OK"));
  EXPECT_FALSE(refused.timedOut());

  const QByteArray body = QByteArray(3 << 20, 'z');
  RawClient streamed(server->port());
  streamed.send("POST /stream HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
  EXPECT_TRUE(streamed.readUntilClosed(5000).startsWith("HTTP/1.1 200"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].stream, sink);
  EXPECT_TRUE(requests[0].body.isEmpty());
  EXPECT_EQ(sink->bytes, body);
  EXPECT_TRUE(sink->finished);
  requests.clear();

  // A body that stops before its end tells its sink; a cancelled one goes to the handler at once.
  sink = std::make_shared<KeepingSink>();
  auto cut = sink;
  {
    RawClient leaving(server->port());
    leaving.send("POST /stream HTTP/1.1\r\nContent-Length: 1000\r\n\r\nabc");
    spin(50);
  }
  ASSERT_TRUE(waitUntil([&] { return server->openConnections() == 0; }));
  EXPECT_TRUE(cut->abandoned);
  EXPECT_TRUE(requests.empty());

  sink = std::make_shared<KeepingSink>();
  RawClient stopping(server->port());
  stopping.send("POST /stream HTTP/1.1\r\nContent-Length: 1000\r\n\r\nabc");
  spin(50);
  sink->cancel = true;
  server->checkCancelled();
  EXPECT_TRUE(stopping.readUntilClosed(3000).startsWith("HTTP/1.1 200"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].stream, sink);
  EXPECT_FALSE(sink->finished);
}

// A client of the program's Unix socket.
int connectLocal(const QByteArray& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(HttpServerLocalSocket, ThisUsersProgramsAreLocalThere) {
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("share.sock")));
  std::vector<HttpRequest> requests;
  HttpServer server;
  server.setHandler([&](HttpRequest request) {
    requests.push_back(request);
    return HttpResponse{200, QStringLiteral("text/plain"), "ok"};
  });
  bool ready = false;
  server.start(0, [&](const std::optional<QString>&) { ready = true; }, QFile::decodeName(path));
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  ASSERT_TRUE(server.localListening());
  struct stat info {};
  ASSERT_EQ(lstat(path.constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const int fd = connectLocal(path);
  ASSERT_GE(fd, 0);
  const QByteArray request = "POST /local/share HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi";
  ASSERT_EQ(::send(fd, request.constData(), static_cast<size_t>(request.size()), 0), request.size());
  QByteArray reply;
  ASSERT_TRUE(waitUntil([&] {
    char buffer[512];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) reply.append(buffer, n);
    return n == 0;
  }));
  ::close(fd);
  EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].localUser);
  EXPECT_TRUE(requests[0].loopback);
  EXPECT_TRUE(requests[0].remoteIP.isEmpty());

  // A second program finds the socket alive and leaves it alone.
  HttpServer second;
  bool secondReady = false;
  second.start(0, [&](const std::optional<QString>&) { secondReady = true; }, QFile::decodeName(path));
  ASSERT_TRUE(waitUntil([&] { return secondReady; }));
  EXPECT_FALSE(second.localListening());
  const int again = connectLocal(path);
  EXPECT_GE(again, 0) << "the first server still owns the socket";
  if (again >= 0) ::close(again);
}

TEST(HttpServerLocalSocket, AStaleSocketIsReplacedAndAnythingElseIsLeftAlone) {
  QTemporaryDir dir;
  const QByteArray stale = QFile::encodeName(dir.filePath(QStringLiteral("stale.sock")));
  {
    // A socket file left by a program that ended without removing it.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, stale.constData(), static_cast<size_t>(stale.size()));
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  const QString plain = dir.filePath(QStringLiteral("plain"));
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("mine");
  file.close();

  struct Case {
    QString path;
    bool listens;
  };
  for (const Case& c : {Case{QFile::decodeName(stale), true}, Case{plain, false}}) {
    SCOPED_TRACE(c.path.toStdString());
    {
      HttpServer server;
      bool ready = false;
      server.start(0, [&](const std::optional<QString>&) { ready = true; }, c.path);
      ASSERT_TRUE(waitUntil([&] { return ready; }));
      EXPECT_EQ(server.localListening(), c.listens);
    }
    EXPECT_EQ(QFileInfo::exists(c.path), !c.listens) << "ours is removed when the server goes; others' stay";
  }
  QFile kept(plain);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("mine"));
}

TEST(HttpServerNoHandler, AnswersNotFound) {
  HttpServer server;
  bool ready = false;
  server.start(0, [&](const std::optional<QString>&) { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  RawClient client(server.port());
  client.send("GET / HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(client.readUntilClosed().startsWith(
      "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\n"));
}

}  // namespace
}  // namespace kovela
