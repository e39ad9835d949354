// What the engine sends: targets, requests, metadata, limits and the Bluetooth hand-off.
#include "EngineHarness.h"

#include "core/Base64.h"
#include "core/Text.h"

#include "fakes/RealServices.h"

#include <QFile>

#include <vector>
#include <cerrno>
#include <cstring>

namespace kovela {
namespace {

using namespace kovela::testing;

// A peer that only records what it is sent.
class CapturePeer {
 public:
  CapturePeer() {
    server.setHandler([this](HttpRequest request) {
      requests.push_back(std::move(request));
      return HttpResponse{200, QStringLiteral("application/json; charset=utf-8"), "{\"ok\":true}"};
    });
    server.start(0, [this](const std::optional<QString>&) { ready = true; });
    waitUntil([this] { return ready; });
  }
  QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }

  HttpServer server;
  std::vector<HttpRequest> requests;
  bool ready = false;
};

class Send : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->setManualPeers({peer.address()});
  }
  QJsonObject metaOf(const HttpRequest& request) const {
    return *peerBox().open(*base64DecodeStrict(request.headers.value(QStringLiteral("x-meta")).toLatin1()));
  }
  CapturePeer peer;
};

TEST_F(Send, TargetsFromPeersAndManualEntries) {
  engine->setManualPeers({QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3:50000"), QStringLiteral("10.0.0.4:abc"),
                          QStringLiteral(":"), QStringLiteral("10.0.0.5:80:extra"), QStringLiteral("10.0.0.9:47820")});
  PeerTable& peers = EngineTestAccess::peers(*engine);
  peers.hearLan(QStringLiteral("b"), Peer{QStringLiteral("10.0.0.9"), 47820, QStringLiteral("Bravo"), h.clock.nowMs(), {}});
  peers.hearLan(QStringLiteral("a"), Peer{QStringLiteral("10.0.0.8"), 47820, QStringLiteral("Alpha"), h.clock.nowMs(), {}});
  peers.hearLan(QStringLiteral("c"), Peer{QStringLiteral("10.0.0.7"), 47820, QStringLiteral("Old"), h.clock.nowMs() - 20'000, {}});
  const QList<Engine::Target> expected{{QStringLiteral("10.0.0.8"), 47820}, {QStringLiteral("10.0.0.9"), 47820},
                                       {QStringLiteral("10.0.0.2"), 47820}, {QStringLiteral("10.0.0.3"), 50000},
                                       {QStringLiteral("10.0.0.4"), 47820}, {QStringLiteral("10.0.0.5"), 80}};
  EXPECT_EQ(engine->targets(), expected);
}

TEST_F(Send, CopiedTextIsPushedSealed) {
  h.clipboard.userCopyText(QStringLiteral("gönderilecek"));
  engine->pollClipboard();
  ASSERT_TRUE(waitUntil([&] { return peer.requests.size() == 1; }));
  const HttpRequest& got = peer.requests[0];
  EXPECT_EQ(got.path, QStringLiteral("/push"));
  EXPECT_EQ(got.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
  const QJsonObject message = *peerBox().open(got.body);
  EXPECT_EQ(message.value(QStringLiteral("text")).toString(), QStringLiteral("gönderilecek"));
  EXPECT_EQ(message.value(QStringLiteral("v")).toInt(), 1);
  EXPECT_EQ(message.value(QStringLiteral("from")).toString(), engine->id());
  EXPECT_EQ(message.value(QStringLiteral("name")).toString(), QStringLiteral("Masaüstü"));
  EXPECT_EQ(message.value(QStringLiteral("id")).toString().size(), 16);
  QJsonObject echo = message;
  echo.insert(QStringLiteral("from"), QStringLiteral("0123456789ab"));
  EXPECT_FALSE(engine->fresh(wire::Stamp::fromJson(echo))) << "our own message ids are never applied here";
  EXPECT_EQ(message.value(QStringLiteral("ts")).toDouble(), h.clock.nowMs());
}

TEST_F(Send, FilesArePushedOneByOneAndUnreadableOnesAreSkipped) {
  const QString a = h.dir.filePath(QStringLiteral("a.txt"));
  const QString c = h.dir.filePath(QStringLiteral("c ç.bin"));
  EngineHarness::write(a, "first file");
  QByteArray third(300'000, Qt::Uninitialized);
  for (qsizetype i = 0; i < third.size(); ++i) third[i] = static_cast<char>(i * 7);
  EngineHarness::write(c, third);
  engine->sendFiles({QUrl::fromLocalFile(a), QUrl::fromLocalFile(h.dir.filePath(QStringLiteral("missing"))),
                     QUrl::fromLocalFile(c)},
                    true);
  ASSERT_EQ(engine->history().size(), 1);
  EXPECT_EQ(engine->history().front().text, QStringLiteral("3 dosya · 300 KB"));
  ASSERT_TRUE(waitUntil([&] { return peer.requests.size() == 2; }));
  settle(200);
  ASSERT_EQ(peer.requests.size(), 2u);

  QList<int> indexes;
  QString group;
  for (const HttpRequest& got : peer.requests) {
    EXPECT_EQ(got.path, QStringLiteral("/push-blob"));
    EXPECT_EQ(got.headers.value(QStringLiteral("content-type")), QStringLiteral("application/octet-stream"));
    const QJsonObject meta = metaOf(got);
    const QByteArray content = *peerBox().openBytes(got.body);
    EXPECT_EQ(meta.value(QStringLiteral("sha")).toString(), sha256Hex(content));
    EXPECT_EQ(meta.value(QStringLiteral("size")).toInteger(), content.size());
    EXPECT_EQ(meta.value(QStringLiteral("kind")).toString(), QStringLiteral("file"));
    EXPECT_EQ(meta.value(QStringLiteral("count")).toInt(), 3);
    if (group.isEmpty()) group = meta.value(QStringLiteral("group")).toString();
    EXPECT_EQ(meta.value(QStringLiteral("group")).toString(), group);
    indexes.append(meta.value(QStringLiteral("index")).toInt());
    if (meta.value(QStringLiteral("index")).toInt() == 2) {
      EXPECT_EQ(content, third);
      EXPECT_EQ(meta.value(QStringLiteral("fileName")).toString(), QStringLiteral("c ç.bin"));
    }
  }
  EXPECT_EQ(indexes, (QList<int>{0, 2}));
  EXPECT_EQ(group.size(), 12);
}

TEST_F(Send, OversizeActionsSendNothing) {
  const QString big = h.dir.filePath(QStringLiteral("big.bin"));
  QFile file(big);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(Engine::kMaxPayload + 1));  // sparse
  file.close();
  engine->sendFiles({QUrl::fromLocalFile(big)}, true);
  EXPECT_EQ(notices, QStringList{QStringLiteral("Dosyalar çok büyük|Toplam 104,9 MB. Şimdilik bir seferde en fazla 100 MB gönderilebiliyor.")});
  EXPECT_TRUE(engine->history().isEmpty());

  h.clipboard.userCopy({{QStringLiteral("image/png"), QByteArray(Engine::kMaxPayload + 1, 'p')}});
  engine->pollClipboard();
  EXPECT_EQ(notices.last(), QStringLiteral("Görsel çok büyük|100 MB'tan büyük görseller gönderilmiyor."));
  settle(200);
  EXPECT_TRUE(peer.requests.empty());
}

TEST_F(Send, TheSameImageTwiceIsSentOnce) {
  const QByteArray png = "\x89PNG\r\n\x1a\n fake but unchanged bytes";
  const int before = h.executor.runs;
  h.clipboard.userCopy({{QStringLiteral("image/png"), png}});
  engine->pollClipboard();
  EXPECT_EQ(h.executor.runs, before + 1) << "the image is hashed and sealed off the main thread";
  ASSERT_TRUE(waitUntil([&] { return peer.requests.size() == 1; }));
  h.clipboard.userCopy({{QStringLiteral("image/png"), png}});
  engine->pollClipboard();
  settle(200);
  EXPECT_EQ(peer.requests.size(), 1u);
  const QJsonObject meta = metaOf(peer.requests[0]);
  EXPECT_EQ(meta.value(QStringLiteral("kind")).toString(), QStringLiteral("image"));
  EXPECT_EQ(meta.value(QStringLiteral("fileName")).toString(), QStringLiteral("Görsel.png"));
  EXPECT_EQ(meta.value(QStringLiteral("count")).toInt(), 1);
  EXPECT_EQ(*peerBox().openBytes(peer.requests[0].body), png);
}

TEST_F(Send, ACopyThatComesWhileAnImageIsSealedWins) {
  // The image's sealing finishes after the user has copied a text: only the text goes out, so the
  // peers end with what this clipboard holds.
  h.clipboard.userCopy({{QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n an image")}});
  engine->pollClipboard();  // sealed at once by the inline executor; its result waits for the event loop
  h.clipboard.userCopyText(QStringLiteral("sonra kopyalanan"));
  engine->pollClipboard();
  ASSERT_TRUE(waitUntil([&] { return peer.requests.size() == 1; }));
  settle(200);
  ASSERT_EQ(peer.requests.size(), 1u);
  EXPECT_EQ(peer.requests[0].path, QStringLiteral("/push"));
  EXPECT_EQ(engine->history().size(), 1);
}

// A nearby transport that records what it is handed.
class RecordingTransport final : public Transport {
 public:
  Reach reach() const override { return Reach::nearby; }
  void send(const Parcel& parcel, const QList<Route>& to) override {
    QStringList ids;
    for (const Route& route : to) ids.append(route.deviceId);
    sent.append({parcel, ids});
  }
  QList<std::pair<Parcel, QStringList>> sent;
};

TEST_F(Send, BluetoothGetsTextsForMachinesSeenOnlyThere) {
  RecordingTransport bluetooth;
  engine->attach(bluetooth);
  const double now = h.clock.nowMs();
  PeerTable& peers = EngineTestAccess::peers(*engine);
  peers.hearNearby(QStringLiteral("near"), QStringLiteral("Yakın"), now - 200'000);
  peers.hearNearby(QStringLiteral("gone"), QStringLiteral("Eski"), now - 301'000);
  peers.hearNearby(QStringLiteral("lan"), QStringLiteral("Ağda"), now);
  peers.hearLan(QStringLiteral("lan"), Peer{QStringLiteral("10.0.0.2"), 47820, QStringLiteral("Ağda"), now, {}});

  h.clipboard.userCopyText(QStringLiteral("kısa"));
  engine->pollClipboard();
  ASSERT_EQ(bluetooth.sent.size(), 1);
  EXPECT_EQ(bluetooth.sent[0].second, QStringList{QStringLiteral("near")});
  EXPECT_EQ(bluetooth.sent[0].first.kind, Parcel::Kind::text);
  EXPECT_TRUE(peerBox().open(bluetooth.sent[0].first.body));

  h.clipboard.userCopyText(QString(60'000, u'x'));  // its envelope is larger than 64 KiB
  engine->pollClipboard();
  h.clipboard.userCopy({{QStringLiteral("image/png"), QByteArray("\x89PNG small")}});
  engine->pollClipboard();
  EXPECT_EQ(bluetooth.sent.size(), 1) << "no long texts and no images over Bluetooth";

  engine->detach(bluetooth);
  h.clipboard.userCopyText(QStringLiteral("sonra"));
  engine->pollClipboard();
  EXPECT_EQ(bluetooth.sent.size(), 1);
}

TEST_F(Send, TransportFailuresGoToTheSystemLog) {
  quint16 port = 0;
  {
    const auto closed = std::make_unique<CapturePeer>();
    port = closed->server.port();
  }  // nobody listens there any more
  engine->setManualPeers({QStringLiteral("127.0.0.1:%1").arg(port), peer.address()});
  h.clipboard.userCopyText(QStringLiteral("x"));
  engine->pollClipboard();
  ASSERT_TRUE(waitUntil([&] { return !h.systemLog.lines().isEmpty() && peer.requests.size() == 1; }));
  EXPECT_EQ(h.systemLog.lines().front(), QStringLiteral("Kovela Sync: 127.0.0.1 gönderilemedi: ") + QString::fromLocal8Bit(std::strerror(ECONNREFUSED)));
}

}  // namespace
}  // namespace kovela
