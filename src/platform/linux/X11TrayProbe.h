#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

namespace kovela {

// True when an XEmbed system tray (the owner of _NET_SYSTEM_TRAY_S<screen>) runs on this display.
// Main thread only (Qt's X connection); false off X11.
bool xembedTrayPresent();

// True when a compositing manager runs on this display (translucent windows blend with what is
// behind them); without one, their transparent pixels show black. Main thread only; true off X11
// (Wayland compositors always composite).
bool compositorPresent();

// Tells when an XEmbed tray starts on this display: a tray that takes _NET_SYSTEM_TRAY_S<screen>
// announces it with a MANAGER message to the root window, which Qt's connection already receives.
// Costs nothing while no tray starts (no polling). Inactive off X11. Main thread only.
class XEmbedTrayWatch final : public QAbstractNativeEventFilter {
 public:
  explicit XEmbedTrayWatch(std::function<void()> onTray);
  ~XEmbedTrayWatch() override;
  XEmbedTrayWatch(const XEmbedTrayWatch&) = delete;
  XEmbedTrayWatch& operator=(const XEmbedTrayWatch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  std::function<void()> onTray_;
  std::uint32_t manager_ = 0;    // the MANAGER atom
  std::uint32_t selection_ = 0;  // _NET_SYSTEM_TRAY_S<screen>
};

}  // namespace kovela
