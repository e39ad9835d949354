#pragma once

#include "net/HttpMessage.h"

#include <QByteArrayView>

namespace kovela {

// Parsing of a request head (request line and header fields) from the first bytes of a connection.
struct RequestHead {
  QString method;
  QString target;
  QHash<QString, QString> headers;
  qsizetype headerBytes = 0;  // length of the head including the blank line
  qint64 declaredLength = 0;  // Content-Length as sent: missing, invalid, overflowing or negative = 0
  qint64 contentLength = 0;   // the body length taken: declaredLength capped at maxBody
};

enum class HeadStatus {
  NeedMore,  // no blank line yet within the first 64 KiB
  Invalid,   // the head is complete but can never form a request (not UTF-8, short request line),
             // or 64 KiB arrived without a blank line
  Ready,
};

struct HeadResult {
  HeadStatus status = HeadStatus::NeedMore;
  RequestHead head;
};

inline constexpr qsizetype kMaxHeadBytes = 65'536;

HeadResult parseHead(QByteArrayView buffer, qint64 maxBody);

// Fills path and query from a request target; a target that is not a valid URI reference gives
// path "/" and no query.
void parseTarget(const QString& target, QString& path, QMap<QString, QString>& query);

// Percent-decoding of a text whose decoded bytes must be UTF-8 (other characters are kept as
// their UTF-8 bytes); nothing for a malformed escape or invalid UTF-8.
std::optional<QString> percentDecode(const QString& text);

// Decimal integer with an optional sign and nothing else; nothing on overflow or other text.
std::optional<qint64> parseDecimal(const QString& text);

}  // namespace kovela
