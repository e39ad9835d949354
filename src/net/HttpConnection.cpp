/*
 * Builds one HTTP request from bytes fed in pieces of any size. feed() gathers the head up to the
 * blank line, has it parsed and lets the admission callback choose between an immediate answer, a
 * sink and a buffer. Body bytes then go to the sink or buffer until the expected length is
 * reached, and each call returns the state the connection is in.
 */
#include "net/HttpConnection.h"

#include <algorithm>
#include <new>

namespace kovela {
namespace {

constexpr QByteArrayView kBlankLine("\r\n\r\n");
// A buffered body starts this small and grows as its bytes arrive, never past its length.
constexpr qint64 kFirstBodyBuffer = 65'536;

}  // namespace

HttpConnection::HttpConnection(HttpRequest peer, const Admit* admit, Limits limits)
    : admit_(admit), limits_(limits), request_(std::move(peer)) {}

HttpConnection::State HttpConnection::feed(char* data, qint64 size) {
  try {
    if (state_ == State::head && size > 0) {
      const qint64 before = head_.size();
      const State next = takeHead(data, size);
      if (next != State::body) return next;
      // What followed the head in this piece is the start of the body.
      const qint64 used = headBytes_ - before;
      // With 90 bytes held, a piece of 50 that completes a 100 byte head has 10 used and leaves 40
      // for the body.
      data += used;
      size -= used;
    }
    if (state_ == State::body && size > 0) return takeBody(data, size);
    return state_;
  } catch (const std::bad_alloc&) {
    return close();
  }
}

HttpConnection::State HttpConnection::takeHead(char* data, qint64 size) {
  // Only the first 64 KiB can hold the blank line; the search resumes where the last one ended.
  const qsizetype before = head_.size();
  head_.append(data, std::min<qint64>(size, kMaxHeadBytes - before));
  // Steps back 3 bytes, because the blank line may be split between pieces, with only its last
  // byte in the new one.
  const qsizetype end = head_.indexOf(kBlankLine, std::max<qsizetype>(0, before - 3));
  if (end < 0) return head_.size() >= kMaxHeadBytes ? close() : state_;

  headBytes_ = end + kBlankLine.size();
  HeadResult parsed = parseHead(QByteArrayView(head_).first(headBytes_), limits_.maxBody);
  head_.clear();
  head_.squeeze();
  if (parsed.status != HeadStatus::Ready) return close();

  RequestHead& head = parsed.head;
  request_.method = head.method;
  request_.headers = std::move(head.headers);
  parseTarget(head.target, request_.path, request_.query);
  request_.contentLength = head.declaredLength;

  // Without a callback, requests are buffered up to the connection's own limit.
  Admission admission = admit_ && *admit_ ? (*admit_)(request_) : Admission::buffered(limits_.maxBody);
  switch (admission.kind) {
    case Admission::Kind::answer:
      response_ = std::move(admission.response);
      return state_ = State::answered;
    case Admission::Kind::stream:
      if (!admission.sink) return close();
      request_.stream = std::move(admission.sink);
      bodyLength_ = head.declaredLength;
      break;
    case Admission::Kind::buffer:
      // A limit below the declared length shortens the body: 5,000 declared and 1,000 admitted is
      // ready after 1,000 bytes, while contentLength still says 5,000.
      bodyLength_ = std::min(head.declaredLength, std::min(admission.maxBody, limits_.maxBody));
      if (headBytes_ + bodyLength_ > limits_.maxHeld) return close();  // can never be held
      break;
  }
  state_ = State::body;
  // No further bytes will come for an empty body, so it has to finish here.
  if (bodyLength_ == 0) return finishBody();
  return state_;
}

HttpConnection::State HttpConnection::takeBody(char* data, qint64 size) {
  // Bytes beyond the body's length are ignored.
  const qint64 count = std::min(size, bodyLength_ - bodyReceived_);
  if (request_.stream) {
    bodyReceived_ += count;
    if (!request_.stream->write(data, count)) return state_ = State::ready;  // the sink gave up
  } else {
    QByteArray& body = request_.body;
    const qint64 needed = body.size() + count;
    if (body.capacity() < needed) {
      // Doubling keeps the copying low: a body of 100,000 bytes starts with 65,536 and then gets
      // its full length, not 131,072.
      body.reserve(std::min(bodyLength_, std::max({needed, qint64(body.capacity()) * 2, kFirstBodyBuffer})));
    }
    body.append(data, count);
    bodyReceived_ += count;
  }
  return bodyReceived_ == bodyLength_ ? finishBody() : state_;
}

HttpConnection::State HttpConnection::finishBody() {
  if (request_.stream) request_.stream->finish();
  return state_ = State::ready;
}

HttpConnection::State HttpConnection::failStream() {
  // Ready without finish(), the same end as when the sink gives up.
  if (streaming()) state_ = State::ready;
  return state_;
}

HttpConnection::State HttpConnection::close() {
  head_ = QByteArray();
  request_.body = QByteArray();
  return state_ = State::closed;
}

}  // namespace kovela
