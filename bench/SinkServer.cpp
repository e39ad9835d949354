// kovela-sink: the anchor of the push benchmark. A minimal HTTP server that reads one request's
// body into memory, answers 200 and closes, over and over. Plain blocking sockets, no parsing
// beyond finding the head's end and Content-Length.
// Usage: kovela-sink PORT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const int port = argc > 1 ? std::atoi(argv[1]) : 47830;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || listen(listener, 16) != 0) {
    std::perror("kovela-sink");
    return 1;
  }
  std::printf("listening %d\n", port);
  std::fflush(stdout);
  for (;;) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    std::string head;
    char buffer[1 << 16];
    size_t end = std::string::npos;
    ssize_t n = 0;
    while (end == std::string::npos && (n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
      head.append(buffer, static_cast<size_t>(n));
      end = head.find("\r\n\r\n");
    }
    if (end == std::string::npos) {
      close(fd);
      continue;
    }
    size_t length = 0;
    const size_t at = head.find("Content-Length: ");
    if (at != std::string::npos) length = std::strtoull(head.c_str() + at + 16, nullptr, 10);
    std::vector<char> body(length);  // the body is kept in memory, as the engine does
    size_t have = std::min(length, head.size() - end - 4);
    std::memcpy(body.data(), head.data() + end + 4, have);
    while (have < length && (n = recv(fd, body.data() + have, length - have, 0)) > 0) have += static_cast<size_t>(n);
    const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
    close(fd);
  }
}
