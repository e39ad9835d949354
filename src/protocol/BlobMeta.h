#pragma once

#include "protocol/Wire.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kovela::wire {

// The metadata of an image or one file (POST /push-blob, sealed in the X-Meta header).
struct BlobMeta {
  enum class Kind { image, file };

  Stamp stamp;
  std::optional<QString> name;      // the sender's name shown as the origin
  Kind kind = Kind::file;           // anything but "image" reads as a file
  std::optional<QString> fileName;  // as sent; the receiver makes it safe
  std::optional<qint64> size;       // content bytes; read only as a whole number from 0 to 2^53
  QString sha;                      // SHA-256 of the content, 64 lowercase hex
  std::optional<QString> group;     // absent: the file is a group of its own
  int index = 0;
  int count = 1;  // a member that is not a whole number in 2...1e9 reads as 1

  QJsonObject toJson() const;
  // Nothing when "sha" is not a text (the receiver cannot check the content); every other member
  // reads as absent or its default when missing or mistyped.
  static std::optional<BlobMeta> fromJson(const QJsonObject& object);
};

}  // namespace kovela::wire
