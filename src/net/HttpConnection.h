#pragma once

#include "core/Body.h"
#include "net/HttpMessage.h"
#include "net/HttpParser.h"

#include <functional>
#include <memory>
#include <optional>

namespace kovela {

// How the server takes the body of a request whose head is complete. It is decided from the head
// alone, before any body byte is stored, so that what a stranger declares never reserves memory.
struct Admission {
  enum class Kind {
    buffer,  // keep the body in memory, at most maxBody bytes (a longer declared body is cut)
    stream,  // hand the body to `sink` slice by slice as it arrives; nothing is buffered
    answer,  // send `response` at once; the body is never read and the handler never sees it
  };
  Kind kind = Kind::buffer;
  qint64 maxBody = 0;
  std::shared_ptr<BodySink> sink;
  HttpResponse response;

  static Admission buffered(qint64 maxBody) { return {Kind::buffer, maxBody, nullptr, {}}; }
  static Admission streamed(std::shared_ptr<BodySink> sink) { return {Kind::stream, 0, std::move(sink), {}}; }
  static Admission answered(HttpResponse response) { return {Kind::answer, 0, nullptr, std::move(response)}; }
};

// Decides the admission of one request from its head; called on the server's thread with the
// request as far as it is known (method, path, query, headers, peer, declared length; no body).
using Admit = std::function<Admission(const HttpRequest& head)>;

// One connection's request, from the first received byte to a request for the handler (or a
// response without it), as a state machine without sockets: the server feeds it what it receives.
// Single-threaded; owned by the server's thread.
class HttpConnection {
 public:
  enum class State {
    head,      // waiting for the blank line that ends the head
    body,      // the head is admitted; body bytes are being taken
    ready,     // request() goes to the handler: the body is complete, or its sink gave up early
    answered,  // response() is sent as it is, without the handler
    closed,    // closed without a response: a malformed head, a bound passed, no memory left
  };

  struct Limits {
    qint64 maxBody = 125'829'120;          // without an admission: the longest body taken
    qint64 maxHeld = 125'829'120 + 16'384;  // head and buffered body together
  };

  // `peer` carries what the socket knows (loopback, remoteIP, localUser); `admit` may be empty
  // (every body is then buffered up to limits.maxBody) and must outlive the connection.
  HttpConnection(HttpRequest peer, const Admit* admit, Limits limits);

  // Takes the next received bytes (a sink may change them in place). Bytes past the body are
  // ignored. An allocation failure closes this connection only.
  State feed(char* data, qint64 size);
  // A streamed body that cannot go on (cancelled): the request goes to the handler as it is.
  State failStream();

  State state() const { return state_; }
  bool streaming() const { return state_ == State::body && request_.stream != nullptr; }
  bool sinkCancelled() const { return streaming() && request_.stream->cancelled(); }
  // Bytes this connection holds in memory (head and buffered body).
  qint64 held() const { return head_.capacity() + request_.body.capacity(); }

  HttpRequest takeRequest() { return std::move(request_); }
  HttpResponse takeResponse() { return std::move(response_); }

 private:
  State takeHead(char* data, qint64 size);
  State takeBody(char* data, qint64 size);
  State finishBody();
  State close();

  const Admit* admit_;
  Limits limits_;
  State state_ = State::head;
  HttpRequest request_;
  HttpResponse response_;
  QByteArray head_;
  qint64 headBytes_ = 0;  // length of the head including its blank line
  qint64 bodyLength_ = 0;
  qint64 bodyReceived_ = 0;
};

}  // namespace kovela
