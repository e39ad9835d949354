#include "net/HttpServer.h"

#include "core/NamedThread.h"

#include <QCoreApplication>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

namespace kovela {

using Clock = std::chrono::steady_clock;

struct HttpServer::Connection {
  enum class Phase { reading, dispatched, writing, draining };

  std::uint64_t id = 0;
  int fd = -1;
  Phase phase = Phase::reading;
  Clock::time_point deadline;      // the connection ends here whatever happens
  Clock::time_point lastProgress;  // the last received byte
  QString remoteIP;                // empty for the Unix socket
  std::unique_ptr<HttpConnection> request;
  qint64 held = 0;  // bytes counted against the server-wide bound

  QByteArray outHead;
  QByteArray outBody;
  qint64 written = 0;
};

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

std::chrono::milliseconds ms(int value) { return std::chrono::milliseconds(value); }

// Address text and loopback-ness of a peer; IPv4-mapped IPv6 addresses are shown as IPv4.
void describePeer(const sockaddr_storage& address, QString& text, bool& loopback) {
  char buffer[INET6_ADDRSTRLEN] = {};
  loopback = false;
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, buffer, sizeof buffer);
    loopback = (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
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

// The Unix socket at `path`. A socket file of ours that nobody serves is stale and replaced; a
// live one (another instance) or anything that is not our socket stays as it is (-1).
int openLocalListener(const QByteArray& path, std::uint64_t& inode) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path)) return -1;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  const auto* any = reinterpret_cast<const sockaddr*>(&address);

  // Only in a folder of ours that nobody else may write to: a folder another user made first (in a
  // shared runtime folder) could hold their socket, or get ours swapped for theirs.
  const qsizetype slash = path.lastIndexOf('/');
  struct stat around {};
  if (slash <= 0 || lstat(path.left(slash).constData(), &around) != 0 || !S_ISDIR(around.st_mode) ||
      around.st_uid != geteuid() || (around.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return -1;
  }
  struct stat existing {};
  if (lstat(path.constData(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode) || existing.st_uid != geteuid()) return -1;
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) return -1;
    const bool alive = connect(probe, any, sizeof address) == 0 || errno == EAGAIN;
    ::close(probe);
    if (alive) return -1;
    unlink(path.constData());
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct stat bound {};
  // Mode 0600 before anyone may connect (the folder around it is private to us as well).
  if (bind(fd, any, sizeof address) != 0 || chmod(path.constData(), 0600) != 0 || listen(fd, 64) != 0 ||
      lstat(path.constData(), &bound) != 0) {
    ::close(fd);
    return -1;
  }
  inode = bound.st_ino;
  return fd;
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
      main_(MainQueue::create()) {}

HttpServer::~HttpServer() {
  lifetime_.end();  // answers still held by the handler's owner do nothing from now on
  // The socket thread may still queue calls to the main thread: it stops first.
  if (thread_.joinable()) {
    stopping_ = true;
    wake();
    thread_.join();
  }
  main_->close();  // drops queued handler calls; none can be queued any more
  for (auto& [id, connection] : *connections_) {
    if (connection->request && connection->request->streaming()) connection->request->takeRequest().stream->abandon();
    ::close(connection->fd);
  }
  connections_->clear();  // sinks go before the folders they write into can go
  for (int fd : {listenFd_, localFd_, epollFd_, wakeFd_}) {
    if (fd >= 0) ::close(fd);
  }
  // The socket file goes too, unless another program has put its own there meanwhile.
  struct stat current {};
  if (localFd_ >= 0 && lstat(localPath_.constData(), &current) == 0 && current.st_ino == localInode_) {
    unlink(localPath_.constData());
  }
}

void HttpServer::start(quint16 port, StateCallback onState, const QString& localSocket) {
  const auto report = [this, onState = std::move(onState)](std::optional<QString> failure) {
    main_->post([onState, failure] { if (onState) onState(failure); });
  };
  int error = 0;
  listenFd_ = openListener(port, error);
  if (listenFd_ < 0) {
    report(QCoreApplication::translate("Net", "Port %1 açılamadı: %2").arg(port).arg(errnoText(error)));
    return;
  }
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epollFd_ < 0 || wakeFd_ < 0) {
    report(QCoreApplication::translate("Net", "Port %1 açılamadı: %2").arg(port).arg(errnoText(errno)));
    return;
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kListenerKey;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &event);
  event.data.u64 = kWakeKey;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &event);
  boundPort_ = localPortOf(listenFd_);

  // The TCP port is ours, so no other instance of this program is running for this user: the
  // Unix socket can be taken over when it is stale.
  if (!localSocket.isEmpty()) {
    localPath_ = QFile::encodeName(localSocket);
    localFd_ = openLocalListener(localPath_, localInode_);
    if (localFd_ >= 0) {
      event.data.u64 = kLocalListenerKey;
      epoll_ctl(epollFd_, EPOLL_CTL_ADD, localFd_, &event);
    }
  }

  thread_ = startNamedThread("KovelaSync.http", [this] { run(); });
  report(std::nullopt);
}

