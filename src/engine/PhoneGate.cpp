/*
 * Counts wrong keys per address through Lockout and across addresses in a queue of the latest
 * kGlobalLimit times, whose front alone tells whether that many fell within kLockoutMs.
 */
#include "engine/PhoneGate.h"

namespace kovela {

bool PhoneGate::lockedAll(double now) const {
  return static_cast<int>(recent_.size()) >= kGlobalLimit && now - recent_.front() < kLockoutMs;
}

bool PhoneGate::locked(const QString& address, double now) const {
  return lockedAll(now) || addresses_.locked(address, now);
}

void PhoneGate::prune(double now) {
  addresses_.prune(now);
  while (!recent_.empty() && now - recent_.front() >= kLockoutMs) recent_.pop_front();
}

PhoneGate::Failure PhoneGate::fail(const QString& address, double now) {
  // Read before the push, so only the failure that closes the gate reports lockedAll.
  const bool allWereOpen = !lockedAll(now);
  recent_.push_back(now);
  while (static_cast<int>(recent_.size()) > kGlobalLimit) recent_.pop_front();
  const bool lockedNow = addresses_.fail(address, now);
  if (allWereOpen && lockedAll(now)) return Failure::lockedAll;
  return lockedNow ? Failure::lockedAddress : Failure::counted;
}

}  // namespace kovela
