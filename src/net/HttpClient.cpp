/*
 * Sends HTTP POST requests over non-blocking sockets from one epoll thread. A request gets its
 * address, directly or through a lookup on the executor, then goes onto a queue under a mutex and
 * the loop is woken; from there on only the loop's thread handles it. The loop sorts requests into
 * lanes by host and port, pump() opens connections as the lane's limits allow, and socket events
 * move each request from connecting through writing to reading. finish() reports the result, frees
 * the request's place in its lane and pumps the lane again.
 */
#include "net/HttpClient.h"

#include "core/NamedThread.h"
#include "platform/Executor.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace kovela {

using Clock = std::chrono::steady_clock;

namespace {

constexpr qint64 kSlice = 1 << 20;            // a streamed body is produced in slices of this size
constexpr qsizetype kMaxReplyBody = 65'536;   // what is kept of a reply's body
// Together with kMaxReplyBody this bounds what is kept of a reply, 81,920 bytes; anything beyond
// is read and dropped.
constexpr qsizetype kMaxReplyHead = 16'384;

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// An address literal, without any lookup.
bool literal(const QString& host, quint16 port, sockaddr_storage& out, socklen_t& length) {
  const QByteArray text = host.toLatin1();
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
  if (inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
  if (inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof(sockaddr_in6);
    return true;
  }
  // IPv6 text with a zone, such as fe80::1%eth0, also ends here, since inet_pton does not accept
  // it; it then takes the lookup.
  return false;
}

QByteArray requestHead(const QString& host, quint16 port, const QByteArray& path, const HttpClient::Headers& headers,
                       qint64 bodySize) {
  // A colon in the host marks an IPv6 literal, which needs brackets before the port: ::1 and 80
  // give [::1]:80.
  QByteArray head = "POST " + path + " HTTP/1.1\r\nHost: " +
                    (host.contains(u':') ? '[' + host.toUtf8() + ']' : host.toUtf8()) + ':' + QByteArray::number(port) + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  // Connection: close lets the end of the connection mark the end of a reply that has no
  // Content-Length.
  head += "Content-Length: " + QByteArray::number(bodySize) + "\r\nConnection: close\r\n\r\n";
  return head;
}

// What is known of a reply from its first bytes: the status once the status line is in, and
// whether the whole reply (head and Content-Length bytes of body) has arrived.
struct ReplyState {
  int status = 0;
  // Offset of the first body byte, -1 until the blank line after the head has come.
  qsizetype bodyStart = -1;
  qint64 length = -1;  // Content-Length, -1 when absent
  bool complete = false;
};

// Parses from the start at each call and keeps nothing between reads. The status is filled in from
// the first line alone, so a caller can use it even when the connection ended inside the head.
ReplyState inspectReply(const QByteArray& bytes) {
  ReplyState state;
  const qsizetype lineEnd = bytes.indexOf("\r\n");
  if (lineEnd < 0) return state;
  const QList<QByteArray> words = bytes.left(lineEnd).split(' ');
  bool number = false;
  const int status = words.size() >= 2 && words[0].startsWith("HTTP/") ? words[1].toInt(&number) : 0;
  if (!number || status < 100 || status > 999) return state;
  state.status = status;
  const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
  if (headEnd < 0) return state;
  state.bodyStart = headEnd + 4;
  // Splitting at the line feed leaves a carriage return on the lines, which trimmed() takes off
  // the value.
  for (const QByteArray& line : bytes.mid(lineEnd + 2, headEnd - lineEnd - 2).split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") {
      bool ok = false;
      const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&ok);
      if (ok && length >= 0) state.length = length;
    }
  }
  // No more than kMaxReplyBody bytes are waited for: with a head of 200 bytes and a Content-Length
  // of 100,000 the reply is complete at 65,736 bytes. Without a Content-Length it never is, and
  // only the close ends it.
  state.complete = state.length >= 0 && bytes.size() - state.bodyStart >= std::min<qint64>(state.length, kMaxReplyBody);
  return state;
}

}  // namespace

struct HttpClient::Request {
  std::uint64_t id = 0;
  QString host;
  quint16 port = 0;
  QString lane;
  sockaddr_storage address{};
  socklen_t addressLength = 0;
  QByteArray head;
  QByteArray body;                     // a buffered body...
  std::unique_ptr<BodySource> source;  // ...or a streamed one
  qint64 bodySize = 0;
  Done done;
  int fd = -1;
  // finish() reads Connecting as "still counted in the lane's connecting", so the state and that
  // count must change together.
  enum class State { Waiting, Connecting, Writing, Reading } state = State::Waiting;
  qint64 written = 0;  // head and body bytes sent
  QByteArray slice;    // streamed: the slice being written, sent up to sliceSent
  qint64 sliceSent = 0;
  QByteArray reply;    // the reply's head and the start of its body
  // Pushed forward whenever bytes move in either direction, unlike the deadline below, which
  // begin() sets once.
  Clock::time_point idleDeadline;
  Clock::time_point deadline;
};

