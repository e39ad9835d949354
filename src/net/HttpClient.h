#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

class QThread;

namespace kovela {

class Executor;

// A small HTTP/1.1 client for pushes: each request is one POST on a connection of its own whose
// reply is read and dropped. Bodies are written straight from the caller's buffer (shared, never
// copied), so one sealed push can go to several peers without more memory.
//
// Threads: requests are queued from any thread and run on the client's own thread
// ("KovelaSync.push"); host names that are not address literals are resolved through the
// executor first. The completion callback runs on the client thread with nothing on success (any HTTP
// answer) or the transport error's description. The destructor stops and joins the thread;
// unfinished requests are dropped without a callback.
class HttpClient {
 public:
  struct Limits {
    int idleTimeoutMs = 60'000;    // without any progress
    int totalTimeoutMs = 300'000;  // for the whole request
  };
  using Headers = QList<std::pair<QByteArray, QByteArray>>;
  using Done = std::function<void(const std::optional<QString>& transportError)>;

  explicit HttpClient(Executor& lookups);
  HttpClient(Executor& lookups, Limits limits);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void post(const QString& host, quint16 port, const QByteArray& path, const Headers& headers,
            const QByteArray& body, Done done);

  struct Request;

 private:
  void start(std::unique_ptr<Request> request);  // any thread, once the address is known
  void run();
  void begin(Request& request);
  void onEvent(Request& request, std::uint32_t events);
  void finish(Request& request, const std::optional<QString>& error);

  Executor& lookups_;
  Limits limits_;
  int epollFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> nextId_{1};
  std::mutex queueMutex_;
  std::deque<std::unique_ptr<Request>> queue_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Request>> running_;
  QThread* thread_ = nullptr;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kovela
