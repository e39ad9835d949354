// Pairing messages: the responder's handling of writes to the pairing characteristic from two
// centrals (requests, keys, anything), its read answers, and the initiator's parsing of a reply.
#include "FuzzSupport.h"
#include "bluetooth/PairingCrypto.h"
#include "bluetooth/PairingResponder.h"
#include "protocol/BlePairing.h"
#include "core/Base64.h"
#include "core/Text.h"

#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kovela::ble::PairingResponder;
  static PairingResponder responder;
  static double now = 0;
  static const kovela::ble::P256KeyPair initiator = *kovela::ble::P256KeyPair::generate();
  const QByteArray bytes = bytesOf(data, size);
  const QString central = (size % 2) ? QStringLiteral("A") : QStringLiteral("B");

  const PairingResponder::WriteOutcome outcome = responder.write(bytes, central, now);
  if (outcome.prompt && (outcome.prompt->code.size() != 6 || kovela::graphemeCount(outcome.prompt->name) > 40)) __builtin_trap();
  if (size > 0 && data[0] & 1) responder.answer(central, data[0] & 2);
  responder.read(QStringLiteral("A"));
  responder.read(QStringLiteral("B"));

  // As the initiator reads it: a "res" whose "pub" must be a point on the curve.
  if (const std::optional<kovela::ble::PairingMessage> reply = kovela::ble::PairingMessage::decode(bytes)) {
    if (!reply->pub.isEmpty()) {
      kovela::ble::derivePairing(initiator, reply->pub, initiator.publicKey(), reply->pub);
    }
  }
  now += 7919;
  return 0;
}
