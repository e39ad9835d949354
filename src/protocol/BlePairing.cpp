/*
 * Turns pairing messages into JSON bytes and back. One table ties each kind to its text, and both
 * directions use it: encode finds the text by kind, decode the kind by text. The kind then decides
 * which other members are written or required, so wait, ok and no carry nothing but their type.
 */
#include "protocol/BlePairing.h"

#include "core/Base64.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <utility>

namespace kovela::ble {
namespace {

using Kind = PairingMessage::Kind;

// A new kind needs a row here: without one, nameOf would write it as "no" and decode would refuse
// its text.
constexpr std::array<std::pair<Kind, const char*>, 6> kKinds{{
    {Kind::req, "req"}, {Kind::key, "key"}, {Kind::res, "res"}, {Kind::wait, "wait"}, {Kind::ok, "ok"}, {Kind::no, "no"},
}};

QLatin1String key(const char* name) { return QLatin1String(name); }

const char* nameOf(Kind kind) {
  for (const auto& [k, name] : kKinds) {
    if (k == kind) return name;
  }
  return "no";
}

// Missing, not a text and not strict Base64 all come back as nothing, so callers need one check.
std::optional<QByteArray> base64Member(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(key(name));
  return value.isString() ? base64DecodeStrict(value.toString().toLatin1()) : std::nullopt;
}

}  // namespace

QByteArray PairingMessage::encode() const {
  QJsonObject object{{key("t"), key(nameOf(kind))}};
  if (kind == Kind::req || kind == Kind::res) {
    object.insert(key("id"), id);
    // An absent name is written as an empty text, so it decodes as present but empty.
    object.insert(key("name"), name.value_or(QString()));
    object.insert(key("pub"), QString::fromLatin1(base64Encode(pub)));
  } else if (kind == Kind::key) {
    object.insert(key("box"), QString::fromLatin1(base64Encode(box)));
  }
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<PairingMessage> PairingMessage::decode(QByteArrayView bytes) {
  if (bytes.size() > kMaxBytes) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), bytes.size()), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject object = doc.object();
  const QJsonValue type = object.value(key("t"));
  PairingMessage message;
  // The default kind is no, itself a valid answer, so a separate flag tells an unknown type from a
  // real "no".
  bool known = false;
  for (const auto& [kind, name] : kKinds) {
    if (type.isString() && type.toString() == QLatin1String(name)) {
      message.kind = kind;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  if (message.kind == Kind::req || message.kind == Kind::res) {
    std::optional<QByteArray> pub = base64Member(object, "pub");
    if (!pub) return std::nullopt;
    message.pub = std::move(*pub);
    message.id = object.value(key("id")).toString();
    const QJsonValue name = object.value(key("name"));
    if (name.isString()) message.name = name.toString();
  } else if (message.kind == Kind::key) {
    std::optional<QByteArray> box = base64Member(object, "box");
    if (!box) return std::nullopt;
    message.box = std::move(*box);
  }
  return message;
}

}  // namespace kovela::ble
