#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

#include <memory>

namespace kovela {

class BodySink;

// One request as the server hands it to its handler.
struct HttpRequest {
  QString method;                   // first word of the request line, case kept
  QString path;                     // percent-decoded path; "/" when the target cannot be parsed
  QMap<QString, QString> query;     // decoded; a repeated name keeps the last value
  QHash<QString, QString> headers;  // names lower-cased and trimmed, values trimmed; last one wins
  QByteArray body;                  // exactly the declared number of bytes (empty when streamed)
  bool loopback = false;            // from a loopback address and from this same user
  QString remoteIP;                 // e.g. "192.168.1.20" (IPv4-mapped addresses shown as IPv4)
  qint64 contentLength = 0;         // as declared: missing, invalid, overflowing or negative = 0
  bool localUser = false;           // came over the program's own Unix socket from this same user
  std::shared_ptr<BodySink> stream; // the sink that took the body instead of `body`, if any
};

struct HttpResponse {
  int status = 200;
  QString contentType;
  QByteArray body;
};

// "OK" for every status without a phrase of its own (409, 413, 429 among them).
const char* reasonPhrase(int status);

}  // namespace kovela
