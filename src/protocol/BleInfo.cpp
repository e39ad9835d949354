/*
 * Converts the Bluetooth info value to and from compact JSON. Both directions use the same key
 * constants, so they agree on the member names. Decoding insists on the two texts but treats the
 * sealed hello as optional: a bad one is dropped and the rest is kept.
 */
#include "protocol/BleInfo.h"

#include "core/Base64.h"
#include "protocol/Wire.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace kovela::wire {
namespace {

constexpr char kSealedHello[] = "s";

}  // namespace

QByteArray BleInfo::encode() const {
  return QJsonDocument(QJsonObject{
                           {QLatin1String(field::kVersion), 1},
                           {QLatin1String(field::kId), id},
                           {QLatin1String(field::kName), name},
                           {QLatin1String(kSealedHello), hello ? QString::fromLatin1(base64Encode(*hello)) : QString()},
                       })
      .toJson(QJsonDocument::Compact);
}

std::optional<BleInfo> BleInfo::decode(QByteArrayView bytes) {
  if (bytes.size() > kMaxBytes) return std::nullopt;
  // Input that is not JSON, or is JSON but no object, gives an empty object here, so the text
  // checks below reject it.
  const QJsonObject info = QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), bytes.size())).object();
  const QJsonValue id = info.value(QLatin1String(field::kId));
  const QJsonValue name = info.value(QLatin1String(field::kName));
  if (!id.isString() || !name.isString()) return std::nullopt;
  BleInfo out{id.toString(), name.toString(), std::nullopt};
  const QJsonValue sealed = info.value(QLatin1String(kSealedHello));
  if (sealed.isString()) {
    std::optional<QByteArray> hello = base64DecodeStrict(sealed.toString().toLatin1());
    if (hello && !hello->isEmpty()) out.hello = std::move(*hello);
  }
  return out;
}

}  // namespace kovela::wire
