/*
 * Builds a hello as JSON and checks a received one. Type, sender and timestamp are required, and
 * an address list, if there is one, must be well formed throughout; otherwise the whole hello is
 * refused. Name, version and port are lenient: the first two read as absent, the port falls back
 * to kHttpPort.
 */
#include "protocol/Hello.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace kovela::wire {
namespace {

constexpr char kHelloType[] = "hello";

QLatin1String key(const char* name) { return QLatin1String(name); }

std::optional<QString> textOf(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(key(name));
  return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

int portOf(const QJsonValue& value) {
  // Only a whole number that is a TCP port; anything else reads as the HTTP port.
  const double port = value.isDouble() ? value.toDouble() : 0;
  // 65535 passes; 65536, 80.5 and a missing port, read as 0, do not. The checks come before the
  // cast, so it stays within int.
  return std::isfinite(port) && std::floor(port) == port && port >= 1 && port <= 65535 ? static_cast<int>(port) : kHttpPort;
}

}  // namespace

QJsonObject Hello::toJson() const {
  QJsonArray addresses;
  // An absent list is written as an empty array, which fromJson returns as a present but empty
  // list.
  for (const QString& address : ips.value_or(QStringList())) addresses.append(address);
  return {{key(field::kType), key(kHelloType)},
          {key(field::kFrom), from},
          {key(field::kName), name.value_or(QString())},
          {key(field::kPort), port},
          {key(field::kIps), addresses},
          {key(field::kTs), ts},
          {key(field::kVer), version.value_or(QString())}};
}

std::optional<Hello> Hello::fromJson(const QJsonObject& object) {
  const QJsonValue ts = object.value(key(field::kTs));
  const std::optional<QString> from = textOf(object, field::kFrom);
  if (textOf(object, field::kType) != QLatin1String(kHelloType) || !from || !ts.isDouble()) return std::nullopt;
  Hello hello;
  hello.from = *from;
  hello.ts = ts.toDouble();
  hello.name = textOf(object, field::kName);
  hello.version = textOf(object, field::kVer);
  hello.port = portOf(object.value(key(field::kPort)));
  if (object.contains(key(field::kIps))) {
    const QJsonValue value = object.value(key(field::kIps));
    if (!value.isArray()) return std::nullopt;
    const QJsonArray list = value.toArray();
    // The limit comes before the reserve and the loop, so they handle at most kMaxIps entries.
    if (list.size() > kMaxIps) return std::nullopt;
    QStringList addresses;
    addresses.reserve(list.size());
    for (const QJsonValue& address : list) {
      if (!address.isString()) return std::nullopt;
      addresses.append(address.toString());
    }
    hello.ips = std::move(addresses);
  }
  return hello;
}

}  // namespace kovela::wire
