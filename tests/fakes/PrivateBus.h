#pragma once

// A D-Bus session bus of one test alone (a dbus-daemon of its own), ended with the test. Stand-in
// services take names on it that two tests running at once must not share.

#include "fakes/RealServices.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <signal.h>

namespace kovela::testing {

struct PrivateBus {
  // With asSessionBus, it is made the process's session bus (before anything has used one).
  explicit PrivateBus(bool asSessionBus = true) {
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
    address = QString::fromUtf8(readLineWithin(daemon));
    ready = !address.isEmpty();
    if (ready && asSessionBus) qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
  }
  ~PrivateBus() {
    resume();
    if (!connectionName.isEmpty()) QDBusConnection::disconnectFromBus(connectionName);
    daemon.terminate();
    daemon.waitForFinished(5'000);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // A connection of this process to the bus (one per bus).
  QDBusConnection connect() {
    connectionName = QStringLiteral("private-bus-") + QString::number(daemon.processId());
    return QDBusConnection::connectToBus(address, connectionName);
  }
  // The daemon stops answering anything (as a hung one does), and goes on.
  void pause() { ::kill(static_cast<pid_t>(daemon.processId()), SIGSTOP); }
  void resume() { ::kill(static_cast<pid_t>(daemon.processId()), SIGCONT); }

  QProcess daemon;
  QString address;
  QString connectionName;
  bool ready = false;
};

}  // namespace kovela::testing
