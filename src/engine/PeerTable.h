#pragma once

#include "protocol/Wire.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace kovela {

// A LAN peer heard from.
struct Peer {
  QString host;
  int port = wire::kHttpPort;
  QString name;
  double lastSeen = 0;  // milliseconds since 1970
  QString version;
};

// The devices that hold our key: LAN peers (from hellos, or from a Bluetooth hello naming an
// address on a shared subnet) and devices known over Bluetooth. Both are pruned by the same call and
// neither grows past kMaxEntries (the device seen longest ago makes room). A new LAN peer gets a
// place only when the table has room or the entry seen longest ago is no longer active (roomFor):
// announcing many made-up devices cannot push out the peers we talk to.
//
// A LAN peer is active while heard within kActiveMs and forgotten after kPruneMs. A Bluetooth
// device takes texts while seen within kNearbyFreshMs and is forgotten after kNearbyForgetMs.
// A value type; times are the engine clock's milliseconds.
class PeerTable {
 public:
  static constexpr double kActiveMs = 15'000;
  static constexpr double kPruneMs = 60'000;
  static constexpr double kNearbyFreshMs = 300'000;
  static constexpr double kNearbyForgetMs = 3'600'000;
  static constexpr double kHelloWindowMs = 300'000;  // how far a hello's time stamp may be from now
  static constexpr int kMaxEntries = 256;

  struct Entry {
    QString id;
    Peer peer;
  };

  // Whether a hello from this device may be recorded now: it is in the table, or there is room.
  bool roomFor(const QString& id, double now) const;
  // Records a LAN peer; true when it was not active before (new, or silent for kActiveMs).
  bool hearLan(const QString& id, const Peer& peer);
  // Whether a hello with this time stamp is newer than every hello taken from the device; takes
  // note of it when it is. Hellos from one device only move forward, so a recorded one cannot be
  // played back; the note is kept while its time stamp could still pass the freshness check.
  bool advanceHello(const QString& id, double ts);
  std::optional<Peer> lan(const QString& id) const;
  bool activeOnLan(const QString& id, double now) const;
  // Active LAN peers sorted by name (canonically composed), with their device ids.
  QList<Entry> active(double now) const;
  // Every LAN entry, active or not, by device id.
  QList<Entry> lanEntries() const;
  bool anyOnLan() const { return !lan_.isEmpty(); }
  // Forgets the LAN peers (their hellos were sealed with a key we no longer hold).
  void forgetLan() { lan_.clear(); }

  // Records a device heard over Bluetooth; true when it was not known before.
  bool hearNearby(const QString& id, const QString& name, double now);
  // Devices fresh over Bluetooth that are not active on the LAN: they get texts over Bluetooth.
  QStringList nearbyOnly(double now) const;
  bool anyNearby() const { return !nearby_.isEmpty(); }

  // Addresses whose hellos were sealed with another key: shown, never used. At most kMaxStrangers,
  // listed while heard within kActiveMs.
  static constexpr int kMaxStrangers = 32;
  void hearStranger(const QString& address, double now);
  QStringList strangers(double now) const;

  void prune(double now);

 private:
  struct Nearby {
    QString name;
    double lastSeen = 0;
  };

  QMap<QString, Peer> lan_;
  QMap<QString, Nearby> nearby_;
  QMap<QString, double> helloTs_;    // device id -> newest hello time stamp taken
  QMap<QString, double> strangers_;  // address -> last heard
};

}  // namespace kovela
