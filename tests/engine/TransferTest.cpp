// Large files between two engines over real sockets: streamed on both sides, verified before they
// get a name, failures told to the sender in the receiver's words, progress and cancelling.
#include "EngineHarness.h"

#include "core/Base64.h"
#include "core/Text.h"
#include "engine/BlobSink.h"
#include "engine/IncomingFile.h"
#include "engine/RequestIntake.h"
#include "engine/SealedFile.h"

#include "fakes/RawClient.h"
#include "fakes/RealServices.h"
#include "fakes/SilentServer.h"

#include <QDir>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace kovela {
namespace {

using namespace kovela::testing;

QByteArray randomBytes(qint64 size) {
  QByteArray out(size, Qt::Uninitialized);
  QRandomGenerator generator(42);
  generator.fillRange(reinterpret_cast<quint32*>(out.data()), size / 4);
  return out;
}

// Everything in a folder, hidden names included.
QStringList everything(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class BigFiles : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    other.store.items.insert(QStringLiteral("pairing-key"), {QString(), kKey});
    receiver = other.make();
    receiver->setCallbacks({{}, {}, [this](const QString& title, const QString& body) {
                              receiverNotices.append(title + u'|' + body);
                            }});
    receiver->start();
    engine->start();
    ASSERT_NE(receiver->port(), 0);
  }
  void TearDown() override {
    engine.reset();
    receiver.reset();
  }
  QString fileOf(qint64 size, const QString& name = QStringLiteral("big.bin")) {
    const QString path = h.dir.filePath(name);
    EngineHarness::write(path, randomBytes(size));
    return path;
  }
  void sendTo(quint16 port, const QString& path) {
    engine->setManualPeers({QStringLiteral("127.0.0.1:%1").arg(port)});
    engine->sendFiles({QUrl::fromLocalFile(path)}, true);
  }
  QString inbox() const { return other.options.inboxDir; }

  EngineHarness other;
  std::unique_ptr<Engine> receiver;
  QStringList receiverNotices;
};

TEST_F(BigFiles, ALargeFileIsStreamedAndArrivesWholeUnderItsName) {
  const QString path = fileOf(12 << 20);
  sendTo(receiver->port(), path);
  ASSERT_TRUE(waitUntil([&] { return !receiver->history().isEmpty(); }, 20000));
  EXPECT_EQ(everything(inbox()), QStringList{QStringLiteral("big.bin")}) << "no temporary name is left";
  EXPECT_EQ(EngineHarness::read(inbox() + QStringLiteral("/big.bin")), EngineHarness::read(path));
  EXPECT_EQ(receiver->history().front().kind, ClipKind::files);
  settle(100);
  EXPECT_TRUE(notices.filter(QStringLiteral("gönderilemedi")).isEmpty());
}

TEST_F(BigFiles, AReceiverThatCannotSaveRefusesAndTheSenderHearsWhy) {
  const QString path = fileOf(8 << 20);
  // Files of this process may not grow past 2 MiB now: the receiver's write fails halfway, as on a
  // full disk (the system says "file too large" instead of "no space").
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  const rlimit small{2 << 20, before.rlim_max};
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  sendTo(receiver->port(), path);
  const bool told = waitUntil([&] { return !notices.filter(QStringLiteral("Dosya gönderilemedi")).isEmpty(); }, 20000);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  ASSERT_TRUE(told);
  EXPECT_EQ(notices.filter(QStringLiteral("Dosya gönderilemedi")),
            QStringList{QStringLiteral("Dosya gönderilemedi|big.bin → 127.0.0.1: Disk dolu")});
  EXPECT_EQ(receiverNotices, QStringList{QStringLiteral("Dosya kaydedilemedi|big.bin")});
  EXPECT_TRUE(everything(inbox()).isEmpty()) << "nothing partial stays behind";
  EXPECT_TRUE(receiver->history().isEmpty());
}

