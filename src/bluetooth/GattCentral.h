#pragma once

#include "bluetooth/BleError.h"
#include "platform/BleRadio.h"
#include "platform/SerialContext.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <functional>

namespace kovela::ble {

// The central's awaited operations on a remote peripheral: connect (with service and
// characteristic discovery), read and write with response, each bounded by a time limit, and
// completed exactly once by whichever comes first: the radio's answer, the time limit, or the
// end of the connection.
//
// A connection is shared by everyone who connected it: each successful connect gives the caller
// a hold, and `release` ends that hold; the link is closed once nobody holds it. So an info read
// that ends never cuts a pairing or a send that uses the same link.
//
// Not thread-safe: every call, and every completion, on the Bluetooth context.
class GattCentral {
 public:
  static constexpr int kTimeLimitMs = 10'000;

  struct Hold {
    QString peripheral;
    quint64 generation = 0;
  };
  using ConnectDone = std::function<void(const BleResult<Hold>&)>;
  using ReadDone = std::function<void(const BleResult<QByteArray>&)>;
  using WriteDone = std::function<void(const BleStatus&)>;

  GattCentral(BleRadio& radio, SerialExecutor& context, QUuid service, QList<QUuid> characteristics);

  void connect(const QString& peripheral, ConnectDone done);
  void read(const QString& peripheral, const QUuid& characteristic, ReadDone done);
  void write(const QString& peripheral, const QUuid& characteristic, const QByteArray& value, WriteDone done);
  // Ends one hold; the last one closes the link. A hold of a link that has since ended is ignored.
  void release(const Hold& hold);
  int maximumWriteLength(const QString& peripheral) const { return radio_.maximumWriteLength(peripheral); }

  // From the radio: a connection ended.
  void disconnected(const QString& peripheral, const RadioError& error);

  // Exposed for tests.
  int pendingOperations() const { return static_cast<int>(ops_.size()); }
  bool ready(const QString& peripheral) const;

 private:
  struct Waiter {
    quint64 serial;
    ConnectDone done;
  };
  struct Link {
    QList<QUuid> characteristics;  // discovered in the service; ready with all of them
    int holders = 0;
    quint64 generation = 0;
    quint64 attempt = 0;   // the connection attempt under way, 0 when none
    bool closing = false;  // this program closed the link; the radio's report of that is pending
    QList<Waiter> waiters;
  };
  struct Operation {
    QString peripheral;
    ReadDone done;  // writes complete with an empty value
  };

  void attemptFinished(const QString& peripheral, quint64 attempt, const BleStatus& failure);
  void failWaiters(const QString& peripheral, const BleFailure& failure);
  void operation(const QString& peripheral, const QUuid& characteristic, ReadDone done,
                 const std::function<void(quint64 serial)>& issue);
  void finishOperation(quint64 serial, const BleResult<QByteArray>& result);

  BleRadio& radio_;
  SerialExecutor& context_;
  QUuid service_;
  QList<QUuid> characteristics_;
  QHash<QString, Link> links_;
  QMap<quint64, Operation> ops_;
  quint64 serial_ = 0;
};

}  // namespace kovela::ble
