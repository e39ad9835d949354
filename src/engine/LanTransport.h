#pragma once

#include "core/MainQueue.h"
#include "engine/Transport.h"
#include "net/Discovery.h"
#include "net/HttpServer.h"
#include "protocol/Wire.h"

#include <functional>
#include <memory>
#include <optional>

namespace kovela {

class Executor;
class HttpClient;
class SystemLog;

// The LAN as a transport: pushes go out as HTTP POSTs ("/push" for texts, "/push-blob" with the
// sealed metadata in "X-Meta" for blobs), requests come in through the HTTP server, hellos go out
// and come in as UDP broadcasts.
//
// Main thread. start() opens the server (and, once its port is ours, the local Unix socket) and
// the discovery socket; stop() closes them, stops the push client and joins every thread of theirs
// (also done by the destructor). Pushes may go out before start(); after stop() nothing is sent or
// received until the next start(). Transport errors of pushes go to the system log; a parcel's
// onDelivered hears every route's outcome on the main thread.
class LanTransport final : public Transport {
 public:
  struct Options {
    quint16 httpPort = wire::kHttpPort;
    quint16 discoveryPort = wire::kDiscoveryPort;
    QString localSocket;  // the Unix socket for this user's programs; empty: none
  };
  LanTransport(Options options, Executor& executor, SystemLog& systemLog);
  ~LanTransport() override;

  void start(HttpServer::Handler handler, HttpServer::SameUserCheck sameUser, HttpServer::StateCallback onState,
             Discovery::PacketCallback onHello, Admit admit = {});
  // Tries the HTTP listener again (after it could not open), with what start() was given.
  void restartServer();
  void stop();

  void broadcast(const QByteArray& hello);
  // The bound HTTP port once listening, else the configured one.
  quint16 port() const;

  Reach reach() const override { return Reach::lan; }
  void send(const Parcel& parcel, const QList<Route>& to) override;
  // Transfers whose progress says cancelled stop at once, in both directions.
  void checkCancelled();

  // One line per push with its result (kind, size, peer); called on the push client's thread, so
  // it must be safe there (the application log is). Set before the first send.
  std::function<void(const QString& line)> log;

  HttpServer* server() const { return server_.get(); }
  Discovery* discovery() const { return discovery_.get(); }

 private:
  HttpClient& client();
  void startServer();

  Options options_;
  Executor& executor_;
  SystemLog& systemLog_;
  std::unique_ptr<HttpServer> server_;
  std::unique_ptr<Discovery> discovery_;
  std::unique_ptr<HttpClient> client_;
  HttpServer::Handler handler_;
  HttpServer::SameUserCheck sameUser_;
  HttpServer::StateCallback onState_;
  Admit admit_;
  bool stopped_ = false;
  // Deliveries are reported through it on the main thread; it closes after the client is gone.
  std::shared_ptr<MainQueue> main_;
};

}  // namespace kovela
