#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace kovela {

// What Bluetooth needs from the sync engine. The engine is a main-thread object: Bluetooth calls
// these only on the main thread, never from its own context.
class BluetoothHost {
 public:
  virtual ~BluetoothHost() = default;
  virtual QString id() const = 0;
  virtual QString name() const = 0;
  virtual QString key() const = 0;
  // This machine's sealed Bluetooth hello; nothing when sealing fails.
  virtual std::optional<QByteArray> bleHello() const = 0;
  // A nearby machine's hello: its (id, name) when it is genuine for our pairing key.
  virtual std::optional<std::pair<QString, QString>> onBLEHello(const QByteArray& hello) = 0;
  // A whole message that arrived over Bluetooth.
  virtual void receiveBLE(const QByteArray& message) = 0;
  // Adopts a pairing key received from the initiator of a pairing.
  virtual void setKey(const QString& key) = 0;
};

}  // namespace kovela
