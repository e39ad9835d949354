#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kovela::wire {

// The value of the Bluetooth info characteristic: compact JSON {"id","name","s","v":1}, "s" being
// this machine's sealed hello in standard Base64 ("" without one).
struct BleInfo {
  static constexpr qsizetype kMaxBytes = 64 * 1024;  // far more than a hello with every address

  QString id;
  QString name;
  std::optional<QByteArray> hello;  // the sealed hello; absent when "s" is missing, empty or not strict Base64

  QByteArray encode() const;
  // Nothing unless the bytes (at most kMaxBytes) are a JSON object whose "id" and "name" are texts.
  static std::optional<BleInfo> decode(QByteArrayView bytes);
};

}  // namespace kovela::wire
