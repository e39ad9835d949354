/*
 * Brings up a test machine in a fixed order and takes it down in reverse: first the bus daemon,
 * then the Python process that answers as BlueZ on it, then Bluetooth over a radio that connects
 * to the same bus address. Processes signal readiness through output or a file, so the next step
 * begins on a signal instead of a fixed delay. A test waits by polling through waitFor, which
 * keeps the main event loop turning meanwhile. What Bluetooth reports collects in the machine's
 * lists of notices and prompts and in its log file.
 */
#pragma once

// A machine on the BlueZ stand-in: its own private "system" bus (dbus-daemon) serving the
// stand-in of org.bluez, linked to the other machines' stand-ins through a shared folder; the
// real BlueZ backend and Bluetooth object on their own thread, with an engine stand-in.

#include "bluetooth/BleThread.h"
#include "bluetooth/Bluetooth.h"
#include "fakes/FakeBluetoothHost.h"
#include "LogLines.h"
#include "core/AppLog.h"
#include "platform/Clock.h"
#include "platform/linux/BluezRadio.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace kovela::testing {

// Both halves must hold: the daemon's binary exists, and Python can import the D-Bus and GLib
// modules. QProcess::execute gives a negative number when the program can't start and the exit
// code otherwise, so a missing Python and a failed import both end up as false.
inline bool standInAvailable() {
  return QFile::exists(QStringLiteral("/usr/bin/dbus-daemon")) &&
         QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbus, gi")}) == 0;
}

// Spins the main event loop until the condition holds; false when the time ran out.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds) {
  // The condition is tested before the clock, so one that already holds succeeds even with a limit
  // of 0. The limit is looked at between rounds of event handling, so the wait can run over it by
  // about one round.
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The constructor is not explicit, so a plain QString with the adapter address works wherever
// options are expected.
struct StandInOptions {
  StandInOptions(QString adapterAddress, int linkMtu = 185) : address(std::move(adapterAddress)), mtu(linkMtu) {}
  QString address;  // the adapter's Bluetooth address
  int mtu = 185;
  bool deniedByPolicy = false;
  bool withBluez = true;
  QStringList extra;  // more stand-in switches, e.g. --powered off
};

class StandInBus {
 public:
  StandInBus(const QString& dir, const QString& linkDir, const StandInOptions& options) : options_(options), linkDir_(linkDir) {
    QDir().mkpath(dir);
    address_ = QStringLiteral("unix:path=") + dir + QStringLiteral("/bus");
    // The bus policy is chosen by configuration file, so a denied machine differs from a normal
    // one in what the daemon permits, not in how the processes are started.
    const QString conf = QStringLiteral(KOVELA_BLE_TEST_DIR) +
                         (options.deniedByPolicy ? QStringLiteral("/system-bus-denied.conf") : QStringLiteral("/system-bus.conf"));
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--nofork"), QStringLiteral("--print-address"), QStringLiteral("--config-file=") + conf,
                   QStringLiteral("--address=") + address_});
    daemon_.waitForReadyRead(10'000);
    ready_ = dir + QStringLiteral("/ready");
    if (options.withBluez) startBluez();
  }
  ~StandInBus() {
    stopBluez();
    daemon_.kill();
    daemon_.waitForFinished();
  }

  // Can be called again after stopBluez() to play a BlueZ restart: the bus and its address stay,
  // and the same options are used again.
  void startBluez() {
    // A ready file left by an earlier run would end the wait below at once, before the new process
    // serves anything.
    QFile::remove(ready_);
    bluez_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bluez_.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(KOVELA_BLE_TEST_DIR) + QStringLiteral("/bluez_standin.py"), QStringLiteral("--bus"), address_,
                             QStringLiteral("--address"), options_.address, QStringLiteral("--link-dir"), linkDir_,
                             QStringLiteral("--mtu"), QString::number(options_.mtu), QStringLiteral("--ready"), ready_} +
                     options_.extra);
    // A process that dies early ends the wait too, so a failed start does not cost the full ten
    // seconds.
    waitFor([this] { return QFile::exists(ready_) || bluez_.state() == QProcess::NotRunning; }, 10'000);
  }
  void stopBluez() {
    // Covers a machine built with withBluez off as well as a second stop, including the one from
    // the destructor.
    if (bluez_.state() == QProcess::NotRunning) return;
    bluez_.terminate();
    // The process gets three seconds to leave in its own way before it is killed; the last wait
    // collects it in the killed case.
    if (!bluez_.waitForFinished(3000)) bluez_.kill();
    bluez_.waitForFinished();
  }

  // Sets a property of BlueZ's adapter, as a settings tool would.
  void setPowered(bool on) {
    // Qt keeps connections by name for the whole process, so the adapter address in the name keeps
    // two machines from sharing one. The connection is dropped again below, so the next call opens
    // a new one.
    QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("test-") + options_.address);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/org/bluez/hci0"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Properties.Set takes its value as a D-Bus variant. Without the QDBusVariant wrapper the bool
    // would go out as a plain boolean, and the call's signature would not match.
    call.setArguments({QStringLiteral("org.bluez.Adapter1"), QStringLiteral("Powered"), QVariant::fromValue(QDBusVariant(on))});
    bus.call(call, QDBus::Block, 5000);
    QDBusConnection::disconnectFromBus(QStringLiteral("test-") + options_.address);
  }

  const QString& address() const { return address_; }

 private:
  StandInOptions options_;
  QString linkDir_;
  QString address_;
  QString ready_;
  QProcess daemon_;
  QProcess bluez_;
};

