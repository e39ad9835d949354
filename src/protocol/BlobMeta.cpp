/*
 * Writes blob metadata as a JSON object and reads it back. Writing fills in every member, with an
 * empty text or 0 for an absent optional. Reading demands only the hash; the other members are
 * judged one by one, so a bad value among them does not cost the rest. The stamp has no object of
 * its own: its members lie beside the others, and Stamp::fromJson gets the same object.
 */
#include "protocol/BlobMeta.h"

#include <QJsonValue>

#include <cmath>

namespace kovela::wire {
namespace {

constexpr char kImage[] = "image";
constexpr char kFile[] = "file";

QLatin1String key(const char* name) { return QLatin1String(name); }

std::optional<QString> textOf(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(key(name));
  return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

}  // namespace

QJsonObject BlobMeta::toJson() const {
  return {{key(field::kVersion), 1},
          {key(field::kId), stamp.id.value_or(QString())},
          {key(field::kFrom), stamp.from.value_or(QString())},
          {key(field::kName), name.value_or(QString())},
          {key(field::kTs), stamp.ts.value_or(0)},
          {key(field::kKind), key(kind == Kind::image ? kImage : kFile)},
          {key(field::kFileName), fileName.value_or(QString())},
          {key(field::kSize), size.value_or(0)},
          {key(field::kSha), sha},
          {key(field::kGroup), group.value_or(QString())},
          {key(field::kIndex), index},
          {key(field::kCount), count}};
}

std::optional<BlobMeta> BlobMeta::fromJson(const QJsonObject& object) {
  std::optional<QString> sha = textOf(object, field::kSha);
  if (!sha) return std::nullopt;
  BlobMeta meta;
  meta.sha = std::move(*sha);
  meta.stamp = Stamp::fromJson(object);
  meta.name = textOf(object, field::kName);
  // A missing kind is an empty optional, which equals no text, so it becomes a file too.
  meta.kind = textOf(object, field::kKind) == QLatin1String(kImage) ? Kind::image : Kind::file;
  meta.fileName = textOf(object, field::kFileName);
  meta.group = textOf(object, field::kGroup);
  const QJsonValue size = object.value(key(field::kSize));
  constexpr double kMaxExact = 9007199254740992.0;  // 2^53: every whole number below is exact
  // The range is checked before the cast, since converting a double that qint64 cannot hold is
  // undefined; -1 or 1e300 leaves the size absent.
  if (size.isDouble() && size.toDouble() >= 0 && size.toDouble() <= kMaxExact) meta.size = static_cast<qint64>(size.toDouble());
  const QJsonValue index = object.value(key(field::kIndex));
  meta.index = index.isDouble() ? index.toInt(0) : 0;
  const QJsonValue countValue = object.value(key(field::kCount));
  const double count = countValue.toDouble();
  // 3 stays 3, while 2.5, 1 and the text "3" all give 1; the upper bound keeps the cast within
  // int.
  meta.count = countValue.isDouble() && std::floor(count) == count && count >= 2 && count <= 1e9 ? static_cast<int>(count) : 1;
  return meta;
}

}  // namespace kovela::wire
