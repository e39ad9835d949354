#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>
#include <variant>

namespace kovela {

// The transport's own errors.
enum class BLEError { timeout, missing };

inline QString describe(BLEError error) {
  switch (error) {
    case BLEError::timeout: return QCoreApplication::translate("Bluetooth", "zaman aşımı");
    case BLEError::missing: return QCoreApplication::translate("Bluetooth", "Kovela servisi bulunamadı");
  }
  return {};
}

// Why a Bluetooth operation failed: one of the transport's own errors or the platform's error,
// kept as the description shown to the user and written to the log.
struct BleFailure {
  QString description;
  static BleFailure of(BLEError error) { return {describe(error)}; }
  // The platform's error when it gave one, otherwise the transport's `fallback`.
  static BleFailure orElse(const std::optional<QString>& platform, BLEError fallback) {
    return platform ? BleFailure{*platform} : of(fallback);
  }
};

using BleStatus = std::optional<BleFailure>;  // none: success
template <class T>
using BleResult = std::variant<T, BleFailure>;

}  // namespace kovela
