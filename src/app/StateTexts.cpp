/*
 * Builds the short user-facing strings for a Bluetooth state and for a transfer, purely from the
 * values passed in; the tooltip line is the transfer's name put before the same progress text.
 */
#include "app/StateTexts.h"

#include "core/ByteFormat.h"
#include "engine/Transfers.h"

#include <QCoreApplication>

namespace kovela {

QString bluetoothStateText(BluetoothState state) {
  switch (state) {
    case BluetoothState::starting: return QCoreApplication::translate("StateTexts", "Bluetooth başlatılıyor…");
    case BluetoothState::on: return QCoreApplication::translate("StateTexts", "Bluetooth açık");
    case BluetoothState::off: return QCoreApplication::translate("StateTexts", "Bluetooth kapalı");
    case BluetoothState::unauthorized: return QCoreApplication::translate("StateTexts", "Bluetooth izni yok (BlueZ'nin D-Bus politikası bu kullanıcıya izin vermiyor)");
    case BluetoothState::unavailable: return QCoreApplication::translate("StateTexts", "Bluetooth kullanılamıyor");
    case BluetoothState::advertisingFailed: return QCoreApplication::translate("StateTexts", "Bluetooth yayını başlamadı");
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators can catch a
  // new state; a value outside the enumerators ends here.
  return QCoreApplication::translate("StateTexts", "Bluetooth kullanılamıyor");
}

QString transferProgressText(const Transfer& transfer) {
  QString text = (transfer.outgoing ? QStringLiteral("→ ") : QStringLiteral("← ")) + transfer.peer +
                 QStringLiteral(" · %") + QString::number(transfer.percent);
  // Below 1 byte per second the rate is dropped; the cast cuts any fraction, so 1.9 is formatted
  // as 1.
  if (transfer.bytesPerSecond >= 1) {
    text += QStringLiteral(" · ") + formatByteCount(static_cast<std::int64_t>(transfer.bytesPerSecond)) + QStringLiteral("/sn");
  }
  return text;
}

QString transferTooltipLine(const Transfer& transfer) {
  return transfer.name + u' ' + transferProgressText(transfer);
}

}  // namespace kovela
