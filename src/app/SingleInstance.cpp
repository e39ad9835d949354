/*
 * Lets one running program hold a lock file and answer later starts over a local socket in the
 * same folder. claim() comes first, then listen(), which clears a leftover socket before opening
 * its own. The ask functions are the client side: each sends one of three fixed lines and reports
 * through its callback, all without blocking, so they need a running event loop. startWhenGone()
 * stands apart and starts a program once another process has ended.
 */
#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace kovela {
namespace {

// Each request ends in a newline. kSelfTest is the longest at 15 bytes, and listen() takes its
// read limit from it; a longer request would need that limit changed.
const QByteArray kOpenPanel = QByteArrayLiteral("open-panel\n");
const QByteArray kSelfTest = QByteArrayLiteral("input-selftest\n");
const QByteArray kMode = QByteArrayLiteral("mode\n");

}  // namespace

SingleInstance::SingleInstance(QString folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

// The fallback is used when the variable is unset or empty, or names a folder that does not exist.
QString SingleInstance::folderFor(const QString& fallback) {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QDir(runtime).exists() ? runtime : fallback;
}

QString SingleInstance::socketPath() const { return folder_ + QStringLiteral("/kovela-sync.socket"); }

// False only when another process holds the lock. The lock lasts as long as lock_, so this object
// must live for the whole run.
bool SingleInstance::claim() {
  lock_ = std::make_unique<QLockFile>(folder_ + QStringLiteral("/kovela-sync.lock"));
  // Stale only when its process is gone (checked by process id), never by age.
  lock_->setStaleLockTime(0);
  // A wait of 0 makes this a single try, so the start is not held up.
  if (lock_->tryLock(0)) return true;
  // A lock that cannot even be read (a folder we may not write) is no proof of another start.
  return lock_->error() != QLockFile::LockFailedError;
}

bool SingleInstance::listen(std::function<void()> onOpenPanel, SelfTestRequest onSelfTest) {
  // We hold the lock: a socket left over is from a start that is gone.
  QLocalServer::removeServer(socketPath());
  server_ = std::make_unique<QLocalServer>();
  // Limits the socket to the current user, and has to be set before listen() creates it.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socketPath())) return false;
  QObject::connect(server_.get(), &QLocalServer::newConnection, this,
                   [this, onOpenPanel = std::move(onOpenPanel), onSelfTest = std::move(onSelfTest)] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      // A client gets 2 s to say its line (a self-test's answer gets its own time below).
      auto* saying = new QTimer(socket);
      saying->setSingleShot(true);
      // abort() leads to disconnected, which deletes the socket and, as its child, this timer.
      QObject::connect(saying, &QTimer::timeout, socket, [socket] { socket->abort(); });
      saying->start(2000);
      // mode_ is copied when the client connects; a later change reaches only later connections.
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, saying, onOpenPanel, onSelfTest, mode = mode_] {
        // Waits for a whole line, or for 15 bytes, by when any known request would be complete. An
        // overlong line is cut at 16 bytes and so matches none of them.
        if (!socket->canReadLine() && socket->bytesAvailable() < kSelfTest.size()) return;
        const QByteArray line = socket->readLine(kSelfTest.size() + 1);
        // One request per connection: anything sent after the first line is ignored.
        QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
        if (line == kSelfTest && onSelfTest) {
          // Restarts the same timer with the longer limit, as the self-test may answer well after
          // this handler returns. The QPointer turns null if the client leaves meanwhile, and both
          // callbacks then do nothing.
          saying->start(kSelfTestMs);
          const QPointer<QLocalSocket> alive(socket);
          onSelfTest([alive](const QString& answer) { if (alive) alive->write((answer + QLatin1Char('\n')).toUtf8()); },
                     [alive] { if (alive) alive->disconnectFromServer(); });
          return;
        }
        if (line == kMode) socket->write((mode + QLatin1Char('\n')).toUtf8());
        // Pending bytes are still sent before the socket closes, so the mode answer is not lost.
        // An unknown line is simply closed without an answer.
        socket->disconnectFromServer();
        if (line == kOpenPanel && onOpenPanel) onOpenPanel();
      });
    }
  });
  return true;
}

bool SingleInstance::startWhenGone(const QString& program, qint64 pid, int waitMs) {
  // A detached shell outlives this process; it looks for `pid` every tenth of a second.
  const int tenths = std::max(0, waitMs / 100);
  // In the script $1 is the program, $2 the pid and $3 the number of rounds; passing them as
  // arguments keeps spaces or quotes in the path intact. A waitMs of 5000 gives 50 rounds of 0.1
  // s. When they run out the program starts even if the pid is still there. The result tells only
  // whether the shell started.
  return QProcess::startDetached(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"),
       QStringLiteral("i=0; while [ \"$i\" -lt \"$3\" ] && kill -0 \"$2\" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done; "
                      "exec setsid \"$1\" >/dev/null 2>&1 </dev/null"),
       QStringLiteral("kovela-hand-over"), program, QString::number(pid), QString::number(tenths)});
}

