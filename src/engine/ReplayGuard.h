#pragma once

#include <QHash>
#include <QString>

#include <limits>
#include <map>

namespace kovela {

// Refuses messages that are stale or were seen before. A message is admitted once, when its time
// stamp lies within kWindowMs of now. Its id is remembered for as long as that time stamp stays
// within the window, so a replay is refused however many other messages came between. Past
// kMaxRemembered ids the ones that expire soonest are cut, and from then on every message whose
// time stamp is not newer than what was cut is refused: memory stays bounded and nothing that
// might have been seen gets in twice.
//
// A value type; times are the engine clock's milliseconds.
class ReplayGuard {
 public:
  static constexpr double kWindowMs = 300'000;
  static constexpr int kMaxRemembered = 50'000;

  // True (and remembered) when the message is fresh and new.
  bool admit(const QString& id, double ts, double now);
  // Remembers an id this device sent, so that it is never applied here.
  void remember(const QString& id, double now) { insert(id, now); }

  int size() const { return static_cast<int>(expiry_.size()); }

 private:
  void insert(const QString& id, double ts);
  void expire(double now);

  QHash<QString, double> expiry_;            // id -> when its time stamp leaves the window
  std::multimap<double, QString> byExpiry_;  // the same, in expiry order
  double refuseUpTo_ = -std::numeric_limits<double>::infinity();  // time stamps at or before are refused
};

}  // namespace kovela