void HttpServer::wake() {
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
}

void HttpServer::checkCancelled() {
  cancelCheck_ = true;
  wake();
}

void HttpServer::run() {
  scratch_ = std::make_unique<char[]>(static_cast<size_t>(limits_.maxReceive));
  std::array<epoll_event, 64> events{};
  while (!stopping_) {
    // Sleep until the nearest deadline of an open connection.
    int timeoutMs = -1;
    const Clock::time_point now = Clock::now();
    for (const auto& [id, connection] : *connections_) {
      Clock::time_point next = connection->deadline;
      if (connection->phase == Connection::Phase::reading && connection->request->state() == HttpConnection::State::body) {
        next = std::min(next, connection->lastProgress + ms(limits_.bodyStallMs));
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
      const int wait = static_cast<int>(std::max<long long>(0, left) + 1);
      timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
    }
    const int count = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), timeoutMs);
    for (int i = 0; i < count; ++i) {
      const std::uint64_t key = events[i].data.u64;
      if (key == kListenerKey) {
        acceptAll(listenFd_, false);
      } else if (key == kLocalListenerKey) {
        acceptAll(localFd_, true);
      } else if (key == kWakeKey) {
        std::uint64_t drained = 0;
        [[maybe_unused]] const ssize_t ignored = read(wakeFd_, &drained, sizeof drained);
        takeResponses();
        if (cancelCheck_.exchange(false)) failCancelledStreams();
      } else if (auto it = connections_->find(key); it != connections_->end()) {
        Connection& connection = *it->second;
        const bool reading = connection.phase == Connection::Phase::reading ||
                             connection.phase == Connection::Phase::draining;
        try {
          if (!reading && (events[i].events & (EPOLLHUP | EPOLLERR))) {
            close(connection);  // the peer is gone: nobody is left to answer
          } else if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
            onReadable(connection);
          }
          if (connections_->count(key) && (events[i].events & EPOLLOUT)) onWritable(connection);
        } catch (const std::bad_alloc&) {
          // Out of memory while serving this connection: it goes, the others stay.
          if (connections_->count(key)) close(connection);
        }
      }
    }
    const Clock::time_point after = Clock::now();
    std::vector<Connection*> expired;
    for (const auto& [id, connection] : *connections_) {
      const bool stalled = connection->phase == Connection::Phase::reading &&
                           connection->request->state() == HttpConnection::State::body &&
                           connection->lastProgress + ms(limits_.bodyStallMs) <= after;
      if (connection->deadline <= after || stalled) expired.push_back(connection.get());
    }
    for (Connection* connection : expired) close(*connection);
  }
}

void HttpServer::acceptAll(int listener, bool local) {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN, or out of descriptors: the rest wait in the backlog
    }
    try {
      adopt(fd, peer, local);
    } catch (const std::bad_alloc&) {
      ::close(fd);  // no memory for one more connection: it is refused, the rest go on
    }
  }
}

