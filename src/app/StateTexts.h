#pragma once

#include "bluetooth/BluetoothState.h"

#include <QString>

namespace kovela {

// The words for a Bluetooth state ("Bluetooth açık", "Bluetooth kapalı"...).
QString bluetoothStateText(BluetoothState state);

}  // namespace kovela
