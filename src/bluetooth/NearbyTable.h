#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kovela::ble {

// One nearby machine, as its info value named it.
struct Nearby {
  QString id;    // the remote engine's device id
  QString name;  // at most 40 characters
  bool paired = false;
  double lastSeen = 0;  // last advertisement or info read, milliseconds since 1970

  bool operator==(const Nearby&) const = default;
};

// The machines the scan found: every peripheral it reported (`known`), the identified ones
// (`nearby`) and when each one's info was last read (`lastChecked`), by peripheral identifier.
// Advertisements come from outside, so the table keeps at most kMaxPeripherals peripherals and
// forgets one that has not advertised for kForgetMs; the one quiet for longest makes room first.
//
// Not thread-safe; the Bluetooth context owns it.
class NearbyTable {
 public:
  static constexpr double kListedMs = 180'000;  // listed while seen within this
  static constexpr double kCheckMs = 60'000;    // info read at most this often
  static constexpr double kForgetMs = 3'600'000;
  static constexpr int kMaxPeripherals = 256;

  // An advertisement; true when the peripheral's info should be read now (it is then marked as
  // checked).
  bool advertised(const QString& peripheral, double nowMs);
  void store(const QString& peripheral, const Nearby& entry);
  void forgetCheck(const QString& peripheral);

  // Listed machines: seen less than three minutes ago, by name (Unicode scalar order of the
  // canonically composed names).
  QList<Nearby> list(double nowMs) const;
  // Every identified machine, listed or not, by name.
  QList<Nearby> identified() const;
  // The entries with one of these ids that are paired, with their peripherals.
  QList<QString> pairedPeripherals(const QStringList& ids) const;
  // The peripheral of the first entry with this id, when it is known.
  std::optional<QString> peripheralFor(const QString& id) const;
  bool isKnown(const QString& peripheral) const { return peripherals_.contains(peripheral); }
  int size() const { return static_cast<int>(peripherals_.size()); }

 private:
  struct Peripheral {
    double heard = 0;  // last advertisement
    std::optional<double> lastChecked;
    std::optional<Nearby> nearby;
  };
  void makeRoom(double nowMs);

  QHash<QString, Peripheral> peripherals_;
};

// Name order: plain comparison of Unicode scalar values after canonical composition.
bool nameLess(const QString& a, const QString& b);

}  // namespace kovela::ble
