/*
 * Carries parcels over the local network: start() opens the server and discovery, and send() turns
 * a parcel into one POST per route. Outcomes arrive on the client's thread, are logged there and
 * then posted to the main queue for the parcel's callback. The handlers given to start() are kept
 * as members, so the server can be rebuilt without touching discovery or the push client.
 */
#include "engine/LanTransport.h"

#include "core/Base64.h"
#include "core/ByteFormat.h"
#include "net/HttpClient.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>

namespace kovela {

LanTransport::LanTransport(Options options, Executor& executor, SystemLog& systemLog)
    : options_(std::move(options)),
      executor_(executor),
      systemLog_(systemLog),
      main_(MainQueue::create()) {}

LanTransport::~LanTransport() {
  stop();
  main_->close();
}

void LanTransport::start(HttpServer::Handler handler, HttpServer::SameUserCheck sameUser,
                         HttpServer::StateCallback onState, Discovery::PacketCallback onHello, Admit admit) {
  // The old server goes before the handlers are replaced, which also makes a second start() a full
  // restart.
  stop();
  stopped_ = false;
  handler_ = std::move(handler);
  sameUser_ = std::move(sameUser);
  onState_ = std::move(onState);
  admit_ = std::move(admit);
  startServer();
  discovery_ = std::make_unique<Discovery>(options_.discoveryPort);
  discovery_->start(std::move(onHello));
}

void LanTransport::restartServer() {
  if (!stopped_) startServer();
}

void LanTransport::startServer() {
  // The assignment destroys a previous server before the new one starts, so the two don't compete
  // for the port. Handlers are copied in, not moved, because a restart needs them again, and are
  // set before start() since requests can arrive from then on.
  server_ = std::make_unique<HttpServer>();
  server_->setHandler(handler_);
  server_->setSameUserCheck(sameUser_);
  server_->setAdmission(admit_);
  server_->start(options_.httpPort, onState_, options_.localSocket);
}

void LanTransport::stop() {
  stopped_ = true;
  // The client goes first: its callbacks write to the system log and post to the main queue.
  client_.reset();
  server_.reset();
  discovery_.reset();
}

void LanTransport::broadcast(const QByteArray& hello) {
  // Without a discovery socket, before start() or after stop(), the hello is dropped.
  if (discovery_) discovery_->broadcast(hello);
}

quint16 LanTransport::port() const {
  // A server that reports port 0 has none bound yet, so the configured port is given instead.
  return server_ && server_->port() ? server_->port() : options_.httpPort;
}

HttpClient& LanTransport::client() {
  // Made on first use; no cookies, cache or credentials exist in it. A push gives up after 60 s
  // without progress or 300 s in all.
  if (!client_) client_ = std::make_unique<HttpClient>(executor_, HttpClient::Limits{60'000, 300'000});
  return *client_;
}

void LanTransport::send(const Parcel& parcel, const QList<Route>& to) {
  if (stopped_) return;
  const bool blob = parcel.kind == Parcel::Kind::blob;
  const QByteArray path = blob ? QByteArrayLiteral("/push-blob") : QByteArrayLiteral("/push");
  HttpClient::Headers headers;
  if (blob) {
    headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")},
               {QByteArrayLiteral("X-Meta"), base64Encode(parcel.meta)}};
  } else {
    headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
  }
  for (const Route& route : to) {
    // This check also makes the later cast to quint16 lossless: 65535 still fits, while 65536
    // would wrap to 0.
    if (route.host.isEmpty() || route.port < 1 || route.port > 65535) {
      // Nothing can go there; whoever waits for every route's outcome hears it all the same.
      if (const auto report = parcel.onDelivered) {
        main_->post([report, route] { report(route, Delivery{QCoreApplication::translate("Engine", "Geçersiz adres"), {}, 0, {}, false}); });
      }
      continue;
    }
    SystemLog& system = systemLog_;
    const QString host = route.host;
    // A streamed parcel's body isn't what gets sent, so its log line leaves the size out.
    const QString size = parcel.stream ? QString() : QStringLiteral(", ") + formatByteCount(parcel.body.size());
    // A named route reads "name (host:port)", an unnamed one just "host:port"; a parcel without
    // its own description is called by its kind.
    const QString line = (parcel.what.isEmpty() ? (blob ? QStringLiteral("blob") : QStringLiteral("metin")) : parcel.what) + size +
                         QStringLiteral(" → ") + (route.name.isEmpty() ? QString() : route.name + QStringLiteral(" (")) + host + u':' +
                         QString::number(route.port) + (route.name.isEmpty() ? QString() : QStringLiteral(")"));
    // Runs on the client's thread; both logs take lines from any thread, and the outcome goes to
    // the main thread through the queue, which outlives the client.
    HttpClient::Done done = [&system, host, line, appLog = log, queue = main_, route,
                             report = parcel.onDelivered](const HttpClient::Reply& reply) {
      const std::optional<QString>& error = reply.transportError;
      // Only transport errors go here: a reply with status 404 counts as delivered to the host and
      // shows up as "HTTP 404" in the application log alone.
      if (error) system.write(QStringLiteral("Kovela Sync: ") + host + QStringLiteral(" gönderilemedi: ") + *error);
      if (appLog) {
        appLog(QStringLiteral("gönderildi: ") + line + QStringLiteral(": ") +
               (reply.cancelled       ? QStringLiteral("iptal edildi")
                : error               ? QStringLiteral("hata: ") + *error
                : reply.status == 200 ? QStringLiteral("tamam")
                                      : QStringLiteral("HTTP ") + QString::number(reply.status)));
      }
      if (!report) return;
      const Delivery delivery{reply.transportError, reply.bodyError, reply.status, reply.body, reply.cancelled};
      queue->post([report, route, delivery] { report(route, delivery); });
    };
    if (parcel.stream) {
      // The stream is made anew for each route, so one peer's reading doesn't use up another's
      // data.
      client().post(host, static_cast<quint16>(route.port), path, headers, parcel.stream(route), std::move(done));
    } else {
      client().post(host, static_cast<quint16>(route.port), path, headers, parcel.body, std::move(done));
    }
  }
}

void LanTransport::checkCancelled() {
  // Tests the pointer rather than calling client(), which would create a client just to find
  // nothing to cancel.
  if (client_) client_->checkCancelled();
  if (server_) server_->checkCancelled();
}

}  // namespace kovela
