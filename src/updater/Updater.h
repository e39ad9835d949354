#pragma once

#include "updater/InstallPlace.h"
#include "updater/Manifest.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateError.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QTimer;

namespace kovela {

class AppLog;
class Settings;
class SystemLog;

struct UpdaterOptions {
  QUrl manifestUrl;        // the update server's "latest.json"; its signature is "latest.json.sig"
  QString publicKey;       // the update-signing key, base64 (see UpdateKey)
  QString currentVersion;  // this program's version ("0.0.0" when empty)
  QString executablePath;  // the running program (a bundle's bin/kovela-sync when it is one)
  QString tempDir;         // the private temporary folder; downloads and working folders go there
  QString dpkgInfoDir = QStringLiteral("/var/lib/dpkg/info");
  QString package = QStringLiteral("kovela-sync");
  qint64 waitForPid = 0;   // the process the install script waits for (0: this one)
  std::chrono::milliseconds firstCheck{15'000};
  std::chrono::milliseconds interval{21'600'000};
  std::chrono::milliseconds idleTimeout{60'000};  // a transfer that moves nothing this long fails
  std::chrono::milliseconds checkTimeout{120'000};     // the manifest and its signature, together
  std::chrono::milliseconds downloadTimeout{3'600'000};  // the archive
  qint64 maxDownloadBytes = 512LL << 20;
};

// The self-updater. Looks 15 s after start() and then every six hours (when "autoUpdate" is on),
// or when asked (check(true)), for a newer version: fetches the signed manifest over HTTPS,
// verifies it, and when the version is newer and the program sits in a bundle it may replace,
// downloads, checks and unpacks the new bundle and copies it beside the installed one, starts the
// install script and asks the program to quit (onQuit); the script waits for this process to end,
// swaps the bundles by renaming and starts the new one with --updated (the old one, plainly, when
// the swap failed), which announces the update.
// When the program may not replace itself it tells the user where to get the new version. A
// program installed by the package manager never checks: its updates come from there.
//
// Main thread only. The network and disk work of a check runs on the thread "KovelaSync.update";
// callbacks are always called on the main thread. Failures become one system-log line and, for
// manual checks, a notice; nothing is thrown.
class Updater final {
 public:
  Updater(Settings& settings, SystemLog& systemLog, AppLog& appLog, UpdaterOptions options);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  std::function<void(const QString& title, const QString& body)> onNotice;
  std::function<void()> onQuit;  // ends the program normally; the install script waits for it

  void start();
  // Starts a check unless one runs; an automatic one (manual false) also needs "autoUpdate".
  void check(bool manual);

  bool busy() const { return busy_; }
  bool enabled() const;  // the "autoUpdate" setting
  const QString& currentVersion() const { return options_.currentVersion; }
  bool installedByPackage() const { return packaged_; }
  // Where this program may replace itself; nothing when it may not (see installTarget()).
  std::optional<QString> installTarget() const;

 private:
  void finished(bool manual, const CheckOutcome& outcome);
  std::optional<UpdateFailure> installAndRelaunch(const QString& newBundle, const QString& target, const QString& version);
  void fail(bool manual, const UpdateFailure& failure);
  void notice(const QString& title, const QString& body);

  Settings& settings_;
  SystemLog& systemLog_;
  AppLog& appLog_;
  UpdaterOptions options_;
  bool packaged_ = false;
  bool busy_ = false;
  std::unique_ptr<QObject> context_;  // main-thread owner of the timers and queued calls
  QTimer* timer_ = nullptr;
  std::unique_ptr<QThread> worker_;
};

}  // namespace kovela
