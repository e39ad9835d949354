#pragma once

#include <QUuid>

namespace kovela::ble {

// The GATT layout every running instance publishes and looks for.
inline const QUuid kService{QStringLiteral("7B0A0001-0000-4F42-8000-4B6F76656C61")};
inline const QUuid kInfoChar{QStringLiteral("7B0A0002-0000-4F42-8000-4B6F76656C61")};  // who this machine is
inline const QUuid kPairChar{QStringLiteral("7B0A0003-0000-4F42-8000-4B6F76656C61")};  // pairing messages
inline const QUuid kMsgChar{QStringLiteral("7B0A0004-0000-4F42-8000-4B6F76656C61")};   // framed engine messages
inline constexpr char kLocalName[] = "Kovela";

// The text form of a UUID: upper-case hexadecimal with hyphens, no braces.
inline QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace kovela::ble
