#pragma once

namespace kovela {

// True when an XEmbed system tray (the owner of _NET_SYSTEM_TRAY_S<screen>) runs on this display.
// Main thread only (Qt's X connection); false off X11.
bool xembedTrayPresent();

// True when a compositing manager runs on this display (translucent windows blend with what is
// behind them); without one, their transparent pixels show black. Main thread only; true off X11
// (Wayland compositors always composite).
bool compositorPresent();

}  // namespace kovela
