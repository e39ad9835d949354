/*
 * Keeps secrets through blocking store calls and reports each write as a plain bool, with the
 * store's code going only to the log.
 */
#include "engine/Keychain.h"

#include "engine/AppLog.h"

namespace kovela {

bool Keychain::set(const QString& account, const QByteArray& value) {
  const SecretStore::Result updated = store_.update(account, value);
  if (updated.status == SecretStore::Status::Ok) {
    return true;
  }
  // Only a missing item leads to an add; another update failure skips it and is logged below.
  if (updated.status == SecretStore::Status::NoSuchItem) {
    const QString label = QStringLiteral("Kovela Sync (") + account + u')';
    const SecretStore::Result added = store_.add(account, label, value);
    if (added.status == SecretStore::Status::Ok) {
      return true;
    }
    log_(QStringLiteral("anahtarlığa yazılamadı (") + account + QStringLiteral("): ") +
         QString::number(added.code));
    return false;
  }
  log_(QStringLiteral("anahtarlık güncellenemedi (") + account + QStringLiteral("): ") +
       QString::number(updated.code));
  return false;
}

// Passes the store's answer on unchanged and logs nothing itself.
std::optional<QByteArray> Keychain::get(const QString& account) { return store_.find(account); }

}  // namespace kovela