HttpClient::HttpClient(Executor& lookups) : HttpClient(lookups, Limits{}) {}

HttpClient::HttpClient(Executor& lookups, Limits limits) : lookups_(lookups), limits_(limits) {
  life_->client = this;
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  // Request ids start at 1, so 0 is free to mark the wake descriptor.
  event.data.u64 = 0;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &event);
  // Started last, because the loop uses both descriptors and the wake registration from its first
  // turn.
  thread_ = startNamedThread("KovelaSync.push", [this] { run(); });
}

HttpClient::~HttpClient() {
  {
    // A lookup that finishes from now on finds no client.
    std::lock_guard lock(life_->mutex);
    // Taking the mutex also waits for a handover already under way, so start() is not running on a
    // client being destroyed.
    life_->client = nullptr;
  }
  // Set before the wake: the loop may be sleeping without a timeout and tests the flag only once
  // it is back.
  stopping_ = true;
  wake();
  thread_.join();
  // The thread has been joined, so running_ can be read here without it.
  for (auto& [id, request] : running_) ::close(request->fd);
  ::close(epollFd_);
  ::close(wakeFd_);
}

void HttpClient::wake() {
  // The eventfd adds these up, so several wakes may reach the loop as one. That is why the loop
  // takes the whole queue at each wake.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
}

void HttpClient::checkCancelled() {
  // A flag rather than direct work, because the running requests belong to the client thread. It
  // is set before the wake, since the loop looks at it only then.
  cancelCheck_ = true;
  wake();
}

void HttpClient::post(const QString& host, quint16 port, const QByteArray& path, const Headers& headers,
                      const QByteArray& body, Done done) {
  auto request = std::make_unique<Request>();
  request->body = body;
  request->bodySize = body.size();
  request->head = requestHead(host, port, path, headers, body.size());
  request->host = host;
  request->port = port;
  request->done = std::move(done);
  enqueue(std::move(request));
}

void HttpClient::post(const QString& host, quint16 port, const QByteArray& path, const Headers& headers,
                      std::unique_ptr<BodySource> body, Done done) {
  auto request = std::make_unique<Request>();
  // Read before the source is moved away. It becomes the Content-Length and also the point where
  // writing stops, so the source has to deliver exactly this many bytes.
  request->bodySize = body->size();
  request->head = requestHead(host, port, path, headers, request->bodySize);
  request->source = std::move(body);
  request->host = host;
  request->port = port;
  request->done = std::move(done);
  enqueue(std::move(request));
}

void HttpClient::enqueue(std::unique_ptr<Request> request) {
  request->lane = request->host + u'|' + QString::number(request->port);
  if (literal(request->host, request->port, request->address, request->addressLength)) {
    start(std::move(request));
    return;
  }
  // A host name: look it up away from the client thread, which serves every other push meanwhile.
  lookups_.run([life = life_, shared = std::shared_ptr<Request>(request.release())]() mutable {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(shared->host.toUtf8().constData(), nullptr, &hints, &found);
    if (found) {
      // Only the first address of the result is used; the others are not tried when it fails to
      // connect.
      std::memcpy(&shared->address, found->ai_addr, found->ai_addrlen);
      shared->addressLength = found->ai_addrlen;
      reinterpret_cast<sockaddr_in*>(&shared->address)->sin_port = htons(shared->port);  // same place in v4 and v6
      freeaddrinfo(found);
    }
    // Held until the request is handed over, so that the client cannot go away in between.
    std::lock_guard lock(life->mutex);
    if (!life->client) return;
    if (status != 0 || shared->addressLength == 0) {
      if (shared->done) shared->done(Reply{QString::fromLocal8Bit(gai_strerror(status)), std::nullopt, 0, {}, false});
      return;
    }
    // A shared_ptr cannot give up its object, so the contents move into a new Request with a
    // single owner.
    life->client->start(std::make_unique<Request>(std::move(*shared)));
  });
}

void HttpClient::start(std::unique_ptr<Request> request) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(request));
  }
  // Woken after the lock is released, so the loop does not run into a mutex still held here.
  wake();
}

