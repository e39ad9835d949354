/*
 * Converts between bytes and standard Base64 text: encoding is left to Qt, decoding runs against a
 * 256-entry table built at compile time. The decoder works out the output size from the text
 * length and padding, then fills the output group by group and gives nothing as soon as a
 * character outside the alphabet turns up.
 */
#include "core/Base64.h"

#include <array>

namespace kovela {
namespace {

constexpr std::array<signed char, 256> makeDecodeTable() {
  std::array<signed char, 256> table{};
  // -1 marks characters outside the alphabet, "=" included. The sign bit survives an OR, so one
  // comparison checks a whole group.
  for (auto& v : table) v = -1;
  constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
  return table;
}
constexpr auto kDecode = makeDecodeTable();

}  // namespace

QByteArray base64Encode(QByteArrayView bytes) {
  return QByteArray::fromRawData(bytes.data(), bytes.size()).toBase64();
}

std::optional<QByteArray> base64DecodeStrict(QByteArrayView text, qsizetype extraCapacity) {
  const qsizetype n = text.size();
  if (n % 4 != 0) return std::nullopt;
  qsizetype padding = 0;
  if (n > 0 && text[n - 1] == '=') padding = (n > 1 && text[n - 2] == '=') ? 2 : 1;
  // For "TQ==", n is 4 and padding is 2, so size is 4 / 4 * 3 - 2 = 1.
  const qsizetype size = n / 4 * 3 - padding;

  QByteArray out;
  out.reserve(size + extraCapacity);
  out.resize(size);
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  const auto* src = reinterpret_cast<const unsigned char*>(text.data());
  const qsizetype whole = padding ? n - 4 : n;  // groups without padding
  for (qsizetype i = 0; i < whole; i += 4, dst += 3) {
    const int a = kDecode[src[i]], b = kDecode[src[i + 1]], c = kDecode[src[i + 2]], d = kDecode[src[i + 3]];
    if ((a | b | c | d) < 0) return std::nullopt;
    const unsigned value = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6) | unsigned(d);
    dst[0] = static_cast<unsigned char>(value >> 16);
    dst[1] = static_cast<unsigned char>(value >> 8);
    dst[2] = static_cast<unsigned char>(value);
  }
  if (padding) {
    const qsizetype i = n - 4;
    const int a = kDecode[src[i]], b = kDecode[src[i + 1]];
    // With two "=" the third value counts as zero. An "=" in either of the first two places still
    // looks up as -1, so "A===" is refused.
    const int c = padding == 1 ? kDecode[src[i + 2]] : 0;
    if ((a | b | c) < 0) return std::nullopt;
    const unsigned value = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6);
    dst[0] = static_cast<unsigned char>(value >> 16);
    if (padding == 1) dst[1] = static_cast<unsigned char>(value >> 8);
  }
  return out;
}

}  // namespace kovela
