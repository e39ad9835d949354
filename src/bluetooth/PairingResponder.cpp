/*
 * Answers one incoming pairing at a time, held in incoming_. A req message creates the record and
 * the prompt; the sealed box from the central and the user's answer may then come in either order,
 * and tryFinish completes the pairing once both are there. The central follows progress through
 * read.
 */
#include "bluetooth/PairingResponder.h"

#include "core/Base64.h"
#include "core/Box.h"
#include "core/Text.h"
#include "protocol/BlePairing.h"

#include <QStringDecoder>

namespace kovela::ble {

PairingResponder::WriteOutcome PairingResponder::write(QByteArrayView bytes, const QString& central, double nowMs) {
  const std::optional<PairingMessage> message = PairingMessage::decode(bytes);
  if (!message) return {};

  if (message->kind == PairingMessage::Kind::req) {
    // The question on screen stays the only one (its own central asking again would replace it
    // and raise another), until it is answered "no", done, or old.
    if (incoming_ && !incoming_->done && incoming_->confirmed != false && nowMs - incoming_->started < kBusyMs) return {};
    // Drops question times past the retry window, and centrals left with none, so that both limits
    // below count recent questions only.
    for (auto it = opened_.begin(); it != opened_.end();) {
      it->removeIf([&](double t) { return nowMs - t >= kRetryMs; });
      it = it->isEmpty() ? opened_.erase(it) : std::next(it);
    }
    if (opened_.value(central).size() >= kQuestionsPerCentral) return {};
    if (!opened_.contains(central) && opened_.size() >= kMaxCentrals) return {};
    const QByteArray& theirs = message->pub;
    if (!isP256PublicKey(theirs)) return {};
    std::optional<P256KeyPair> mine = P256KeyPair::generate();
    if (!mine) return {};
    const QByteArray ownPub = mine->publicKey();
    // The central that asked is the initiator, so its key goes first.
    const std::optional<PairingSecrets> secrets = derivePairing(*mine, theirs, theirs, ownPub);
    if (!secrets) return {};
    const QString name = message->name ? graphemePrefix(*message->name, kMaxNameLength) : QStringLiteral("Bilinmeyen cihaz");
    incoming_ = Record{central, name, *mine, secrets->pairKey, secrets->code, std::nullopt, std::nullopt, false, nowMs};
    opened_[central].append(nowMs);
    return {Prompt{central, name, secrets->code}, std::nullopt};
  }

  if (message->kind == PairingMessage::Kind::key) {
    if (!incoming_ || incoming_->central != central) return {};
    // Kept even before the user has answered; a later answer then finishes the pairing.
    incoming_->box = message->box;
    return {std::nullopt, tryFinish()};
  }
  return {};
}

std::optional<PairingResponder::Adopted> PairingResponder::answer(const QString& central, bool confirmed) {
  if (incoming_ && incoming_->central == central) incoming_->confirmed = confirmed;
  return tryFinish();
}

std::optional<PairingResponder::Adopted> PairingResponder::tryFinish() {
  if (!incoming_ || incoming_->confirmed != true || !incoming_->box || incoming_->done) return std::nullopt;
  const std::optional<QByteArray> plain = openCombined(incoming_->pairKey, *incoming_->box);
  if (plain) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on conversion to QString, so the text must exist before hasError is asked.
    const QString text = utf8.decode(*plain);
    if (!utf8.hasError() && graphemeCount(Box::normalizeKey(text)) >= 8) {
      incoming_->done = true;
      return Adopted{text, incoming_->name};
    }
  }
  // A box that can't be opened or holds an unfit key counts as a "no": read reports it, and a new
  // request may replace the record.
  incoming_->confirmed = false;
  return std::nullopt;
}

PairingResponder::Reply PairingResponder::read(const QString& central) const {
  if (!incoming_ || incoming_->central != central) return Reply::no;
  // Tested before the answer, so a "no" given after completion doesn't change the reply.
  if (incoming_->done) return Reply::ok;
  if (incoming_->confirmed == false) return Reply::no;
  if (!incoming_->confirmed && !incoming_->box) return Reply::res;
  // Either the box is here and the user hasn't answered, or the user agreed and the box is still
  // to come.
  return Reply::wait;
}

QByteArray PairingResponder::publicKey() const { return incoming_ ? incoming_->priv.publicKey() : QByteArray(); }

}  // namespace kovela::ble