void HttpClient::run() {
  std::array<epoll_event, 32> events{};
  while (!stopping_) {
    // -1 sleeps without limit, which is right while nothing runs: new work comes through the wake
    // descriptor.
    int timeoutMs = -1;
    const Clock::time_point now = Clock::now();
    for (const auto& [id, request] : running_) {
      const auto next = std::min(request->idleDeadline, request->deadline);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
      // The cast rounds down, so 1 is added: with 2.7 ms left the wait is 3 ms and ends past the
      // deadline, instead of turning idly just before it.
      const int wait = static_cast<int>(std::max<long long>(0, left) + 1);
      timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
    }
    const int count = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), timeoutMs);
    // A failed wait, for example one interrupted by a signal, gives -1: no events are handled, but
    // the deadlines below are still checked.
    for (int i = 0; i < count; ++i) {
      if (events[i].data.u64 == 0) {
        std::uint64_t drained = 0;
        [[maybe_unused]] const ssize_t ignored = read(wakeFd_, &drained, sizeof drained);
        std::deque<std::unique_ptr<Request>> ready;
        {
          std::lock_guard lock(queueMutex_);
          // Taken out whole, so the lock is not held while completions run; they may post new
          // requests, which need it.
          ready.swap(queue_);
        }
        std::vector<QString> touched;
        for (auto& request : ready) {
          Lane& lane = lanes_[request->lane];
          touched.push_back(request->lane);
          (request->source ? lane.waitingStreams : lane.waiting).push_back(std::move(request));
        }
        // Ahead of the pumps, so they do not start a stream that was cancelled while it waited.
        // The exchange clears the flag before the check, so a cancellation arriving meanwhile sets
        // it again for the next wake.
        if (cancelCheck_.exchange(false)) finishCancelled();
        for (const QString& key : touched) pump(key);
        // After the pumps, so that requests which could start no longer count as waiting. With the
        // default limits, 30 buffered requests arriving together for an idle destination start 1
        // connection, keep the newest 16 waiting and fail the 13 oldest of the rest.
        for (const QString& key : touched) trim(key);
      } else if (auto it = running_.find(events[i].data.u64); it != running_.end()) {
        // Events carry an id and not a pointer, so one for a request that finished earlier in this
        // batch finds nothing and is passed over.
        onEvent(*it->second, events[i].events);
      }
    }
    const Clock::time_point after = Clock::now();
    // Collected first, because finish() erases from running_ and its pump() may add to it, which a
    // loop over the map would not survive.
    std::vector<Request*> late;
    for (const auto& [id, request] : running_) {
      if (request->idleDeadline <= after || request->deadline <= after) late.push_back(request.get());
    }
    for (Request* request : late) finish(*request, errnoText(ETIMEDOUT));
  }
}

void HttpClient::pump(const QString& laneKey) {
  const auto found = lanes_.find(laneKey);
  if (found == lanes_.end()) return;
  Lane& lane = found->second;
  const auto take = [&](std::deque<std::unique_ptr<Request>>& waiting, int& running, int most) {
    // One connection is set up at a time. onEvent() pumps again when it succeeds and finish() when
    // it fails, so a lane opens up to its limit step by step.
    while (running < most && !waiting.empty() && lane.connecting == 0) {
      std::unique_ptr<Request> request = std::move(waiting.front());
      waiting.pop_front();
      ++running;
      request->id = nextId_++;
      Request& added = *request;
      // Entered before begin(), which may fail at once and end in finish(), where the request is
      // looked up by id and erased.
      running_.emplace(added.id, std::move(request));
      begin(added);
    }
  };
  take(lane.waiting, lane.running, limits_.perDestination);
  // Buffered requests get the first chance: if one has just begun to connect, the stream waits for
  // the next pump.
  take(lane.waitingStreams, lane.runningStreams, 1);
  // Idle lanes are removed, so the map does not grow with each destination ever used.
  if (lane.running == 0 && lane.runningStreams == 0 && lane.waiting.empty() && lane.waitingStreams.empty()) {
    lanes_.erase(found);
  }
}

void HttpClient::trim(const QString& laneKey) {
  // A destination that takes nothing in does not collect requests without end: the oldest go.
  const auto found = lanes_.find(laneKey);
  if (found == lanes_.end()) return;
  for (std::deque<std::unique_ptr<Request>>* waiting : {&found->second.waiting, &found->second.waitingStreams}) {
    while (static_cast<int>(waiting->size()) > limits_.waitingPerDestination) {
      const std::unique_ptr<Request> oldest = std::move(waiting->front());
      waiting->pop_front();
      if (oldest->done) oldest->done(Reply{QCoreApplication::translate("Net", "sırada çok fazla istek bekliyordu"), std::nullopt, 0, {}, false});
    }
  }
}

