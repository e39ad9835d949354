// Peers heard on the LAN and this device's announcements.
#include "engine/Engine.h"

#include "engine/Settings.h"
#include "engine/Text.h"
#include "net/Discovery.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace kovela {
namespace {

bool isInteger(const QJsonValue& value) {
  return value.isDouble() && std::isfinite(value.toDouble()) && std::floor(value.toDouble()) == value.toDouble();
}

}  // namespace

void Engine::announce() {
  const QJsonObject hello{{QStringLiteral("type"), QStringLiteral("hello")},
                          {QStringLiteral("from"), id},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("port"), server_->port() ? server_->port() : options_.httpPort},
                          {QStringLiteral("ts"), now()},
                          {QStringLiteral("ver"), options_.version}};
  if (const std::optional<QByteArray> sealed = box->seal(hello)) discovery_->broadcast(*sealed);
}

void Engine::onDiscovery(const QByteArray& data, const QString& address) {
  const std::optional<QJsonObject> hello = box->open(data);
  if (!hello) return;  // another key, or not an envelope
  const QJsonValue from = hello->value(QStringLiteral("from"));
  if (hello->value(QStringLiteral("type")).toString() != QStringLiteral("hello") || !from.isString() ||
      from.toString() == id) {
    return;
  }
  // A recorded hello replayed later must not redirect our pushes: only recent ones count.
  const QJsonValue ts = hello->value(QStringLiteral("ts"));
  if (!ts.isDouble() || std::abs(now() - ts.toDouble()) > kFreshMs) return;

  const QString peerId = from.toString();
  const auto existing = peers.constFind(peerId);
  const bool wasInactive = existing == peers.constEnd() || now() - existing->lastSeen >= kActiveMs;
  const QJsonValue port = hello->value(QStringLiteral("port"));
  const QJsonValue peerName = hello->value(QStringLiteral("name"));
  const QJsonValue version = hello->value(QStringLiteral("ver"));
  peers.insert(peerId, Peer{address, isInteger(port) ? port.toInt() : 47820,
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
  const double cutoff = now() - kPruneMs;
  peers.removeIf([cutoff](const auto& entry) { return entry.value().lastSeen <= cutoff; });
}

QList<Peer> Engine::activePeers() const {
  QList<Peer> active;
  for (const Peer& peer : peers) {
    if (now() - peer.lastSeen < kActiveMs) active.append(peer);
  }
  std::stable_sort(active.begin(), active.end(), [](const Peer& a, const Peer& b) {
    return a.name.normalized(QString::NormalizationForm_C) < b.name.normalized(QString::NormalizationForm_C);
  });
  return active;
}

}  // namespace kovela
