#pragma once

// A plain TCP client for tests of the HTTP server: it sends exactly the bytes it is given, in the
// pieces it is given, and reads until the server closes. While waiting it keeps the Qt event loop
// running, because the server's handler runs on this (the main) thread.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kovela::testing {

class RawClient {
 public:
  // `source`: the IPv4 address to connect from (any 127.x.y.z works on loopback).
  explicit RawClient(quint16 port, bool ipv6 = false, const char* source = nullptr) {
    fd_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (source) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      inet_pton(AF_INET, source, &from.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    if (ipv6) {
      sockaddr_in6 to{};
      to.sin6_family = AF_INET6;
      to.sin6_addr = in6addr_loopback;
      to.sin6_port = htons(port);
      connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    } else {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      to.sin_port = htons(port);
      connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  bool send(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += n;
    }
    return true;
  }
  void finishSending() { shutdown(fd_, SHUT_WR); }

  // Everything the server sends until it closes the connection (or the time is up: then
  // timedOut() is true).
  QByteArray readUntilClosed(int timeoutMs = 5000) {
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    char buffer[65536];
    timedOut_ = false;
    for (;;) {
      pollfd watched{fd_, POLLIN, 0};
      if (poll(&watched, 1, 10) > 0) {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
          out.append(buffer, n);
          continue;
        }
        if (n == 0 || errno != EINTR) return out;  // closed (or reset)
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (deadline.hasExpired()) {
        timedOut_ = true;
        return out;
      }
    }
  }
  bool timedOut() const { return timedOut_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool timedOut_ = false;
};

// Spins the event loop for a while.
inline void spin(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace kovela::testing
