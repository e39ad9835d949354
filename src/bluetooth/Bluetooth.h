#pragma once

#include "bluetooth/BleError.h"
#include "bluetooth/BluetoothHost.h"
#include "bluetooth/BluetoothState.h"
#include "bluetooth/Framing.h"
#include "protocol/BleFrames.h"
#include "bluetooth/GattCentral.h"
#include "bluetooth/NearbyTable.h"
#include "bluetooth/PairingResponder.h"
#include "core/Lifetime.h"
#include "platform/BleRadio.h"
#include "platform/SerialContext.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kovela {

class AppLog;
class Clock;

struct BluetoothServices {
  BluetoothHost& host;     // the engine; main thread only
  SerialContext& context;  // the Bluetooth context ("KovelaSync.ble"), owned by the caller
  SerialExecutor& main;          // the main thread
  const Clock& clock;
  const AppLog& appLog;
};

// Both Bluetooth roles of this machine over one radio. As a peripheral it publishes the Kovela
// GATT service (info, pairing and message characteristics) and advertises it as "Kovela"; as a
// central it scans for that service, reads each nearby machine's info at most once a minute,
// pairs with a chosen one (P-256 ECDH, a six-digit code both users confirm, then the pairing key
// sealed with the agreed key), and delivers framed engine messages to paired nearby machines.
//
// Threads: everything except the members marked "main thread" lives on the Bluetooth context,
// a serial context of its own. The engine is read and called only on the main thread, and user
// callbacks run there, always queued, never from inside a radio event. Neither side ever waits
// for the other: values cross as queued tasks, and the main thread reads published copies of
// the state and the nearby list.
//
// Failures: operations end in log lines ("BLE gönderim: ...", "BLE okuma (...): ...") and, for
// pairings started here, notices. Nothing is thrown.
class Bluetooth final : private BleRadio::Delegate {
 public:
  static constexpr double kInfoCacheMs = 5'000;
  static constexpr int kPollMs = 1'000;
  static constexpr int kMaxPolls = 90;
  static constexpr int kMaxQueuedSends = 32;  // per device, waiting behind the one being written

  Bluetooth(BluetoothServices services, std::unique_ptr<BleRadio> radio);
  // Ends the context's work (the radio is destroyed on it) before the members go.
  ~Bluetooth() override;
  Bluetooth(const Bluetooth&) = delete;
  Bluetooth& operator=(const Bluetooth&) = delete;

  // Main thread. Installed before start(); called on the main thread.
  std::function<void(const QString& deviceName, const QString& code, std::function<void(bool)> reply)> confirmCode;
  std::function<void(const QString& title, const QString& body)> onNotice;
  std::function<void()> onChange;

  // Main thread: starts the radio on the context. Called once, after the callbacks are installed.
  void start();
  // Any thread: delivers an engine message to each listed device that is near and paired.
  void send(const QByteArray& message, const QStringList& deviceIds);
  // Any thread: starts a pairing with the nearby machine of this device id.
  void pair(const QString& deviceId, const QString& name);

  // Main thread: the published state and the machines seen in the last three minutes, by name.
  BluetoothState state() const { return published_.state; }
  QList<ble::Nearby> nearbyDevices() const;

 private:
  struct Snapshot {
    BluetoothState state = BluetoothState::starting;
    QList<ble::Nearby> nearby;  // every identified machine, with when it was last seen
  };
  struct Initiation;

  // Radio events (context).
  void radioStateChanged(RadioState state) override;
  void serviceAdded(const RadioError& error) override;
  void advertisingStarted(const RadioError& error) override;
  void readRequest(const ReadRequest& request, std::function<void(AttResult, QByteArray)> respond) override;
  void writeRequests(const QList<WriteRequest>& batch, std::function<void(AttResult)> respond) override;
  void discovered(const QString& peripheral) override;
  void disconnected(const QString& peripheral, const RadioError& error) override;

  // Peripheral side (context).
  void infoValue(std::function<void(QByteArray)> serve);
  void pairWrite(const QByteArray& bytes, const QString& central);
  void msgWrite(const QByteArray& bytes, const QString& central);
  void adopt(const ble::PairingResponder::Adopted& adopted);

  // Central side (context).
  void checkInfo(const QString& peripheral);
  void sendMessage(const QString& peripheral, const QByteArray& message);
  void writeFrames(const QString& peripheral, const ble::GattCentral::Hold& hold,
                   const std::shared_ptr<const QList<QByteArray>>& frames, int index);
  void sendFinished(const QString& peripheral);
  void runPairing(const QString& peripheral, const QString& name);
  void pairingReply(const std::shared_ptr<Initiation>& run, const BleResult<QByteArray>& reply);
  void pairingConfirmed(const std::shared_ptr<Initiation>& run, bool confirmed);
  void poll(const std::shared_ptr<Initiation>& run);
  void endPairing(const std::shared_ptr<Initiation>& run, const std::optional<QString>& failureBody, bool release = true);

  // Crossing between the context and the main thread.
  template <class T>
  void fromMain(std::function<T(BluetoothHost&)> read, std::function<void(T)> then);
  void onMain(std::function<void()> task);
  void notice(const QString& title, const QString& body);
  void publish(bool changed);
  void log(const QString& line) const;
  double now() const;

  // Executors whose tasks do nothing once this object is gone.
  class Guarded;

  BluetoothServices services_;
  Lifetime lifetime_;
  std::unique_ptr<Guarded> context_;
  std::unique_ptr<Guarded> main_;
  std::unique_ptr<BleRadio> radio_;

  // Context state.
  BluetoothState state_ = BluetoothState::starting;
  ble::GattCentral central_;
  ble::NearbyTable nearby_;
  ble::Reassembly frames_;
  ble::PairingResponder responder_;
  bool pairingBusy_ = false;
  struct InfoCache {
    QByteArray bytes;
    double at = 0;
  };
  std::optional<InfoCache> infoCache_;
  quint64 infoGeneration_ = 0;  // a build started before the cache was cleared is not kept
  QList<std::function<void(QByteArray)>> infoWaiters_;
  QHash<QString, QList<QByteArray>> sending_;  // per peripheral: messages waiting behind the one being written
  double lastPublishedMs_ = 0;

  // Main thread.
  Snapshot published_;
};

}  // namespace kovela
