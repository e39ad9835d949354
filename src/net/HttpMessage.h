#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

namespace kovela {

// One request as the server hands it to its handler.
struct HttpRequest {
  QString method;                   // first word of the request line, case kept
  QString path;                     // percent-decoded path; "/" when the target cannot be parsed
  QMap<QString, QString> query;     // decoded; a repeated name keeps the last value
  QHash<QString, QString> headers;  // names lower-cased and trimmed, values trimmed; last one wins
  QByteArray body;                  // exactly the declared number of bytes
  bool loopback = false;            // from a loopback address and from this same user
  QString remoteIP;                 // e.g. "192.168.1.20" (IPv4-mapped addresses shown as IPv4)
};

struct HttpResponse {
  int status = 200;
  QString contentType;
  QByteArray body;
};

// "OK" for every status without a phrase of its own (409, 413, 429 among them).
const char* reasonPhrase(int status);

}  // namespace kovela
