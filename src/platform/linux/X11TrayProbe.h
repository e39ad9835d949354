#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

namespace kovela {

// True when a compositing manager runs on this display (translucent windows blend with what is
// behind them); without one, their transparent pixels show black. Main thread only; true off X11
// (Wayland compositors always composite).
bool compositorPresent();

// Whether an XEmbed system tray (the owner of _NET_SYSTEM_TRAY_S<screen>) runs on this display now,
// and when one starts later: a tray that takes the selection announces it with a MANAGER message to
// the root window, which Qt's connection already receives. Asks the X server once (both atoms in one
// round trip, then the selection's owner); costs nothing while no tray starts (no polling). Inactive
// and never present off X11. Main thread only (Qt's X connection).
class XEmbedTrayWatch final : public QAbstractNativeEventFilter {
 public:
  explicit XEmbedTrayWatch(std::function<void()> onTray);
  ~XEmbedTrayWatch() override;
  XEmbedTrayWatch(const XEmbedTrayWatch&) = delete;
  XEmbedTrayWatch& operator=(const XEmbedTrayWatch&) = delete;

  // A tray ran when the watch was made (onTray is then never called for it).
  bool present() const { return present_; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  std::function<void()> onTray_;
  bool present_ = false;
  std::uint32_t manager_ = 0;    // the MANAGER atom
  std::uint32_t selection_ = 0;  // _NET_SYSTEM_TRAY_S<screen>
};

}  // namespace kovela
