#pragma once

#include "bluetooth/BluetoothState.h"

#include <QString>

namespace kovela {

struct Transfer;

// The words for a Bluetooth state ("Bluetooth açık", "Bluetooth kapalı"...).
QString bluetoothStateText(BluetoothState state);

// How far a transfer has come, in one line: "→ Bravo · %45 · 12,3 MB/sn" (sending) or
// "← Bravo · %45 · 12,3 MB/sn" (receiving); the rate is left out until one is measured.
QString transferProgressText(const Transfer& transfer);
// The tooltip's line for a transfer: its name, then its progress.
QString transferTooltipLine(const Transfer& transfer);

}  // namespace kovela
