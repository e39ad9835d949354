#pragma once

#include "core/Box.h"
#include "engine/Transfers.h"
#include "net/HttpConnection.h"

#include <QString>

#include <memory>
#include <mutex>

namespace kovela {

// What the HTTP server does with a request's body, decided on its thread from the head alone,
// before anything is stored: each route's body limit (413 above it, so a declared length never
// reserves memory), refusals that need no body (/local/share from anyone but this user,
// /push-blob whose metadata does not open), and the sinks that take large bodies slice by slice:
// sealed files into an unnamed file in the inbox's folder, sealed images into memory, shared
// files into the private temporary folder.
//
// It holds only what may be read on that thread: the current cipher (replaced from the main
// thread on a key change), the folders and the transfer table. admit() runs on the server's
// thread, the rest on the main thread.
class RequestIntake {
 public:
  static constexpr qint64 kMaxPayload = 104'857'600;                  // a blob's content
  static constexpr qint64 kMaxTextRequest = qint64(3) << 20;          // /push, /api/*: 1 MiB of text, escaped and sealed
  static constexpr qint64 kMaxShareText = (qint64(1) << 20) + 65'536;  // /local/share text
  static constexpr qint64 kMaxSmall = 65'536;                         // every other request

  RequestIntake(QString inboxDir, QString tempDir, Transfers& transfers);

  void setBox(std::shared_ptr<const Box> box);
  std::shared_ptr<const Box> box() const;

  Admission admit(const HttpRequest& head) const;

 private:
  Admission admitBlob(const HttpRequest& head) const;
  Admission admitShare(const HttpRequest& head) const;

  const QString inboxDir_;
  const QString tempDir_;
  Transfers& transfers_;
  mutable std::mutex boxMutex_;
  std::shared_ptr<const Box> box_;
};

// The words for a file that could not be saved, from the system's error number: what the receiver
// replies and the sender shows.
QString saveFailureReason(int error);

}  // namespace kovela
