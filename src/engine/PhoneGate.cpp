#include "engine/PhoneGate.h"

#include <algorithm>

namespace kovela {

bool PhoneGate::locked(const QString& address, double now) const {
  const auto record = failures_.constFind(address);
  return record != failures_.constEnd() && record->count >= kLockAfter && record->until > now;
}

bool PhoneGate::fail(const QString& address, double now) {
  if (!failures_.contains(address) && failures_.size() >= kMaxAddresses) {
    failures_.removeIf([now](const auto& entry) { return entry.value().until <= now; });
    if (failures_.size() >= kMaxAddresses) {
      const auto soonest = std::min_element(failures_.cbegin(), failures_.cend(),
                                            [](const Record& a, const Record& b) { return a.until < b.until; });
      failures_.erase(soonest);
    }
  }
  Record record = failures_.value(address, Record{0, now});
  if (record.until < now && record.count >= kLockAfter) record.count = 0;  // a served lockout starts afresh
  record.count += 1;
  record.until = now + kLockoutMs;
  failures_.insert(address, record);
  return record.count == kLockAfter;
}

std::optional<int> PhoneGate::failures(const QString& address) const {
  const auto record = failures_.constFind(address);
  if (record == failures_.constEnd()) return std::nullopt;
  return record->count;
}

}  // namespace kovela
