#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace kovela {

// Wrong phone keys per remote address: the tenth within ten minutes of each other locks the
// address out for ten minutes after that failure; a right key clears the address's record. The
// table keeps at most kMaxAddresses records: expired ones go first, then the one that will be free
// soonest, so a flood from many addresses cannot grow it.
//
// A value type; times are the engine clock's milliseconds.
class PhoneGate {
 public:
  static constexpr int kLockAfter = 10;
  static constexpr double kLockoutMs = 600'000;
  static constexpr int kMaxAddresses = 1'024;

  bool locked(const QString& address, double now) const;
  // Records a wrong key; true when this failure locks the address.
  bool fail(const QString& address, double now);
  void succeed(const QString& address) { failures_.remove(address); }

  std::optional<int> failures(const QString& address) const;
  int size() const { return static_cast<int>(failures_.size()); }

 private:
  struct Record {
    int count = 0;
    double until = 0;
  };
  QHash<QString, Record> failures_;
};

}  // namespace kovela