void HttpServer::adopt(int fd, const sockaddr_storage& peer, bool local) {
  HttpRequest known;
  if (local) {
    // The kernel names the user at the other end of a Unix socket.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    known.localUser = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == geteuid();
    known.loopback = known.localUser;
  } else {
    bool fromLoopback = false;
    describePeer(peer, known.remoteIP, fromLoopback);
    // One address may not take every slot: at its cap, its own oldest idle connection makes
    // room, or the new one is refused.
    const auto from = perAddress_.find(known.remoteIP);
    if (from != perAddress_.end() && from->second >= limits_.maxPerAddress && !evictIdle(known.remoteIP)) {
      ::close(fd);
      return;
    }
    if (fromLoopback && sameUser_) {
      // Every local user shares the loopback interface: only our own user counts as local,
      // found by both ends of this very connection.
      sockaddr_storage ours{};
      socklen_t oursLength = sizeof ours;
      known.loopback = getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &oursLength) == 0 && sameUser_(peer, ours);
    }
  }
  if (openConnections_.load() >= limits_.maxConnections && !evictIdle()) {
    ::close(fd);  // every open connection is busy with a request: this one waits for nothing
    return;
  }
  auto connection = std::make_unique<Connection>();
  connection->id = nextId_++;
  connection->fd = fd;
  const Clock::time_point now = Clock::now();
  connection->deadline = now + ms(limits_.lifetimeMs);
  connection->lastProgress = now;
  connection->remoteIP = known.remoteIP;
  connection->request = std::make_unique<HttpConnection>(
      std::move(known), &admit_, HttpConnection::Limits{limits_.maxBody, limits_.maxBufferedPerConnection});
  // Everything that allocates comes before anything is counted.
  int* fromAddress = connection->remoteIP.isEmpty() ? nullptr : &perAddress_[connection->remoteIP];
  Connection& added = *connection;
  connections_->emplace(added.id, std::move(connection));
  if (fromAddress) ++*fromAddress;
  ++openConnections_;
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.u64 = added.id;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event);
}

bool HttpServer::evictIdle(const QString& address) {
  // Connections that hold a slot for nothing make room, so that idle connections cannot lock
  // real pushes out: first those already answered (only waiting for the peer to close), then the
  // oldest that has not even sent a whole request head or whose body has stopped coming.
  const Clock::time_point stalledBefore = Clock::now() - ms(limits_.stalledAfterMs);
  Connection* answered = nullptr;
  Connection* idle = nullptr;
  for (const auto& [id, connection] : *connections_) {
    if (!address.isNull() && connection->remoteIP != address) continue;
    if (connection->phase == Connection::Phase::draining) {
      if (!answered || connection->id < answered->id) answered = connection.get();
      continue;
    }
    if (connection->phase != Connection::Phase::reading) continue;
    const HttpConnection::State state = connection->request->state();
    const bool holding = state == HttpConnection::State::head ||
                         (state == HttpConnection::State::body && connection->lastProgress <= stalledBefore);
    if (holding && (!idle || connection->id < idle->id)) idle = connection.get();
  }
  Connection* chosen = answered ? answered : idle;
  if (!chosen) return false;
  close(*chosen);
  return true;
}

void HttpServer::onReadable(Connection& connection) {
  using Phase = Connection::Phase;
  if (connection.phase == Phase::draining) {
    for (;;) {
      const ssize_t n = recv(connection.fd, scratch_.get(), static_cast<size_t>(limits_.maxReceive), 0);
      if (n > 0) continue;
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      close(connection);  // end of stream or error: the peer has our response
      return;
    }
  }
  if (connection.phase != Phase::reading) return;

  // A few receives per turn, so that one fast sender cannot keep the others waiting.
  for (int round = 0; round < 4; ++round) {
    const ssize_t n = recv(connection.fd, scratch_.get(), static_cast<size_t>(limits_.maxReceive), 0);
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
    connection.lastProgress = Clock::now();
    HttpConnection& request = *connection.request;
    const HttpConnection::State before = request.state();
    const HttpConnection::State state = request.feed(scratch_.get(), n);
    const qint64 held = request.held();
    bufferedTotal_ += held - connection.held;
    connection.held = held;
    if (bufferedTotal_ > limits_.maxBufferedTotal) {
      close(connection);
      return;
    }
    if (before == HttpConnection::State::head && request.streaming()) {
      // A streamed body may take longer than a connection's lifetime, as long as it keeps coming.
      connection.deadline = Clock::now() + ms(limits_.streamLifetimeMs);
    }
    if (state != HttpConnection::State::head && state != HttpConnection::State::body) {
      advance(connection, state);
      return;
    }
  }
}

