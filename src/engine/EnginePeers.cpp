// Peers heard on the LAN and this device's announcements.
#include "engine/Engine.h"

#include "core/AppLog.h"
#include "core/Settings.h"
#include "engine/LanTransport.h"
#include "engine/SyncSettings.h"

#include <QCoreApplication>

#include <cmath>

namespace kovela {

wire::Hello Engine::ownHello(int port) const {
  QStringList ips;
  for (const auto& [interfaceName, address] : localAddresses()) ips.append(address);
  return wire::Hello{id_, name_, port, now(), options_.version, ips};
}

void Engine::announce() {
  if (const std::optional<QByteArray> sealed = box_->seal(ownHello(lan_->port()).toJson())) lan_->broadcast(*sealed);
}

void Engine::onDiscovery(const QByteArray& data, const QString& address) {
  const std::optional<QJsonObject> opened = box_->open(data);
  if (!opened) {
    // A machine with another key: shown by its address only, so that a mistyped key is noticed.
    if (Box::looksSealed(data)) heardStranger(address);
    return;
  }
  const std::optional<wire::Hello> hello = wire::Hello::fromJson(*opened);
  if (!hello || hello->from == id_) return;
  // A recorded hello played back later, or from elsewhere, must not redirect our pushes: only
  // recent hellos count, each device's hellos only move forward, and a hello that names its
  // sender's addresses must come from one of them.
  if (std::abs(now() - hello->ts) > kFreshMs) return;
  if (hello->ips && !hello->ips->contains(address)) return;
  const QString& peerId = hello->from;
  // A full table of active peers takes no newcomer (they are not recorded, told or greeted).
  if (!peers_.roomFor(peerId, now())) return;
  if (!peers_.advanceHello(peerId, hello->ts)) return;

  const QString peerName = hello->name.value_or(address);
  const QString version = hello->version.value_or(QString());
  const bool wasInactive = peers_.hearLan(peerId, Peer{address, hello->port, peerName, now(), version});
  if (wasInactive) {
    const QString label = peerName + QStringLiteral(" (") + address + u')';
    activeSeen_.insert(peerId, label);
    updatePreferredSenders();
    services_.appLog(QStringLiteral("cihaz bulundu: ") + label + QStringLiteral(", sürüm ") +
                     (!version.isEmpty() ? version : QStringLiteral("eski")));
    changed();
    // A machine that just came up is greeted at once, so that both see each other without waiting
    // for the next round of hellos (at most once a second, however many appear together).
    if (now() - lastGreeting_ >= kGreetingGapMs) {
      lastGreeting_ = now();
      announce();
    }
  }

  QStringList known = services_.settings.get(setting::knownDevices);
  if (!known.contains(peerId)) {
    known.append(peerId);
    // The list is kept to the newest kMaxKnownDevices: devices that hold the key could otherwise
    // grow it (and each write of it) without end.
    if (known.size() > kMaxKnownDevices) known.remove(0, known.size() - kMaxKnownDevices);
    services_.settings.set(setting::knownDevices, known);
    notice(QCoreApplication::translate("Engine", "Yeni cihaz bağlandı: %1").arg(peerName),
           QCoreApplication::translate("Engine", "%1 adresinden, senin anahtarınla eşleşti. Tanımıyorsan menüden yeni anahtar üret.").arg(address));
  }
}

void Engine::heardStranger(const QString& address) {
  const double at = now();
  const bool isNew = !peers_.strangers(at).contains(address);
  peers_.hearStranger(address, at);
  if (!isNew) return;
  StrangerNotes& notes = strangerNotes_;
  if (at - notes.windowStart >= 60'000) {
    notes.windowStart = at;
    notes.logged = 0;
  }
  if (notes.logged < kStrangerLogsPerMinute) {
    ++notes.logged;
    services_.appLog(QStringLiteral("başka anahtarlı cihaz: ") + address + QStringLiteral(" (duyurusu bu anahtarla açılmadı)"));
  } else {
    ++notes.unlogged;
  }
  if (at - notes.lastChange >= 1'000) {
    notes.lastChange = at;
    notes.changePending = false;
    changed();
  } else {
    notes.changePending = true;
  }
}

void Engine::updatePreferredSenders() {
  Discovery* discovery = lan_->discovery();
  if (!discovery) return;
  QStringList hosts;
  for (const PeerTable::Entry& entry : peers_.lanEntries()) hosts.append(entry.peer.host);
  discovery->setPreferredSenders(hosts);
}

void Engine::prunePeers() {
  const double at = now();
  // What a flood of datagrams or of other-key addresses left out, summed up.
  if (strangerNotes_.unlogged > 0) {
    services_.appLog(QStringLiteral("başka anahtarlı ") + QString::number(strangerNotes_.unlogged) +
                     QStringLiteral(" adres daha duyuldu (tek tek yazılmadı)"));
    strangerNotes_.unlogged = 0;
  }
  if (strangerNotes_.changePending) {
    strangerNotes_.changePending = false;
    strangerNotes_.lastChange = at;
    changed();
  }
  if (const Discovery* discovery = lan_->discovery(); discovery && discovery->dropped() != discoveryDropped_) {
    services_.appLog(QStringLiteral("keşif: ") + QString::number(discovery->dropped() - discoveryDropped_) +
                     QStringLiteral(" duyuru bırakıldı (bekleyen çok fazlaydı)"));
    discoveryDropped_ = discovery->dropped();
  }
  peers_.prune(at);
  updatePreferredSenders();
  incoming_.prune(at);
  shares_.prune(at);
  phoneGate_.prune(at);
  // A peer that fell silent is no longer counted: say so, and let the views count again.
  bool lost = false;
  for (auto it = activeSeen_.begin(); it != activeSeen_.end();) {
    if (peers_.activeOnLan(it.key(), at)) {
      ++it;
      continue;
    }
    services_.appLog(QStringLiteral("cihaz kayboldu: ") + it.value());
    it = activeSeen_.erase(it);
    lost = true;
  }
  if (lost) changed();
}

QList<Peer> Engine::activePeers() const {
  QList<Peer> active;
  for (const PeerTable::Entry& entry : peers_.active(now())) active.append(entry.peer);
  return active;
}

}  // namespace kovela
