// One connection's request state machine, fed bytes directly.
#include "net/HttpConnection.h"

#include <gtest/gtest.h>

#include <new>
#include <random>

namespace kovela {
namespace {

using State = HttpConnection::State;

// Keeps what it is given; can refuse after some bytes or run out of memory.
class RecordingSink final : public BodySink {
 public:
  bool write(char* data, qint64 size) override {
    // Thrown before anything is recorded, the way a failed allocation would be.
    if (throwing) throw std::bad_alloc();
    bytes.append(data, size);
    // The bytes are kept even when the answer is false. With failAfter at 10, a total of 9 goes on
    // and a total of 10 gives up.
    return failAfter < 0 || bytes.size() < failAfter;
  }
  // Counted rather than flagged, so that a second call would show.
  void finish() override { ++finished; }
  QByteArray bytes;
  int finished = 0;
  qint64 failAfter = -1;
  bool throwing = false;
};

// What a caller can see of a connection once feeding has stopped. Fields that do not apply to the
// final state keep their defaults, so two outcomes can be compared as a whole.
struct Outcome {
  State state;
  QString method;
  QString path;
  QByteArray body;
  int status = 0;
  QByteArray sunk;
  int finished = 0;
  bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by its name and prints sizes in a failure message instead of raw bytes.
void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "state " << int(o.state) << " " << o.method.toStdString() << " " << o.path.toStdString() << " body "
       << o.body.size() << " status " << o.status << " sunk " << o.sunk.size() << " finished " << o.finished;
}

// Feeds `bytes` in pieces of the given sizes (cycled) into a fresh connection.
Outcome run(QByteArray bytes, const Admit& admit, const std::vector<qint64>& pieces, HttpConnection::Limits limits = {}) {
  HttpConnection connection({}, &admit, limits);
  qint64 at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    // The sizes are used in turn and the last piece is cut to what is left: 25 bytes with {3, 1,
    // 17} go in as 3, 1, 17, 3, 1.
    const qint64 size = std::min(pieces[i % pieces.size()], bytes.size() - at);
    const State state = connection.feed(bytes.data() + at, size);
    at += size;
    // Any other state ends the feeding, so small pieces never deliver the bytes after the end of a
    // request, while one large piece does. Both must give the same outcome.
    if (state != State::head && state != State::body) break;
  }
  Outcome out{connection.state(), {}, {}, {}, 0, {}, 0};
  if (out.state == State::ready) {
    HttpRequest request = connection.takeRequest();
    out.method = request.method;
    out.path = request.path;
    out.body = request.body;
    // Null for a buffered request, which leaves sunk empty and finished at 0.
    if (auto* sink = dynamic_cast<RecordingSink*>(request.stream.get())) {
      out.sunk = sink->bytes;
      out.finished = sink->finished;
    }
  }
  if (out.state == State::answered) out.status = connection.takeResponse().status;
  return out;
}

Admit byPath() {
  return [](const HttpRequest& head) -> Admission {
    // A new sink for each request, so repeated runs with the same admit do not mix their bytes.
    if (head.path == QStringLiteral("/stream")) return Admission::streamed(std::make_shared<RecordingSink>());
    // A declared length of 8 is still buffered; 9 is refused with 413.
    if (head.path == QStringLiteral("/small") && head.contentLength > 8) {
      return Admission::answered({413, QStringLiteral("application/json"), "{\"ok\":false}"});
    }
    return Admission::buffered(1000);
  };
}

TEST(HttpConnection, ChunkBoundariesNeverChangeTheOutcome) {
  const QByteArray requests[] = {
      "POST /push?x=1 HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello, and more",
      "GET / HTTP/1.1\r\nHost: x\r\n\r\n",
      "POST /stream HTTP/1.1\r\nContent-Length: 3000\r\n\r\n" + QByteArray(3000, 's'),
      "POST /small HTTP/1.1\r\nContent-Length: 9\r\n\r\n123456789",
      "POST /buffered HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + QByteArray(5000, 'b'),
      "GET\r\n\r\n",
      "GET / HTTP/1.1\r\nX: " + QByteArray(70'000, 'a'),
      "POST /stream HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc",
  };
  const Admit admit = byPath();
  // A fixed seed repeats the same sizes on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (const QByteArray& request : requests) {
    SCOPED_TRACE(request.left(40).toStdString());
    const Outcome whole = run(request, admit, {request.size()});
    // Single bytes put a boundary at every position, also inside the line ends that close the
    // head.
    EXPECT_EQ(run(request, admit, {1}), whole);
    EXPECT_EQ(run(request, admit, {3, 1, 17}), whole);
    std::vector<qint64> sizes;
    for (int i = 0; i < 16; ++i) sizes.push_back(std::uniform_int_distribution<qint64>(1, 900)(random));
    EXPECT_EQ(run(request, admit, sizes), whole);
  }
}

TEST(HttpConnection, AdmissionDecidesBeforeTheBody) {
  const Admit admit = byPath();
  struct Case {
    const char* what;
    QByteArray bytes;
    Outcome expected;
  };
  const Case cases[] = {
      {"a body past its declared length is ignored", "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello!!",
       {State::ready, "POST", "/x", "hello", 0, {}, 0}},
      {"a buffered route cuts a longer declared body", "POST /x HTTP/1.1\r\nContent-Length: 2000\r\n\r\n" + QByteArray(1000, 'c'),
       {State::ready, "POST", "/x", QByteArray(1000, 'c'), 0, {}, 0}},
      {"refused at the head, before any body byte", "POST /small HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n",
       {State::answered, {}, {}, {}, 413, {}, 0}},
      {"a streamed body reaches its sink whole, once", "POST /stream HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcdXYZ",
       {State::ready, "POST", "/stream", {}, 0, "abcd", 1}},
      {"an empty streamed body still finishes", "POST /stream HTTP/1.1\r\n\r\n", {State::ready, "POST", "/stream", {}, 0, {}, 1}},
      {"head and body above what one connection may hold",
       "POST /x HTTP/1.1\r\nContent-Length: 1000\r\nX: " + QByteArray(200, 'h') + "\r\n\r\n",
       {State::closed, {}, {}, {}, 0, {}, 0}},
      {"a head that is not UTF-8", "GET / HTTP/1.1\r\nX: \xc3\x28\r\n\r\n", {State::closed, {}, {}, {}, 0, {}, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 1100 separates two of the cases. A 42-byte head with its body cut to 1000 makes 1042 and
    // fits; a 247-byte head with a declared 1000 makes 1247, and the connection closes before any
    // body byte has come.
    EXPECT_EQ(run(c.bytes, admit, {c.bytes.size()}, {100'000, 1100}), c.expected);
  }
}

TEST(HttpConnection, ASinkThatGivesUpOrRunsOutOfMemoryEndsOnlyItsRequest) {
  auto failing = std::make_shared<RecordingSink>();
  failing->failAfter = 10;
  const Admit giveUp = [&](const HttpRequest&) { return Admission::streamed(failing); };
  HttpConnection early({}, &giveUp, {});
  QByteArray bytes = "POST /s HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + QByteArray(40, 'x');
  // The sink gives up on the first write, with 60 of the 100 declared bytes still to come. The
  // request is ready without them.
  EXPECT_EQ(early.feed(bytes.data(), bytes.size()), State::ready) << "handed over at once, with its sink";
  EXPECT_EQ(early.takeRequest().stream, failing);
  // finish() is kept for bodies that arrived whole, so a sink can tell a broken one.
  EXPECT_EQ(failing->finished, 0);

  auto throwing = std::make_shared<RecordingSink>();
  throwing->throwing = true;
  const Admit exhaust = [&](const HttpRequest&) { return Admission::streamed(throwing); };
  HttpConnection broke({}, &exhaust, {});
  // The exception must not leave feed(): it ends as the closed state of this one connection.
  EXPECT_EQ(broke.feed(bytes.data(), bytes.size()), State::closed);
}

TEST(HttpConnection, ABufferGrowsWithItsBytesNotWithTheDeclaredLength) {
  const Admit generous = [](const HttpRequest&) { return Admission::buffered(qint64(100) << 20); };
  // The declared 100,000,000 bytes are below all the limits given here, so the length itself is
  // accepted and only the memory held is in question.
  HttpConnection connection({}, &generous, {qint64(200) << 20, qint64(200) << 20});
  QByteArray bytes = "POST /x HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n0123456789";
  EXPECT_EQ(connection.feed(bytes.data(), bytes.size()), State::body);
  EXPECT_LT(connection.held(), qint64(1) << 20);
}

TEST(HttpConnection, ACancelledStreamGoesToTheHandlerAsItIs) {
  auto sink = std::make_shared<RecordingSink>();
  const Admit admit = [&](const HttpRequest&) { return Admission::streamed(sink); };
  HttpConnection connection({}, &admit, {});
  QByteArray bytes = "POST /s HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc";
  ASSERT_EQ(connection.feed(bytes.data(), bytes.size()), State::body);
  EXPECT_TRUE(connection.streaming());
  // With 3 of 100 bytes received, the request still becomes ready, so the handler gets the same
  // sink back and can deal with what it holds.
  EXPECT_EQ(connection.failStream(), State::ready);
  EXPECT_EQ(connection.takeRequest().stream, sink);
}

}  // namespace
}  // namespace kovela
