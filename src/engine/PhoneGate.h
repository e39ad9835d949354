#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <optional>

namespace kovela {

// Wrong phone keys per remote address: they add up over any span of time, each one pushing the
// address's lockout to ten minutes after itself; from the tenth on the address is refused until then,
// and a right key clears the address's record. Across
// all addresses, kGlobalLimit wrong keys within ten minutes lock every address until the rate drops,
// so that changing addresses does not buy more tries. The table keeps at most kMaxAddresses
// records: expired ones go first, then the one that will be free soonest, so a flood from many
// addresses cannot grow it.
//
// A value type; times are the engine clock's milliseconds.
class PhoneGate {
 public:
  static constexpr int kLockAfter = 10;
  static constexpr double kLockoutMs = 600'000;
  static constexpr int kMaxAddresses = 1'024;
  static constexpr int kGlobalLimit = 100;

  bool locked(const QString& address, double now) const;
  enum class Failure { counted, lockedAddress, lockedAll };
  // Records a wrong key; says whether this failure locked the address or every address.
  Failure fail(const QString& address, double now);
  void succeed(const QString& address) { failures_.remove(address); }
  void prune(double now);

  std::optional<int> failures(const QString& address) const;
  int size() const { return static_cast<int>(failures_.size()); }

 private:
  struct Record {
    int count = 0;
    double until = 0;
  };
  bool lockedAll(double now) const;

  QHash<QString, Record> failures_;
  std::deque<double> recent_;  // times of the latest wrong keys from any address, oldest first
};

}  // namespace kovela
