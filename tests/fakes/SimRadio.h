/*
 * Simulates Bluetooth LE traffic between radios in one process, so that code using BleRadio can
 * run without hardware. A SimAir holds pointers to the attached radios, finds them by address and
 * reports advertisers to scanners on a timer. A SimRadio acting as central looks its peer up there
 * and calls the peer's delegate; the answer comes back through a callback. Radio operations are
 * posted on the shared FakeLoop, so they take effect only as that loop runs. A discovery, read or
 * write that finds its link gone on arrival gets no answer at all.
 */
#pragma once

#include "FakeLoop.h"
#include "platform/BleRadio.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>

namespace kovela {

class SimRadio;

// The air between simulated radios in one process, on a fake loop: every advertising radio is
// heard by every scanning one each `advertiseEveryMs`; every operation reaches the other side
// after `latencyMs`. A radio's address names it both as a peripheral and as a central.
class SimAir {
 public:
  // The first tick finds no radios but starts the repeating timer. That first wait is the default
  // 1000 ms; a changed advertiseEveryMs counts from the next tick on.
  explicit SimAir(FakeLoop& loop) : loop_(loop) { tick(); }
  ~SimAir() { *alive_ = false; }

  int latencyMs = 0;
  int advertiseEveryMs = 1'000;

  FakeLoop& loop() { return loop_; }
  void attach(SimRadio* radio) { radios_.append(radio); }
  void detach(SimRadio* radio) { radios_.removeAll(radio); }
  SimRadio* find(const QString& address) const;

 private:
  void tick();

  FakeLoop& loop_;
  QList<SimRadio*> radios_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One radio that can be peripheral and central at once. links_ holds only the links it opened as a
// central; the other side keeps no record and is not told when a link starts or ends.
class SimRadio final : public BleRadio {
 public:
  SimRadio(SimAir& air, QString address) : air_(air), address_(std::move(address)) { air_.attach(this); }
  ~SimRadio() override {
    *alive_ = false;
    air_.detach(this);
  }

  // Knobs.
  int mtu = 185;                   // the ATT MTU of this radio's links as a central
  bool connectable = true;         // false: connection attempts are never answered
  RadioError connectError;         // a connection attempt fails with this
  RadioError advertisingError;     // advertising fails with this
  RadioError serviceError;         // adding the service fails with this
  // A write that is lost on the way: never answered (the caller's time limit ends it).
  std::function<bool(const QUuid& characteristic, const QByteArray& value)> dropWrite;
  // After this many answered writes as a central, the link drops with `dropError`.
  int disconnectAfterWrites = -1;
  RadioError dropError = QStringLiteral("bağlantı koptu");

  // What happened, for tests.
  int serviceAdds = 0;
  int connects = 0;
  int writes = 0;
  QList<QByteArray> reads;  // values returned by reads as a central, in order
  int readsOf(const QUuid& characteristic) const { return readCount_.value(characteristic); }

  const QString& address() const { return address_; }
  bool advertising() const { return advertising_ && state_ == RadioState::poweredOn; }
  bool scanning() const { return scanning_ && state_ == RadioState::poweredOn; }
  bool linkedTo(const QString& peripheral) const { return links_.contains(peripheral); }
  Delegate* delegate() const { return delegate_; }

  void setState(RadioState state) {
    state_ = state;
    if (state != RadioState::poweredOn) {
      advertising_ = false;
      published_ = false;
      // Walks a copy, because drop() removes from links_ during the loop. scanning_ stays set, so
      // a scan resumes by itself when the state is poweredOn again, while advertising and the
      // service must be set up anew.
      for (const QString& peripheral : QSet<QString>(links_)) drop(peripheral, QStringLiteral("Bluetooth kapandı"));
    }
    later([this, state] {
      if (delegate_) delegate_->radioStateChanged(state);
    });
  }

  // The link to a peripheral ends without this side asking.
  void drop(const QString& peripheral, const RadioError& error) {
    // The link is gone at once but reported after latencyMs. Operations in flight then find no
    // link and stay unanswered, and a second drop reports nothing.
    if (!links_.remove(peripheral)) return;
    later([this, peripheral, error] {
      if (delegate_) delegate_->disconnected(peripheral, error);
    });
  }

