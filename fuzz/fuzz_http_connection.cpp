// The HTTP server's per-connection state machine, fed a request in pieces of random sizes: the
// outcome (state, request, body, what a sink received, a refusal at the head) must not depend on
// where the pieces break. Input: one byte that seeds the piece sizes, then the received bytes.
#include "net/HttpConnection.h"

#include "FuzzSupport.h"

#include <random>
#include <vector>

namespace {

using kovela::Admission;
using kovela::HttpConnection;

// Keeps what it is given; gives up once it holds a number of bytes named by the request's query
// (how far past that number it got depends on where the pieces broke, so only that many count).
class KeepingSink final : public kovela::BodySink {
 public:
  explicit KeepingSink(qint64 limit) : limit(limit) {}
  bool write(char* data, qint64 size) override {
    bytes.append(data, size);
    return limit < 0 || bytes.size() < limit;
  }
  void finish() override { ++finished; }
  QByteArray kept() const { return limit < 0 ? bytes : bytes.left(limit); }
  const qint64 limit;
  QByteArray bytes;
  int finished = 0;
};

struct Outcome {
  HttpConnection::State state;
  QString method;
  QString path;
  QByteArray body;
  qint64 declared = 0;
  int status = 0;
  QByteArray sunk;
  int finished = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome run(QByteArray bytes, const std::vector<qint64>& pieces) {
  const kovela::Admit admit = [](const kovela::HttpRequest& head) -> Admission {
    if (head.path.startsWith(QStringLiteral("/stream"))) {
      bool number = false;
      const qint64 limit = head.query.value(QStringLiteral("stop")).toLongLong(&number);
      return Admission::streamed(std::make_shared<KeepingSink>(number ? limit : -1));
    }
    if (head.path == QStringLiteral("/small") && head.contentLength > 8) {
      return Admission::answered({413, QStringLiteral("application/json"), "{\"ok\":false}"});
    }
    return Admission::buffered(4096);
  };
  HttpConnection connection({}, &admit, {1 << 20, (1 << 20) + 16'384});
  qint64 at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    const qint64 size = std::min(pieces[i % pieces.size()], bytes.size() - at);
    const HttpConnection::State state = connection.feed(bytes.data() + at, size);
    at += size;
    if (state != HttpConnection::State::head && state != HttpConnection::State::body) break;
  }
  Outcome out{connection.state(), {}, {}, {}, 0, 0, {}, 0};
  if (out.state == HttpConnection::State::ready) {
    kovela::HttpRequest request = connection.takeRequest();
    out.method = request.method;
    out.path = request.path;
    out.body = request.body;
    out.declared = request.contentLength;
    if (auto* sink = dynamic_cast<KeepingSink*>(request.stream.get())) {
      out.sunk = sink->kept();
      out.finished = sink->finished;
    }
  }
  if (out.state == HttpConnection::State::answered) out.status = connection.takeResponse().status;
  if (connection.held() < 0) __builtin_trap();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QByteArray bytes = bytesOf(data + 1, size - 1);
  std::mt19937 random(data[0]);
  std::vector<qint64> pieces;
  for (int i = 0; i < 32; ++i) pieces.push_back(std::uniform_int_distribution<qint64>(1, 64)(random));
  const Outcome whole = run(bytes, {std::max<qint64>(1, bytes.size())});
  if (!(run(bytes, pieces) == whole) || !(run(bytes, {1}) == whole)) __builtin_trap();
  // A buffered body is never longer than its route allows, whatever was declared.
  if (whole.body.size() > 4096) __builtin_trap();
  return 0;
}
