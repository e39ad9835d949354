#include "platform/linux/XdgDesktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace kovela {

void XdgDesktop::openUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

void XdgDesktop::reveal(const QList<QUrl>& files) {
  if (files.isEmpty()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
    QStringList uris;
    for (const QUrl& file : files) uris.append(file.toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"), service,
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    bus.asyncCall(call);
    return;
  }
  openUrl(QUrl::fromLocalFile(QFileInfo(files.front().toLocalFile()).absolutePath()));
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
