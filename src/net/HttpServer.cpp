#include "net/HttpServer.h"

#include "net/HttpParser.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kovela {

using Clock = std::chrono::steady_clock;

struct HttpServer::Connection {
  enum class State { Reading, Dispatched, Writing, Draining };

  std::uint64_t id = 0;
  int fd = -1;
  State state = State::Reading;
  Clock::time_point deadline;
  QString remoteIP;
  bool loopback = false;

  QByteArray head;  // bytes received before the head was complete
  std::optional<RequestHead> parsed;
  QByteArray body;  // sized to the declared length once the head is known
  qint64 bodyReceived = 0;
  qint64 buffered = 0;  // bytes counted against the server-wide bound

  QByteArray outHead;
  QByteArray outBody;
  qint64 written = 0;
};

namespace {

constexpr qsizetype kHeadReceive = 16'384;

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Address text and loopback-ness of a peer; IPv4-mapped IPv6 addresses are shown as IPv4.
void describePeer(const sockaddr_storage& address, QString& text, bool& loopback, quint16& port) {
  char buffer[INET6_ADDRSTRLEN] = {};
  loopback = false;
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, buffer, sizeof buffer);
    loopback = (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    port = ntohs(v6.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      in_addr v4{};
      std::memcpy(&v4, v6.sin6_addr.s6_addr + 12, 4);
      inet_ntop(AF_INET, &v4, buffer, sizeof buffer);
      loopback = v6.sin6_addr.s6_addr[12] == 127;
    } else {
      inet_ntop(AF_INET6, &v6.sin6_addr, buffer, sizeof buffer);
      loopback = IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
    }
  }
  text = QString::fromLatin1(buffer);
}

// A listening socket on every interface: dual-stack IPv6 when the system has IPv6, else IPv4.
int openListener(quint16 port, int& error) {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int one = 1;
  const int zero = 0;
  if (fd >= 0) {
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    any.sin6_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 && listen(fd, 128) == 0) return fd;
    error = errno;
    ::close(fd);
    if (error != EAFNOSUPPORT && error != EADDRNOTAVAIL) return -1;
  }
  fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 && listen(fd, 128) == 0) return fd;
  error = errno;
  ::close(fd);
  return -1;
}

quint16 localPortOf(int fd) {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  if (local.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6&>(local).sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in&>(local).sin_port);
}

}  // namespace

HttpServer::HttpServer() : HttpServer(Limits{}) {}

HttpServer::HttpServer(Limits limits)
    : limits_(limits),
      connections_(std::make_unique<std::unordered_map<std::uint64_t, std::unique_ptr<Connection>>>()),
      mainContext_(std::make_unique<QObject>()) {}

HttpServer::~HttpServer() {
  mainContext_.reset();  // no queued handler call may run past this point
  if (thread_) {
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
    thread_->wait();
    delete thread_;
  }
  for (auto& [id, connection] : *connections_) ::close(connection->fd);
  for (int fd : {listenFd_, epollFd_, wakeFd_}) {
    if (fd >= 0) ::close(fd);
  }
}

void HttpServer::start(quint16 port, StateCallback onState) {
  const auto report = [this, onState = std::move(onState)](std::optional<QString> failure) {
    QMetaObject::invokeMethod(mainContext_.get(), [onState, failure] { if (onState) onState(failure); },
                              Qt::QueuedConnection);
  };
  int error = 0;
  listenFd_ = openListener(port, error);
  if (listenFd_ < 0) {
    report(QStringLiteral("Port %1 açılamadı: %2").arg(port).arg(errnoText(error)));
    return;
  }
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epollFd_ < 0 || wakeFd_ < 0) {
    report(QStringLiteral("Port %1 açılamadı: %2").arg(port).arg(errnoText(errno)));
    return;
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = 0;  // the listener
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &event);
  event.data.u64 = ~std::uint64_t{0};  // the wake-up counter
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &event);
  boundPort_ = localPortOf(listenFd_);

  thread_ = QThread::create([this] { run(); });
  thread_->setObjectName(QStringLiteral("KovelaSync.http"));
  thread_->start();
  report(std::nullopt);
}