  // BleRadio.
  void start(Delegate* delegate) override {
    delegate_ = delegate;
    later([this] { delegate_->radioStateChanged(state_); });
  }
  void removeAllServices() override { published_ = false; }
  void addService(const GattServiceSpec& service) override {
    ++serviceAdds;
    later([this, service] {
      published_ = !serviceError;
      if (published_) service_ = service;
      delegate_->serviceAdded(serviceError);
    });
  }
  void startAdvertising(const AdvertisementData& data) override {
    later([this, data] {
      // The radio is heard only if the data names the service added before, since tick() matches
      // scanners against service_.uuid.
      advertising_ = !advertisingError && data.serviceUuids.contains(service_.uuid);
      delegate_->advertisingStarted(advertisingError);
    });
  }
  void scan(const QList<QUuid>& services, bool) override {
    scanning_ = true;
    scanFor_ = services;
  }
  void connect(const QString& peripheral, std::function<void(RadioError)> done) override {
    ++connects;
    later([this, peripheral, done] {
      // The target is looked up on arrival, so its state after latencyMs counts, not its state at
      // the call. connectError is checked first and applies even to an address nobody has.
      SimRadio* target = air_.find(peripheral);
      if (connectError) return done(connectError);
      if (!target || !target->connectable || target->state_ != RadioState::poweredOn || state_ != RadioState::poweredOn) return;
      links_.insert(peripheral);
      done(std::nullopt);
    });
  }
  void cancelConnection(const QString& peripheral) override { drop(peripheral, std::nullopt); }
  void discoverServices(const QString& peripheral, const QList<QUuid>& services,
                        std::function<void(QList<QUuid>, RadioError)> done) override {
    later([this, peripheral, services, done] {
      SimRadio* target = linked(peripheral);
      if (!target) return;
      QList<QUuid> found;
      if (target->published_ && services.contains(target->service_.uuid)) found.append(target->service_.uuid);
      done(found, std::nullopt);
    });
  }
  void discoverCharacteristics(const QString& peripheral, const QUuid& service, const QList<QUuid>& wanted,
                               std::function<void(QList<QUuid>, RadioError)> done) override {
    later([this, peripheral, service, wanted, done] {
      SimRadio* target = linked(peripheral);
      if (!target) return;
      QList<QUuid> found;
      if (target->published_ && target->service_.uuid == service) {
        for (const GattCharacteristicSpec& c : target->service_.characteristics) {
          if (wanted.contains(c.uuid)) found.append(c.uuid);
        }
      }
      done(found, std::nullopt);
    });
  }
  // A long read: read requests at growing offsets while each answer fills the link (MTU - 1).
  void read(const QString& peripheral, const QUuid& characteristic, std::function<void(QByteArray, RadioError)> done) override {
    ++readCount_[characteristic];
    readFrom(peripheral, characteristic, QByteArray(), std::move(done));
  }
  // A write with response; longer than one write carries, it goes as one batch of prepared writes.
  void write(const QString& peripheral, const QUuid& characteristic, const QByteArray& value,
             std::function<void(RadioError)> done) override {
    later([this, peripheral, characteristic, value, done] {
      SimRadio* target = linked(peripheral);
      if (!target || (dropWrite && dropWrite(characteristic, value))) return;
      QList<WriteRequest> batch;
      if (value.size() <= mtu - 3) {
        batch.append({address_, characteristic, 0, value});
      } else {
        // With mtu 185, 182 bytes still go as one write, while 400 bytes become parts of 180, 180
        // and 40 at offsets 0, 180 and 360. A prepared write also carries its offset, hence 5
        // bytes of header instead of 3.
        for (int offset = 0; offset < value.size(); offset += mtu - 5) {
          batch.append({address_, characteristic, offset, value.mid(offset, mtu - 5)});
        }
      }
      target->delegate_->writeRequests(batch, [this, peripheral, done, alive = std::weak_ptr<bool>(alive_)](AttResult result) {
        // The peripheral may keep this callback and answer after the central has been destroyed.
        if (!alive.lock()) return;
        later([this, peripheral, done, result] {
          if (!links_.contains(peripheral)) return;
          ++writes;
          done(result == AttResult::success ? RadioError() : QStringLiteral("ATT hatası %1").arg(int(result)));
          // Runs after done(), so the last write is still answered: with 3, the third answer
          // arrives and then the link drops. writes is not reset by a reconnect, so each later
          // answer drops the link again unless the test changes the numbers.
          if (disconnectAfterWrites >= 0 && writes >= disconnectAfterWrites) drop(peripheral, dropError);
        });
      });
    });
  }
  int maximumWriteLength(const QString&) const override { return mtu - 3; }

