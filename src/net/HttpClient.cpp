#include "net/HttpClient.h"

#include "platform/Executor.h"

#include <QThread>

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

namespace kovela {

using Clock = std::chrono::steady_clock;

struct HttpClient::Request {
  std::uint64_t id = 0;
  QString host;
  quint16 port = 0;
  sockaddr_storage address{};
  socklen_t addressLength = 0;
  QByteArray head;
  QByteArray body;
  Done done;
  int fd = -1;
  enum class State { Connecting, Writing, Reading } state = State::Connecting;
  qint64 written = 0;
  bool answered = false;  // some reply bytes arrived
  Clock::time_point idleDeadline;
  Clock::time_point deadline;
};

namespace {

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
  return false;
}

}  // namespace

HttpClient::HttpClient(Executor& lookups) : HttpClient(lookups, Limits{}) {}

HttpClient::HttpClient(Executor& lookups, Limits limits) : lookups_(lookups), limits_(limits) {
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = 0;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &event);
  thread_ = QThread::create([this] { run(); });
  thread_->setObjectName(QStringLiteral("KovelaSync.push"));
  thread_->start();
}

HttpClient::~HttpClient() {
  alive_.reset();
  stopping_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
  thread_->wait();
  delete thread_;
  for (auto& [id, request] : running_) ::close(request->fd);
  ::close(epollFd_);
  ::close(wakeFd_);
}

void HttpClient::post(const QString& host, quint16 port, const QByteArray& path, const Headers& headers,
                      const QByteArray& body, Done done) {
  auto request = std::make_unique<Request>();
  request->host = host;
  request->port = port;
  request->body = body;
  request->done = std::move(done);
  const QByteArray authority = (host.contains(u':') ? '[' + host.toUtf8() + ']' : host.toUtf8()) + ':' +
                               QByteArray::number(port);
  QByteArray& head = request->head;
  head = "POST " + path + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";

  if (literal(host, port, request->address, request->addressLength)) {
    start(std::move(request));
    return;
  }
  // A host name: look it up away from the client thread, which serves every other push meanwhile.
  const std::weak_ptr<int> alive = alive_;
  lookups_.run([this, alive, shared = std::shared_ptr<Request>(request.release())]() mutable {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(shared->host.toUtf8().constData(), nullptr, &hints, &found);
    if (!alive.lock()) {
      if (found) freeaddrinfo(found);
      return;
    }
    if (status != 0 || !found) {
      if (shared->done) shared->done(QString::fromLocal8Bit(gai_strerror(status)));
      return;
    }
    std::memcpy(&shared->address, found->ai_addr, found->ai_addrlen);
    shared->addressLength = found->ai_addrlen;
    reinterpret_cast<sockaddr_in*>(&shared->address)->sin_port = htons(shared->port);  // same place in v4 and v6
    freeaddrinfo(found);
    auto owned = std::make_unique<Request>(std::move(*shared));
    start(std::move(owned));
  });
}

void HttpClient::start(std::unique_ptr<Request> request) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(request));
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
}

void HttpClient::run() {
  std::array<epoll_event, 32> events{};
  while (!stopping_) {
    int timeoutMs = -1;
    const Clock::time_point now = Clock::now();
    for (const auto& [id, request] : running_) {
      const auto next = std::min(request->idleDeadline, request->deadline);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
      const int wait = static_cast<int>(std::max<long long>(0, left) + 1);
      timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
    }
    const int count = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), timeoutMs);
    for (int i = 0; i < count; ++i) {
      if (events[i].data.u64 == 0) {
        std::uint64_t drained = 0;
        [[maybe_unused]] const ssize_t ignored = read(wakeFd_, &drained, sizeof drained);
        std::deque<std::unique_ptr<Request>> ready;
        {
          std::lock_guard lock(queueMutex_);
          ready.swap(queue_);
        }
        for (auto& request : ready) {
          request->id = nextId_++;
          Request& added = *request;
          running_.emplace(added.id, std::move(request));
          begin(added);
        }
      } else if (auto it = running_.find(events[i].data.u64); it != running_.end()) {
        onEvent(*it->second, events[i].events);
      }
    }
    const Clock::time_point after = Clock::now();
    std::vector<Request*> late;
    for (const auto& [id, request] : running_) {
      if (request->idleDeadline <= after || request->deadline <= after) late.push_back(request.get());
    }
    for (Request* request : late) finish(*request, errnoText(ETIMEDOUT));
  }
}

void HttpClient::begin(Request& request) {
  const Clock::time_point now = Clock::now();
  request.idleDeadline = now + std::chrono::milliseconds(limits_.idleTimeoutMs);
  request.deadline = now + std::chrono::milliseconds(limits_.totalTimeoutMs);
  request.fd = socket(request.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (request.fd < 0) {
    finish(request, errnoText(errno));
    return;
  }
  const int one = 1;
  setsockopt(request.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  epoll_event event{};
  event.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
  event.data.u64 = request.id;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, request.fd, &event);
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
    getsockopt(request.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
      finish(request, errnoText(error));
      return;
    }
    if (!(events & EPOLLOUT)) return;
    request.state = State::Writing;
  }
  if (request.state == State::Writing) {
    const qint64 total = request.head.size() + request.body.size();
    while (request.written < total) {
      iovec parts[2];
      int count = 0;
      if (request.written < request.head.size()) {
        parts[count++] = {request.head.data() + request.written, static_cast<size_t>(request.head.size() - request.written)};
        parts[count++] = {const_cast<char*>(request.body.constData()), static_cast<size_t>(request.body.size())};
      } else {
        const qint64 offset = request.written - request.head.size();
        parts[count++] = {const_cast<char*>(request.body.constData()) + offset,
                          static_cast<size_t>(request.body.size() - offset)};
      }
      msghdr message{};
      message.msg_iov = parts;
      message.msg_iovlen = static_cast<size_t>(count);
      const ssize_t n = sendmsg(request.fd, &message, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return;  // wait for room
        finish(request, errnoText(errno));
        return;
      }
      request.written += n;
      request.idleDeadline = Clock::now() + std::chrono::milliseconds(limits_.idleTimeoutMs);
    }
    request.state = State::Reading;
    request.body = QByteArray();  // sent: this request no longer holds the buffer
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = request.id;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, request.fd, &event);
  }
  // Reading: the reply is not used; the exchange ends when the server closes.
  char scratch[4096];
  for (;;) {
    const ssize_t n = recv(request.fd, scratch, sizeof scratch, 0);
    if (n > 0) {
      request.answered = true;
      request.idleDeadline = Clock::now() + std::chrono::milliseconds(limits_.idleTimeoutMs);
      continue;
    }
    if (n < 0 && (errno == EINTR)) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n < 0) {
      finish(request, request.answered ? std::nullopt : std::optional<QString>(errnoText(errno)));
    } else {
      finish(request, request.answered ? std::nullopt : std::optional<QString>(errnoText(ECONNRESET)));
    }
    return;
  }
}

void HttpClient::finish(Request& request, const std::optional<QString>& error) {
  if (request.fd >= 0) {
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, request.fd, nullptr);
    ::close(request.fd);
  }
  if (request.done) request.done(error);
  running_.erase(request.id);
}

}  // namespace kovela
