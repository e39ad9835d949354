#pragma once

namespace kovela {

// What one build of kovela-sync is: its version and where its updates come from. Set at build
// time from the CMake cache (KOVELA_UPDATE_URL, KOVELA_UPDATE_PUBLIC_KEY); every program links
// exactly one definition, made by kovela_add_release() (cmake/KovelaHelpers.cmake).
struct Release {
  const char* version;
  const char* manifestUrl;  // the update server's "latest.json" (https); "" for a build without one
  const char* updateKey;    // the update-signing public key, base64; "" for a build without one
};

extern const Release kRelease;

}  // namespace kovela