void HttpClient::begin(Request& request) {
  const Clock::time_point now = Clock::now();
  request.state = Request::State::Connecting;
  // Raised before socket(), which can fail: finish() lowers it again for a request still in
  // Connecting.
  ++lanes_[request.lane].connecting;
  request.idleDeadline = now + std::chrono::milliseconds(limits_.idleTimeoutMs);
  request.deadline = now + std::chrono::milliseconds(request.source ? limits_.streamTimeoutMs : limits_.totalTimeoutMs);
  request.fd = socket(request.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (request.fd < 0) {
    finish(request, errnoText(errno));
    return;
  }
  const int one = 1;
  // Small writes go out at once instead of being held back to be merged with later ones.
  setsockopt(request.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  epoll_event event{};
  // EPOLLOUT reports the end of the connect as well as room to write. The events are level
  // triggered, so writeBody() may stop with room left and is called again on the next turn.
  event.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
  event.data.u64 = request.id;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, request.fd, &event);
  // EINPROGRESS is the normal outcome for a non-blocking socket; the real result arrives later in
  // onEvent(). A connect that succeeds at once gets its EPOLLOUT too and needs no case of its own.
  if (connect(request.fd, reinterpret_cast<const sockaddr*>(&request.address), request.addressLength) != 0 &&
      errno != EINPROGRESS) {
    finish(request, errnoText(errno));
  }
}

void HttpClient::onEvent(Request& request, std::uint32_t events) {
  using State = Request::State;
  if (request.state == State::Connecting) {
    int error = 0;
    socklen_t length = sizeof error;
    // Fetches the outcome of the connect. 0 can also mean that it is still going on, so EPOLLOUT
    // is tested as well.
    getsockopt(request.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
      finish(request, errnoText(error));
      return;
    }
    if (!(events & EPOLLOUT)) return;
    // Changed along with the count below, so that finish() does not lower it a second time.
    request.state = State::Writing;
    // The destination answers: the requests waiting for it may connect too.
    --lanes_[request.lane].connecting;
    pump(request.lane);
  }
  // A reply may come before the whole body is written: the receiver refused it early.
  if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) && !readReply(request)) return;
  // Reached only while the request exists: false from readReply() means that finish() has
  // destroyed it.
  if (request.state == State::Writing && (events & EPOLLOUT)) writeBody(request);
}

