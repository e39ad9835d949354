// Bluetooth figures, each also as a share of the transport's own time limits:
//  - a 1 KiB text over the simulated radio at MTU 185 (and 23): the CPU it costs, and how long it
//    takes on the fake clock when every radio operation takes one 7.5 ms connection interval;
//  - a pairing over the BlueZ stand-in (real D-Bus, real threads), from the initiator's request to
//    the responder's key adopted, with both users answering at once.
#include "bluetooth/BluetoothHarness.h"
#include "bluetooth/StandIn.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace kovela::testing {
namespace {

constexpr double kOperationLimitMs = 10'000;  // each connect, read and write
constexpr double kPairingWindowMs = 90'000;   // the initiator's 90 polls

void BM_KiBTextOverSimulatedRadio(benchmark::State& state) {
  const int mtu = static_cast<int>(state.range(0));
  World w;
  w.air.latencyMs = 7;  // ~ one 7.5 ms connection interval per radio operation
  Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("KEY-ONE-1"), mtu);
  Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("KEY-ONE-1"));
  w.loop.advance(3'000);
  const QByteArray text(1024, 't');
  double simulatedMs = 0;
  int deliveries = 0;
  for (auto _ : state) {
    const qsizetype before = b.host.received.size();
    const double start = w.clock.nowMs();
    a.ble->send(text, {b.host.id()});
    while (b.host.received.size() == before) w.loop.advance(1);
    simulatedMs += w.clock.nowMs() - start;
    ++deliveries;
    w.loop.advance(50);  // the link closes
  }
  state.counters["sim_ms"] = simulatedMs / deliveries;
  state.counters["share_of_10s_limit"] = simulatedMs / deliveries / kOperationLimitMs;
  state.counters["frames"] = std::ceil(1024.0 / ble::framePayloadSize(mtu - 3));
}
BENCHMARK(BM_KiBTextOverSimulatedRadio)->Arg(185)->Arg(23)->Unit(benchmark::kMicrosecond);

void BM_PairingOverStandIn(benchmark::State& state) {
  if (!standInAvailable()) {
    state.SkipWithError("needs dbus-daemon and python3-dbus");
    return;
  }
  const int mtu = static_cast<int>(state.range(0));
  // Two machines that have never paired, made anew for every run: once paired, a machine no
  // longer lists the other as a nearby device to pair with. Only the pairing itself is timed.
  double totalMs = 0;
  int runs = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/link");
    QDir().mkpath(link);
    BluezMachine a(dir.path() + QStringLiteral("/a"), link, StandInOptions(QStringLiteral("AA:00:00:00:00:0A"), mtu),
                   QStringLiteral("00000000000a"), QStringLiteral("Alfa"), QStringLiteral("ALFA-KEY-1234"));
    BluezMachine b(dir.path() + QStringLiteral("/b"), link, StandInOptions(QStringLiteral("BB:00:00:00:00:0B"), mtu),
                   QStringLiteral("00000000000b"), QStringLiteral("Bravo"), QStringLiteral("BRAVO-KEY-5678"));
    // No human time: once both codes show, both users answer at once (Bravo first, so that its
    // answer is there when Alfa reads it), whichever code showed first.
    std::function<void(bool)> bravoReply;
    std::function<void(bool)> alfaReply;
    const auto answerWhenBothShow = [&] {
      if (!bravoReply || !alfaReply) return;
      std::exchange(bravoReply, nullptr)(true);
      std::exchange(alfaReply, nullptr)(true);
    };
    b.ble->confirmCode = [&](const QString&, const QString&, std::function<void(bool)> reply) {
      bravoReply = std::move(reply);
      answerWhenBothShow();
    };
    a.ble->confirmCode = [&](const QString&, const QString&, std::function<void(bool)> reply) {
      alfaReply = std::move(reply);
      answerWhenBothShow();
    };
    if (!waitFor([&] { return a.nearby(QStringLiteral("Bravo")).has_value(); }, 20'000)) {
      state.SkipWithError("Bravo was not found");
      return;
    }
    QElapsedTimer timer;
    timer.start();
    a.ble->pair(b.host.id(), QStringLiteral("Bravo"));
    if (!waitFor([&] { return !b.host.keysSet.isEmpty(); }, 30'000)) {
      const QString seen = (a.notices + b.notices).join(QStringLiteral(" / "));
      state.SkipWithError(("the key was not adopted: " + seen.toStdString()).c_str());
      return;
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000);
    totalMs += ms;
    ++runs;
    waitFor([&] { return !a.notices.isEmpty(); }, 15'000);  // the initiator's pairing has ended
  }
  state.counters["pair_ms"] = totalMs / runs;
  state.counters["share_of_10s_op_limit"] = totalMs / runs / kOperationLimitMs;
  state.counters["share_of_90s_window"] = totalMs / runs / kPairingWindowMs;
}
BENCHMARK(BM_PairingOverStandIn)->Arg(185)->Arg(23)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kovela::testing

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
