#include "app/StateTexts.h"

namespace kovela {

QString bluetoothStateText(BluetoothState state) {
  switch (state) {
    case BluetoothState::starting: return QStringLiteral("Bluetooth başlatılıyor…");
    case BluetoothState::on: return QStringLiteral("Bluetooth açık");
    case BluetoothState::off: return QStringLiteral("Bluetooth kapalı");
    case BluetoothState::unauthorized: return QStringLiteral("Bluetooth izni yok (BlueZ'nin D-Bus politikası bu kullanıcıya izin vermiyor)");
    case BluetoothState::unavailable: return QStringLiteral("Bluetooth kullanılamıyor");
    case BluetoothState::advertisingFailed: return QStringLiteral("Bluetooth yayını başlamadı");
  }
  return QStringLiteral("Bluetooth kullanılamıyor");
}

}  // namespace kovela
