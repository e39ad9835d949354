// One build's release values; KOVELA_RELEASE_* come from kovela_add_release() in CMake.
#include "app/Release.h"

namespace kovela {

const Release kRelease{KOVELA_RELEASE_VERSION, KOVELA_RELEASE_MANIFEST_URL, KOVELA_RELEASE_UPDATE_KEY};

}  // namespace kovela
