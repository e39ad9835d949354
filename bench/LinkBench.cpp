// The cost of one forwarded input event on the link, both ends in one process without sockets:
// the controller builds, numbers, seals and frames a motion message; the target reads the frame,
// opens it, parses the JSON and checks the sequence number. One iteration is one message.
#include "core/Box.h"
#include "input/InputHost.h"
#include "input/Link.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

using namespace kovela;

class Host final : public InputHost {
 public:
  QString deviceId() const override { return QStringLiteral("aaaaaaaaaaaa"); }
  QString deviceName() const override { return QStringLiteral("Alfa"); }
  std::shared_ptr<const Box> box() const override { return cipher; }
  QList<InputPeer> peers() const override { return {}; }
  std::shared_ptr<const Box> cipher = std::make_shared<const Box>(QStringLiteral("ABCD-EFGH-JKLM-NPQR"));
};

void MotionMessage(benchmark::State& state) {
  int argc = 1;
  char name[] = "link_bench";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  Host host;
  SystemClock clock;
  const auto dialer = Link::create(nullptr, host, true, clock);
  const auto listener = Link::create(nullptr, host, false, clock);
  dialer->onWrite = [&](QByteArrayView bytes) { listener->receive(bytes); };
  listener->onWrite = [&](QByteArrayView bytes) { dialer->receive(bytes); };
  qint64 received = 0;
  listener->onMessage = [&](const QJsonObject&) { received += 1; };
  dialer->start();
  listener->start();
  double x = 0;
  for (auto _ : state) {
    x += 1;
    dialer->send({{QStringLiteral("t"), QStringLiteral("m")}, {QStringLiteral("x"), x}, {QStringLiteral("y"), -2.5}});
  }
  if (received != static_cast<qint64>(state.iterations())) state.SkipWithError("messages were lost");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(MotionMessage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
