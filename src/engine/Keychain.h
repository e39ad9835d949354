#pragma once

#include "platform/SecretStore.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kovela {

class AppLog;

// Two-operation wrapper over the secret store: the pairing key ("pairing-key") and the pins
// ("pins") live here. set() updates an existing item or, when the account has none, adds one
// labelled "Kovela Sync (<account>)". Failures are logged (never the value) and returned as false.
//
// Main thread only; calls block until the store answers.
class Keychain {
 public:
  Keychain(SecretStore& store, const AppLog& log) : store_(store), log_(log) {}

  bool set(const QString& account, const QByteArray& value);
  std::optional<QByteArray> get(const QString& account);

 private:
  SecretStore& store_;
  const AppLog& log_;
};

}  // namespace kovela