void HttpServer::run() {
  std::array<epoll_event, 64> events{};
  while (!stopping_) {
    // Sleep until the nearest deadline of an open connection.
    int timeoutMs = -1;
    const Clock::time_point now = Clock::now();
    for (const auto& [id, connection] : *connections_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(connection->deadline - now).count();
      const int wait = static_cast<int>(std::max<long long>(0, left) + 1);
      timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
    }
    const int count = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), timeoutMs);
    for (int i = 0; i < count; ++i) {
      const std::uint64_t key = events[i].data.u64;
      if (key == 0) {
        acceptAll();
      } else if (key == ~std::uint64_t{0}) {
        std::uint64_t drained = 0;
        [[maybe_unused]] const ssize_t ignored = read(wakeFd_, &drained, sizeof drained);
        takeResponses();
      } else if (auto it = connections_->find(key); it != connections_->end()) {
        Connection& connection = *it->second;
        const bool reading = connection.state == Connection::State::Reading ||
                             connection.state == Connection::State::Draining;
        if (!reading && (events[i].events & (EPOLLHUP | EPOLLERR))) {
          close(connection);  // the peer is gone: nobody is left to answer
        } else if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
          onReadable(connection);
        }
        if (connections_->count(key) && (events[i].events & EPOLLOUT)) onWritable(connection);
      }
    }
    const Clock::time_point after = Clock::now();
    std::vector<Connection*> expired;
    for (const auto& [id, connection] : *connections_) {
      if (connection->deadline <= after) expired.push_back(connection.get());
    }
    for (Connection* connection : expired) close(*connection);
  }
}

void HttpServer::acceptAll() {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN, or out of descriptors: the rest wait in the backlog
    }
    if (openConnections_.load() >= limits_.maxConnections && !evictIdle()) {
      ::close(fd);  // every open connection is busy with a request: this one waits for nothing
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->id = nextId_++;
    connection->fd = fd;
    const Clock::time_point now = Clock::now();
    connection->deadline = now + std::chrono::milliseconds(limits_.lifetimeMs);
    quint16 peerPort = 0;
    bool fromLoopback = false;
    describePeer(peer, connection->remoteIP, fromLoopback, peerPort);
    // Every local user shares the loopback interface: only our own user counts as local.
    connection->loopback = fromLoopback && sameUser_ && sameUser_(peerPort, boundPort_.load());
    Connection& added = *connection;
    connections_->emplace(added.id, std::move(connection));
    ++openConnections_;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = added.id;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event);
  }
}

bool HttpServer::evictIdle() {
  // Connections that have not even sent a whole request head hold a slot and nothing else; the
  // oldest of them makes room, so that idle connections cannot lock real pushes out.
  Connection* oldest = nullptr;
  for (const auto& [id, connection] : *connections_) {
    if (connection->state == Connection::State::Reading && !connection->parsed &&
        (!oldest || connection->id < oldest->id)) {
      oldest = connection.get();
    }
  }
  if (!oldest) return false;
  close(*oldest);
  return true;
}

bool HttpServer::addBuffered(Connection& connection, qint64 bytes) {
  connection.buffered += bytes;
  bufferedTotal_ += bytes;
  return connection.buffered <= limits_.maxBufferedPerConnection && bufferedTotal_ <= limits_.maxBufferedTotal;
}

void HttpServer::onReadable(Connection& connection) {
  using State = Connection::State;
  if (connection.state == State::Draining) {
    char scratch[16'384];
    for (;;) {
      const ssize_t n = recv(connection.fd, scratch, sizeof scratch, 0);
      if (n > 0) continue;
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      close(connection);  // end of stream or error: the peer has our response
      return;
    }
  }
  if (connection.state != State::Reading) return;

  for (;;) {
    char* into = nullptr;
    qsizetype room = 0;
    if (!connection.parsed) {
      const qsizetype used = connection.head.size();
      connection.head.resize(used + kHeadReceive);
      into = connection.head.data() + used;
      room = kHeadReceive;
    } else {
      into = connection.body.data() + connection.bodyReceived;
      room = std::min<qint64>(limits_.maxReceive, connection.body.size() - connection.bodyReceived);
    }
    const ssize_t n = room > 0 ? recv(connection.fd, into, static_cast<size_t>(room), 0) : 0;
    if (!connection.parsed) connection.head.resize(connection.head.size() - room + std::max<ssize_t>(n, 0));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return;
      close(connection);
      return;
    }
    if (n == 0) {
      close(connection);  // the peer finished before sending a whole request
      return;
    }
    if (!addBuffered(connection, n)) {
      close(connection);
      return;
    }
    if (!connection.parsed) {
      HeadResult result = parseHead(connection.head, limits_.maxBody);
      if (result.status == HeadStatus::NeedMore) continue;
      const qint64 needed = result.head.headerBytes + result.head.contentLength;
      if (result.status == HeadStatus::Invalid || needed > limits_.maxBufferedPerConnection) {
        close(connection);  // can never become a request
        return;
      }
      // From here on the body is read in place into a buffer of its declared size.
      const qsizetype early = std::min<qsizetype>(connection.head.size() - result.head.headerBytes,
                                                  result.head.contentLength);
      connection.body = QByteArray(result.head.contentLength, Qt::Uninitialized);
      std::memcpy(connection.body.data(), connection.head.constData() + result.head.headerBytes,
                  static_cast<size_t>(early));
      connection.bodyReceived = early;
      connection.head.truncate(result.head.headerBytes);
      connection.parsed = std::move(result.head);
    } else {
      connection.bodyReceived += n;
    }
    if (connection.bodyReceived == connection.body.size()) {
      dispatch(connection);
      return;
    }
  }
}

