#include "core/ByteFormat.h"

#include <cmath>
#include <iterator>

namespace kovela {
namespace {

struct Unit {
  double size;
  const char* name;
  int decimals;
};
// Kilobytes are shown whole, megabytes with one decimal and larger units with up to two.
constexpr Unit kUnits[] = {{1e3, "KB", 0}, {1e6, "MB", 1}, {1e9, "GB", 2}, {1e12, "TB", 2}};

double roundTo(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

}  // namespace

QString formatByteCount(std::int64_t bytes) {
  if (bytes < 0) bytes = 0;
  if (bytes < 1000) return QString::number(bytes) + QStringLiteral(" bayt");
  std::size_t u = 0;
  // Move up while the rounded value would reach the next unit (999,600 bytes is "1 MB", not "1000 KB").
  while (u + 1 < std::size(kUnits) &&
         roundTo(static_cast<double>(bytes) / kUnits[u].size, kUnits[u].decimals) >= 1000.0) {
    ++u;
  }
  const Unit& unit = kUnits[u];
  const double value = roundTo(static_cast<double>(bytes) / unit.size, unit.decimals);
  QString number = QString::number(value, 'f', unit.decimals);
  if (number.contains(u'.')) {
    while (number.endsWith(u'0')) number.chop(1);
    if (number.endsWith(u'.')) number.chop(1);
  }
  number.replace(u'.', u',');
  return number + u' ' + QLatin1String(unit.name);
}

}  // namespace kovela
