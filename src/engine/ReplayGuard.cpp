/*
 * Pairs a hash for lookup by id with a multimap for removal by expiry; both must change together.
 */
#include "engine/ReplayGuard.h"

#include <cmath>

namespace kovela {

bool ReplayGuard::admit(const QString& id, double ts, double now) {
  // NaN would pass the window comparison, hence the finiteness test.
  if (!std::isfinite(ts) || std::abs(now - ts) > kWindowMs) return false;
  expire(now);
  if (ts <= refuseUpTo_ || expiry_.contains(id)) return false;
  insert(id, ts);
  return true;
}

void ReplayGuard::insert(const QString& id, double ts) {
  const double until = ts + kWindowMs;
  // Only remember() can bring a known id here, since admit() refuses those first; the later expiry
  // wins.
  if (const auto found = expiry_.constFind(id); found != expiry_.constEnd()) {
    if (*found >= until) return;
    const auto [first, last] = byExpiry_.equal_range(*found);
    for (auto it = first; it != last; ++it) {
      if (it->second == id) {
        byExpiry_.erase(it);
        break;
      }
    }
  }
  expiry_.insert(id, until);
  byExpiry_.emplace(until, id);
  while (static_cast<int>(byExpiry_.size()) > kMaxRemembered) {
    const auto first = byExpiry_.begin();
    // Turns the expiry back into a time stamp: 1300000 becomes 1000000, and stamps up to that are
    // refused.
    refuseUpTo_ = std::max(refuseUpTo_, first->first - kWindowMs);
    expiry_.remove(first->second);
    byExpiry_.erase(first);
  }
}

void ReplayGuard::expire(double now) {
  while (!byExpiry_.empty() && byExpiry_.begin()->first < now) {
    expiry_.remove(byExpiry_.begin()->second);
    byExpiry_.erase(byExpiry_.begin());
  }
}

}  // namespace kovela
