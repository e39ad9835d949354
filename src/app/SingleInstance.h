#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLockFile;

namespace kovela {

// One kovela-sync per user session. The first start holds a lock file and listens on a local
// socket beside it, both in the session's private runtime folder ($XDG_RUNTIME_DIR); a later start
// finds the lock taken, asks the first over the socket to open its panel (or to run the input
// self-test, whose lines come back on the socket), and ends. The requests understood are the lines
// "open-panel", "input-selftest" and "mode" (answered with the running start's mode line, "tray"
// or "headless"); anything else is dropped.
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
  // Runs the input self-test for a later start: `line` sends one line back (more than one may
  // come), `end` closes the answer.
  using SelfTestRequest = std::function<void(std::function<void(const QString& line)> line, std::function<void()> end)>;
  // The first start: listens for later starts; `onOpenPanel` runs for each that asks to open the
  // panel, `onSelfTest` for each that asks for the input self-test.
  bool listen(std::function<void()> onOpenPanel, SelfTestRequest onSelfTest = {});
  // What the first start answers to "mode" (set before listen()).
  void setMode(const QString& mode) { mode_ = mode; }
  // A later start: asks how the running one runs; nothing when it does not answer within 3 s.
  void askMode(std::function<void(const std::optional<QString>& mode)> done);
  // A later start: asks the running one to open its panel and reports, on the main thread, whether
  // it answered (within 3 s). Needs a running event loop.
  void askToOpenPanel(std::function<void(bool answered)> done);
  // A later start: asks the running one to run the input self-test; each line of its answer goes
  // to `line`, then `done` tells whether it answered at all (within kSelfTestMs).
  void askForSelfTest(std::function<void(const QString& line)> line, std::function<void(bool answered)> done);
  static constexpr int kSelfTestMs = 15'000;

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
  QString mode_ = QStringLiteral("tray");
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace kovela
