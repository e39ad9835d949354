/*
 * Keeps what is known of each advertising peripheral in one hash. advertised creates and refreshes
 * entries and tells the caller when to read the info; store then attaches the result, and the
 * queries look only at entries that have one. Times come from the caller, so calls must share one
 * clock.
 */
#include "bluetooth/NearbyTable.h"

#include <algorithm>

namespace kovela::ble {

bool nameLess(const QString& a, const QString& b) {
  // Scalars rather than UTF-16 units, whose surrogates would sort U+1F600 before U+FF5E.
  const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
  const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

bool NearbyTable::advertised(const QString& peripheral, double nowMs) {
  auto it = peripherals_.find(peripheral);
  if (it == peripherals_.end()) {
    // Room is made before inserting, so the table never exceeds the maximum.
    makeRoom(nowMs);
    it = peripherals_.insert(peripheral, Peripheral{});
  }
  it->heard = nowMs;
  if (it->nearby) it->nearby->lastSeen = nowMs;
  // After a check at 0 ms, an advertisement at 59,999 gives false and one at 60,000 gives true.
  if (it->lastChecked && nowMs - *it->lastChecked < kCheckMs) return false;
  it->lastChecked = nowMs;
  return true;
}

void NearbyTable::makeRoom(double nowMs) {
  peripherals_.removeIf([nowMs](const auto& entry) { return nowMs - entry.value().heard >= kForgetMs; });
  if (peripherals_.size() < kMaxPeripherals) return;
  const auto quietest = std::min_element(peripherals_.cbegin(), peripherals_.cend(),
                                         [](const Peripheral& a, const Peripheral& b) { return a.heard < b.heard; });
  peripherals_.erase(quietest);
}

void NearbyTable::store(const QString& peripheral, const Nearby& entry) {
  auto it = peripherals_.find(peripheral);
  // A peripheral dropped while its info was being read isn't added again.
  if (it != peripherals_.end()) it->nearby = entry;
}

void NearbyTable::forgetCheck(const QString& peripheral) {
  auto it = peripherals_.find(peripheral);
  // The next advertisement then asks for a read without waiting out the interval.
  if (it != peripherals_.end()) it->lastChecked.reset();
}

QList<Nearby> NearbyTable::identified() const {
  QList<Nearby> out;
  for (const Peripheral& p : peripherals_) {
    if (p.nearby) out.append(*p.nearby);
  }
  std::stable_sort(out.begin(), out.end(), [](const Nearby& a, const Nearby& b) { return nameLess(a.name, b.name); });
  return out;
}

QList<Nearby> NearbyTable::list(double nowMs) const {
  QList<Nearby> out = identified();
  out.removeIf([nowMs](const Nearby& entry) { return nowMs - entry.lastSeen >= kListedMs; });
  return out;
}

QList<QString> NearbyTable::pairedPeripherals(const QStringList& ids) const {
  QList<QString> out;
  for (auto it = peripherals_.cbegin(); it != peripherals_.cend(); ++it) {
    if (it->nearby && it->nearby->paired && ids.contains(it->nearby->id)) out.append(it.key());
  }
  return out;
}

std::optional<QString> NearbyTable::peripheralFor(const QString& id) const {
  for (auto it = peripherals_.cbegin(); it != peripherals_.cend(); ++it) {
    if (it->nearby && it->nearby->id == id) return it.key();
  }
  return std::nullopt;
}

}  // namespace kovela::ble
