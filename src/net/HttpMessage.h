#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace kovela {

class BodySink;

struct HttpResponse {
  int status = 200;
  QString contentType;
  QByteArray body;
  // The handler answers later, through HttpRequest::answer; the connection waits for it (as long
  // as a streamed body may take) instead of being answered with this response.
  bool later = false;
};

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
  // Set by the server: answers a request whose handler returned a response marked `later`. Main
  // thread, once; it does nothing when the server or the connection is gone by then.
  std::function<void(HttpResponse)> answer;
};


// "OK" for every status without a phrase of its own (409, 413, 429 among them).
const char* reasonPhrase(int status);

}  // namespace kovela
