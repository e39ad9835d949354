// Peers heard on the LAN and this device's announcements.
#include "engine/Engine.h"

#include "engine/LanTransport.h"
#include "engine/Settings.h"

#include <QJsonValue>

#include <cmath>

namespace kovela {
namespace {

bool isInteger(const QJsonValue& value) {
  return value.isDouble() && std::isfinite(value.toDouble()) && std::floor(value.toDouble()) == value.toDouble();
}

}  // namespace

void Engine::announce() {
  const QJsonObject hello{{QStringLiteral("type"), QStringLiteral("hello")},
                          {QStringLiteral("from"), id_},
                          {QStringLiteral("name"), name_},
                          {QStringLiteral("port"), lan_->port()},
                          {QStringLiteral("ts"), now()},
                          {QStringLiteral("ver"), options_.version}};
  if (const std::optional<QByteArray> sealed = box_->seal(hello)) lan_->broadcast(*sealed);
}

void Engine::onDiscovery(const QByteArray& data, const QString& address) {
  const std::optional<QJsonObject> hello = box_->open(data);
  if (!hello) return;  // another key, or not an envelope
  const QJsonValue from = hello->value(QStringLiteral("from"));
  if (hello->value(QStringLiteral("type")).toString() != QStringLiteral("hello") || !from.isString() ||
      from.toString() == id_) {
    return;
  }
  // A recorded hello replayed later must not redirect our pushes: only recent ones count.
  const QJsonValue ts = hello->value(QStringLiteral("ts"));
  if (!ts.isDouble() || std::abs(now() - ts.toDouble()) > kFreshMs) return;

  const QString peerId = from.toString();
  const QJsonValue port = hello->value(QStringLiteral("port"));
  const QJsonValue peerName = hello->value(QStringLiteral("name"));
  const QJsonValue version = hello->value(QStringLiteral("ver"));
  const bool wasInactive = peers_.hearLan(peerId, Peer{address, isInteger(port) ? port.toInt() : 47820,
                                                       peerName.isString() ? peerName.toString() : address, now(),
                                                       version.isString() ? version.toString() : QString()});
  if (wasInactive) changed();

  QStringList known = services_.settings.get(setting::knownDevices);
  if (!known.contains(peerId)) {
    known.append(peerId);
    services_.settings.set(setting::knownDevices, known);
    notice(QStringLiteral("Yeni cihaz bağlandı: ") + (peerName.isString() ? peerName.toString() : address),
           address + QStringLiteral(" adresinden, senin anahtarınla eşleşti. Tanımıyorsan menüden yeni anahtar üret."));
  }
}

void Engine::prunePeers() {
  const double at = now();
  peers_.prune(at);
  incoming_.prune(at);
  shares_.prune(at);
}

QList<Peer> Engine::activePeers() const {
  QList<Peer> active;
  for (const PeerTable::Entry& entry : peers_.active(now())) active.append(entry.peer);
  return active;
}

}  // namespace kovela
