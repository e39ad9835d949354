#pragma once

#include <QString>
#include <QtGlobal>

namespace kovela {

// A request body too large to hold, produced slice by slice on the HTTP client's thread while it is
// written to the socket. One source serves one request.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // The exact number of bytes read() will give in all (the Content-Length).
  virtual qint64 size() const = 0;
  // Fills `into` with up to `room` next bytes and returns how many; 0 only once all size() bytes
  // were given; -1 on failure (error() says why, in words for the user).
  virtual qint64 read(char* into, qint64 room) = 0;
  virtual QString error() const = 0;
  // Set from any thread (the user stopped the transfer); the client then gives up the request.
  virtual bool cancelled() const { return false; }
};

// A request body taken slice by slice on the HTTP server's thread as it arrives, instead of being
// buffered. The sink that took a body travels with the request to the handler, which asks it how
// the body ended.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // The next bytes of the body, in order; the sink may change them in place. False: the sink
  // failed and takes no more; the request goes to the handler at once and the rest of the body is
  // discarded.
  virtual bool write(char* data, qint64 size) = 0;
  // Every declared byte has arrived.
  virtual void finish() = 0;
  // Set from any thread (the user stopped the transfer); the server then treats the sink as failed.
  virtual bool cancelled() const { return false; }
  // The body stopped before its end (the sender went away or stalled): nothing more will come.
  virtual void abandon() {}
};

}  // namespace kovela
