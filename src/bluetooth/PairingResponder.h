#pragma once

#include "bluetooth/PairingCrypto.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

namespace kovela::ble {

// The responder's side of a pairing: the one record of the pairing in progress (at most one) and
// its rules. Pure state: the caller brings the time, shows the prompt, adopts the key.
//
// One question at a time: while a record waits for the local user (or, confirmed, for its key),
// every new request is ignored, from its own central too, until the user answered no or
// kBusyMs passed. A central opens at most kQuestionsPerCentral records within kRetryMs (room for
// a user who refused by mistake and asks again; kMaxCentrals centrals are remembered, a central
// whose records are all older than kRetryMs is forgotten, and when the table is full a request
// from a new central is ignored until one is).
//
// Not thread-safe; the Bluetooth context owns it.
class PairingResponder {
 public:
  static constexpr double kBusyMs = 90'000;   // a pending record blocks new requests this long
  static constexpr double kRetryMs = 60'000;  // the window of kQuestionsPerCentral
  static constexpr int kQuestionsPerCentral = 3;
  static constexpr int kMaxCentrals = 64;
  static constexpr int kMaxNameLength = 40;

  struct Prompt {
    QString central;
    QString name;
    QString code;
  };
  struct Adopted {
    QString key;   // the pairing key text as received
    QString name;  // the initiator's name
  };
  enum class Reply { no, ok, wait, res };

  // A write to the pairing characteristic. A request that opens a new record returns the prompt to
  // show the local user; a key that completes the pairing returns what to adopt.
  struct WriteOutcome {
    std::optional<Prompt> prompt;
    std::optional<Adopted> adopted;
  };
  WriteOutcome write(QByteArrayView bytes, const QString& central, double nowMs);

  // The local user's answer to the prompt of `central`.
  std::optional<Adopted> answer(const QString& central, bool confirmed);

  // What a read of the pairing characteristic by `central` answers. Only the central of the record
  // learns its state; any other central reads "no".
  Reply read(const QString& central) const;
  // This side's public key of the record (for "res").
  QByteArray publicKey() const;

  // Exposed for tests.
  struct Record {
    QString central;
    QString name;
    P256KeyPair priv;
    QByteArray pairKey;
    QString code;
    std::optional<bool> confirmed;
    std::optional<QByteArray> box;
    bool done = false;
    double started = 0;
  };
  const std::optional<Record>& incoming() const { return incoming_; }

 private:
  std::optional<Adopted> tryFinish();

  std::optional<Record> incoming_;
  QHash<QString, QList<double>> opened_;  // central -> when it opened its records of the window
};

}  // namespace kovela::ble
