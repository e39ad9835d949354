/*
 * Gives the input tests both ends of a link: a whole InputShare running on fakes, and a scripted
 * counterpart that speaks the protocol through a real Link. Tests move the shared FakeClock and
 * call tick() by hand, while the bytes travel over real loopback sockets, so results are awaited
 * with waitUntil. The scripted end records what arrives in a list that is queried by message type.
 * It can dial the share, or stand behind a server and be dialled by it.
 */
#pragma once

#include "core/AppLog.h"
#include "core/Settings.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeInput.h"
#include "fakes/RealServices.h"
#include "input/InputSettings.h"
#include "input/InputShare.h"
#include "input/Link.h"
#include "input/LinkTestSupport.h"

#include <QFile>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace kovela::testing {

inline QJsonObject msg(std::initializer_list<QPair<QString, QJsonValue>> members) { return QJsonObject(members); }
inline QString typeOf(const QJsonObject& m) { return m.value(QStringLiteral("t")).toString(); }

// One machine running InputShare on fakes, listening on a free loopback port.
struct Machine {
  // Declared first because the log and settings paths below are built from it; it is also
  // destroyed last, after the members that use those files.
  QTemporaryDir dir;
  FakeClock& clock;
  AppLog log{dir.filePath(QStringLiteral("Kovela Sync.log"))};
  Settings settings{dir.filePath(QStringLiteral("settings.json"))};
  FakeInputHost host;
  FakeInputCapture capture;
  FakeInputInjector injector;
  FakeScreenLayout layout;
  FakeScreenLock lock;
  std::unique_ptr<InputShare> share;
  int changes = 0;

  Machine(FakeClock& sharedClock, const QString& id, const QString& name, quint16 dialPort = 0, bool on = true)
      : clock(sharedClock), host(QString::fromLatin1(kKey), id, name) {
    // Stored before start() runs, so the share finds the switch already in the wanted position.
    settings.set(setting::shareInput, on);
    InputShareOptions options;
    // Port 0 lets the system pick a free port, which is why tests ask listenPort() where to dial.
    options.port = 0;
    options.dialPort = dialPort;
    options.tickMs = 3'600'000;  // tests call tick() themselves
    options.link = LinkOptions{};
    share = std::make_unique<InputShare>(
        InputShareServices{host, settings, clock, log, capture, injector, layout, lock}, options);
    share->onChange = [this] { changes += 1; };
    share->start();
  }

  QString logText() const {
    QFile file(log.path());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // Appends to the stored list without looking for duplicates.
  void approve(const QString& id) { settings.set(setting::inputApproved, settings.get(setting::inputApproved) << id); }
};

// The other end of a link, played by the test: it collects what arrives and can answer pings.
struct Peer {
  FakeClock& clock;
  FakeInputHost host;
  std::shared_ptr<Link> link;
  QList<QJsonObject> received;
  bool answerPings = false;
  bool closed = false;

  Peer(FakeClock& sharedClock, const QString& key, const QString& id, const QString& name)
      : clock(sharedClock), host(key, id, name) {}

  void adopt(std::shared_ptr<Link> l) {
    link = std::move(l);
    link->onMessage = [this](const QJsonObject& m) {
      // A ping is recorded before it is answered, so tests can still find it in the list.
      received.append(m);
      if (answerPings && typeOf(m) == QStringLiteral("ping")) link->send(msg({{"t", "pong"}}));
    };
    link->onClose = [this] { closed = true; };
    link->start();
  }
  // Dials a listener on loopback (from the loopback address `from`, if given); true once the
  // handshake is done.
  bool dial(quint16 port, const QHostAddress& from = QHostAddress()) {
    auto socket = std::make_unique<QTcpSocket>();
    // Binding has to come before connectToHost, which would otherwise let the system choose the
    // source address.
    if (!from.isNull()) socket->bind(from);
    socket->connectToHost(QHostAddress::LocalHost, port);
    adopt(Link::create(std::move(socket), host, true, clock, LinkOptions{}));
    // A link that closes ends the wait too, so a refused dial returns false without using up the
    // five seconds.
    waitUntil([this] { return link->ready() || link->closed(); }, 5000);
    return link->ready();
  }
  void send(const QJsonObject& m) { link->send(m); }
  // The messages of a type received so far.
  QList<QJsonObject> of(const QString& type) const {
    QList<QJsonObject> out;
    for (const QJsonObject& m : received) {
      if (typeOf(m) == type) out.append(m);
    }
    return out;
  }
  bool waitFor(const QString& type, int count = 1) {
    // Counts from the start of the record: to wait for a new message, pass the earlier count plus
    // one.
    return waitUntil([&] { return of(type).size() >= count; }, 5000);
  }
};

// A target machine played by the test: a listener that accepts one link at a time.
struct TargetListener {
  Peer peer;
  QTcpServer server;

  explicit TargetListener(FakeClock& clock)
      : peer(clock, QString::fromLatin1(kKey), QStringLiteral("bbbbbbbbbbbb"), QStringLiteral("Bravo")) {
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        std::unique_ptr<QTcpSocket> owned(socket);
        // The socket is born a child of the server. Left attached, it would be deleted with the
        // server while the link still owns it.
        owned->setParent(nullptr);
        peer.received.clear();
        peer.closed = false;
        peer.adopt(Link::create(std::move(owned), peer.host, false, peer.clock, LinkOptions{}));
      }
    });
  }
  quint16 port() const { return server.serverPort(); }
};

}  // namespace kovela::testing
