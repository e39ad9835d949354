// The HTTP server, driven over real loopback sockets.
#include "net/HttpServer.h"
#include "platform/linux/LoopbackPeer.h"

#include "fakes/RawClient.h"
#include "fakes/RealServices.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kovela {
namespace {

using namespace kovela::testing;

class HttpServerTest : public ::testing::Test {
 protected:
  void start(HttpServer::Limits limits = {}) {
    server = std::make_unique<HttpServer>(limits);
    server->setSameUserCheck([this](quint16, quint16) { return sameUser; });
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

TEST(LoopbackPeer, FindsTheOwnerInASocketTable) {
  const QByteArray table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:BA8C 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
      "   1: 0100007F:D431 0100007F:BA8C 01 00000000:00000000 00:00000000 00000000  1001        0 2 1\n";
  EXPECT_EQ(findSocketUid(table, 0xD431, 0xBA8C), std::optional<uid_t>(1001));
  EXPECT_EQ(findSocketUid(table, 0xBA8C, 0xD431), std::nullopt);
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
  EXPECT_EQ(*failure, QStringLiteral("Port %1 açılamadı: Address already in use").arg(server->port()));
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
  spin(100);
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