TEST_F(BigFiles, NothingForgedOrPartialEverGetsAName) {
  const QByteArray content = randomBytes(300'000);
  const auto post = [&](QByteArray blob, const QString& sha, const QString& messageId) {
    QJsonObject meta{{QStringLiteral("v"), 1}, {QStringLiteral("id"), messageId}, {QStringLiteral("from"), QStringLiteral("0123456789ab")},
                     {QStringLiteral("name"), QStringLiteral("Ofis")}, {QStringLiteral("ts"), h.clock.nowMs()},
                     {QStringLiteral("kind"), QStringLiteral("file")}, {QStringLiteral("fileName"), messageId + QStringLiteral(".bin")},
                     {QStringLiteral("size"), content.size()}, {QStringLiteral("sha"), sha},
                     {QStringLiteral("group"), messageId}, {QStringLiteral("index"), 0}, {QStringLiteral("count"), 1}};
    HttpRequest request;
    request.method = QStringLiteral("POST");
    request.path = QStringLiteral("/push-blob");
    request.headers.insert(QStringLiteral("x-meta"), QString::fromLatin1(base64Encode(*peerBox().seal(meta))));
    request.body = std::move(blob);
    return receiver->handle(std::move(request)).status;
  };
  const QByteArray sealed = *peerBox().sealBytes(content);
  const QString sha = sha256Hex(content);
  QByteArray flippedData = sealed;
  flippedData[Box::kBlobOverhead + 1000] = static_cast<char>(flippedData[Box::kBlobOverhead + 1000] ^ 1);
  QByteArray flippedTag = sealed;
  flippedTag[Box::kNonceSize] = static_cast<char>(flippedTag[Box::kNonceSize] ^ 0x80);
  struct Case {
    const char* what;
    QByteArray blob;
    QString sha;
    int status;
  };
  const Case cases[] = {
      {"a flipped ciphertext byte", flippedData, sha, 403},
      {"a flipped tag byte", flippedTag, sha, 403},
      {"the end cut off", sealed.left(sealed.size() - 10), sha, 403},
      {"shorter than a nonce and a tag", sealed.left(20), sha, 403},
      {"authentic but not the named content", sealed, sha256Hex("other"), 400},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(post(c.blob, c.sha, QStringLiteral("m%1").arg(++n)), c.status);
  }
  EXPECT_TRUE(everything(inbox()).isEmpty());

  // A sink left halfway (the sender went away) leaves nothing either.
  {
    int error = 0;
    QDir().mkpath(inbox());
    BlobSink sink(std::make_shared<Box>(QString::fromLatin1(kKey)), *wire::BlobMeta::fromJson({{QStringLiteral("sha"), sha}}), sealed.size(),
                  IncomingFile::create(inbox(), error), 0, nullptr);
    QByteArray half = sealed.left(sealed.size() / 2);
    ASSERT_TRUE(sink.write(half.data(), half.size()));
    sink.abandon();
    EXPECT_EQ(sink.outcome(), BlobSink::Outcome::cut);
  }
  EXPECT_TRUE(everything(inbox()).isEmpty());
  EXPECT_EQ(post(sealed, sha, QStringLiteral("intact")), 200);
  EXPECT_EQ(everything(inbox()), QStringList{QStringLiteral("intact.bin")});
}

TEST(SealedFile, AFileThatChangesWhileItIsSentFailsThatDeliveryBeforeItsLastSlice) {
  QTemporaryDir dir;
  const auto box = std::make_shared<Box>(QStringLiteral("AAAA-BBBB-CCCC-DDDD"));
  const QByteArray original = randomBytes(3 * SealedFile::kSlice + 100);
  struct Case {
    const char* what;
    std::function<void(const QString&)> change;
    bool fails;
  };
  const Case cases[] = {
      {"unchanged", [](const QString&) {}, false},
      {"its name removed (a shared copy, released once open)", [](const QString& path) { QFile::remove(path); }, false},
      {"grown",
       [](const QString& path) {
         QFile file(path);
         file.open(QIODevice::Append);
         file.write("more");
       },
       true},
      {"rewritten in place",
       [&](const QString& path) {
         QFile file(path);
         file.open(QIODevice::ReadWrite);
         file.seek(2 * SealedFile::kSlice + 5);
         file.write("X");
       },
       true},
      {"cut short", [](const QString& path) { QFile(path).resize(SealedFile::kSlice); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    EngineHarness::write(path, original);
    QString error;
    const std::shared_ptr<const SealedFile> sealed = SealedFile::seal(box, path, error);
    ASSERT_TRUE(sealed) << error.toStdString();
    EXPECT_EQ(sealed->sha256(), QByteArray::fromHex(sha256Hex(original).toLatin1()));
    usleep(10'000);  // a change gets a later time stamp
    c.change(path);
    const std::unique_ptr<BodySource> source = sealed->open(nullptr);
    QByteArray blob;
    QByteArray slice(SealedFile::kSlice, Qt::Uninitialized);
    qint64 n = 0;
    while ((n = source->read(slice.data(), slice.size())) > 0) blob.append(slice.constData(), n);
    if (!c.fails) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(box->openBytes(blob), original) << "the same blob sealBytes would have made";
    } else {
      EXPECT_EQ(n, -1);
      EXPECT_EQ(source->error(), QStringLiteral("Dosya gönderilirken değişti"));
      EXPECT_LT(blob.size(), sealed->blobSize()) << "the last slice never leaves";
    }
  }
}

TEST_F(BigFiles, ProgressIsShownAndCanBeCancelledOnBothSides) {
  // Sending to a receiver that stops reading: the row stays below 100 % until it is cancelled.
  SilentServer stalled;  // accepts and never reads
  sendTo(stalled.port, fileOf(40 << 20));
  ASSERT_TRUE(waitUntil([&] { return !engine->transfers().isEmpty() && engine->transfers().front().percent > 0; }));
  const Transfer outgoing = engine->transfers().front();
  EXPECT_TRUE(outgoing.outgoing);
  EXPECT_EQ(outgoing.name, QStringLiteral("big.bin"));
  EXPECT_EQ(outgoing.peer, QStringLiteral("127.0.0.1"));
  EXPECT_LT(outgoing.percent, 100);
  engine->cancelTransfer(outgoing.id);
  EXPECT_TRUE(waitUntil([&] { return engine->transfers().isEmpty(); }, 3000));
  settle(100);
  EXPECT_TRUE(notices.filter(QStringLiteral("gönderilemedi")).isEmpty()) << "the user stopped it: no failure notice";
  EXPECT_TRUE(waitUntil([&] { return h.logText().contains(QStringLiteral(": iptal edildi\n")); }))
      << "the log says cancelled, not a status of 0: " << h.logText().toStdString();
  EXPECT_FALSE(h.logText().contains(QStringLiteral("HTTP 0")));

  // Receiving a blob whose sender pauses halfway; the receiver stops it and says so.
  const QByteArray content = randomBytes(10 << 20);
  const QJsonObject meta{{QStringLiteral("v"), 1}, {QStringLiteral("id"), QStringLiteral("incoming1")},
                         {QStringLiteral("from"), QStringLiteral("0123456789ab")}, {QStringLiteral("name"), QStringLiteral("Ofis")},
                         {QStringLiteral("ts"), h.clock.nowMs()}, {QStringLiteral("kind"), QStringLiteral("file")},
                         {QStringLiteral("fileName"), QStringLiteral("gelen.bin")}, {QStringLiteral("size"), content.size()},
                         {QStringLiteral("sha"), sha256Hex(content)}, {QStringLiteral("group"), QStringLiteral("g")},
                         {QStringLiteral("index"), 0}, {QStringLiteral("count"), 1}};
  const QByteArray sealed = *peerBox().sealBytes(content);
  RawClient sender(receiver->port());
  sender.send("POST /push-blob HTTP/1.1\r\nX-Meta: " + base64Encode(*peerBox().seal(meta)) + "\r\nContent-Length: " +
              QByteArray::number(sealed.size()) + "\r\n\r\n" + sealed.left(3 << 20));
  ASSERT_TRUE(waitUntil([&] { return !receiver->transfers().isEmpty(); }));
  const Transfer incoming = receiver->transfers().front();
  EXPECT_FALSE(incoming.outgoing);
  EXPECT_EQ(incoming.name, QStringLiteral("gelen.bin"));
  EXPECT_EQ(incoming.peer, QStringLiteral("Ofis"));
  receiver->cancelTransfer(incoming.id);
  const QByteArray reply = sender.readUntilClosed(3000);
  EXPECT_TRUE(reply.startsWith("HTTP/1.1 409 OK")) << reply.left(60).toStdString();
  EXPECT_TRUE(reply.endsWith("{\"error\":\"Alıcı iptal etti\",\"ok\":false}") ||
              reply.endsWith("{\"ok\":false,\"error\":\"Alıcı iptal etti\"}"))
      << reply.toStdString();
  EXPECT_TRUE(waitUntil([&] { return receiver->transfers().isEmpty(); }, 3000));
  EXPECT_TRUE(everything(inbox()).isEmpty());
  EXPECT_TRUE(other.logText().contains(QStringLiteral("alındı: görsel/dosya, 10,5 MB, 127.0.0.1: reddedildi (Alıcı iptal etti)")))
      << "the receiver's own cancel, in its words and with the file's size: " << other.logText().toStdString();
}

// A file shared by kovela-share: its sender hears "Gönderildi" (and its request is answered) only
// once the receiver has the file whole under its name; a receiver that never confirms yields the
// failure alone; a sender that does not wait is answered at once and told the rest by notices.
class SharedFiles : public BigFiles {
 protected:
  struct Answer {
    std::optional<HttpResponse> response;
    bool fileWholeThen = false;  // the receiver had the whole file when the answer came
  };
  HttpResponse share(const QString& path, const QString& group, bool wait, const std::shared_ptr<Answer>& answer) {
    HttpRequest r;
    r.method = QStringLiteral("POST");
    r.path = QStringLiteral("/local/share");
    r.loopback = true;
    r.localUser = true;
    r.headers = {{QStringLiteral("x-file-name"), QStringLiteral("big.bin")},
                 {QStringLiteral("x-file-path"), QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))},
                 {QStringLiteral("x-group"), group}, {QStringLiteral("x-index"), QStringLiteral("0")},
                 {QStringLiteral("x-count"), QStringLiteral("1")}};
    if (wait) r.headers.insert(QStringLiteral("x-wait"), QStringLiteral("1"));
    const QByteArray original = EngineHarness::read(path);
    r.answer = [this, answer, original](HttpResponse response) {
      answer->fileWholeThen = EngineHarness::read(inbox() + QStringLiteral("/big.bin")) == original;
      answer->response = std::move(response);
    };
    return engine->handle(std::move(r));
  }
  void peerAt(quint16 port) {
    EngineTestAccess::peers(*engine).hearLan(QStringLiteral("bravo-id"),
                                             Peer{QStringLiteral("127.0.0.1"), port, QStringLiteral("Bravo"), h.clock.nowMs(), {}});
  }
  QJsonObject progress(const QString& group) {
    HttpRequest r;
    r.method = QStringLiteral("GET");
    r.path = QStringLiteral("/local/progress");
    r.query.insert(QStringLiteral("group"), group);
    r.loopback = true;
    return json(engine->handle(std::move(r)).body);
  }
};

TEST_F(SharedFiles, GonderildiOnlyOnceTheReceiverHasTheFileWhole) {
  peerAt(receiver->port());
  const QString path = fileOf(24 << 20);
  auto answer = std::make_shared<Answer>();
  const HttpResponse first = share(path, QStringLiteral("wait-1"), true, answer);
  EXPECT_TRUE(first.later) << "the request is answered once the receiver has answered";
  EXPECT_TRUE(notices.filter(QStringLiteral("Gönderildi")).isEmpty());
  EXPECT_TRUE(progress(QStringLiteral("wait-1")).value(QStringLiteral("total")).toDouble() >= 24 << 20);
  ASSERT_TRUE(waitUntil([&] { return answer->response.has_value(); }, 30000));
  EXPECT_EQ(answer->response->status, 200);
  EXPECT_TRUE(answer->fileWholeThen) << "the receiver had the whole file before the sender was answered";
  EXPECT_EQ(notices.filter(QStringLiteral("Gönderildi")), QStringList{QStringLiteral("Gönderildi|big.bin → Bravo")});
  EXPECT_EQ(progress(QStringLiteral("wait-1")).value(QStringLiteral("ok")), false) << "nothing is left waiting";
}

TEST_F(SharedFiles, AReceiverThatNeverConfirmsGivesTheFailureOnly) {
  // Nothing listens there (a port that was free a moment ago): the delivery fails, and the sender
  // hears only that.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof any;
  bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any);
  getsockname(probe, reinterpret_cast<sockaddr*>(&any), &length);
  ::close(probe);
  peerAt(ntohs(any.sin_port));
  auto answer = std::make_shared<Answer>();
  EXPECT_TRUE(share(fileOf(1 << 20), QStringLiteral("wait-2"), true, answer).later);
  ASSERT_TRUE(waitUntil([&] { return answer->response.has_value(); }, 30000));
  EXPECT_EQ(answer->response->status, 502);
  const QJsonObject body = json(answer->response->body);
  EXPECT_EQ(body.value(QStringLiteral("error")).toString(), QStringLiteral("failed"));
  EXPECT_EQ(body.value(QStringLiteral("reason")).toString(), QStringLiteral("Bravo: Bağlantı koptu"));
  settle(100);
  EXPECT_TRUE(notices.filter(QStringLiteral("Gönderildi")).isEmpty()) << notices.join(u'\n').toStdString();
  EXPECT_EQ(notices.filter(QStringLiteral("gönderilemedi")).size(), 1);
}

