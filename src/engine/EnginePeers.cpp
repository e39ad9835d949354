// Peers heard on the LAN and this device's announcements.
#include "engine/Engine.h"

namespace kovela {

void Engine::announce() {}

void Engine::prunePeers() {}

}  // namespace kovela
