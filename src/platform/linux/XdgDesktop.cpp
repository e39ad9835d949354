#include "platform/linux/XdgDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace kovela {

XdgDesktop::XdgDesktop(QDBusConnection bus, std::function<void(const QUrl&)> open)
    : bus_(std::move(bus)), open_(std::move(open)), context_(std::make_unique<QObject>()) {}
XdgDesktop::XdgDesktop() : XdgDesktop(QDBusConnection::sessionBus(), [](const QUrl& url) { QDesktopServices::openUrl(url); }) {}
XdgDesktop::~XdgDesktop() = default;

void XdgDesktop::openUrl(const QUrl& url) { open_(url); }

void XdgDesktop::reveal(const QList<QUrl>& files) {
  if (files.isEmpty()) return;
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(files.front().toLocalFile()).absolutePath());
  if (!bus_.isConnected()) {
    openUrl(folder);
    return;
  }
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  QStringList uris;
  for (const QUrl& file : files) uris.append(file.toString(QUrl::FullyEncoded));
  QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"), service,
                                                     QStringLiteral("ShowItems"));
  call << uris << QString();
  // Only a file manager that already runs is asked; none (or one that fails or hangs) means the
  // folder is opened through the desktop's handler.
  call.setAutoStartService(false);
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kTimeoutMs), context_.get());
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, context_.get(), [this, folder](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    if (done->isError()) openUrl(folder);
  });
}

bool XdgDesktop::openSettings(SettingsPage page) {
  QList<QStringList> candidates;
  switch (page) {
    case SettingsPage::Network:
      candidates = {{QStringLiteral("gnome-control-center"), QStringLiteral("network")},
                    {QStringLiteral("systemsettings"), QStringLiteral("kcm_networkmanagement")},
                    {QStringLiteral("nm-connection-editor")}};
      break;
    case SettingsPage::Bluetooth:
      candidates = {{QStringLiteral("gnome-control-center"), QStringLiteral("bluetooth")},
                    {QStringLiteral("systemsettings"), QStringLiteral("kcm_bluetooth")},
                    {QStringLiteral("blueman-manager")}};
      break;
    case SettingsPage::Notifications:
      candidates = {{QStringLiteral("gnome-control-center"), QStringLiteral("notifications")},
                    {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")},
                    {QStringLiteral("xfce4-notifyd-config")}};
      break;
    case SettingsPage::Accessibility:
      candidates = {{QStringLiteral("gnome-control-center"), QStringLiteral("universal-access")},
                    {QStringLiteral("systemsettings"), QStringLiteral("kcm_access")}};
      break;
  }
  for (const QStringList& command : candidates) {
    const QString program = QStandardPaths::findExecutable(command.front());
    if (!program.isEmpty()) return QProcess::startDetached(program, command.mid(1));
  }
  return false;
}

}  // namespace kovela