bool HttpClient::writeBody(Request& request) {
  const qint64 headSize = request.head.size();
  // Head and body are counted in one row: with a head of 200 bytes, written at 1,200 means that
  // 1,000 body bytes are out.
  const qint64 total = headSize + request.bodySize;
  // A few slices per turn: between turns a reply that came early (a refusal) is read first.
  const qint64 turnEnd = request.written + 4 * kSlice;
  while (request.written < total) {
    if (request.written >= turnEnd) return true;
    iovec parts[2];
    int count = 0;
    if (request.source) {
      if (request.written < headSize) {
        parts[count++] = {request.head.data() + request.written, static_cast<size_t>(headSize - request.written)};
      } else {
        // Both are 0 at first, so the first slice is made only once the head has gone out.
        if (request.sliceSent == request.slice.size()) {
          // The next slice of the body, made now.
          const qint64 want = std::min(kSlice, total - request.written);
          request.slice.resize(want);
          const qint64 made = request.source->read(request.slice.data(), want);
          // The length was promised in the head, so a source that runs dry early (0) cannot be
          // made good and is reported as EIO; a negative result carries the source's own error.
          if (made <= 0) {
            finish(request, std::nullopt, made < 0 ? request.source->error() : errnoText(EIO), request.source->cancelled());
            return false;
          }
          // A read may give less than asked for; the next round asks for what is then left.
          request.slice.truncate(made);
          request.sliceSent = 0;
        }
        parts[count++] = {request.slice.data() + request.sliceSent, static_cast<size_t>(request.slice.size() - request.sliceSent)};
      }
    } else if (request.written < headSize) {
      parts[count++] = {request.head.data() + request.written, static_cast<size_t>(headSize - request.written)};
      // Both parts go in one call, so a small push can leave with a single sendmsg.
      parts[count++] = {const_cast<char*>(request.body.constData()), static_cast<size_t>(request.body.size())};
    } else {
      // If the call above took 500 bytes of a 200 byte head and a 1,000 byte body, writing resumes
      // here at body offset 300.
      const qint64 offset = request.written - headSize;
      parts[count++] = {const_cast<char*>(request.body.constData()) + offset, static_cast<size_t>(request.body.size() - offset)};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
    // could end the process.
    const ssize_t n = sendmsg(request.fd, &message, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return true;  // wait for room
      finish(request, errnoText(errno));
      return false;
    }
    // Tested before written grows, so the bytes of the head are not counted as part of a slice.
    if (request.source && request.written >= headSize) request.sliceSent += n;
    request.written += n;
    request.idleDeadline = Clock::now() + std::chrono::milliseconds(limits_.idleTimeoutMs);
  }
  // Sent: this request no longer holds the body.
  request.state = Request::State::Reading;
  request.body = QByteArray();
  // The source itself stays, because finish() tells by it which of the lane's two counts to lower.
  request.slice = QByteArray();
  epoll_event event{};
  // EPOLLOUT is dropped: the socket has room nearly all the time, and the loop would wake over and
  // over for nothing.
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.u64 = request.id;
  epoll_ctl(epollFd_, EPOLL_CTL_MOD, request.fd, &event);
  return true;
}

// Reads until the socket is empty and returns true, or ends the request and returns false, after
// which it must not be touched.
bool HttpClient::readReply(Request& request) {
  char scratch[16'384];
  for (;;) {
    const ssize_t n = recv(request.fd, scratch, sizeof scratch, 0);
    if (n > 0) {
      request.reply.append(scratch, std::min<qsizetype>(n, kMaxReplyHead + kMaxReplyBody - request.reply.size()));
      request.idleDeadline = Clock::now() + std::chrono::milliseconds(limits_.idleTimeoutMs);
      if (inspectReply(request.reply).complete) {
        finish(request, std::nullopt);
        return false;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    // The server closed (or reset) the connection: what came is the reply, if it is one.
    const int error = n < 0 ? errno : ECONNRESET;
    // A status alone makes it a reply: a connection closed right after the line "HTTP/1.1 413 Too
    // Large" gives status 413 and an empty body, while one closed without a word gives an error.
    finish(request, inspectReply(request.reply).status ? std::nullopt : std::optional<QString>(errnoText(error)));
    return false;
  }
}

void HttpClient::finish(Request& request, const std::optional<QString>& error, const std::optional<QString>& bodyError,
                        bool cancelled) {
  // Still -1 when socket() itself failed.
  if (request.fd >= 0) {
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, request.fd, nullptr);
    ::close(request.fd);
    request.fd = -1;
  }
  Reply reply;
  reply.transportError = error;
  reply.bodyError = bodyError;
  reply.cancelled = cancelled;
  if (!error && !bodyError) {
    const ReplyState state = inspectReply(request.reply);
    reply.status = state.status;
    if (state.bodyStart >= 0) {
      // Bytes past a known Content-Length are cut off; without one, -1 hands on everything kept up
      // to the close.
      reply.body = request.reply.mid(state.bodyStart, state.length >= 0 ? std::min<qint64>(state.length, kMaxReplyBody) : -1);
    }
  }
  // The completion may post again: that only fills queue_ and leaves running_ and lanes_ as they
  // are.
  if (request.done) request.done(reply);
  // A copy, since the erase below destroys the request and pump() still needs the key.
  const QString laneKey = request.lane;
  Lane& lane = lanes_[laneKey];
  --(request.source ? lane.runningStreams : lane.running);
  // A request that never connected still blocks its lane; giving the place back lets the next one
  // try.
  if (request.state == Request::State::Connecting) --lane.connecting;
  running_.erase(request.id);
  pump(laneKey);
}

void HttpClient::finishCancelled() {
  // Gathered before finishing, as with the late requests in run().
  std::vector<Request*> cancelled;
  for (const auto& [id, request] : running_) {
    if (request->source && request->source->cancelled()) cancelled.push_back(request.get());
  }
  for (Request* request : cancelled) finish(*request, std::nullopt, QCoreApplication::translate("Net", "İptal edildi"), true);
  // Waiting requests that were cancelled leave their queue without ever connecting.
  for (auto& [key, lane] : lanes_) {
    std::deque<std::unique_ptr<Request>> kept;
    for (auto& request : lane.waitingStreams) {
      // No null test is needed: only requests with a source are put in this queue.
      if (request->source->cancelled()) {
        if (request->done) request->done(Reply{std::nullopt, QCoreApplication::translate("Net", "İptal edildi"), 0, {}, true});
      } else {
        kept.push_back(std::move(request));
      }
    }
    lane.waitingStreams.swap(kept);
  }
}

}  // namespace kovela
