#pragma once

// A loopback listening socket that accepts connections and then does nothing with them (or closes
// them at once): a receiver that stalls, or one that hangs up, for client tests.

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace kovela::testing {

struct SilentServer {
  explicit SilentServer(bool closeFirst = false) : closeAtOnce(closeFirst) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
    listen(fd, 16);
    socklen_t length = sizeof any;
    getsockname(fd, reinterpret_cast<sockaddr*>(&any), &length);
    port = ntohs(any.sin_port);
  }
  void acceptOne() {
    const int connection = accept(fd, nullptr, nullptr);
    if (closeAtOnce) {
      ::close(connection);
    } else {
      held.push_back(connection);
    }
  }
  // Accepts whatever is waiting, without blocking; how many that was.
  int acceptWaiting() {
    int count = 0;
    for (;;) {
      pollfd waiting{fd, POLLIN, 0};
      if (poll(&waiting, 1, 0) <= 0) return count;
      const int connection = accept(fd, nullptr, nullptr);
      if (connection < 0) return count;
      held.push_back(connection);
      ++count;
    }
  }
  ~SilentServer() {
    for (int connection : held) ::close(connection);
    ::close(fd);
  }
  int fd = -1;
  std::vector<int> held;
  quint16 port = 0;
  bool closeAtOnce;
};

}  // namespace kovela::testing
