#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kovela {

// Standard Base64 (RFC 4648 alphabet "+/", "=" padding, no line breaks).
QByteArray base64Encode(QByteArrayView bytes);

// Strict decoding: the length must be a multiple of four, padding may only end the text (at most
// two "="), and any other character, whitespace and line breaks included, makes the text invalid.
// `extraCapacity` bytes are reserved after the decoded ones (for readers that want room there).
std::optional<QByteArray> base64DecodeStrict(QByteArrayView text, qsizetype extraCapacity = 0);

}  // namespace kovela
