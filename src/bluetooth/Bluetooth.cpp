/*
 * Plays both GATT roles over one radio: it answers other machines' reads and writes, and it
 * connects out to read their info, send framed messages and pair. Radio events and role state stay
 * on the Bluetooth context; a step that needs the engine or a user callback hops to the main
 * thread, and its result hops back as a new task. The longer operations are therefore chains of
 * continuations, and state may change between two links. A chain that obtained a connection hold
 * carries it along and releases it when it finishes.
 */
#include "bluetooth/Bluetooth.h"

#include "bluetooth/BleUuids.h"
#include "core/AppLog.h"
#include "core/Base64.h"
#include "core/RandomHex.h"
#include "core/Text.h"
#include "protocol/BleInfo.h"
#include "protocol/BlePairing.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QJsonObject>

namespace kovela {

using namespace ble;

namespace {

QString pairedBody() { return QCoreApplication::translate("Bluetooth", "Bluetooth ile eşleştin. Artık pano bu cihazla ortak."); }
QString failedTitle() { return QCoreApplication::translate("Bluetooth", "Eşleştirilemedi"); }
QString goneBody() { return QCoreApplication::translate("Bluetooth", "Cihaz artık yakında görünmüyor."); }
QString connectionBody(const QString& why) { return QCoreApplication::translate("Bluetooth", "Bluetooth bağlantısı kurulamadı: %1").arg(why); }

// The pairing characteristic is both written and read because a pairing answer is never pushed:
// the initiator writes a message, then reads the same characteristic for the reply.
GattServiceSpec serviceLayout() {
  using namespace gatt;
  return {kService,
          true,
          {{kInfoChar, kPropertyRead, kPermissionReadable},
           {kPairChar, kPropertyRead | kPropertyWrite, kPermissionReadable | kPermissionWriteable},
           {kMsgChar, kPropertyWrite, kPermissionWriteable}}};
}

}  // namespace

// The lifetime is checked when a task runs, not when it is posted, so tasks still queued or
// delayed at destruction are dropped as well. This is what lets the tasks below capture a bare
// `this`.
class Bluetooth::Guarded final : public SerialExecutor {
 public:
  Guarded(SerialExecutor& inner, Lifetime::Watch alive) : inner_(inner), alive_(std::move(alive)) {}
  void post(std::function<void()> task) override { inner_.post(wrap(std::move(task))); }
  void postAfter(int ms, std::function<void()> task) override { inner_.postAfter(ms, wrap(std::move(task))); }