void HttpServer::advance(Connection& connection, HttpConnection::State state) {
  switch (state) {
    case HttpConnection::State::ready: dispatch(connection); return;
    case HttpConnection::State::answered:
      sendResponse(connection, connection.request->takeResponse());
      return;
    case HttpConnection::State::closed: close(connection); return;
    case HttpConnection::State::head:
    case HttpConnection::State::body: return;
  }
}

void HttpServer::failCancelledStreams() {
  std::vector<Connection*> cancelled;
  for (const auto& [id, connection] : *connections_) {
    if (connection->phase == Connection::Phase::reading && connection->request->sinkCancelled()) {
      cancelled.push_back(connection.get());
    }
  }
  for (Connection* connection : cancelled) advance(*connection, connection->request->failStream());
}

void HttpServer::dispatch(Connection& connection) {
  connection.phase = Connection::Phase::dispatched;
  watch(connection, false, false);
  HttpRequest request = connection.request->takeRequest();

  const std::uint64_t id = connection.id;
  // std::function needs a copyable callable: the request travels in a shared holder.
  auto held = std::make_shared<HttpRequest>(std::move(request));
  main_->post([this, id, held] {
    // Made on the main thread, where the server also ends (the socket thread must not read
    // lifetime_ while the destructor lets it go): a later answer to a server that is gone does nothing.
    held->answer = [this, id, alive = lifetime_.watch()](HttpResponse response) {
      if (Lifetime::lives(alive)) respond(id, std::move(response));
    };
    HttpResponse response;
    if (handler_) {
      response = handler_(std::move(*held));
    } else {
      response = {404, QStringLiteral("text/plain; charset=utf-8"), {}};
    }
    *held = {};  // the request body is no longer needed while the response is written
    respond(id, std::move(response));
  });
}

void HttpServer::respond(std::uint64_t id, HttpResponse response) {
  {
    std::lock_guard lock(completedMutex_);
    completed_.push_back({id, std::move(response)});
  }
  wake();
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
    if (done.response.later) {
      // The answer comes later: the connection may wait as long as a streamed body may take.
      it->second->deadline = Clock::now() + ms(limits_.streamLifetimeMs);
      continue;
    }
    sendResponse(*it->second, std::move(done.response));
  }
}

void HttpServer::sendResponse(Connection& connection, HttpResponse response) {
  // The request is answered: its bytes no longer count against the bound.
  bufferedTotal_ -= connection.held;
  connection.held = 0;
  connection.request.reset();
  connection.outHead = QStringLiteral("HTTP/1.1 %1 %2\r\nContent-Type: %3\r\nContent-Length: %4\r\n"
                                      "Cache-Control: no-store\r\nConnection: close\r\n\r\n")
                           .arg(response.status)
                           .arg(QLatin1String(reasonPhrase(response.status)), response.contentType)
                           .arg(response.body.size())
                           .toUtf8();
  connection.outBody = std::move(response.body);
  connection.written = 0;
  connection.phase = Connection::Phase::writing;
  onWritable(connection);
}

void HttpServer::onWritable(Connection& connection) {
  if (connection.phase != Connection::Phase::writing) return;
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
  connection.phase = Connection::Phase::draining;
  connection.deadline = std::min(connection.deadline, Clock::now() + ms(limits_.drainMs));
  watch(connection, true, false);
}

void HttpServer::watch(Connection& connection, bool read, bool write) {
  epoll_event event{};
  event.events = (read ? EPOLLIN | EPOLLRDHUP : 0u) | (write ? EPOLLOUT : 0u);
  event.data.u64 = connection.id;
  epoll_ctl(epollFd_, EPOLL_CTL_MOD, connection.fd, &event);
}

void HttpServer::close(Connection& connection) {
  bufferedTotal_ -= connection.held;
  // A body that stops before its end: its sink learns that nothing more will come.
  if (connection.request && connection.request->streaming()) connection.request->takeRequest().stream->abandon();
  // Counted out before the socket closes: whoever sees the close sees the count too.
  --openConnections_;
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, connection.fd, nullptr);
  ::close(connection.fd);
  if (!connection.remoteIP.isEmpty()) {
    const auto it = perAddress_.find(connection.remoteIP);
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
  }
  connections_->erase(connection.id);  // destroys the connection
}

}  // namespace kovela