void HttpServer::dispatch(Connection& connection) {
  connection.state = Connection::State::Dispatched;
  watch(connection, false, false);

  HttpRequest request;
  RequestHead& head = *connection.parsed;
  request.method = head.method;
  request.headers = std::move(head.headers);
  parseTarget(head.target, request.path, request.query);
  request.body = std::move(connection.body);
  request.loopback = connection.loopback;
  request.remoteIP = connection.remoteIP;
  connection.head.clear();
  connection.head.squeeze();

  const std::uint64_t id = connection.id;
  QMetaObject::invokeMethod(
      mainContext_.get(),
      [this, id, request = std::move(request)]() mutable {
        HttpResponse response;
        if (handler_) {
          response = handler_(std::move(request));
        } else {
          response = {404, QStringLiteral("text/plain; charset=utf-8"), {}};
        }
        request = {};  // the request body is no longer needed while the response is written
        respond(id, std::move(response));
      },
      Qt::QueuedConnection);
}

void HttpServer::respond(std::uint64_t id, HttpResponse response) {
  {
    std::lock_guard lock(completedMutex_);
    completed_.push_back({id, std::move(response)});
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
}

void HttpServer::takeResponses() {
  std::deque<Completed> ready;
  {
    std::lock_guard lock(completedMutex_);
    ready.swap(completed_);
  }
  for (Completed& done : ready) {
    auto it = connections_->find(done.id);
    if (it == connections_->end()) continue;  // closed meanwhile (deadline)
    Connection& connection = *it->second;
    // The request is answered: its bytes no longer count against the bound.
    bufferedTotal_ -= connection.buffered;
    connection.buffered = 0;
    connection.outHead = QStringLiteral("HTTP/1.1 %1 %2\r\nContent-Type: %3\r\nContent-Length: %4\r\n"
                                        "Cache-Control: no-store\r\nConnection: close\r\n\r\n")
                             .arg(done.response.status)
                             .arg(QLatin1String(reasonPhrase(done.response.status)), done.response.contentType)
                             .arg(done.response.body.size())
                             .toUtf8();
    connection.outBody = std::move(done.response.body);
    connection.written = 0;
    connection.state = Connection::State::Writing;
    onWritable(connection);
  }
}

void HttpServer::onWritable(Connection& connection) {
  if (connection.state != Connection::State::Writing) return;
  const qint64 total = connection.outHead.size() + connection.outBody.size();
  while (connection.written < total) {
    iovec parts[2];
    int count = 0;
    const qint64 headLeft = connection.outHead.size() - connection.written;
    if (headLeft > 0) {
      parts[count++] = {connection.outHead.data() + connection.written, static_cast<size_t>(headLeft)};
      parts[count++] = {connection.outBody.data(), static_cast<size_t>(connection.outBody.size())};
    } else {
      const qint64 offset = connection.written - connection.outHead.size();
      parts[count++] = {connection.outBody.data() + offset, static_cast<size_t>(connection.outBody.size() - offset)};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t n = sendmsg(connection.fd, &message, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        watch(connection, false, true);
        return;
      }
      close(connection);  // send errors end the connection; nothing else to do
      return;
    }
    connection.written += n;
  }
  // Sent: close our side, then read what the peer may still send until it closes too, so that
  // unread bytes do not turn the close into a reset that could discard the response.
  connection.outBody.clear();
  connection.outHead.clear();
  shutdown(connection.fd, SHUT_WR);
  connection.state = Connection::State::Draining;
  connection.deadline = std::min(connection.deadline, Clock::now() + std::chrono::milliseconds(limits_.drainMs));
  watch(connection, true, false);
}

void HttpServer::watch(Connection& connection, bool read, bool write) {
  epoll_event event{};
  event.events = (read ? EPOLLIN | EPOLLRDHUP : 0u) | (write ? EPOLLOUT : 0u);
  event.data.u64 = connection.id;
  epoll_ctl(epollFd_, EPOLL_CTL_MOD, connection.fd, &event);
}

void HttpServer::close(Connection& connection) {
  bufferedTotal_ -= connection.buffered;
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, connection.fd, nullptr);
  ::close(connection.fd);
  --openConnections_;
  connections_->erase(connection.id);  // destroys the connection
}

}  // namespace kovela
