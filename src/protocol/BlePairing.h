#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kovela::ble {

// The pairing messages on the pairing characteristic: compact JSON objects whose member "t" names
// the kind.
//   written by the initiator: "req" {"id","name","pub"}, "key" {"box"}
//   read from the responder:  "res" {"id","name","pub"}, "wait", "ok", "no"
// Public keys and the sealed key travel as standard base64. Whether a key is a point on the curve,
// or a box opens, is the pairing's own business.
struct PairingMessage {
  enum class Kind { req, key, res, wait, ok, no };
  static constexpr qsizetype kMaxBytes = 64 * 1024;  // far more than any pairing message

  Kind kind = Kind::no;
  QString id = {};                   // req, res
  std::optional<QString> name = {};  // req, res: absent when missing or not a text
  QByteArray pub = {};               // req, res: the public key's bytes
  QByteArray box = {};               // key: the sealed pairing key's bytes

  // Identical bytes for identical content (members in Qt's sorted order).
  QByteArray encode() const;
  // Nothing unless the bytes (at most kMaxBytes) are a JSON object whose "t" is one of the kinds,
  // with "pub" (req, res) or "box" (key) a text in strict base64; "id" reads as "" when it is no text.
  static std::optional<PairingMessage> decode(QByteArrayView bytes);
};

}  // namespace kovela::ble
