#pragma once

#include <QString>

namespace kovela {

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

}  // namespace kovela
