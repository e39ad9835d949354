#pragma once

#include "net/HttpMessage.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kovela {

class AppActions;
class AppState;
class Executor;
class MainQueue;
struct AppContext;

// The running program's side of the kovela-sync command line: the requests under /local/cli/ that
// the engine hands over (it lets only this same user's Unix socket reach them). Every answer is a
// JSON object with "ok"; the field names are the command line's --json output and stay as they
// are. Sizes of history files are read on the executor, for at most kMaxWaiting requests at a time
// (more are answered 503) and each within kSizesDeadlineMs (else 504).
//
//   GET  /local/cli/status              name, key fingerprint (never the key), port, backends, switches
//   GET  /local/cli/peers               LAN peers, devices near over Bluetooth, manual entries
//   GET  /local/cli/history?limit=N     the newest N items (1-100) and the pins
//   POST /local/cli/copy                the body (UTF-8 text) on the clipboard, in the history, sent
//   POST /local/cli/pair                {"key": typed} made canonical as the key dialog makes it, or
//                                       {"ble": true[, "device": NAME|ID]}: the nearby unpaired
//                                       devices, or pairing with one of them
//   POST /local/cli/pin?index=N         history item N (from 1) pinned
//   POST /local/cli/unpin?index=N       pin N (from 1) unpinned
//   POST /local/cli/sync?on=1|0         sync switched on or off
//
// Main thread only.
class CommandDesk {
 public:
  static constexpr int kMaxWaiting = 4;
  static constexpr int kMaxHistory = 100;
  static constexpr int kMaxFilesPerItem = 100;  // file sizes looked up per history item
  static constexpr int kSizesDeadlineMs = 10'000;  // a history request not answered by then gets 504

  CommandDesk(AppContext& context, const AppState& state, AppActions& actions, Executor& executor, bool headless);
  ~CommandDesk();
  CommandDesk(const CommandDesk&) = delete;
  CommandDesk& operator=(const CommandDesk&) = delete;

  HttpResponse handle(HttpRequest& request);

  // The key's fingerprint as the command line shows it: four groups of four hexadecimal
  // characters of a SHA-256 over the key, enough to compare two machines' keys by eye.
  static QString keyFingerprint(const QString& key);

 private:
  HttpResponse status() const;
  HttpResponse peers() const;
  HttpResponse history(HttpRequest& request);
  HttpResponse copy(const HttpRequest& request);
  HttpResponse pair(const HttpRequest& request);
  HttpResponse pin(const HttpRequest& request, bool on);
  HttpResponse sync(const HttpRequest& request);

  AppContext& context_;
  const AppState& state_;
  AppActions& actions_;
  Executor& executor_;
  bool headless_;
  void settle(quint64 id, HttpResponse response);
  QHash<quint64, std::function<void(HttpResponse)>> waiting_;  // history answers waiting for file sizes
  quint64 lastWaiting_ = 0;
  QObject guard_;  // deadlines end with the desk
  std::shared_ptr<MainQueue> main_;
};

}  // namespace kovela
