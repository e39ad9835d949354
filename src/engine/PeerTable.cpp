/*
 * Keeps bounded tables of who was heard and when, and answers from the time passed in, since no
 * clock is read here. The recording methods call makeRoom before adding a new key, so a full table
 * drops its oldest entry, while an update of a known key drops nothing. Entries go stale before
 * prune() removes them, so the queries compare times themselves. Callers must ask roomFor() before
 * hearLan(), which evicts without checking whether the dropped peer is still active.
 */
#include "engine/PeerTable.h"

#include <algorithm>

namespace kovela {
namespace {

// Makes room for one more entry by dropping the one seen longest ago.
template <typename Map, typename SeenOf>
void makeRoom(Map& map, int limit, SeenOf seenOf) {
  while (map.size() >= limit) {
    // Dereferencing a QMap iterator gives the value, so seenOf receives a Peer, a Nearby or a
    // double, not a key and value pair.
    auto oldest = std::min_element(map.begin(), map.end(), [&](const auto& a, const auto& b) { return seenOf(a) < seenOf(b); });
    map.erase(oldest);
  }
}

}  // namespace

bool PeerTable::hearLan(const QString& id, const Peer& peer) {
  const auto existing = lan_.constFind(id);
  // Settled before makeRoom and insert change the map, as the old lastSeen is lost then. A gap of
  // exactly kActiveMs counts as silence: heard at 5000 and again at 20000 gives true.
  const bool wasInactive = existing == lan_.constEnd() || peer.lastSeen - existing->lastSeen >= kActiveMs;
  if (existing == lan_.constEnd()) makeRoom(lan_, kMaxEntries, [](const Peer& p) { return p.lastSeen; });
  lan_.insert(id, peer);
  return wasInactive;
}

bool PeerTable::roomFor(const QString& id, double now) const {
  if (lan_.size() < kMaxEntries || lan_.contains(id)) return true;
  // One inactive entry is enough: makeRoom picks the oldest, which is then inactive too.
  return std::any_of(lan_.cbegin(), lan_.cend(), [now](const Peer& peer) { return now - peer.lastSeen >= kActiveMs; });
}

std::optional<Peer> PeerTable::lan(const QString& id) const {
  const auto found = lan_.constFind(id);
  if (found == lan_.constEnd()) return std::nullopt;
  return *found;
}

bool PeerTable::activeOnLan(const QString& id, double now) const {
  const auto found = lan_.constFind(id);
  return found != lan_.constEnd() && now - found->lastSeen < kActiveMs;
}

QList<PeerTable::Entry> PeerTable::active(double now) const {
  QList<Entry> out;
  for (auto it = lan_.cbegin(); it != lan_.cend(); ++it) {
    if (now - it->lastSeen < kActiveMs) out.append({it.key(), *it});
  }
  // Equal names keep the map's id order, so their order does not change between calls.
  std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
    return a.peer.name.normalized(QString::NormalizationForm_C) < b.peer.name.normalized(QString::NormalizationForm_C);
  });
  return out;
}

bool PeerTable::advanceHello(const QString& id, double ts) {
  const auto last = helloTs_.constFind(id);
  // An equal stamp is refused too, or the same hello could be taken twice.
  if (last != helloTs_.constEnd() && ts <= *last) return false;
  if (last == helloTs_.constEnd()) makeRoom(helloTs_, kMaxEntries * 4, [](double seen) { return seen; });
  helloTs_.insert(id, ts);
  return true;
}

void PeerTable::hearStranger(const QString& address, double now) {
  if (!strangers_.contains(address)) makeRoom(strangers_, kMaxStrangers, [](double seen) { return seen; });
  strangers_.insert(address, now);
}

QStringList PeerTable::strangers(double now) const {
  QStringList out;
  for (auto it = strangers_.cbegin(); it != strangers_.cend(); ++it) {
    if (now - *it >= kActiveMs) continue;
    // An address that hosts an active LAN peer is left out, even if it was also heard as a
    // stranger.
    const bool isPeer = std::any_of(lan_.cbegin(), lan_.cend(), [&](const Peer& peer) {
      return peer.host == it.key() && now - peer.lastSeen < kActiveMs;
    });
    if (!isPeer) out.append(it.key());
  }
  return out;
}

QList<PeerTable::Entry> PeerTable::lanEntries() const {
  QList<Entry> out;
  for (auto it = lan_.cbegin(); it != lan_.cend(); ++it) out.append({it.key(), *it});
  return out;
}

bool PeerTable::hearNearby(const QString& id, const QString& name, double now) {
  const bool isNew = !nearby_.contains(id);
  if (isNew) makeRoom(nearby_, kMaxEntries, [](const Nearby& n) { return n.lastSeen; });
  nearby_.insert(id, Nearby{name, now});
  return isNew;
}

QStringList PeerTable::nearbyOnly(double now) const {
  QStringList out;
  for (auto it = nearby_.cbegin(); it != nearby_.cend(); ++it) {
    if (!activeOnLan(it.key(), now) && now - it->lastSeen <= kNearbyFreshMs) out.append(it.key());
  }
  return out;
}

void PeerTable::prune(double now) {
  lan_.removeIf([now](const auto& entry) { return entry.value().lastSeen <= now - kPruneMs; });
  nearby_.removeIf([now](const auto& entry) { return entry.value().lastSeen <= now - kNearbyForgetMs; });
  // Compares the hello's own stamp, not its arrival: one stamped 300000 ahead of now keeps its
  // note for about 600000 ms.
  helloTs_.removeIf([now](const auto& entry) { return entry.value() < now - kHelloWindowMs; });
  strangers_.removeIf([now](const auto& entry) { return entry.value() <= now - kPruneMs; });
}

}  // namespace kovela
