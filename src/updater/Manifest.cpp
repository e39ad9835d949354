/*
 * Turns manifest bytes into a Manifest, or into nothing at the first member that does not fit, and
 * orders dotted version texts. Versions become lists of 64-bit numbers before they are compared,
 * and parsing a version cannot fail: an odd piece just weighs 0.
 */
#include "updater/Manifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cmath>
#include <limits>

namespace kovela {
namespace {

// A whole decimal integer with an optional sign; anything else (an empty piece, other
// characters, a value beyond 64 bits) counts as 0.
qint64 versionNumber(const QString& piece) {
  qsizetype i = 0;
  bool negative = false;
  if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-')) {
    negative = piece[i] == u'-';
    ++i;
  }
  // An empty piece or a lone sign has no digits.
  if (i == piece.size()) return 0;
  constexpr quint64 kMax = quint64(std::numeric_limits<qint64>::max());
  // The negative range reaches one further than the positive one.
  const quint64 limit = negative ? kMax + 1 : kMax;
  quint64 value = 0;
  for (; i < piece.size(); ++i) {
    const char16_t c = piece[i].unicode();
    if (c < u'0' || c > u'9') return 0;
    const quint64 digit = c - u'0';
    // Tested before multiplying, so value never wraps. With the positive limit 9223372036854775807
    // and value 922337203685477580, a next digit 7 still fits, while 8 lowers the bound to
    // 922337203685477579 and gives 0.
    if (value > (limit - digit) / 10) return 0;  // beyond 64 bits
    value = value * 10 + digit;
  }
  if (!negative) return qint64(value);
  // The lowest qint64 has no positive counterpart, so it cannot be made by negation.
  return value == kMax + 1 ? std::numeric_limits<qint64>::min() : -qint64(value);
}

QList<qint64> versionNumbers(const QString& version) {
  QList<qint64> out;
  for (const QString& piece : version.split(u'.', Qt::SkipEmptyParts)) out.append(versionNumber(piece));
  return out;
}

}  // namespace

bool isNewer(const QString& a, const QString& b) {
  const QList<qint64> left = versionNumbers(a);
  const QList<qint64> right = versionNumbers(b);
  // The first difference decides. 1.2.1 against 1.2 compares 1 with 0 in the third round and is
  // newer; 1.2 against 1.2.0 finds no difference and is not.
  for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
    const qint64 x = i < left.size() ? left[i] : 0;
    const qint64 y = i < right.size() ? right[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

std::optional<Manifest> parseManifest(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject root = document.object();
  const QJsonValue version = root.value(QStringLiteral("version"));
  const QJsonValue build = root.value(QLatin1String(kManifestPlatform));
  const QJsonValue expires = root.value(QStringLiteral("expires"));
  if (!version.isString() || !build.isObject()) return std::nullopt;
  // Whole seconds within what a double holds exactly; anything else is not a time.
  const double seconds = expires.isDouble() ? expires.toDouble() : -1;
  // A missing or non-numeric "expires" became -1 above and is refused here, as is 1767225600.5,
  // which differs from its floor. What passes converts to qint64 without loss.
  if (!(seconds >= 0 && seconds <= 9'007'199'254'740'991.0) || seconds != std::floor(seconds)) return std::nullopt;
  const QJsonValue url = build.toObject().value(QStringLiteral("url"));
  const QJsonValue sha256 = build.toObject().value(QStringLiteral("sha256"));
  if (!url.isString() || !sha256.isString()) return std::nullopt;

  // The scheme exactly as written: "HTTPS:" or "http:" do not count.
  const QString address = url.toString();
  const QUrl parsed(address, QUrl::StrictMode);
  // The scheme is tested on the raw text because QUrl lowers its case while parsing.
  if (!address.startsWith(QStringLiteral("https:")) || !parsed.isValid() || parsed.host().isEmpty()) return std::nullopt;

  Manifest manifest;
  manifest.version = version.toString();
  manifest.notes = root.value(QStringLiteral("notes")).toString();
  manifest.url = parsed;
  // UpdateCheck compares this as text with a digest written in lower case.
  manifest.sha256 = sha256.toString().toLower();
  manifest.expires = static_cast<qint64>(seconds);
  return manifest;
}

}  // namespace kovela
