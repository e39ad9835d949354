#include "net/HttpClient.h"
#include "platform/PoolExecutor.h"
#include "net/HttpServer.h"

#include "fakes/RealServices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace kovela {
namespace {

using namespace kovela::testing;

// Completions arrive on the client's thread.
struct Results {
  void add(const std::optional<QString>& error) {
    std::lock_guard lock(mutex);
    errors.push_back(error);
  }
  size_t size() {
    std::lock_guard lock(mutex);
    return errors.size();
  }
  std::optional<QString> at(size_t i) {
    std::lock_guard lock(mutex);
    return errors.at(i);
  }
  std::mutex mutex;
  std::vector<std::optional<QString>> errors;
};

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.setHandler([this](HttpRequest request) {
      requests.push_back(std::move(request));
      return HttpResponse{200, QStringLiteral("application/json; charset=utf-8"), "{\"ok\":true}"};
    });
    bool ready = false;
    server.start(0, [&](const std::optional<QString>&) { ready = true; });
    ASSERT_TRUE(waitUntil([&] { return ready; }));
  }
  HttpClient::Done record() {
    return [this](const std::optional<QString>& error) { results.add(error); };
  }

  PoolExecutor lookups;
  HttpServer server;
  std::vector<HttpRequest> requests;
  Results results;
};

// A listening socket that accepts and then does nothing (or closes at once).
struct SilentServer {
  explicit SilentServer(bool closeFirst) : closeAtOnce(closeFirst) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
    listen(fd, 4);
    socklen_t length = sizeof any;
    getsockname(fd, reinterpret_cast<sockaddr*>(&any), &length);
    port = ntohs(any.sin_port);
  }
  void acceptOne() {
    const int connection = accept(fd, nullptr, nullptr);
    if (closeAtOnce) {
      ::close(connection);
    } else {
      held = connection;
    }
  }
  ~SilentServer() {
    if (held >= 0) ::close(held);
    ::close(fd);
  }
  int fd = -1;
  int held = -1;
  quint16 port = 0;
  bool closeAtOnce;
};

TEST_F(HttpClientTest, PostsHeadersAndBodyAndReportsSuccess) {
  HttpClient client(lookups);
  QByteArray body(3 << 20, Qt::Uninitialized);
  for (qsizetype i = 0; i < body.size(); i += 512) body[i] = static_cast<char>(i / 512);
  client.post(QStringLiteral("127.0.0.1"), server.port(), "/push-blob",
              {{"Content-Type", "application/octet-stream"}, {"X-Meta", "abc="}}, body, record());
  client.post(QStringLiteral("localhost"), server.port(), "/push", {{"Content-Type", "application/json"}}, "{}", record());
  ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }, 10000));
  EXPECT_FALSE(results.at(0));
  EXPECT_FALSE(results.at(1));
  ASSERT_EQ(requests.size(), 2u);
  const HttpRequest& blob = requests[0].path == QStringLiteral("/push-blob") ? requests[0] : requests[1];
  EXPECT_EQ(blob.method, QStringLiteral("POST"));
  EXPECT_EQ(blob.headers.value(QStringLiteral("x-meta")), QStringLiteral("abc="));
  EXPECT_EQ(blob.headers.value(QStringLiteral("content-type")), QStringLiteral("application/octet-stream"));
  EXPECT_EQ(blob.body, body);
}

TEST_F(HttpClientTest, TransportFailuresAreReported) {
  HttpClient client(lookups, HttpClient::Limits{300, 5000});
  quint16 closedPort = 0;
  {
    HttpServer gone;
    bool ready = false;
    gone.start(0, [&](const std::optional<QString>&) { ready = true; });
    waitUntil([&] { return ready; });
    closedPort = gone.port();
  }
  client.post(QStringLiteral("127.0.0.1"), closedPort, "/push", {}, "x", record());
  ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }));
  EXPECT_EQ(results.at(0), QStringLiteral("Connection refused"));

  SilentServer silent(false);
  client.post(QStringLiteral("127.0.0.1"), silent.port, "/push", {}, "x", record());
  silent.acceptOne();
  ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(results.at(1), QStringLiteral("Connection timed out")) << "no answer within the idle limit";

  SilentServer rude(true);
  client.post(QStringLiteral("127.0.0.1"), rude.port, "/push", {}, "x", record());
  rude.acceptOne();
  ASSERT_TRUE(waitUntil([&] { return results.size() == 3; }));
  EXPECT_TRUE(results.at(2)) << "closed without an answer";

  client.post(QStringLiteral("no-such-host.invalid"), 47820, "/push", {}, "x", record());
  ASSERT_TRUE(waitUntil([&] { return results.size() == 4; }, 15000));
  EXPECT_TRUE(results.at(3));
}

TEST_F(HttpClientTest, StoppingWithRequestsInFlightIsSafe) {
  SilentServer silent(false);
  {
    HttpClient client(lookups);
    for (int i = 0; i < 5; ++i) client.post(QStringLiteral("127.0.0.1"), silent.port, "/push", {}, "x", record());
    settle(50);
  }
  EXPECT_EQ(results.size(), 0u) << "dropped without a callback";
}

}  // namespace
}  // namespace kovela
