#include "engine/PhoneGate.h"

#include <algorithm>

namespace kovela {

bool PhoneGate::lockedAll(double now) const {
  return static_cast<int>(recent_.size()) >= kGlobalLimit && now - recent_.front() < kLockoutMs;
}

bool PhoneGate::locked(const QString& address, double now) const {
  if (lockedAll(now)) return true;
  const auto record = failures_.constFind(address);
  return record != failures_.constEnd() && record->count >= kLockAfter && record->until > now;
}

void PhoneGate::prune(double now) {
  // A served lockout starts afresh anyway; counts below the limit add up over any span of time and
  // stay until room is needed.
  failures_.removeIf([now](const auto& entry) { return entry.value().count >= kLockAfter && entry.value().until <= now; });
  while (!recent_.empty() && now - recent_.front() >= kLockoutMs) recent_.pop_front();
}

PhoneGate::Failure PhoneGate::fail(const QString& address, double now) {
  const bool allWereOpen = !lockedAll(now);
  recent_.push_back(now);
  while (static_cast<int>(recent_.size()) > kGlobalLimit) recent_.pop_front();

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
  if (allWereOpen && lockedAll(now)) return Failure::lockedAll;
  return record.count == kLockAfter ? Failure::lockedAddress : Failure::counted;
}

std::optional<int> PhoneGate::failures(const QString& address) const {
  const auto record = failures_.constFind(address);
  if (record == failures_.constEnd()) return std::nullopt;
  return record->count;
}

}  // namespace kovela
