#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace kovela {

// One kovela-sync per user session. The first start holds a lock file and listens on a local
// socket beside it, both in the session's private runtime folder ($XDG_RUNTIME_DIR); a later start
// finds the lock taken, asks the first over the socket to open its panel, and ends. The only
// request understood is the line "open-panel"; anything else, or more than a line, is dropped.
//
// Main thread only.
class SingleInstance final : public QObject {
 public:
  // `folder` holds the lock and the socket; it must be private to the user.
  explicit SingleInstance(QString folder);
  ~SingleInstance() override;

  // The session's private folder: $XDG_RUNTIME_DIR when it is set, else `fallback`.
  static QString folderFor(const QString& fallback);

  // Takes the lock without waiting. True: this is the first start (a lock left by a process that
  // is gone counts as free). False: another start runs.
  bool claim();
  // The first start: listens for later starts; `onOpenPanel` runs for each that asks.
  bool listen(std::function<void()> onOpenPanel);
  // A later start: asks the running one to open its panel and reports, on the main thread, whether
  // it answered (within 3 s). Needs a running event loop.
  void askToOpenPanel(std::function<void(bool answered)> done);

  QString socketPath() const;

  // Hands the session over to another copy of the program: starts `program` on its own (in a
  // session of its own, output dropped) once the process `pid` has ended and so let go of the
  // lock, or after `waitMs` at the latest. A copy started while the lock is still held would ask
  // this one to open its panel and end, leaving nothing running once this one is gone.
  // False when the starter could not be run.
  static bool startWhenGone(const QString& program, qint64 pid, int waitMs = kHandOverMs);
  static constexpr int kHandOverMs = 15'000;

 private:
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace kovela
