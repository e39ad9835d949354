// Cipher throughput: sealBytes + openBytes of one payload, and one key derivation.
// Bytes processed count both directions, so the rate compares with one-way AES-GCM speed.
#include "engine/Box.h"

#include <benchmark/benchmark.h>

namespace {

const kovela::Box& box() {
  static const kovela::Box instance(QStringLiteral("ABCD-EFGH-JKLM-NPQR"));
  return instance;
}

void SealOpenBytes(benchmark::State& state) {
  const QByteArray payload(state.range(0), 'k');
  for (auto _ : state) {
    std::optional<QByteArray> sealed = box().sealBytes(payload);
    std::optional<QByteArray> opened = box().openBytes(*sealed);
    benchmark::DoNotOptimize(opened->constData());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(SealOpenBytes)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void DeriveKey(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kovela::Box::deriveKey(QStringLiteral("ABCD-EFGH-JKLM-NPQR")));
}
BENCHMARK(DeriveKey)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
