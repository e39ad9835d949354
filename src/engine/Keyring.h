#pragma once

#include "platform/SecretStore.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace kovela {

class AppLog;

// Two-operation wrapper over the secret store: the pairing key ("pairing-key") and the pins
// ("pins") live here. set() updates an existing item or, when the account has none, adds one
// labelled "Kovela Sync (<account>)". Failures are logged (never the value) and answered with the
// store's status. Writes to one account run one at a time, in order: a write asked for while one is
// under way runs after it, with the newest value only (the ones in between are never stored).
//
// Main thread only; nothing here waits: answers come later (or at once, from stores that can).
class Keyring {
 public:
  using Done = std::function<void(const SecretStore::Result& result)>;

  Keyring(SecretStore& store, const AppLog& log) : store_(store), log_(log) {}

  void set(const QString& account, const QByteArray& value, Done done = {});
  // The item's value (status Ok), NoSuchItem, or why it could not be read (also logged).
  void get(const QString& account, Done done);

  // The words of a status for the log.
  static QString describe(const SecretStore::Result& result);

 private:
  struct Writes {
    bool running = false;
    std::optional<QByteArray> next;  // the newest value asked for while a write runs
    QList<Done> waiting;             // answered by the write that stores `next`
  };
  void write(const QString& account, const QByteArray& value, QList<Done> done);

  SecretStore& store_;
  const AppLog& log_;
  QHash<QString, Writes> writes_;
};

}  // namespace kovela
