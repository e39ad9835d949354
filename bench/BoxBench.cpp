// Cipher throughput: sealBytes + openBytes of one payload, and one key derivation.
// Bytes processed count both directions, so the rate compares with one-way AES-GCM speed.
#include "core/Box.h"

#include <QJsonArray>
#include <QJsonDocument>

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

// What the phone's sealed channel adds on the main thread per poll: a full history (100 items
// of `range` bytes of text) serialised and sealed, against the same object only serialised, as
// the x-key route answers it.
QJsonObject phoneList(qsizetype textBytes) {
  QJsonArray items;
  for (int i = 0; i < 100; ++i) {
    items.append(QJsonObject{{QStringLiteral("text"), QString(textBytes, QLatin1Char('a' + i % 26))},
                             {QStringLiteral("from"), QStringLiteral("Masaüstü")},
                             {QStringLiteral("ts"), 1'750'000'000'000.0 + i}});
  }
  return {{QStringLiteral("ok"), true}, {QStringLiteral("name"), QStringLiteral("Masaüstü")}, {QStringLiteral("items"), items},
          {QStringLiteral("re"), QStringLiteral("0123456789abcdef")}, {QStringLiteral("now"), 1'750'000'000'000.0}};
}

void PhoneListPlain(benchmark::State& state) {
  const QJsonObject list = phoneList(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(QJsonDocument(list).toJson(QJsonDocument::Compact));
}
BENCHMARK(PhoneListPlain)->Arg(100)->Arg(1 << 10)->Arg(16 << 10)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PhoneListSealed(benchmark::State& state) {
  const QJsonObject list = phoneList(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(box().seal(list));
}
BENCHMARK(PhoneListSealed)->Arg(100)->Arg(1 << 10)->Arg(16 << 10)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
