#include "bluetooth/PairingResponder.h"

#include "core/Base64.h"
#include "core/Box.h"
#include "core/Text.h"

#include <QJsonDocument>
#include <QStringDecoder>

namespace kovela::ble {

QByteArray pairingMessage(const QJsonObject& members) { return QJsonDocument(members).toJson(QJsonDocument::Compact); }

std::optional<QJsonObject> parsePairingMessage(QByteArrayView bytes) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(QStringLiteral("t")).isString()) {
    return std::nullopt;
  }
  return doc.object();
}

PairingResponder::WriteOutcome PairingResponder::write(QByteArrayView bytes, const QString& central, double nowMs) {
  const std::optional<QJsonObject> message = parsePairingMessage(bytes);
  if (!message) return {};
  const QString kind = message->value(QStringLiteral("t")).toString();

  if (kind == QStringLiteral("req")) {
    // The question on screen stays the only one (its own central asking again would replace it
    // and raise another), until it is answered "no", done, or old.
    if (incoming_ && !incoming_->done && incoming_->confirmed != false && nowMs - incoming_->started < kBusyMs) return {};
    for (auto it = opened_.begin(); it != opened_.end();) {
      it->removeIf([&](double t) { return nowMs - t >= kRetryMs; });
      it = it->isEmpty() ? opened_.erase(it) : std::next(it);
    }
    if (opened_.value(central).size() >= kQuestionsPerCentral) return {};
    if (!opened_.contains(central) && opened_.size() >= kMaxCentrals) return {};
    const std::optional<QByteArray> theirs = base64DecodeStrict(message->value(QStringLiteral("pub")).toString().toLatin1());
    if (!theirs || !isP256PublicKey(*theirs)) return {};
    std::optional<P256KeyPair> mine = P256KeyPair::generate();
    if (!mine) return {};
    const QByteArray ownPub = mine->publicKey();
    const std::optional<PairingSecrets> secrets = derivePairing(*mine, *theirs, *theirs, ownPub);
    if (!secrets) return {};
    const QJsonValue nameValue = message->value(QStringLiteral("name"));
    const QString name =
        nameValue.isString() ? graphemePrefix(nameValue.toString(), kMaxNameLength) : QStringLiteral("Bilinmeyen cihaz");
    incoming_ = Record{central, name, *mine, secrets->pairKey, secrets->code, std::nullopt, std::nullopt, false, nowMs};
    opened_[central].append(nowMs);
    return {Prompt{central, name, secrets->code}, std::nullopt};
  }

  if (kind == QStringLiteral("key")) {
    if (!incoming_ || incoming_->central != central) return {};
    const QJsonValue boxValue = message->value(QStringLiteral("box"));
    const std::optional<QByteArray> box = boxValue.isString() ? base64DecodeStrict(boxValue.toString().toLatin1()) : std::nullopt;
    if (!box) return {};
    incoming_->box = *box;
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
    const QString text = utf8.decode(*plain);
    if (!utf8.hasError() && graphemeCount(Box::normalizeKey(text)) >= 8) {
      incoming_->done = true;
      return Adopted{text, incoming_->name};
    }
  }
  incoming_->confirmed = false;
  return std::nullopt;
}

PairingResponder::Reply PairingResponder::read(const QString& central) const {
  if (!incoming_ || incoming_->central != central) return Reply::no;
  if (incoming_->done) return Reply::ok;
  if (incoming_->confirmed == false) return Reply::no;
  if (!incoming_->confirmed && !incoming_->box) return Reply::res;
  return Reply::wait;
}

QByteArray PairingResponder::publicKey() const { return incoming_ ? incoming_->priv.publicKey() : QByteArray(); }

}  // namespace kovela::ble
