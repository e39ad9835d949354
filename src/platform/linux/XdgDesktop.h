#pragma once

#include "platform/Desktop.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

namespace kovela {

// Opening through the desktop's handlers, files shown through org.freedesktop.FileManager1
// (else their folder is opened), settings through the desktop's own tool (GNOME, KDE, or a
// stand-alone one).
//
// Nothing waits on the bus: the file manager is asked asynchronously, and when it has no owner,
// refuses or has not answered within kTimeoutMs, the folder is opened instead.
class XdgDesktop final : public Desktop {
 public:
  static constexpr int kTimeoutMs = 2'000;

  // The session bus to ask and how a location is opened (tests hand in their own).
  XdgDesktop(QDBusConnection bus, std::function<void(const QUrl&)> open);
  XdgDesktop();
  ~XdgDesktop() override;

  void openUrl(const QUrl& url) override;
  void reveal(const QList<QUrl>& files) override;
  bool openSettings(SettingsPage page) override;

 private:
  QDBusConnection bus_;
  std::function<void(const QUrl&)> open_;
  std::unique_ptr<QObject> context_;  // answers still on their way end with it
};

}  // namespace kovela