void SingleInstance::askToOpenPanel(std::function<void(bool answered)> done) {
  auto* socket = new QLocalSocket(this);
  // Written, failed and timed out can all arrive, so the handlers share one finish. It takes done
  // out before calling it, which makes later calls do nothing, and uses deleteLater() because it
  // runs inside the socket's own signals.
  auto finish = std::make_shared<std::function<void(bool)>>([socket, done = std::move(done)](bool answered) mutable {
    if (!done) return;
    auto call = std::move(done);
    done = nullptr;
    socket->deleteLater();
    call(answered);
  });
  QObject::connect(socket, &QLocalSocket::connected, socket, [socket] { socket->write(kOpenPanel); });
  QObject::connect(socket, &QLocalSocket::bytesWritten, socket, [socket, finish] {
    // True means that the request was written out in full, not that the panel has opened.
    if (socket->bytesToWrite() == 0) (*finish)(true);
  });
  QObject::connect(socket, &QLocalSocket::errorOccurred, socket, [finish] { (*finish)(false); });
  QTimer::singleShot(3000, socket, [finish] { (*finish)(false); });
  socket->connectToServer(socketPath());
}

// Gives nullopt when no whole line came within 3 s or the connection failed. The server closes
// right after answering, so the line may first be seen in any of the three handlers below; the
// first to finish wins.
void SingleInstance::askMode(std::function<void(const std::optional<QString>& mode)> done) {
  auto* socket = new QLocalSocket(this);
  auto finish = std::make_shared<std::function<void(std::optional<QString>)>>(
      [socket, done = std::move(done)](std::optional<QString> mode) mutable {
        if (!done) return;
        auto call = std::move(done);
        done = nullptr;
        socket->deleteLater();
        call(mode);
      });
  QObject::connect(socket, &QLocalSocket::connected, socket, [socket] { socket->write(kMode); });
  QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, finish] {
    if (socket->canReadLine()) (*finish)(QString::fromUtf8(socket->readLine(64)).trimmed());
  });
  QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, finish] {
    if (socket->canReadLine()) (*finish)(QString::fromUtf8(socket->readLine(64)).trimmed());
    (*finish)(std::nullopt);
  });
  QObject::connect(socket, &QLocalSocket::errorOccurred, socket, [socket, finish](QLocalSocket::LocalSocketError error) {
    if (error == QLocalSocket::PeerClosedError && socket->canReadLine()) return (*finish)(QString::fromUtf8(socket->readLine(64)).trimmed());
    (*finish)(std::nullopt);
  });
  QTimer::singleShot(3000, socket, [finish] { (*finish)(std::nullopt); });
  socket->connectToServer(socketPath());
}

// Unlike the other two, this takes many lines: each is passed on as it arrives, and done follows
// once the server closes. It gets true if at least one line came, even when the time then ran out.
void SingleInstance::askForSelfTest(std::function<void(const QString& line)> line, std::function<void(bool answered)> done) {
  auto* socket = new QLocalSocket(this);
  auto answered = std::make_shared<bool>(false);
  auto finish = std::make_shared<std::function<void()>>([socket, answered, done = std::move(done)]() mutable {
    if (!done) return;
    auto call = std::move(done);
    done = nullptr;
    socket->deleteLater();
    call(*answered);
  });
  const auto drain = [socket, answered, line] {
    while (socket->canReadLine()) {
      *answered = true;
      if (line) line(QString::fromUtf8(socket->readLine()).trimmed());
    }
  };
  QObject::connect(socket, &QLocalSocket::connected, socket, [socket] { socket->write(kSelfTest); });
  QObject::connect(socket, &QLocalSocket::readyRead, socket, drain);
  // Lines that came together with the close are read first, so they reach the caller before done.
  QObject::connect(socket, &QLocalSocket::disconnected, socket, [drain, finish] {
    drain();
    (*finish)();
  });
  QObject::connect(socket, &QLocalSocket::errorOccurred, socket, [finish](QLocalSocket::LocalSocketError error) {
    // The server closing is the normal end here and is left to the disconnected handler; other
    // errors finish at once.
    if (error != QLocalSocket::PeerClosedError) (*finish)();
  });
  QTimer::singleShot(kSelfTestMs, socket, [finish] { (*finish)(); });
  socket->connectToServer(socketPath());
}

}  // namespace kovela
