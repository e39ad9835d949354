// Opening sealed blobs, in both forms the program uses, and a round trip.
#include "core/Box.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kovela::Box box(QStringLiteral("FUZZ-KEYS-FUZZ-KEYS"));
  const QByteArray bytes = bytesOf(data, size);
  if (box.openBytes(bytes) || box.openBytesInPlace(bytes)) __builtin_trap();  // nobody forges a tag
  const std::optional<QByteArray> sealed = box.sealBytes(bytes);
  if (!sealed || box.openBytesInPlace(*sealed) != bytes || box.openBytes(*sealed) != bytes) __builtin_trap();
  return 0;
}
