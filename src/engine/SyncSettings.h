#pragma once

#include "core/Settings.h"

namespace kovela::setting {

// The sync engine's settings keys.
inline constexpr TextSetting deviceId{"deviceId"};
inline constexpr TextSetting legacyKey{"key"};  // left by older installations; read once, then removed
inline constexpr ListSetting manualPeers{"manualPeers"};
inline constexpr FlagSetting enabled{"enabled", true};
inline constexpr FlagSetting syncFiles{"syncFiles", true};
inline constexpr FlagSetting skipSecrets{"skipSecrets", true};
inline constexpr FlagSetting phoneAccess{"phoneAccess", false};
inline constexpr ListSetting knownDevices{"knownDevices"};
inline constexpr FlagSetting keyInFile{"keyInFile", false};  // the user chose the private key file over the keyring

}  // namespace kovela::setting
