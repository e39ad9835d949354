/*
 * Turns the first bytes of a connection into a method, target, header map and body length, and a
 * raw target into a decoded path and query. The two steps are separate calls: parseHead leaves the
 * target as it was sent, and parseTarget checks and decodes it. No state is kept between calls, so
 * parseHead searches from the start of the buffer each time it is called. Both rely on
 * percentDecode and parseDecimal, which return nothing rather than a partial result.
 */
#include "net/HttpParser.h"

#include <QStringDecoder>

#include <limits>

namespace kovela {
namespace {

constexpr QByteArrayView kBlankLine("\r\n\r\n");

bool isHex(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Characters a URI reference may hold (RFC 3986): unreserved, sub-delims, ":", "@", "/", "?",
// "#", "[", "]" and percent escapes.
bool validReference(const QString& text) {
  static const QString kAllowed = QStringLiteral("-._~!$&'()*+,;=:@/?#[]");
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'%') {
      // Two more characters must follow, so "%4" at the end is refused while "%41" passes.
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
      i += 2;
    } else if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                 kAllowed.contains(c))) {
      return false;
    }
  }
  return true;
}

}  // namespace

const char* reasonPhrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Error";
    default: return "OK";
  }
}

std::optional<QString> percentDecode(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  QByteArray decoded;
  decoded.reserve(utf8.size());
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '%') {
      decoded.append(utf8[i]);
      continue;
    }
    if (i + 2 >= utf8.size() || !isHex(QChar(utf8[i + 1])) || !isHex(QChar(utf8[i + 2]))) return std::nullopt;
    decoded.append(static_cast<char>(QByteArray::fromHex(utf8.mid(i + 1, 2)).at(0)));
    i += 2;
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString out = decoder(decoded);
  // Meaningful only after the conversion above has run. "%C3%A9" gives one character; a lone "%C3"
  // is an incomplete sequence and gives nothing.
  if (decoder.hasError()) return std::nullopt;
  return out;
}

std::optional<qint64> parseDecimal(const QString& text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Catches both empty text and a lone sign.
  if (i == text.size()) return std::nullopt;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c.unicode() - u'0';
    // Tested before multiplying, so value never overflows. With 922337203685477580 so far, a final
    // 7 is accepted and an 8 refused; negating the result is therefore safe too.
    if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

HeadResult parseHead(QByteArrayView buffer, qint64 maxBody) {
  HeadResult result;
  const QByteArrayView window = buffer.first(std::min(buffer.size(), kMaxHeadBytes));
  const qsizetype end = window.indexOf(kBlankLine);
  if (end < 0) {
    // The blank line must lie within the first 64 KiB: past that it can never be found.
    result.status = buffer.size() >= kMaxHeadBytes ? HeadStatus::Invalid : HeadStatus::NeedMore;
    return result;
  }
  // Assumed until the end, so each early return below reports a bad head.
  result.status = HeadStatus::Invalid;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(window.first(end));
  if (utf8.hasError()) return result;

  const QStringList lines = text.split(QStringLiteral("\r\n"));
  const QStringList requestLine = lines.front().split(u' ', Qt::SkipEmptyParts);
  if (requestLine.size() < 2) return result;

  RequestHead& head = result.head;
  head.method = requestLine[0];
  head.target = requestLine[1];
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(u':');
    if (colon < 0) continue;
    // Lower-casing the name is what lets the lookup below find "Content-Length" in any spelling.
    head.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
  }
  const qint64 declared = parseDecimal(head.headers.value(QStringLiteral("content-length"))).value_or(0);
  head.declaredLength = std::max<qint64>(declared, 0);
  // With maxBody 1000 and 5000 declared, this is 1000 while declaredLength stays 5000, so a caller
  // can still tell that the body was longer.
  head.contentLength = std::min(head.declaredLength, maxBody);
  // For "GET / HTTP/1.1" and a blank line, end is 14 and this is 18, the offset of the first body
  // byte.
  head.headerBytes = end + kBlankLine.size();
  result.status = HeadStatus::Ready;
  return result;
}

void parseTarget(const QString& target, QString& path, QMap<QString, QString>& query) {
  // Set first, so every early return leaves this pair; the real values are stored together at the
  // end.
  path = QStringLiteral("/");
  query.clear();
  if (target.isEmpty() || !validReference(target)) return;

  QString rest = target.section(u'#', 0, 0);
  // Absolute form ("http://host:port/path?query"): keep what follows the authority.
  const qsizetype scheme = rest.indexOf(QStringLiteral("://"));
  if (scheme > 0 && !rest.left(scheme).contains(u'/') && !rest.left(scheme).contains(u'?')) {
    const qsizetype slash = rest.indexOf(u'/', scheme + 3);
    const qsizetype question = rest.indexOf(u'?', scheme + 3);
    qsizetype cut = slash < 0 ? question : (question < 0 ? slash : std::min(slash, question));
    rest = cut < 0 ? QString() : rest.mid(cut);
  }
  const qsizetype question = rest.indexOf(u'?');
  // Decoding follows splitting, so an escaped "%3F" or "%26" stays data instead of becoming a
  // separator.
  const std::optional<QString> decodedPath = percentDecode(question < 0 ? rest : rest.left(question));
  if (!decodedPath) return;

  QMap<QString, QString> items;
  if (question >= 0) {
    const QStringList pairs = rest.mid(question + 1).split(u'&');
    for (const QString& pair : pairs) {
      if (pair.isEmpty()) continue;
      const qsizetype equals = pair.indexOf(u'=');
      const std::optional<QString> name = percentDecode(equals < 0 ? pair : pair.left(equals));
      const std::optional<QString> value = percentDecode(equals < 0 ? QString() : pair.mid(equals + 1));
      // One undecodable pair discards the path and the whole query, not just itself.
      if (!name || !value) return;
      items.insert(*name, *value);
    }
  }
  path = *decodedPath;
  query = std::move(items);
}

}  // namespace kovela
