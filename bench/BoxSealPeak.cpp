// Peak memory of sealing one payload: prints the payload size and the growth of the peak
// resident set while the payload is made and sealed, both in bytes.
#include "core/Box.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {
long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
}  // namespace

int main(int argc, char** argv) {
  const qsizetype size = (argc > 1 ? std::atoll(argv[1]) : 100) << 20;
  const kovela::Box box(QStringLiteral("ABCD-EFGH-JKLM-NPQR"));
  const long before = peakKiB();
  QByteArray payload(size, 'k');
  const std::optional<QByteArray> sealed = box.sealBytes(payload);
  if (!sealed) return 1;
  std::printf("payload_bytes %lld\npeak_growth_bytes %lld\n", static_cast<long long>(size),
              static_cast<long long>(peakKiB() - before) * 1024);
  return 0;
}
