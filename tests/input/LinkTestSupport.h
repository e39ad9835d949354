#pragma once

#include "core/Box.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace kovela::testing {

inline constexpr char kKey[] = "LINK-TEST-KEYA-BCDE";
inline constexpr char kOtherKey[] = "ZZZZ-YYYY-XXXX-WWWW";

// The pairing-key cipher of kKey and kOtherKey, derived once (PBKDF2 is slow on purpose).
inline const Box& testBox() {
  static const Box box{QString::fromLatin1(kKey)};
  return box;
}
inline const Box& otherBox() {
  static const Box box{QString::fromLatin1(kOtherKey)};
  return box;
}

inline QByteArray lengthPrefix(quint32 length) {
  QByteArray out(4, Qt::Uninitialized);
  qToBigEndian(length, out.data());
  return out;
}

inline QByteArray frameOf(const QByteArray& block) { return lengthPrefix(quint32(block.size())) + block; }

// One frame as the other end would send it: the JSON text sealed with a cipher.
inline QByteArray sealedFrame(const QByteArray& json, const Box& box = testBox()) { return frameOf(*box.sealBytes(json)); }
inline QByteArray sealedFrame(const QJsonObject& message, const Box& box = testBox()) {
  return sealedFrame(QJsonDocument(message).toJson(QJsonDocument::Compact), box);
}

// The messages in a run of whole frames sealed with the cipher (nothing for what does not open).
inline QList<QJsonObject> openFrames(QByteArray bytes, const Box& box = testBox()) {
  QList<QJsonObject> out;
  while (bytes.size() >= 4) {
    const quint32 length = qFromBigEndian<quint32>(bytes.constData());
    if (bytes.size() < qsizetype(4 + length)) break;
    if (const auto plain = box.openBytes(bytes.mid(4, length))) out.append(QJsonDocument::fromJson(*plain).object());
    bytes.remove(0, 4 + length);
  }
  return out;
}

}  // namespace kovela::testing
