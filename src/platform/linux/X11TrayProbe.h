#pragma once

namespace kovela {

// True when an XEmbed system tray (the owner of _NET_SYSTEM_TRAY_S<screen>) runs on this display.
// Main thread only (Qt's X connection); false off X11.
bool xembedTrayPresent();

}  // namespace kovela
