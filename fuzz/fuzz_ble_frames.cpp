// Writes to the message characteristic: the fuzzer's bytes are cut into write requests (first
// byte of each: the central, the characteristic and a small offset; then a length and the value),
// assembled per batch and fed to the reassembly table as one central writing frames.
#include "FuzzSupport.h"
#include "bluetooth/Framing.h"
#include "protocol/BleFrames.h"

#include <QUuid>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kovela::ble::Reassembly table;
  static double now = 0;
  const QUuid characteristics[] = {QUuid(QStringLiteral("7B0A0003-0000-4F42-8000-4B6F76656C61")),
                                   QUuid(QStringLiteral("7B0A0004-0000-4F42-8000-4B6F76656C61"))};
  QList<kovela::WriteRequest> batch;
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t head = data[at];
    const size_t length = data[at + 1];
    at += 2;
    const size_t take = std::min(length, size - at);
    batch.append({QStringLiteral("central-%1").arg(head & 3), characteristics[(head >> 2) & 1], (head >> 3) * 16,
                  bytesOf(data + at, take)});
    at += take;
  }
  for (const auto& [characteristic, buffer] : kovela::ble::assembleWrites(batch)) {
    if (std::optional<QByteArray> whole = table.add(batch.first().central, buffer, now)) {
      if (whole->size() > kovela::ble::kMaxFrames * (512 - kovela::ble::kFrameHeader)) __builtin_trap();
    }
  }
  // Whole frames as they are, too, from several centrals over time.
  table.add(QStringLiteral("raw-%1").arg(size % 5), bytesOf(data, size), now);
  now += 997;
  if (table.size() > kovela::ble::Reassembly::kMaxEntries) __builtin_trap();
  return 0;
}
