#pragma once

#include "core/Body.h"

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
#include <thread>
#include <unordered_map>
#include <utility>

namespace kovela {

class Executor;

// A small HTTP/1.1 client for pushes: each request is one POST on a connection of its own. The
// reply's status and (the first 64 KiB of its) body are handed to the completion. Bodies are
// either written straight from the caller's buffer (shared, never copied, so one sealed push goes
// to several peers without more memory) or produced slice by slice by a BodySource while they are
// written (bodies too large to hold). A reply that arrives while the body is still being written
// (a refusal at the head, a receiver whose disk is full) ends the request at once.
//
// To one destination (host and port) at most 4 buffered requests and one streamed request are
// open at a time; the rest wait their turn, so that a file action never opens more connections
// than a receiver admits from one address, and texts do not wait behind a large file. While a
// connection to a destination is still being set up no other starts: an address that never
// answers (a machine gone, or one that was only announced) holds one socket, not four. At most
// waitingPerDestination buffered and as many streamed requests wait for one destination; a newer
// one makes the oldest waiting fail at once ("too many waiting").
//
// Threads: requests are queued from any thread and run on the client's own thread
// ("KovelaSync.push"); host names that are not address literals are resolved through the
// executor first. The completion runs on the client thread (on the executor's for a failed
// lookup). The destructor stops and joins the thread; unfinished requests are dropped without a
// completion, and a lookup still running never reaches the destroyed client.
class HttpClient {
 public:
  struct Limits {
    int idleTimeoutMs = 60'000;          // without any progress
    int totalTimeoutMs = 300'000;        // for the whole request...
    int streamTimeoutMs = 3'600'000;     // ...or for a streamed one, which keeps moving
    int perDestination = 4;              // buffered requests open at once to one host and port
    int waitingPerDestination = 16;      // of each kind, waiting for their turn
  };
  using Headers = QList<std::pair<QByteArray, QByteArray>>;

  struct Reply {
    std::optional<QString> transportError;  // no HTTP reply: why (the system's words)
    std::optional<QString> bodyError;       // the body source failed: its words
    int status = 0;                         // the reply's status when there was one
    QByteArray body;                        // its first 64 KiB
    bool cancelled = false;                 // the body source was cancelled
  };
  using Done = std::function<void(const Reply&)>;

  explicit HttpClient(Executor& lookups);
  HttpClient(Executor& lookups, Limits limits);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void post(const QString& host, quint16 port, const QByteArray& path, const Headers& headers,
            const QByteArray& body, Done done);
  void post(const QString& host, quint16 port, const QByteArray& path, const Headers& headers,
            std::unique_ptr<BodySource> body, Done done);
  // Any thread: requests whose body sources say they are cancelled end at once.
  void checkCancelled();

  struct Request;

 private:
  struct Lane {
    std::deque<std::unique_ptr<Request>> waiting;
    int running = 0;
    std::deque<std::unique_ptr<Request>> waitingStreams;
    int runningStreams = 0;
    int connecting = 0;  // of those running, not yet connected
  };
  // Shared with lookups running on the executor: they reach the client only while it exists.
  struct Life {
    std::mutex mutex;
    HttpClient* client = nullptr;
  };

  void enqueue(std::unique_ptr<Request> request);
  void start(std::unique_ptr<Request> request);  // any thread, once the address is known
  void run();
  void pump(const QString& laneKey);
  void trim(const QString& laneKey);
  void begin(Request& request);
  void onEvent(Request& request, std::uint32_t events);
  bool writeBody(Request& request);
  bool readReply(Request& request);
  void finish(Request& request, const std::optional<QString>& error, const std::optional<QString>& bodyError = {},
              bool cancelled = false);
  void finishCancelled();
  void wake();

  Executor& lookups_;
  Limits limits_;
  int epollFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> cancelCheck_{false};
  std::uint64_t nextId_ = 1;
  std::mutex queueMutex_;
  std::deque<std::unique_ptr<Request>> queue_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Request>> running_;
  std::unordered_map<QString, Lane> lanes_;
  std::thread thread_;
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

}  // namespace kovela
