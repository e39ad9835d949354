#pragma once

#include "platform/Desktop.h"

namespace kovela {

// Opening through the desktop's handlers, files shown through org.freedesktop.FileManager1
// (else their folder is opened), settings through the desktop's own tool (GNOME, KDE, or a
// stand-alone one).
class XdgDesktop final : public Desktop {
 public:
  void openUrl(const QUrl& url) override;
  void reveal(const QList<QUrl>& files) override;
  bool openSettings(SettingsPage page) override;
};

}  // namespace kovela