 private:
  std::function<void()> wrap(std::function<void()> task) const {
    return [alive = alive_, task = std::move(task)] {
      if (Lifetime::lives(alive)) task();
    };
  }
  SerialExecutor& inner_;
  Lifetime::Watch alive_;
};

// One pairing this machine started, from the request to its end.
struct Bluetooth::Initiation {
  QString peripheral;
  QString name;
  // Empty until the connection succeeds; endPairing releases it only when it is set.
  std::optional<GattCentral::Hold> hold;
  // Kept from the request to the reply, since the secrets are derived from this same key pair.
  std::optional<P256KeyPair> keys;
  // Set once the reply's secrets are derived, and used after the user confirms, to seal the
  // engine's key.
  QByteArray pairKey;
  int polls = 0;
};

// Members are built in declaration order, which matters here: both executors take a watch from
// lifetime_, and central_ is built from the radio and context that precede it.
Bluetooth::Bluetooth(BluetoothServices services, std::unique_ptr<BleRadio> radio)
    : services_(services),
      context_(std::make_unique<Guarded>(services.context, lifetime_.watch())),
      main_(std::make_unique<Guarded>(services.main, lifetime_.watch())),
      radio_(std::move(radio)),
      central_(*radio_, *context_, kService, {kInfoChar, kPairChar, kMsgChar}) {}

Bluetooth::~Bluetooth() {
  // Ending the lifetime first turns the guarded tasks still queued into no-ops. The final task
  // goes to the caller's context directly, because the guarded executor would now drop it and the
  // radio would not be destroyed on its own thread.
  lifetime_.end();
  services_.context.finish([this] { radio_.reset(); });
}

double Bluetooth::now() const { return services_.clock.nowMs(); }

void Bluetooth::log(const QString& line) const { services_.appLog(line); }

void Bluetooth::onMain(std::function<void()> task) { main_->post(std::move(task)); }

// Runs `read` on the main thread and `then` back on the context with its value. Both hops are
// guarded, so `then` is not called if this object ends in between. Other context tasks can run
// before `then` does, so it must not assume that state seen before the call still holds. Callers
// name T because it cannot be deduced from a lambda.
template <class T>
void Bluetooth::fromMain(std::function<T(BluetoothHost&)> read, std::function<void(T)> then) {
  main_->post([this, read = std::move(read), then = std::move(then)] {
    T value = read(services_.host);
    context_->post([then, value = std::move(value)] { then(value); });
  });
}

void Bluetooth::notice(const QString& title, const QString& body) {
  onMain([this, title, body] {
    if (onNotice) onNotice(title, body);
  });
}

// The snapshot is copied on the context and stored on the main thread, so published_ is touched by
// one thread and needs no lock. With `changed` false the copy is refreshed without calling
// onChange. Either way the one-second interval used in discovered starts again.
void Bluetooth::publish(bool changed) {
  Snapshot snapshot{state_, nearby_.identified()};
  lastPublishedMs_ = now();
  onMain([this, snapshot = std::move(snapshot), changed] {
    published_ = snapshot;
    if (changed && onChange) onChange();
  });
}

// --- main thread -------------------------------------------------------------------------------

void Bluetooth::start() {
  context_->post([this] { radio_->start(this); });
}

void Bluetooth::send(const QByteArray& message, const QStringList& deviceIds) {
  context_->post([this, message, deviceIds] {
    // Ids are matched to peripherals when this task runs, not when send was called; a device the
    // table does not return is skipped without a log line.
    for (const QString& peripheral : nearby_.pairedPeripherals(deviceIds)) sendMessage(peripheral, message);
  });
}

void Bluetooth::pair(const QString& deviceId, const QString& name) {
  context_->post([this, deviceId, name] {
    // Both checks run on the context, where pairingBusy_ lives, so two quick requests cannot both
    // pass. The second gets a notice, and the pairing under way is left alone.
    const std::optional<QString> peripheral = nearby_.peripheralFor(deviceId);
    if (pairingBusy_ || !peripheral) {
      notice(failedTitle(), goneBody());
      return;
    }
    pairingBusy_ = true;
    runPairing(*peripheral, name);
  });
}

QList<Nearby> Bluetooth::nearbyDevices() const {
  const double t = services_.clock.nowMs();
  QList<Nearby> out;
  for (const Nearby& entry : published_.nearby) {
    // Age is measured against the time of this call, so an entry drops out of the list even when
    // nothing new has been published.
    if (t - entry.lastSeen < NearbyTable::kListedMs) out.append(entry);
  }
  return out;  // published in name order
}

// --- radio state and the peripheral role -------------------------------------------------------

void Bluetooth::radioStateChanged(RadioState state) {
  switch (state) {
    case RadioState::poweredOn:
      // Old services are removed first, so a repeated power-on does not add the layout twice.
      // Adding it continues in serviceAdded, which starts advertising, and then in
      // advertisingStarted, which sets the state. That is why this case returns without
      // publishing.
      radio_->removeAllServices();
      radio_->addService(serviceLayout());
      // The central role starts scanning at every power-on; it never changes the state text.
      radio_->scan({kService}, true);
      return;
    case RadioState::unauthorized: state_ = BluetoothState::unauthorized; break;
    case RadioState::poweredOff: state_ = BluetoothState::off; break;
    case RadioState::unknown:
    case RadioState::resetting:
    case RadioState::unsupported: state_ = BluetoothState::unavailable; break;
  }
  publish(true);
}

void Bluetooth::serviceAdded(const RadioError& error) {
  if (error) {
    log(QStringLiteral("BLE servis eklenemedi: ") + *error);
    return;
  }
  radio_->startAdvertising({QString::fromLatin1(kLocalName), {kService}});
}

void Bluetooth::advertisingStarted(const RadioError& error) {
  state_ = error ? BluetoothState::advertisingFailed : BluetoothState::on;
  log(QStringLiteral("BLE yayın: ") + error.value_or(QStringLiteral("tamam")));
  publish(true);
}

// Serves the info value from the cache, from a build under way, or from a new build. Bytes cached
// at 10,000 ms are served up to 14,999 ms; a request at 15,000 ms starts a build.
void Bluetooth::infoValue(std::function<void(QByteArray)> serve) {
  if (infoCache_ && now() - infoCache_->at < kInfoCacheMs) {
    serve(infoCache_->bytes);
    return;
  }
  infoWaiters_.append(std::move(serve));
  if (infoWaiters_.size() > 1) return;  // a build is under way; it serves everyone waiting
  struct Identity {
    QString id, name;
    std::optional<QByteArray> hello;
  };
  // Remembered so that the continuation can tell whether adopt cleared the cache meanwhile. If it
  // did, the bytes still answer those waiting but are not kept.
  const quint64 generation = infoGeneration_;
  fromMain<Identity>([](BluetoothHost& host) { return Identity{host.id(), host.name(), host.bleHello()}; },
                     [this, generation](const Identity& me) {
                       const QByteArray bytes = wire::BleInfo{me.id, me.name, me.hello}.encode();
                       if (generation == infoGeneration_) infoCache_ = InfoCache{bytes, now()};
                       // The list is emptied before the waiters run, so one that asks for the info
                       // again joins a new list instead of changing the one being walked.
                       for (const auto& waiter : std::exchange(infoWaiters_, {})) waiter(bytes);
                     });
}

void Bluetooth::readRequest(const ReadRequest& request, std::function<void(AttResult, QByteArray)> respond) {
  if (request.characteristic != kInfoChar && request.characteristic != kPairChar) {
    respond(AttResult::readNotPermitted, {});
    return;
  }
  // A long value is read in pieces, each request naming where it continues. For a 50-byte value,
  // offset 50 succeeds with no bytes and marks the end, while offset 51 is an invalid offset.
  const int offset = request.offset;
  auto serve = [respond = std::move(respond), offset](const QByteArray& value) {
    if (offset > value.size()) return respond(AttResult::invalidOffset, {});
    respond(AttResult::success, value.mid(offset));
  };
  if (request.characteristic == kInfoChar) return infoValue(std::move(serve));
  // The answer depends on which central asks. Three replies are complete as they stand; `res` also
  // carries this machine's id and name, which have to come from the main thread.
  switch (responder_.read(request.central)) {
    case PairingResponder::Reply::no: return serve(PairingMessage{PairingMessage::Kind::no}.encode());
    case PairingResponder::Reply::ok: return serve(PairingMessage{PairingMessage::Kind::ok}.encode());
    case PairingResponder::Reply::wait: return serve(PairingMessage{PairingMessage::Kind::wait}.encode());
    case PairingResponder::Reply::res: break;
  }
  // Copied before the hop, because responder_ belongs to the context and the lambda that reads the
  // engine runs on the main thread.
  const QByteArray pub = responder_.publicKey();
  fromMain<std::pair<QString, QString>>([](BluetoothHost& host) { return std::make_pair(host.id(), host.name()); },
                                        [serve = std::move(serve), pub](const std::pair<QString, QString>& me) {
                                          serve(PairingMessage{PairingMessage::Kind::res, me.first, me.second, pub, {}}.encode());
                                        });
}

void Bluetooth::writeRequests(const QList<WriteRequest>& batch, std::function<void(AttResult)> respond) {
  if (batch.isEmpty()) return;
  // The whole batch is attributed to the central of its first request, which is why an empty batch
  // has to return before this.
  const QString central = batch.first().central;
  const QList<std::pair<QUuid, QByteArray>> buffers = assembleWrites(batch);
  // The write is acknowledged before its content is handled, so success says nothing about the
  // outcome. Handling still happens within this call, so a read request that follows on the
  // context finds the responder already updated.
  respond(AttResult::success);
  for (const auto& [characteristic, bytes] : buffers) {
    if (characteristic == kPairChar) pairWrite(bytes, central);
    if (characteristic == kMsgChar) msgWrite(bytes, central);
  }
}

void Bluetooth::msgWrite(const QByteArray& bytes, const QString& central) {
  // Frames gather per central, and the engine is called only when add returns a message.
  if (std::optional<QByteArray> message = frames_.add(central, bytes, now())) {
    onMain([this, message = std::move(*message)] { services_.host.receiveBLE(message); });
  }
}

void Bluetooth::pairWrite(const QByteArray& bytes, const QString& central) {
  const PairingResponder::WriteOutcome outcome = responder_.write(bytes, central, now());
  // An adoption can result from a write or from the user's answer below, so both places pass it to
  // adopt.
  if (outcome.adopted) adopt(*outcome.adopted);
  if (!outcome.prompt) return;
  const PairingResponder::Prompt prompt = *outcome.prompt;
  onMain([this, prompt] {
    if (!confirmCode) return;
    const Lifetime::Watch alive = lifetime_.watch();
    confirmCode(prompt.name, prompt.code, [this, alive, central = prompt.central](bool confirmed) {
      // The reply closure is held by the interface and is not wrapped by Guarded, so it must check
      // the lifetime itself before it reaches context_ through `this`.
      if (!Lifetime::lives(alive)) return;
      context_->post([this, central, confirmed] {
        if (const std::optional<PairingResponder::Adopted> adopted = responder_.answer(central, confirmed)) adopt(*adopted);
      });
    });
  });
}

void Bluetooth::adopt(const PairingResponder::Adopted& adopted) {
  onMain([this, adopted] {
    // The key is set before the cache is cleared, so a build started after the clearing reads a
    // hello made under the new key. In the reverse order, a build falling between the two steps
    // could cache the old hello for up to five seconds.
    services_.host.setKey(adopted.key);
    context_->post([this] {
      infoCache_.reset();
      ++infoGeneration_;
    });
    if (onNotice) onNotice(QCoreApplication::translate("Bluetooth", "Eşleşti: %1").arg(adopted.name), pairedBody());
  });
}

// --- the central role: scanning and info reads -------------------------------------------------

void Bluetooth::discovered(const QString& peripheral) {
  // The table records the sighting and tells whether an info read is due, so repeated
  // advertisements do not each open a connection.
  if (nearby_.advertised(peripheral, now())) checkInfo(peripheral);
  // Keep the published "last seen" times fresh, without a copy per advertisement.
  if (now() - lastPublishedMs_ >= 1'000) publish(false);
}

void Bluetooth::disconnected(const QString& peripheral, const RadioError& error) { central_.disconnected(peripheral, error); }

// Connects, reads and decodes the info, has the engine judge the hello, then stores the entry. The
// hold is captured by each step so that the link stays open until the chain ends; after a
// successful connect, every exit has to release it.
void Bluetooth::checkInfo(const QString& peripheral) {
  const QString logPrefix = QStringLiteral("BLE okuma (") + peripheral.left(8) + QStringLiteral("): ");
  central_.connect(peripheral, [this, peripheral, logPrefix](const BleResult<GattCentral::Hold>& connected) {
    if (const auto* failure = std::get_if<BleFailure>(&connected)) return log(logPrefix + failure->description);
    const GattCentral::Hold hold = std::get<GattCentral::Hold>(connected);
    central_.read(peripheral, kInfoChar, [this, peripheral, logPrefix, hold](const BleResult<QByteArray>& value) {
      if (const auto* failure = std::get_if<BleFailure>(&value)) {
        central_.release(hold);
        return log(logPrefix + failure->description);
      }
      const std::optional<wire::BleInfo> info = wire::BleInfo::decode(std::get<QByteArray>(value));
      if (!info) return central_.release(hold);
      const std::optional<QByteArray>& hello = info->hello;
      // The name comes from the other machine, so its length is limited here. The false and 0 are
      // placeholders that `store` replaces, with the time taken then because the engine's check
      // may add a hop.
      const Nearby entry{info->id, graphemePrefix(info->name, PairingResponder::kMaxNameLength), false, 0};
      auto store = [this, peripheral, hold, entry](bool paired) {
        Nearby stored = entry;
        stored.paired = paired;
        stored.lastSeen = now();
        nearby_.store(peripheral, stored);
        publish(true);
        central_.release(hold);
      };
      // Without a hello there is nothing for the engine to check, and the machine is listed as
      // unpaired. With one, it counts as paired only if the engine recognises it.
      if (!hello) return store(false);
      fromMain<bool>([hello = *hello](BluetoothHost& host) { return host.onBLEHello(hello).has_value(); }, store);
    });
  });
}

// --- the central role: messages ----------------------------------------------------------------

void Bluetooth::sendMessage(const QString& peripheral, const QByteArray& message) {
  // One message at a time per device: frames of two messages never interleave, and one send
  // ending never closes the link under another.
  auto queued = sending_.find(peripheral);
  // An entry in sending_ means that a send is under way, even when its list is empty. The message
  // being written is not in the list, so with a limit of 32 a device can have 33 messages pending,
  // and the 34th is dropped with a log line.
  if (queued != sending_.end()) {
    if (queued->size() < kMaxQueuedSends) {
      queued->append(message);
    } else {
      log(QStringLiteral("BLE gönderim: sıra dolu"));
    }
    return;
  }
  // Marked busy before connecting, so a message sent while the link is being set up waits its
  // turn.
  sending_.insert(peripheral, {});

  quint32 messageId = 0;
  secureRandom(reinterpret_cast<unsigned char*>(&messageId), sizeof messageId);
  central_.connect(peripheral, [this, peripheral, message, messageId](const BleResult<GattCentral::Hold>& connected) {
    if (const auto* failure = std::get_if<BleFailure>(&connected)) {
      log(QStringLiteral("BLE gönderim: ") + failure->description);
      return sendFinished(peripheral);
    }
    const GattCentral::Hold hold = std::get<GattCentral::Hold>(connected);
    // The frame size depends on this connection's write length, so the message can be split only
    // once connected. No value means it is too large and is logged; an empty list means there is
    // nothing to write.
    const std::optional<QList<QByteArray>> frames =
        makeFrames(message, messageId, framePayloadSize(central_.maximumWriteLength(peripheral)));
    if (!frames || frames->isEmpty()) {
      central_.release(hold);
      if (!frames) log(QStringLiteral("BLE gönderim: ileti çok büyük"));
      return sendFinished(peripheral);
    }
    writeFrames(peripheral, hold, std::make_shared<const QList<QByteArray>>(*frames), 0);
  });
}

// Frames one after another, each after the previous write's response.
void Bluetooth::writeFrames(const QString& peripheral, const GattCentral::Hold& hold,
                            const std::shared_ptr<const QList<QByteArray>>& frames, int index) {
  // For three frames the calls with index 0, 1 and 2 write, and the call with 3 releases the link
  // and finishes. A failed write abandons the remaining frames without a retry.
  if (index == frames->size()) {
    central_.release(hold);
    return sendFinished(peripheral);
  }
  central_.write(peripheral, kMsgChar, frames->at(index), [this, peripheral, hold, frames, index](const BleStatus& failure) {
    if (failure) {
      central_.release(hold);
      log(QStringLiteral("BLE gönderim: ") + failure->description);
      return sendFinished(peripheral);
    }
    writeFrames(peripheral, hold, frames, index + 1);
  });
}

// Every end of a send must come through here; otherwise the entry would stay and later messages to
// that device would only queue up.
void Bluetooth::sendFinished(const QString& peripheral) {
  auto queued = sending_.find(peripheral);
  if (queued == sending_.end()) return;
  if (queued->isEmpty()) {
    sending_.erase(queued);
    return;
  }
  const QByteArray message = queued->takeFirst();
  const QList<QByteArray> rest = *queued;
  // The entry goes first because sendMessage would take it for a running send and queue the
  // message again. With B, C and D waiting, B is taken out, sendMessage starts it with an empty
  // list, and C and D are then put back behind it.
  sending_.erase(queued);
  sendMessage(peripheral, message);
  sending_[peripheral] = rest;
}

// --- the central role: pairing as initiator ----------------------------------------------------

void Bluetooth::endPairing(const std::shared_ptr<Initiation>& run, const std::optional<QString>& failureBody, bool release) {
  // `release` is false when the connection itself failed and there is no hold. An empty
  // `failureBody` ends the run without a failure notice, as after success or a refusal on this
  // machine.
  if (release && run->hold) central_.release(*run->hold);
  if (failureBody) notice(failedTitle(), *failureBody);
  // Cleared in a later task, so a pair request already queued on the context still finds the
  // pairing busy.
  context_->post([this] { pairingBusy_ = false; });
}

void Bluetooth::runPairing(const QString& peripheral, const QString& name) {
  // Shared by the continuations of this pairing, which keep it alive until the last of them is
  // gone.
  auto run = std::make_shared<Initiation>();
  run->peripheral = peripheral;
  run->name = name;
  central_.connect(peripheral, [this, run](const BleResult<GattCentral::Hold>& connected) {
    if (const auto* failure = std::get_if<BleFailure>(&connected)) return endPairing(run, connectionBody(failure->description), false);
    run->hold = std::get<GattCentral::Hold>(connected);
    run->keys = P256KeyPair::generate();
    if (!run->keys) return endPairing(run, connectionBody(QCoreApplication::translate("Bluetooth", "anahtar üretilemedi")));
    const QByteArray pub = run->keys->publicKey();
    fromMain<std::pair<QString, QString>>(
        [](BluetoothHost& host) { return std::make_pair(host.id(), host.name()); },
        [this, run, pub](const std::pair<QString, QString>& me) {
          const QByteArray request = PairingMessage{PairingMessage::Kind::req, me.first, me.second, pub, {}}.encode();
          // The reply is read only after the write has been acknowledged, since the other side
          // forms it from the request.
          central_.write(run->peripheral, kPairChar, request, [this, run](const BleStatus& failure) {
            if (failure) return endPairing(run, connectionBody(failure->description));
            central_.read(run->peripheral, kPairChar, [this, run](const BleResult<QByteArray>& reply) { pairingReply(run, reply); });
          });
        });
  });
}

void Bluetooth::pairingReply(const std::shared_ptr<Initiation>& run, const BleResult<QByteArray>& reply) {
  if (const auto* failure = std::get_if<BleFailure>(&reply)) return endPairing(run, connectionBody(failure->description));
  const std::optional<PairingMessage> message = PairingMessage::decode(std::get<QByteArray>(reply));
  // Stays empty when the reply cannot be decoded, is not `res`, or carries a key from which
  // nothing can be derived; all three are reported as the other machine being busy.
  std::optional<PairingSecrets> secrets;
  if (message && message->kind == PairingMessage::Kind::res) {
    // The last two arguments are the public keys with the initiator's first, which here is this
    // machine's own.
    secrets = derivePairing(*run->keys, message->pub, run->keys->publicKey(), message->pub);
  }
  if (!secrets) return endPairing(run, QCoreApplication::translate("Bluetooth", "%1 şu an başka bir eşleştirmeyle meşgul.").arg(run->name));
  run->pairKey = secrets->pairKey;

  const QString code = secrets->code;
  onMain([this, run, code] {
    // Without a prompt nobody can confirm: the pairing ends as if refused.
    if (!confirmCode) return context_->post([this, run] { pairingConfirmed(run, false); });
    const Lifetime::Watch alive = lifetime_.watch();
    // Lets only the first answer count. A second one would run pairingConfirmed again and send the
    // key twice. The hold and pairingBusy_ last until an answer comes, so the interface has to
    // call the reply even when the prompt is dismissed.
    auto answered = std::make_shared<bool>(false);
    confirmCode(run->name, code, [this, alive, run, answered](bool confirmed) {
      if (!Lifetime::lives(alive) || std::exchange(*answered, true)) return;
      context_->post([this, run, confirmed] { pairingConfirmed(run, confirmed); });
    });
  });
}

void Bluetooth::pairingConfirmed(const std::shared_ptr<Initiation>& run, bool confirmed) {
  if (!confirmed) return endPairing(run, std::nullopt);
  // The engine's key is fetched only after the user has confirmed the code, and it is written only
  // in sealed form.
  fromMain<QString>([](BluetoothHost& host) { return host.key(); }, [this, run](const QString& key) {
    const std::optional<QByteArray> box = sealCombined(run->pairKey, key.toUtf8());
    if (!box) return endPairing(run, connectionBody(QCoreApplication::translate("Bluetooth", "anahtar mühürlenemedi")));
    const QByteArray message = PairingMessage{PairingMessage::Kind::key, {}, {}, {}, *box}.encode();
    central_.write(run->peripheral, kPairChar, message, [this, run](const BleStatus& failure) {
      if (failure) return endPairing(run, connectionBody(failure->description));
      // An acknowledged write does not mean the other user has agreed, so the outcome is asked for
      // by polling.
      context_->postAfter(kPollMs, [this, run] { poll(run); });
    });
  });
}

void Bluetooth::poll(const std::shared_ptr<Initiation>& run) {
  central_.read(run->peripheral, kPairChar, [this, run](const BleResult<QByteArray>& reply) {
    if (const auto* failure = std::get_if<BleFailure>(&reply)) return endPairing(run, connectionBody(failure->description));
    const std::optional<PairingMessage> message = PairingMessage::decode(std::get<QByteArray>(reply));
    // An undecodable reply leaves this empty, which equals neither `ok` nor `no`, so it counts as
    // one more poll without a decision.
    const std::optional<PairingMessage::Kind> kind = message ? std::optional(message->kind) : std::nullopt;
    if (kind == PairingMessage::Kind::ok) {
      notice(QCoreApplication::translate("Bluetooth", "Eşleşti: %1").arg(run->name), pairedBody());
      // Read its info again at the next advertisement, so that it shows as paired.
      nearby_.forgetCheck(run->peripheral);
      return endPairing(run, std::nullopt);
    }
    if (kind == PairingMessage::Kind::no) return endPairing(run, QCoreApplication::translate("Bluetooth", "%1 eşleştirmeyi onaylamadı.").arg(run->name));
    // The first poll comes one second after the key is written, and the 90th undecided reply ends
    // the pairing, so the other user has at least about 90 seconds to answer.
    if (++run->polls >= kMaxPolls) return endPairing(run, QCoreApplication::translate("Bluetooth", "%1 zamanında onay vermedi.").arg(run->name));
    context_->postAfter(kPollMs, [this, run] { poll(run); });
  });
}

}  // namespace kovela
