#pragma once

#include <QString>

namespace kovela {

struct Transfer;

// The Bluetooth object's state, as the interface shows it.
enum class BluetoothState {
  starting,           // the radio has not reported yet
  on,                 // advertising: nearby machines can find and pair with this one
  off,                // the adapter is switched off
  unauthorized,       // the system does not let this user use Bluetooth
  unavailable,        // no adapter, or no Bluetooth service
  advertisingFailed,  // on, but the advertisement was refused
};

// The words for a Bluetooth state ("Bluetooth açık", "Bluetooth kapalı"...).
QString bluetoothStateText(BluetoothState state);

// How far a transfer has come, in one line: "→ Bravo · %45 · 12,3 MB/sn" (sending) or
// "← Bravo · %45 · 12,3 MB/sn" (receiving); the rate is left out until one is measured.
QString transferProgressText(const Transfer& transfer);
// The tooltip's line for a transfer: its name, then its progress.
QString transferTooltipLine(const Transfer& transfer);

}  // namespace kovela