TEST_F(SharedFiles, ASenderThatDoesNotWaitIsAnsweredAtOnceAndToldByNotices) {
  peerAt(receiver->port());
  auto answer = std::make_shared<Answer>();
  const HttpResponse reply = share(fileOf(6 << 20), QStringLiteral("nowait"), false, answer);
  EXPECT_FALSE(reply.later);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(json(reply.body).value(QStringLiteral("pending")), true);
  EXPECT_TRUE(notices.filter(QStringLiteral("Gönderildi")).isEmpty());
  ASSERT_TRUE(waitUntil([&] { return !notices.filter(QStringLiteral("Gönderildi")).isEmpty(); }, 30000));
  EXPECT_EQ(everything(inbox()), QStringList{QStringLiteral("big.bin")});
  EXPECT_FALSE(answer->response.has_value()) << "the request was answered once, at once";
}

TEST(IncomingFile, HiddenLeftoversOfAKilledReceiverGoAtTheNextStart) {
  EngineHarness h;
  h.store.items.insert(QStringLiteral("pairing-key"), {QString(), "AAAA-BBBB-CCCC-DDDD"});
  QDir().mkpath(h.options.inboxDir);
  EngineHarness::write(h.options.inboxDir + QStringLiteral("/.kovela-0123456789abcdef.part"), "half");
  EngineHarness::write(h.options.inboxDir + QStringLiteral("/.gizli"), "the user's own");
  std::unique_ptr<Engine> engine = h.make();
  engine->start();
  EXPECT_EQ(everything(h.options.inboxDir), QStringList{QStringLiteral(".gizli")});
}

TEST(RequestIntake, SaveFailuresInWords) {
  const std::pair<int, const char*> cases[] = {{ENOSPC, "Disk dolu"},           {EDQUOT, "Disk dolu"},
                                               {EFBIG, "Disk dolu"},            {EROFS, "Klasöre yazılamıyor"},
                                               {EACCES, "Klasöre yazılamıyor"}, {EIO, "Dosya kaydedilemedi"}};
  for (const auto& [error, words] : cases) EXPECT_EQ(saveFailureReason(error), QString::fromUtf8(words)) << error;
}

}  // namespace
}  // namespace kovela
