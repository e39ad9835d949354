#pragma once

#include "core/Lockout.h"

#include <QString>

#include <deque>
#include <optional>

namespace kovela {

// Wrong phone keys: per remote address the common lockout (the tenth locks the address for ten
// minutes), a right key clears the address's record. Across all addresses, kGlobalLimit wrong keys
// within ten minutes lock every address until the rate drops, so that changing addresses does not
// buy more tries.
//
// A value type; times are the engine clock's milliseconds.
class PhoneGate {
 public:
  static constexpr int kLockAfter = Lockout::kLimit;
  static constexpr double kLockoutMs = Lockout::kLockMs;
  static constexpr int kMaxAddresses = Lockout::kMaxAddresses;
  static constexpr int kGlobalLimit = 100;

  bool locked(const QString& address, double now) const;
  enum class Failure { counted, lockedAddress, lockedAll };
  // Records a wrong key; says whether this failure locked the address or every address.
  Failure fail(const QString& address, double now);
  void succeed(const QString& address) { addresses_.forget(address); }
  void prune(double now);

  std::optional<int> failures(const QString& address) const { return addresses_.failures(address); }
  int size() const { return static_cast<int>(addresses_.entries().size()); }

 private:
  bool lockedAll(double now) const;

  Lockout addresses_;
  std::deque<double> recent_;  // times of the latest wrong keys from any address, oldest first
};

}  // namespace kovela
