/*
 * Drives connections, discovery, reads and writes through the radio's callbacks, with one Link per
 * peripheral and one Operation per request in flight. connect queues a waiter and starts an
 * attempt unless one is running; attemptFinished then hands the waiters their holds or their
 * failure. Reads and writes both pass through operation, and the first caller of finishOperation
 * completes them. serial_ numbers waiters, attempts, generations and operations alike, so a late
 * callback or timer finds that its number no longer matches.
 */
#include "bluetooth/GattCentral.h"

namespace kovela::ble {

GattCentral::GattCentral(BleRadio& radio, SerialExecutor& context, QUuid service, QList<QUuid> characteristics)
    : radio_(radio), context_(context), service_(service), characteristics_(std::move(characteristics)) {}

bool GattCentral::ready(const QString& peripheral) const {
  const auto it = links_.constFind(peripheral);
  // The generation test keeps a fresh Link from counting as ready when characteristics_ is empty
  // and both sizes are 0.
  return it != links_.cend() && it->attempt == 0 && it->characteristics.size() == characteristics_.size() &&
         it->generation != 0;
}

void GattCentral::connect(const QString& peripheral, ConnectDone done) {
  Link& link = links_[peripheral];
  if (ready(peripheral)) {
    ++link.holders;
    const Hold hold{peripheral, link.generation};
    context_.post([done = std::move(done), hold] { done(hold); });
    return;
  }
  const quint64 serial = ++serial_;
  link.waiters.append(Waiter{serial, std::move(done)});
  // Each waiter has its own limit: if A connects at 0 ms and B joins at 4,000, A fails at 10,000
  // while the attempt goes on for B until 14,000. After a success the timer finds no waiter and
  // returns.
  context_.postAfter(kTimeLimitMs, [this, peripheral, serial] {
    auto it = links_.find(peripheral);
    if (it == links_.end()) return;
    const auto waiter = std::find_if(it->waiters.begin(), it->waiters.end(), [serial](const Waiter& w) { return w.serial == serial; });
    if (waiter == it->waiters.end()) return;
    const ConnectDone expired = std::move(waiter->done);
    it->waiters.erase(waiter);
    // Nobody waits for the attempt any more: withdraw it from the radio.
    if (it->waiters.isEmpty() && it->attempt != 0 && it->holders == 0) {
      it->attempt = 0;
      it->closing = true;
      radio_.cancelConnection(peripheral);
    }
    expired(BleFailure::of(BLEError::timeout));
  });
  if (link.attempt != 0) return;  // joins the attempt under way

  const quint64 attempt = ++serial_;
  link.attempt = attempt;
  link.characteristics.clear();
  radio_.connect(peripheral, [this, peripheral, attempt](const RadioError& error) {
    if (error) return attemptFinished(peripheral, attempt, BleFailure{*error});
    // A missing link yields a default Link whose attempt is 0, which no real attempt has, so
    // discovery stops there too.
    if (links_.value(peripheral).attempt != attempt) return;
    radio_.discoverServices(peripheral, {service_}, [this, peripheral, attempt](const QList<QUuid>& services, const RadioError& servicesError) {
      if (!services.contains(service_)) return attemptFinished(peripheral, attempt, BleFailure::orElse(servicesError, BLEError::missing));
      if (links_.value(peripheral).attempt != attempt) return;
      radio_.discoverCharacteristics(
          peripheral, service_, characteristics_, [this, peripheral, attempt](const QList<QUuid>& found, const RadioError& charsError) {
            auto it = links_.find(peripheral);
            if (it == links_.end() || it->attempt != attempt) return;
            it->characteristics = found;
            const bool complete = found.size() == characteristics_.size() &&
                                  std::all_of(characteristics_.cbegin(), characteristics_.cend(),
                                              [&](const QUuid& c) { return found.contains(c); });
            attemptFinished(peripheral, attempt, complete ? BleStatus() : BleFailure::orElse(charsError, BLEError::missing));
          });
    });
  });
}

void GattCentral::attemptFinished(const QString& peripheral, quint64 attempt, const BleStatus& failure) {
  auto it = links_.find(peripheral);
  if (it == links_.end() || it->attempt != attempt) return;
  it->attempt = 0;
  if (failure) {
    it->characteristics.clear();
    failWaiters(peripheral, *failure);
    return;
  }
  it->generation = ++serial_;
  const QList<Waiter> waiters = std::exchange(it->waiters, {});
  // All holders are counted before a callback runs: with three waiters, a first callback that
  // releases at once leaves two holders instead of closing the link.
  it->holders += static_cast<int>(waiters.size());
  const Hold hold{peripheral, it->generation};
  for (const Waiter& waiter : waiters) waiter.done(hold);
  // Every waiter timed out while the link came up: nobody holds it.
  if (waiters.isEmpty()) release(Hold{peripheral, it->generation});
}

void GattCentral::failWaiters(const QString& peripheral, const BleFailure& failure) {
  auto it = links_.find(peripheral);
  if (it == links_.end()) return;
  // The list is detached first, so a callback that connects again queues on a fresh list and isn't
  // failed by this loop.
  const QList<Waiter> waiters = std::exchange(it->waiters, {});
  for (const Waiter& waiter : waiters) waiter.done(failure);
}

void GattCentral::release(const Hold& hold) {
  auto it = links_.find(hold.peripheral);
  // A closed link has generation 0 and so does a default Hold; without the last test they would
  // match and the link would be cancelled again.
  if (it == links_.end() || it->generation != hold.generation || hold.generation == 0) return;
  if (--it->holders > 0) return;
  // Closed now: a connect from here on starts a new attempt rather than reuse the closing link.
  it->holders = 0;
  it->generation = 0;
  it->characteristics.clear();
  it->closing = true;
  radio_.cancelConnection(hold.peripheral);
}

// A link that ends by itself takes an attempt under way with it and fails the waiters. The closing
// flag is used up by one report, so a second report during the same attempt counts as that
// attempt's end.
void GattCentral::disconnected(const QString& peripheral, const RadioError& error) {
  const BleFailure failure = BleFailure::orElse(error, BLEError::missing);
  auto it = links_.find(peripheral);
  if (it != links_.end()) {
    // The end of a link this program closed, reported after a new attempt began: that attempt
    // is not affected.
    if (std::exchange(it->closing, false) && it->attempt != 0) return;
    it->characteristics.clear();
    it->holders = 0;
    it->generation = 0;
    it->attempt = 0;
    failWaiters(peripheral, failure);
  }
  // Keys are collected first because finishOperation erases from ops_ and its callback may insert,
  // which would upset the iteration.
  QList<quint64> failed;
  for (auto op = ops_.cbegin(); op != ops_.cend(); ++op) {
    if (op->peripheral == peripheral) failed.append(op.key());
  }
  for (quint64 serial : failed) finishOperation(serial, failure);
}

void GattCentral::operation(const QString& peripheral, const QUuid& characteristic, ReadDone done,
                            const std::function<void(quint64)>& issue) {
  const auto link = links_.constFind(peripheral);
  if (link == links_.cend() || link->generation == 0 || !link->characteristics.contains(characteristic)) {
    context_.post([done = std::move(done)] { done(BleFailure::of(BLEError::missing)); });
    return;
  }
  const quint64 serial = ++serial_;
  // The entry goes in before issue runs, so an answer given from inside the radio call already
  // finds it.
  ops_.insert(serial, Operation{peripheral, std::move(done)});
  context_.postAfter(kTimeLimitMs, [this, serial] { finishOperation(serial, BleFailure::of(BLEError::timeout)); });
  issue(serial);
}

void GattCentral::finishOperation(quint64 serial, const BleResult<QByteArray>& result) {
  const auto it = ops_.find(serial);
  if (it == ops_.end()) return;
  // Moved out and erased before the call: the callback may start another operation, and a later
  // answer or timer finds nothing.
  const ReadDone done = std::move(it->done);
  ops_.erase(it);
  done(result);
}

void GattCentral::read(const QString& peripheral, const QUuid& characteristic, ReadDone done) {
  // Capturing by reference works because operation calls issue before it returns; the radio
  // callback may run later, so it copies the serial.
  operation(peripheral, characteristic, std::move(done), [&](quint64 serial) {
    radio_.read(peripheral, characteristic, [this, serial](const QByteArray& value, const RadioError& error) {
      if (error) return finishOperation(serial, BleFailure{*error});
      finishOperation(serial, value);
    });
  });
}

void GattCentral::write(const QString& peripheral, const QUuid& characteristic, const QByteArray& value, WriteDone done) {
  operation(peripheral, characteristic,
            [done = std::move(done)](const BleResult<QByteArray>& result) {
              if (const auto* failure = std::get_if<BleFailure>(&result)) return done(*failure);
              done(std::nullopt);
            },
            [&](quint64 serial) {
              radio_.write(peripheral, characteristic, value, [this, serial](const RadioError& error) {
                if (error) return finishOperation(serial, BleFailure{*error});
                finishOperation(serial, QByteArray());
              });
            });
}

}  // namespace kovela::ble
