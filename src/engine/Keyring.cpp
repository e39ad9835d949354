/*
 * Reads and writes secrets through store callbacks, with a small queue per account. set() either
 * starts a write or parks its value; write() tries an update, then an add if the item is missing,
 * and its finish step answers the callers and starts the parked value, if there is one.
 */
#include "engine/Keyring.h"

#include "core/AppLog.h"

namespace kovela {

QString Keyring::describe(const SecretStore::Result& result) {
  using Status = SecretStore::Status;
  switch (result.status) {
    case Status::Ok: return QStringLiteral("tamam");
    case Status::NoSuchItem: return QStringLiteral("kayıt yok");
    case Status::Locked: return QString::number(result.code) + QStringLiteral(" (kilitli)");
    case Status::NoService: return QString::number(result.code) + QStringLiteral(" (anahtarlık servisi yok)");
    case Status::TimedOut: return QString::number(result.code) + QStringLiteral(" (yanıt gelmedi)");
    case Status::Failed: return QString::number(result.code);
  }
  // Reached only by a value outside the enumerators; with no default case above, a compiler can
  // warn when a new status is left out.
  return QString::number(result.code);
}

void Keyring::get(const QString& account, Done done) {
  store_.find(account, [this, account, done = std::move(done)](const SecretStore::Result& result) {
    // A missing item is a normal answer, so it reaches the caller without a log line.
    if (result.status != SecretStore::Status::Ok && result.status != SecretStore::Status::NoSuchItem) {
      log_(QStringLiteral("Anahtarlık okunamadı (") + account + QStringLiteral("): ") + describe(result));
    }
    if (done) done(result);
  });
}

void Keyring::set(const QString& account, const QByteArray& value, Done done) {
  Writes& writes = writes_[account];
  if (writes.running) {
    // With A being written, set(B) then set(C) leaves only C here; the callers of both B and C
    // hear the result of C's write.
    writes.next = value;
    if (done) writes.waiting.append(std::move(done));
    return;
  }
  writes.running = true;
  QList<Done> callers;
  if (done) callers.append(std::move(done));
  write(account, value, std::move(callers));
}

void Keyring::write(const QString& account, const QByteArray& value, QList<Done> callers) {
  const auto finish = [this, account, callers](const SecretStore::Result& result) {
    // The account still counts as running here, so a set() made from a callback is parked and
    // picked up just below.
    for (const Done& done : callers) done(result);
    // Looked up only after the callbacks: a set() for another account may grow the hash and move
    // its entries.
    Writes& writes = writes_[account];
    if (writes.next) {
      const QByteArray newest = *writes.next;
      writes.next.reset();
      // The waiting list is emptied before the write starts, so callers arriving during it wait
      // for the following one. running stays true throughout.
      write(account, newest, std::exchange(writes.waiting, {}));
    } else {
      writes.running = false;
    }
  };
  store_.update(account, value, [this, account, value, finish](const SecretStore::Result& updated) {
    if (updated.status == SecretStore::Status::Ok) {
      finish(updated);
      return;
    }
    if (updated.status != SecretStore::Status::NoSuchItem) {
      log_(QStringLiteral("Anahtarlık güncellenemedi (") + account + QStringLiteral("): ") + describe(updated));
      finish(updated);
      return;
    }
    const QString label = QStringLiteral("Kovela Sync (") + account + u')';
    store_.add(account, label, value, [this, account, finish](const SecretStore::Result& added) {
      if (added.status != SecretStore::Status::Ok) {
        log_(QStringLiteral("Anahtarlığa yazılamadı (") + account + QStringLiteral("): ") + describe(added));
      }
      finish(added);
    });
  });
}

}  // namespace kovela