// One whole machine: the bus with its stand-in, and Bluetooth on its own thread over BlueZ.
struct BluezMachine {
  // The bus comes first because its constructor creates the directory that also holds app.log. A
  // QCoreApplication must already exist, as the executor is built on it.
  BluezMachine(const QString& dir, const QString& linkDir, const StandInOptions& options, const QString& id, const QString& name,
               const QString& key)
      : bus(dir, linkDir, options), host(id, name, key), log(dir + QStringLiteral("/app.log")), main(QCoreApplication::instance()) {
    thread = std::make_unique<BleThread>();
    ble = std::make_unique<Bluetooth>(BluetoothServices{host, *thread, main, clock, log}, std::make_unique<BluezRadio>(bus.address()));
    ble->onNotice = [this](const QString& title, const QString& body) { notices.append(title + QStringLiteral(" | ") + body); };
    ble->confirmCode = [this](const QString& deviceName, const QString& code, std::function<void(bool)> reply) {
      prompts.append(deviceName + u' ' + code);
      // The reply comes 300 ms later from the main event loop, so a test has to keep that loop
      // running. The value of answer is copied when the prompt arrives; changing it afterwards
      // affects later prompts. The timer captures no pointer to the machine.
      QTimer::singleShot(300, QCoreApplication::instance(), [reply, yes = answer] { reply(yes); });
    };
    ble->start();
  }
  ~BluezMachine() {
    // This runs before the members are destroyed, so Bluetooth goes while the lists its callbacks
    // append to still exist; they are declared after it and would otherwise go first. The thread
    // follows, since Bluetooth was built on it.
    ble.reset();
    thread.reset();
  }

  // Gives a copy of the first device with that name, or nullopt. In front of :: the name ble means
  // the namespace, in front of -> the member.
  std::optional<ble::Nearby> nearby(const QString& name) const {
    for (const ble::Nearby& n : ble->nearbyDevices()) {
      if (n.name == name) return n;
    }
    return std::nullopt;
  }
  QStringList logLines() const { return logMessages(log.path()); }

  // Declared first, so it is built first and destroyed last: the bus is still there while
  // Bluetooth shuts down.
  StandInBus bus;
  FakeBluetoothHost host;
  AppLog log;
  SystemClock clock;
  QtExecutor main;
  std::unique_ptr<BleThread> thread;
  std::unique_ptr<Bluetooth> ble;
  QStringList notices;
  QStringList prompts;
  bool answer = true;
};

}  // namespace kovela::testing