 private:
  friend class SimAir;

  // latencyMs is read when posting, so changing it leaves queued tasks alone. The weak flag
  // discards the tasks of a destroyed radio, which is why they may capture this.
  void later(std::function<void()> task) {
    air_.loop().postAfter(air_.latencyMs, [alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
      if (auto a = alive.lock(); a && *a) task();
    });
  }
  SimRadio* linked(const QString& peripheral) const {
    if (!links_.contains(peripheral) || state_ != RadioState::poweredOn) return nullptr;
    SimRadio* target = air_.find(peripheral);
    return target && target->state_ == RadioState::poweredOn ? target : nullptr;
  }
  // One step of a long read, repeated until an answer is shorter than mtu - 1. With mtu 185, 400
  // bytes arrive as 184, 184 and 32 from offsets 0, 184 and 368. A value of exactly 368 bytes
  // takes a third request, so the delegate must answer an offset at the very end with success and
  // no bytes.
  void readFrom(const QString& peripheral, const QUuid& characteristic, QByteArray gathered,
                std::function<void(QByteArray, RadioError)> done) {
    later([this, peripheral, characteristic, gathered, done] {
      SimRadio* target = linked(peripheral);
      if (!target) return;
      const int offset = static_cast<int>(gathered.size());
      target->delegate_->readRequest(
          {address_, characteristic, offset},
          [this, peripheral, characteristic, gathered, done, alive = std::weak_ptr<bool>(alive_)](AttResult result, QByteArray chunk) {
            if (!alive.lock()) return;
            if (result != AttResult::success) {
              return later([done, result] { done({}, QStringLiteral("ATT hatası %1").arg(int(result))); });
            }
            chunk.truncate(mtu - 1);
            QByteArray all = gathered + chunk;
            if (chunk.size() == mtu - 1) return readFrom(peripheral, characteristic, all, done);
            later([this, peripheral, all, done] {
              if (!links_.contains(peripheral)) return;
              reads.append(all);
              done(all, std::nullopt);
            });
          });
    });
  }

  SimAir& air_;
  QString address_;
  // Null until start(). addService, startAdvertising and a peer's reads and writes use it without
  // a check, so start() has to come first.
  Delegate* delegate_ = nullptr;
  RadioState state_ = RadioState::poweredOn;
  bool published_ = false;
  GattServiceSpec service_;
  bool advertising_ = false;
  bool scanning_ = false;
  QList<QUuid> scanFor_;
  QSet<QString> links_;
  QHash<QUuid, int> readCount_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// If two radios share an address, the one attached first is found. Defined here because it needs
// the complete SimRadio.
inline SimRadio* SimAir::find(const QString& address) const {
  const auto it = std::find_if(radios_.cbegin(), radios_.cend(), [&](SimRadio* r) { return r->address() == address; });
  return it == radios_.cend() ? nullptr : *it;
}

inline void SimAir::tick() {
  for (SimRadio* from : radios_) {
    if (!from->advertising()) continue;
    for (SimRadio* to : radios_) {
      // discovered() is called directly, without latency and inside both loops, so a delegate must
      // not create or destroy a radio in it: that would change radios_ while it is being walked.
      if (to != from && to->scanning() && to->delegate_ && to->scanFor_.contains(from->service_.uuid)) {
        to->delegate_->discovered(from->address());
      }
    }
  }
  loop_.postAfter(advertiseEveryMs, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (auto a = alive.lock(); a && *a) tick();
  });
}

}  // namespace kovela
