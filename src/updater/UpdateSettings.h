#pragma once

#include "core/Settings.h"

namespace kovela::setting {

// The updater's settings keys.
inline constexpr FlagSetting autoUpdate{"autoUpdate", true};
inline constexpr TextSetting justUpdatedTo{"justUpdatedTo"};

}  // namespace kovela::setting
