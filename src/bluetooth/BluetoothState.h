#pragma once

namespace kovela {

// Where Bluetooth stands, as the menu, the panel and the permissions window show it (their words
// are chosen by the interface).
enum class BluetoothState {
  starting,           // the radio has not reported yet
  unauthorized,       // the system does not let this user use Bluetooth
  off,                // the adapter is switched off
  unavailable,        // no adapter, or no Bluetooth service
  on,                 // advertising: nearby machines can find and pair with this one
  advertisingFailed,  // on, but the advertisement was refused
};

}  // namespace kovela
