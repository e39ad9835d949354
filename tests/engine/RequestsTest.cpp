// Routes, replies and the phone API of the request handler.
#include "EngineHarness.h"

#include "core/Base64.h"
#include "core/Text.h"

#include "engine/SyncSettings.h"
#include "fakes/RealServices.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

namespace kovela {
namespace {

using kovela::testing::settle;

// Hands requests straight to engine->handle, with no socket, and checks the status, the reply and
// what changed on the clipboard, in the history, on disk and in the notices. The base fixture
// seals peer pushes with a chosen box and sends the plain phone API's key as a header. SealedPhone
// puts phone requests and replies inside the sealed envelope, and LocalShare plays a program on
// this computer over loopback TCP or the Unix socket. Failure counts, seen ids and open share
// groups live in the engine between calls, so the order of requests within a test matters.
HttpRequest request(const QString& method, const QString& path, const QByteArray& body = {},
                    QHash<QString, QString> headers = {}, const QString& remote = QStringLiteral("192.168.1.20"),
                    bool loopback = false) {
  HttpRequest r;
  r.method = method;
  r.path = path;
  r.body = body;
  r.headers = std::move(headers);
  r.remoteIP = remote;
  r.loopback = loopback;
  return r;
}

class Requests : public EngineTest {
 protected:
  // The box decides who is speaking: the same message sealed by strangerBox is well formed but
  // does not open with the engine's key.
  HttpResponse push(const QJsonObject& message, const Box& with) {
    return engine->handle(request(QStringLiteral("POST"), QStringLiteral("/push"), *with.seal(message)));
  }
  // A key of nullopt leaves the header out altogether, which is a different case from sending a
  // wrong one. The remote address matters because failures are counted per address.
  HttpResponse phone(const QString& method, const QString& path, const std::optional<QString>& key,
                     const QByteArray& body = {}, QHash<QString, QString> headers = {},
                     const QString& remote = QStringLiteral("192.168.1.30")) {
    if (key) headers.insert(QStringLiteral("x-key"), *key);
    return engine->handle(request(method, path, body, std::move(headers), remote));
  }
  void phoneAccess(bool on) { h.settings->set(setting::phoneAccess, on); }
  // Two sealed parts travel in one request: the content as the body, and the metadata in a header,
  // which is why the sealed metadata is base64-encoded once more.
  HttpResponse blob(const QJsonObject& meta, const QByteArray& content, const Box& with) {
    return engine->handle(request(QStringLiteral("POST"), QStringLiteral("/push-blob"), *with.sealBytes(content),
                                  {{QStringLiteral("x-meta"), QString::fromLatin1(base64Encode(*with.seal(meta)))}}));
  }
  // Valid as it stands, with size and digest taken from the content, so a test can spoil one field
  // and know what caused the refusal. A count of one lets an accepted file complete its group at
  // once.
  QJsonObject blobMeta(const QByteArray& content, const QString& messageId) const {
    return {{QStringLiteral("v"), 1}, {QStringLiteral("id"), messageId}, {QStringLiteral("from"), QStringLiteral("0123456789ab")},
            {QStringLiteral("name"), QStringLiteral("Ofis")}, {QStringLiteral("ts"), h.clock.nowMs()},
            {QStringLiteral("kind"), QStringLiteral("file")}, {QStringLiteral("fileName"), QStringLiteral("a.txt")},
            {QStringLiteral("size"), content.size()}, {QStringLiteral("sha"), sha256Hex(content)},
            {QStringLiteral("group"), QStringLiteral("g1")}, {QStringLiteral("index"), 0}, {QStringLiteral("count"), 1}};
  }
};

TEST_F(Requests, TextPushAppliesOnceAndRefusesOtherKeys) {
  const QJsonObject message = textMessage(QStringLiteral("merhaba"), QStringLiteral("m1"), h.clock.nowMs());
  // The refused push must not use up the message id, since the same message is accepted below once
  // it is sealed with the right key.
  HttpResponse reply = push(message, strangerBox());
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(json(reply.body), QJsonObject({{QStringLiteral("ok"), false}}));
  EXPECT_EQ(reply.contentType, QStringLiteral("application/json; charset=utf-8"));

  reply = push(message, peerBox());
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(h.clipboard.text(), QStringLiteral("merhaba"));
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0].from, QStringLiteral("Ofis"));

  reply = push(message, peerBox());  // the same message id again
  // A repeat is answered as a success although nothing is applied again, so a sender that retries
  // after a lost reply does not see an error.
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(received.size(), 1);

  QJsonObject noText = textMessage(QString(), QStringLiteral("m2"), h.clock.nowMs());
  // Replaces the text with a number: the message opens with the right key but is no valid text
  // message, and gets the same 403 as a wrong key.
  noText.insert(QStringLiteral("text"), 5);
  EXPECT_EQ(push(noText, peerBox()).status, 403);
}

TEST_F(Requests, PushesAndRefusalsLeaveALogLineWithoutTheirContent) {
  const QJsonObject message = textMessage(QStringLiteral("gizli metin"), QStringLiteral("m1"), h.clock.nowMs());
  push(message, strangerBox());
  push(message, peerBox());
  phoneAccess(true);
  phone(QStringLiteral("GET"), QStringLiteral("/api/clip"), QStringLiteral("YANLIS-ANAHTAR"));
  const QString log = h.logText();
  // The size is left open in the pattern, while the line break at its end makes sure that nothing
  // follows the reason.
  EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral(" alındı: metin, \\d+ bayt, 192\\.168\\.1\\.20: reddedildi \\(anahtar uymuyor ya da izin yok\\)\n"))))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral(" alındı: metin, \\d+ bayt, 192\\.168\\.1\\.20: kabul edildi\n"))));
  // Zero bytes, because a GET carries its key in a header and has no body.
  EXPECT_TRUE(log.contains(QStringLiteral(" alındı: /api/clip, 0 bayt, 192.168.1.30: reddedildi (yanlış anahtar)\n")));
  EXPECT_FALSE(log.contains(QStringLiteral("gizli"))) << "what a push carries stays out of the log";
  EXPECT_FALSE(log.contains(QStringLiteral("YANLIS"))) << "and so does a key that was tried";
}

TEST_F(Requests, BlobPushChecksItsHeaderAndItsDigest) {
  const QByteArray content = "dosya içeriği";
  // The body is sealed correctly, so the missing metadata is the only reason for the refusal.
  EXPECT_EQ(engine->handle(request(QStringLiteral("POST"), QStringLiteral("/push-blob"), *peerBox().sealBytes(content))).status, 403)
      << "no x-meta";
  HttpRequest badBase64 = request(QStringLiteral("POST"), QStringLiteral("/push-blob"), *peerBox().sealBytes(content),
                                  {{QStringLiteral("x-meta"), QStringLiteral("not base64!")}});
  EXPECT_EQ(engine->handle(badBase64).status, 403);

  // From here the metadata opens, so a bad digest is answered with 400 and not 403. A digest that
  // is missing counts the same as one that does not match.
  QJsonObject meta = blobMeta(content, QStringLiteral("b1"));
  meta.insert(QStringLiteral("sha"), sha256Hex("something else"));
  EXPECT_EQ(blob(meta, content, peerBox()).status, 400);
  meta.remove(QStringLiteral("sha"));
  EXPECT_EQ(blob(meta, content, peerBox()).status, 400);
  EXPECT_EQ(blob(blobMeta(content, QStringLiteral("b2")), content, strangerBox()).status, 403);

  // The accepted blob must reach the inbox unsealed, byte for byte and under the name from its
  // metadata.
  EXPECT_EQ(blob(blobMeta(content, QStringLiteral("b3")), content, peerBox()).status, 200);
  EXPECT_EQ(EngineHarness::read(h.options.inboxDir + QStringLiteral("/a.txt")), content);
}

TEST_F(Requests, UnknownRoutesAndWrongMethodsGet404) {
  // A known path asked with the wrong method gets the same status and body as a path that does not
  // exist.
  for (const auto& [method, path] : {std::pair{"GET", "/push"}, std::pair{"POST", "/latest"},
                                     std::pair{"PUT", "/"}, std::pair{"GET", "/nothing"}, std::pair{"GET", "/PUSH"}}) {
    const HttpResponse reply = engine->handle(request(QString::fromLatin1(method), QString::fromLatin1(path)));
    EXPECT_EQ(reply.status, 404) << method << ' ' << path;
    EXPECT_EQ(json(reply.body), QJsonObject({{QStringLiteral("ok"), false}}));
  }
}

TEST_F(Requests, PhonePageAndLatest) {
  HttpResponse page = engine->handle(request(QStringLiteral("GET"), QStringLiteral("/")));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, QStringLiteral("text/html; charset=utf-8"));
  EXPECT_EQ(page.body, engine->phonePage().toUtf8());

  // Asked without any key: the reply is sealed instead, so it is of use only to a device that
  // holds the key.
  HttpResponse latest = engine->handle(request(QStringLiteral("GET"), QStringLiteral("/latest")));
  EXPECT_EQ(latest.contentType, QStringLiteral("application/json"));
  // With no text in the history the reply is still complete, with an empty text and a time of 0,
  // rather than an error.
  EXPECT_EQ(*peerBox().open(latest.body),
            QJsonObject({{QStringLiteral("text"), QString()}, {QStringLiteral("name"), QStringLiteral("Masaüstü")}, {QStringLiteral("ts"), 0}}));

  engine->remember(ClipItem{ClipKind::text, QStringLiteral("son metin"), QStringLiteral("Ofis"), 42, std::nullopt, {}});
  // Remembered after the text and so the newer of the two, yet the reply below must still be the
  // text with time 42.
  engine->remember(ClipItem{ClipKind::image, QStringLiteral("Görsel · 1 KB"), QStringLiteral("Ev"), 43, QByteArray("x"), {}});
  latest = engine->handle(request(QStringLiteral("GET"), QStringLiteral("/latest")));
  EXPECT_EQ(*peerBox().open(latest.body),
            QJsonObject({{QStringLiteral("text"), QStringLiteral("son metin")}, {QStringLiteral("name"), QStringLiteral("Ofis")}, {QStringLiteral("ts"), 42}}));
  EXPECT_FALSE(strangerBox().open(latest.body));
}

TEST_F(Requests, PhoneAccessOffRefusesWhateverTheKey) {
  // Sealed with the right key and carrying the current time, so nothing but the switched-off phone
  // access can refuse it. This test relies on access being off by default.
  const QByteArray sealed = *peerBox().seal({{QStringLiteral("v"), 1}, {QStringLiteral("id"), QStringLiteral("0123456789abcdef")},
                                             {QStringLiteral("ts"), h.clock.nowMs()}, {QStringLiteral("op"), QStringLiteral("list")}});
  const HttpRequest requests[] = {
      request(QStringLiteral("GET"), QStringLiteral("/api/clip"), {}, {{QStringLiteral("x-key"), QString::fromLatin1(kKey)}}),
      request(QStringLiteral("GET"), QStringLiteral("/api/clip")),
      request(QStringLiteral("POST"), QStringLiteral("/api/sealed"), sealed),
  };
  for (const HttpRequest& r : requests) {
    const HttpResponse reply = engine->handle(r);
    EXPECT_EQ(reply.status, 403) << r.path.toStdString();
    // Even the sealed request gets its error as plain JSON, as the switch is looked at before
    // anything is opened.
    EXPECT_EQ(json(reply.body).value(QStringLiteral("error")).toString(),
              QStringLiteral("Telefon erişimi kapalı. Bilgisayarda Kovela Sync menüsünden “Telefonu bağla…”yı seç."));
  }
}

TEST_F(Requests, WrongKeyLockoutSequence) {
  phoneAccess(true);
  // The key in lower case with spaces around it; the replies of 200 below need it to be accepted
  // in this form.
  const QString right = QStringLiteral(" aaaa-bbbb-cccc-dddd ");
  for (int i = 1; i <= 10; ++i) {
    h.clock.advanceMs(1000);
    // The fifth try sends no key at all and still counts, otherwise ten rounds would not reach the
    // limit of ten. The tenth is itself answered 401; the lock shows from the next request on.
    const HttpResponse reply = phone(QStringLiteral("GET"), QStringLiteral("/api/clip"),
                                     i == 5 ? std::nullopt : std::optional<QString>(QStringLiteral("WRONG")));
    EXPECT_EQ(reply.status, 401) << i;
    EXPECT_EQ(json(reply.body).value(QStringLiteral("error")).toString(), QStringLiteral("Anahtar yanlış"));
  }
  EXPECT_EQ(notices, QStringList{QStringLiteral("Şüpheli deneme engellendi|192.168.1.30 adresi 10 kez yanlış anahtar denedi; 10 dakika engellendi.")});

  // Locked: even the right key is refused until ten minutes after the tenth failure.
  HttpResponse reply = phone(QStringLiteral("GET"), QStringLiteral("/api/clip"), right);
  EXPECT_EQ(reply.status, 429);
  EXPECT_EQ(json(reply.body).value(QStringLiteral("error")).toString(), QStringLiteral("Çok fazla yanlış deneme. 10 dakika sonra tekrar dene."));
  EXPECT_EQ(phone(QStringLiteral("GET"), QStringLiteral("/api/clip"), right, {}, {}, QStringLiteral("192.168.1.31")).status, 200)
      << "other addresses are not affected";
  // One millisecond before the end the address is still locked, and the 2 ms below take it to one
  // past the end. The right keys refused in between have not extended the lock.
  h.clock.advanceMs(Engine::kLockoutMs - 1);
  EXPECT_EQ(phone(QStringLiteral("GET"), QStringLiteral("/api/clip"), right).status, 429);
  h.clock.advanceMs(2);

  // Served: a wrong key counts from one again...
  EXPECT_EQ(phone(QStringLiteral("GET"), QStringLiteral("/api/clip"), QStringLiteral("WRONG")).status, 401);
  // The old ten failures are gone once the lock has ended, so this wrong key is the first of a new
  // count and does not lock again.
  EXPECT_EQ(EngineTestAccess::phoneGate(*engine).failures(QStringLiteral("192.168.1.30")), 1);
  // ...and the right key clears the record.
  EXPECT_EQ(phone(QStringLiteral("GET"), QStringLiteral("/api/clip"), right).status, 200);
  // No value means there is no record for the address, which is more than a count of zero.
  EXPECT_FALSE(EngineTestAccess::phoneGate(*engine).failures(QStringLiteral("192.168.1.30")));
  EXPECT_EQ(notices.size(), 1);
}

TEST_F(Requests, WrongKeysFromManyAddressesKeepTheLockoutTableBoundedAndLockEveryone) {
  phoneAccess(true);
  // Spreads a number over three parts of the address so that each number gives its own: 300 is 1 x
  // 256 + 44 and becomes 10.0.1.44.
  const auto address = [](int i) { return QStringLiteral("10.%1.%2.%3").arg(i / 65'536).arg(i / 256 % 256).arg(i % 256); };
  QList<int> statuses;
  for (int i = 0; i < 10'000; ++i) {
    // 50 tries for each second make 200 s for the whole loop, less than the ten minutes of a
    // lockout, so the lock that starts on the way holds to the end.
    if (i % 50 == 0) h.clock.advanceMs(1000);
    statuses.append(phone(QStringLiteral("GET"), QStringLiteral("/api/clip"), QStringLiteral("WRONG"), {}, {}, address(i)).status);
  }
  // Each address tries once, so the limit per address plays no part; it is the limit over all
  // addresses that turns 401 into 429, after exactly this many failures.
  EXPECT_EQ(statuses.count(401), PhoneGate::kGlobalLimit) << "then every address is refused";
  EXPECT_EQ(statuses.count(429), 10'000 - PhoneGate::kGlobalLimit);
  EXPECT_EQ(notices, QStringList{QStringLiteral("Şüpheli deneme engellendi|Birçok adresten yanlış anahtar denendi; telefon erişimi 10 dakika kapalı.")});
  EXPECT_LE(EngineTestAccess::phoneGate(*engine).size(), PhoneGate::kMaxAddresses);
  EXPECT_EQ(phone(QStringLiteral("GET"), QStringLiteral("/api/clip"), QString::fromLatin1(kKey)).status, 429)
      << "the right key too, while the rate is high";

  // Measured from the last refused try, this is at least the full lockout, after which the right
  // key is served again.
  h.clock.advanceMs(Engine::kLockoutMs);
  EXPECT_EQ(phone(QStringLiteral("GET"), QStringLiteral("/api/clip"), QString::fromLatin1(kKey)).status, 200);
  for (int i = 0; i < 5'000; ++i) {
    h.clock.advanceMs(1);
    // These numbers start at 20,000 and move in steps of 7, so no address repeats and none was
    // used in the first loop. Each would be a new table entry if nothing were removed.
    phone(QStringLiteral("GET"), QStringLiteral("/api/clip"), QStringLiteral("WRONG"), {}, {}, address(20'000 + i * 7));
    if (i % 100 == 99) h.clock.advanceMs(Engine::kLockoutMs);  // a slow attacker stays under the rate
  }
  EXPECT_LE(EngineTestAccess::phoneGate(*engine).size(), PhoneGate::kMaxAddresses) << "and the table stays bounded";
}

TEST_F(Requests, PhoneListShowsEveryKindAndReadsText) {
  phoneAccess(true);
  const QString key = QString::fromLatin1(kKey);
  // An empty history gives an empty body here, not an error.
  EXPECT_EQ(phone(QStringLiteral("GET"), QStringLiteral("/api/clip.txt"), key).body, QByteArray());
  engine->remember(ClipItem{ClipKind::text, QStringLiteral("ilk ğ"), QStringLiteral("Ofis"), 1, std::nullopt, {}});
  engine->remember(ClipItem{ClipKind::files, QStringLiteral("2 dosya · 3 KB"), QStringLiteral("Ev"), 2, std::nullopt, {}});
  engine->remember(ClipItem{ClipKind::image, QStringLiteral("Görsel · 1 KB"), QStringLiteral("Ev"), 3, QByteArray("x"), {}});

  const HttpResponse list = phone(QStringLiteral("GET"), QStringLiteral("/api/clip"), key);
  EXPECT_EQ(list.status, 200);
  const QJsonObject body = json(list.body);
  EXPECT_EQ(body.value(QStringLiteral("name")).toString(), QStringLiteral("Masaüstü"));
  const QJsonArray items = body.value(QStringLiteral("items")).toArray();
  ASSERT_EQ(items.size(), 3);
  // The list is newest first, so the image remembered last leads it. Images and files appear only
  // as a description with a mark that they are on the computer.
  EXPECT_EQ(items[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("🖼 Görsel · 1 KB (bilgisayarda)"));
  EXPECT_EQ(items[1].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("📄 2 dosya · 3 KB (bilgisayarda)"));
  // The whole object is compared, so a text entry may carry these three members and no others.
  EXPECT_EQ(items[2].toObject(), QJsonObject({{QStringLiteral("text"), QStringLiteral("ilk ğ")}, {QStringLiteral("from"), QStringLiteral("Ofis")}, {QStringLiteral("ts"), 1}}));

  // The plain-text route skips the newer image and file entries and returns the latest text.
  const HttpResponse text = phone(QStringLiteral("GET"), QStringLiteral("/api/clip.txt"), key);
  EXPECT_EQ(text.contentType, QStringLiteral("text/plain; charset=utf-8"));
  EXPECT_EQ(QString::fromUtf8(text.body), QStringLiteral("ilk ğ"));
  // The key is right, so this 404 is about the method alone.
  EXPECT_EQ(phone(QStringLiteral("DELETE"), QStringLiteral("/api/clip"), key).status, 404);
}

TEST_F(Requests, PhonePostTable) {
  phoneAccess(true);
  const QString key = QString::fromLatin1(kKey);
  struct Case {
    const char* what;
    QByteArray body;
    QHash<QString, QString> headers;
    int status;
    const char* error;
  };
  // This local hides the fixture's json() function, which is why the loop below has to call it as
  // EngineTest::json.
  const QString json = QStringLiteral("application/json");
  // The content type decides how a body is read. Only the last row is accepted, and the clipboard
  // check after the loop looks at what that row left there, so it should stay the one that
  // succeeds.
  const Case cases[] = {
      {"JSON with a non-text member", R"({"text": 5})", {{QStringLiteral("content-type"), json}}, 400, "JSON bozuk"},
      {"JSON that does not parse", "{", {{QStringLiteral("content-type"), json}}, 400, "JSON bozuk"},
      {"empty body without JSON", "", {}, 400, "Metin boş"},
      {"empty JSON text", R"({"text": ""})", {{QStringLiteral("content-type"), json}}, 400, "Metin boş"},
      {"upper-case JSON type is not JSON", R"({"text": "x"})", {{QStringLiteral("content-type"), QStringLiteral("APPLICATION/JSON")}}, 200, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpResponse reply = phone(QStringLiteral("POST"), QStringLiteral("/api/clip"), key, c.body, c.headers);
    EXPECT_EQ(reply.status, c.status);
    if (c.error) {
      EXPECT_EQ(EngineTest::json(reply.body).value(QStringLiteral("error")).toString(), QString::fromUtf8(c.error));
    }
  }
  EXPECT_EQ(h.clipboard.text(), QStringLiteral(R"({"text": "x"})")) << "a non-JSON type sends the body as it is";
}

TEST_F(Requests, PhoneTextIsAppliedWithTheDeviceNameCutTo40) {
  phoneAccess(true);
  const QString device = QString(60, u'ş');
  // The charset after the media type must not stop the body from being read as JSON; otherwise the
  // braces would end up in the text.
  const HttpResponse reply = phone(QStringLiteral("POST"), QStringLiteral("/api/clip"), QString::fromLatin1(kKey),
                                   R"({"text":"telefondan"})",
                                   {{QStringLiteral("content-type"), QStringLiteral("application/json; charset=utf-8")},
                                    {QStringLiteral("x-device"), device}});
  EXPECT_EQ(reply.status, 200);
  ASSERT_FALSE(engine->history().isEmpty());
  EXPECT_EQ(engine->history().front().text, QStringLiteral("telefondan"));
  // The cut counts characters, not bytes: 40 letters remain of 60, which is 80 bytes in UTF-8.
  EXPECT_EQ(engine->history().front().from, QString(40, u'ş'));
  EXPECT_EQ(h.clipboard.text(), QStringLiteral("telefondan"));

  // Without a device header the entry gets the general name, and without a content type the body
  // is the text itself.
  phone(QStringLiteral("POST"), QStringLiteral("/api/clip"), QString::fromLatin1(kKey), "düz metin");
  EXPECT_EQ(engine->history().front().from, QStringLiteral("Telefon"));
}

TEST_F(Requests, LocalShareOnlyFromThisUsersLoopback) {
  const HttpResponse reply = engine->handle(request(QStringLiteral("POST"), QStringLiteral("/local/share"), "x",
                                                    {{QStringLiteral("x-kind"), QStringLiteral("text")}}));
  EXPECT_EQ(reply.status, 403);
  // No notice either: the caller is turned away before the checks for sync and peers, which would
  // tell the user about a failed share.
  EXPECT_TRUE(notices.isEmpty());
}

// The command line's requests reach the application only from this same user's Unix socket.
TEST_F(Requests, CommandsOnlyFromThisUsersUnixSocket) {
  int asked = 0;
  EngineCallbacks callbacks;
  callbacks.onCommand = [&asked](HttpRequest&) {
    ++asked;
    return HttpResponse{200, QString(), "{}"};
  };
  // An empty remote address with localUser set stands for the Unix socket; over TCP the address is
  // filled in and localUser is false.
  const auto command = [this](const QString& remote, bool loopback, bool localUser) {
    HttpRequest r = request(QStringLiteral("GET"), QStringLiteral("/local/cli/status"), {}, {}, remote, loopback);
    r.localUser = localUser;
    return engine->handle(std::move(r)).status;
  };
  // The caller is allowed, but with no onCommand set there is nobody to pass the request to, so
  // the route does not exist yet.
  EXPECT_EQ(command(QString(), true, true), 404) << "nobody answers commands yet";
  engine->setCallbacks(callbacks);
  // A loopback connection only proves the same computer, as other users on it can open one too, so
  // it is not enough for commands.
  EXPECT_EQ(command(QStringLiteral("127.0.0.1"), true, false), 403) << "this user over loopback TCP";
  EXPECT_EQ(command(QStringLiteral("192.168.1.20"), false, false), 403) << "another machine";
  // The refused requests must not reach the handler at all, not merely have its answer replaced.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(command(QString(), true, true), 200);
  EXPECT_EQ(asked, 1);
}

// The phone page's sealed channel: POST /api/sealed with an envelope of {"v","id","ts","op",...}.
class SealedPhone : public Requests {
 protected:
  // Access has to be on before each test, because with it off a request is refused with 403 before
  // it is opened.
  void SetUp() override {
    Requests::SetUp();
    phoneAccess(true);
  }
  // The four fixed members are written last and replace any of the same name in fields, so a test
  // that needs a wrong id or time has to change the result. The time is that of this call; a
  // request kept for later grows old.
  QJsonObject ask(const QString& op, const QString& requestId, QJsonObject fields = {}) const {
    fields.insert(QStringLiteral("v"), 1);
    fields.insert(QStringLiteral("id"), requestId);
    fields.insert(QStringLiteral("ts"), h.clock.nowMs());
    fields.insert(QStringLiteral("op"), op);
    return fields;
  }
  HttpResponse post(const QByteArray& body, const QString& remote = QStringLiteral("192.168.1.30")) {
    return engine->handle(request(QStringLiteral("POST"), QStringLiteral("/api/sealed"), body, {}, remote));
  }
  // For messages the test builds itself; the overload above takes finished bytes, for replays and
  // for bodies that are not sealed at all.
  HttpResponse post(const QJsonObject& message) { return post(*peerBox().seal(message)); }
  // A reply opened with our key; the test fails when it does not open.
  static QJsonObject opened(const HttpResponse& reply) {
    // An expectation that lets the test run on, since gtest's ASSERT macros do not work in a
    // function that returns a value. The empty object below then fails the caller's checks instead
    // of a missing value being read.
    const std::optional<QJsonObject> message = peerBox().open(reply.body);
    EXPECT_TRUE(message) << "the reply is not sealed with our key: " << reply.body.left(200).toStdString();
    return message.value_or(QJsonObject());
  }
  // Looks at the address that post uses by default; no value means that no wrong key is on record
  // for it.
  std::optional<int> failures() const { return EngineTestAccess::phoneGate(*engine).failures(QStringLiteral("192.168.1.30")); }
};

TEST_F(SealedPhone, ListLatestAndSendTravelSealedBothWays) {
  engine->remember(ClipItem{ClipKind::text, QStringLiteral("gizli metin ğ"), QStringLiteral("Ofis"), 41, std::nullopt, {}});
  engine->remember(ClipItem{ClipKind::image, QStringLiteral("Görsel · 1 KB"), QStringLiteral("Ev"), 42, QByteArray("x"), {}});

  HttpResponse reply = post(ask(QStringLiteral("list"), QStringLiteral("00000000000000a1")));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentType, QStringLiteral("application/json"));
  EXPECT_FALSE(reply.body.contains("gizli")) << "the history travels in clear";
  QJsonObject body = opened(reply);
  // The reply names the request it answers and carries the engine's clock, so the page can match
  // the two and see how far its own time is off.
  EXPECT_EQ(body.value(QStringLiteral("re")).toString(), QStringLiteral("00000000000000a1"));
  EXPECT_EQ(body.value(QStringLiteral("now")).toDouble(), h.clock.nowMs());
  EXPECT_EQ(body.value(QStringLiteral("name")).toString(), QStringLiteral("Masaüstü"));
  const QJsonArray items = body.value(QStringLiteral("items")).toArray();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("🖼 Görsel · 1 KB (bilgisayarda)"));
  EXPECT_EQ(items[1].toObject(), QJsonObject({{QStringLiteral("text"), QStringLiteral("gizli metin ğ")},
                                              {QStringLiteral("from"), QStringLiteral("Ofis")}, {QStringLiteral("ts"), 41}}));
  // The same reply must stay closed to another key, a stronger check than the search for a word
  // above.
  EXPECT_FALSE(strangerBox().open(reply.body));

  body = opened(post(ask(QStringLiteral("latest"), QStringLiteral("00000000000000a2"))));
  EXPECT_EQ(body.value(QStringLiteral("text")).toString(), QStringLiteral("gizli metin ğ")) << "the newest text, not the image";
  EXPECT_EQ(body.value(QStringLiteral("from")).toString(), QStringLiteral("Ofis"));

  const QString device = QString(60, u'ş');
  // The device name is inside the sealed message here, not in a header as in the plain API, but it
  // is cut to 40 characters in the same way.
  reply = post(ask(QStringLiteral("send"), QStringLiteral("00000000000000a3"),
                   {{QStringLiteral("text"), QStringLiteral("telefondan")}, {QStringLiteral("device"), device}}));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(opened(reply).value(QStringLiteral("ok")), true);
  EXPECT_EQ(h.clipboard.text(), QStringLiteral("telefondan"));
  EXPECT_EQ(engine->history().front().from, QString(40, u'ş'));

  post(ask(QStringLiteral("send"), QStringLiteral("00000000000000a4"), {{QStringLiteral("text"), QStringLiteral("adsız")}}));
  EXPECT_EQ(engine->history().front().from, QStringLiteral("Telefon"));
}

TEST_F(SealedPhone, ReplayedStaleAndFutureRequestsChangeNothing) {
  // Kept as sealed bytes, so that the later posts repeat this request exactly, with the same id
  // and time stamp.
  const QByteArray captured = *peerBox().seal(
      ask(QStringLiteral("send"), QStringLiteral("00000000000000b1"), {{QStringLiteral("text"), QStringLiteral("ilk")}}));
  EXPECT_EQ(post(captured).status, 200);
  // Moves the clipboard on to another text; if a replay were applied, "ilk" would come back and
  // the check at the end would see it.
  post(ask(QStringLiteral("send"), QStringLiteral("00000000000000b2"), {{QStringLiteral("text"), QStringLiteral("ikinci")}}));
  ASSERT_EQ(h.clipboard.text(), QStringLiteral("ikinci"));

  // Played again after many other requests and most of the window: refused, sealed, with our clock.
  for (int i = 0; i < 600; ++i) post(ask(QStringLiteral("list"), QStringLiteral("c%1").arg(i, 15, 10, QLatin1Char('0'))));
  // One second short of the window: the time stamp is still good, so the refusal has to come from
  // the remembered id, which 600 other requests must not have pushed out.
  h.clock.advanceMs(ReplayGuard::kWindowMs - 1'000);
  HttpResponse reply = post(captured);
  EXPECT_EQ(reply.status, 409);
  QJsonObject body = opened(reply);
  EXPECT_EQ(body.value(QStringLiteral("ok")), false);
  EXPECT_EQ(body.value(QStringLiteral("re")).toString(), QStringLiteral("00000000000000b1"));
  EXPECT_EQ(body.value(QStringLiteral("now")).toDouble(), h.clock.nowMs()) << "the page corrects its clock from this";
  // Now the request is one second past the window, and its age refuses it even if its id has been
  // forgotten.
  h.clock.advanceMs(2'000);
  EXPECT_EQ(post(captured).status, 409) << "and once its time stamp is out of the window";

  struct Case {
    const char* what;
    QJsonValue ts;
  };
  const double now = h.clock.nowMs();
  // Each row has a single thing wrong with its time. The text row writes all digits of a correct
  // time, so only the type is at fault.
  const Case cases[] = {
      {"301 s old", now - 301'000},
      {"301 s ahead", now + 301'000},
      {"no time stamp", QJsonValue::Undefined},
      {"time stamp as text", QString::number(now, 'f', 0)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new, well-formed id for each row, so that none can be refused as a repeat of another.
    QJsonObject message = ask(QStringLiteral("send"), QStringLiteral("00000000000000d%1").arg(n++),
                              {{QStringLiteral("text"), QStringLiteral("eski")}});
    // Undefined is the table's sign for a message without the member, which ask would otherwise
    // have filled in.
    if (c.ts.isUndefined()) message.remove(QStringLiteral("ts"));
    else message.insert(QStringLiteral("ts"), c.ts);
    EXPECT_EQ(post(message).status, 409);
  }
  EXPECT_EQ(h.clipboard.text(), QStringLiteral("ikinci"));
  // Just "ilk" and "ikinci": neither the replays nor the four rows added an entry.
  EXPECT_EQ(engine->history().size(), 2);
  EXPECT_FALSE(failures()) << "a request that opens is no wrong key";
}

TEST_F(SealedPhone, RequestsThatDoNotOpenAreWrongKeysForTheLockout) {
  QByteArray flipped = *peerBox().seal(ask(QStringLiteral("list"), QStringLiteral("00000000000000e0")));
  const QJsonObject envelope = json(flipped);
  // The envelope is taken apart so that the change falls inside the sealed data; JSON and base64
  // stay valid, and only the opening can fail.
  QByteArray data = *base64DecodeStrict(envelope.value(QStringLiteral("data")).toString().toLatin1());
  // Flips the lowest bit of the first byte, the smallest change that must be noticed.
  data[0] = static_cast<char>(data[0] ^ 1);
  QJsonObject tampered = envelope;
  tampered.insert(QStringLiteral("data"), QString::fromLatin1(base64Encode(data)));
  // Another key, altered data, JSON that is no envelope, text that is not JSON and an empty body
  // are all treated as a wrong key, so none of them is a free try.
  const QByteArray bodies[] = {
      *strangerBox().seal(ask(QStringLiteral("list"), QStringLiteral("00000000000000e1"))),
      QJsonDocument(tampered).toJson(QJsonDocument::Compact),
      "{}",
      "not json",
      QByteArray(),
  };
  // Ten rounds over five bodies use each one twice. The notice for ten wrong keys below appears
  // only if all of them are counted.
  for (int i = 0; i < 10; ++i) {
    h.clock.advanceMs(1'000);
    const HttpResponse reply = post(bodies[i % std::size(bodies)]);
    EXPECT_EQ(reply.status, 401) << i;
    // Read as plain JSON, since a caller whose request did not open has not shown that it could
    // read a sealed reply.
    EXPECT_EQ(json(reply.body).value(QStringLiteral("error")).toString(), QStringLiteral("Anahtar yanlış"));
  }
  EXPECT_EQ(notices, QStringList{QStringLiteral("Şüpheli deneme engellendi|192.168.1.30 adresi 10 kez yanlış anahtar denedi; 10 dakika engellendi.")});
  EXPECT_EQ(post(ask(QStringLiteral("list"), QStringLiteral("00000000000000e2"))).status, 429) << "locked, even with our key";

  // One millisecond past the lockout, so the next request is served and can clear the record.
  h.clock.advanceMs(Engine::kLockoutMs + 1);
  EXPECT_EQ(post(ask(QStringLiteral("list"), QStringLiteral("00000000000000e3"))).status, 200);
  EXPECT_FALSE(failures()) << "a request that opens clears the address's record";
}

TEST_F(SealedPhone, SealedRequestsItCannotServeAreRefusedSealed) {
  struct Case {
    const char* what;
    QJsonObject message;
    int status;
    const char* error;  // nullptr: none
    bool answersId;
  };
  // ask puts an id into each message, so it has to be taken out again to get a request without
  // one.
  QJsonObject noId = ask(QStringLiteral("list"), QString());
  noId.remove(QStringLiteral("id"));
  // The text is a JSON value and not a string, so that the table can also send a number.
  const auto send = [this](const char* requestId, const QJsonValue& text) {
    return ask(QStringLiteral("send"), QString::fromLatin1(requestId), {{QStringLiteral("text"), text}});
  };
  // All of these open with our key, so their errors come back sealed. The id is echoed only if it
  // is well formed: the first two rows get no "re", even though the second did send an id.
  const Case cases[] = {
      {"no id", noId, 400, "JSON bozuk", false},
      {"an id that is not 16 lowercase hex", ask(QStringLiteral("list"), QStringLiteral("00000000000000F0")), 400, "JSON bozuk", false},
      {"an unknown operation", ask(QStringLiteral("delete"), QStringLiteral("00000000000000f1")), 404, nullptr, true},
      {"a text that is a number", send("00000000000000f2", 5), 400, "JSON bozuk", true},
      {"an empty text", send("00000000000000f3", QString()), 400, "Metin boş", true},
      {"a text over 1 MiB", send("00000000000000f4", QString(Engine::kMaxText + 1, u'a')), 413, "Metin çok uzun (en fazla 1 MB).", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpResponse reply = post(c.message);
    EXPECT_EQ(reply.status, c.status);
    const QJsonObject body = opened(reply);
    EXPECT_EQ(body.value(QStringLiteral("ok")), false);
    // A missing member reads as an empty string, so the unknown operation has to come back without
    // an error text.
    EXPECT_EQ(body.value(QStringLiteral("error")).toString(), c.error ? QString::fromUtf8(c.error) : QString());
    EXPECT_EQ(body.contains(QStringLiteral("re")), c.answersId);
  }
  EXPECT_TRUE(engine->history().isEmpty());

  // Nine times the text limit, and no envelope. If it were opened first it would be a 401 and a
  // failure on record; the 413 and the empty record show that the size is checked before that.
  const HttpResponse huge = post(QByteArray(9 * Engine::kMaxText, 'x'));
  EXPECT_EQ(huge.status, 413) << "refused before it is opened";
  EXPECT_FALSE(failures()) << "none of these is a wrong key";
}

class LocalShare : public Requests {
 protected:
  // Enters a peer directly, as if it had just been heard on the network, because a share is
  // refused with "nopeers" while none is known.
  void addPeer(const QString& peerName) {
    EngineTestAccess::peers(*engine).hearLan(peerName, Peer{QStringLiteral("127.0.0.1"), 1, peerName, h.clock.nowMs(), QString()});
  }
  // Loopback is set either way; what marks the Unix socket is the empty address together with
  // localUser, as in the command tests.
  HttpResponse share(const QByteArray& body, QHash<QString, QString> headers, bool unixSocket = false) {
    HttpRequest r = request(QStringLiteral("POST"), QStringLiteral("/local/share"), body, std::move(headers),
                            unixSocket ? QString() : QStringLiteral("127.0.0.1"), true);
    r.localUser = unixSocket;
    return engine->handle(std::move(r));
  }
  // Index and count are strings, as in real headers, so a test can send values that are not
  // numbers. The file name is expected percent-encoded.
  QHash<QString, QString> file(const QString& name, const QString& group, const QString& index, const QString& count) {
    return {{QStringLiteral("x-file-name"), name}, {QStringLiteral("x-group"), group},
            {QStringLiteral("x-index"), index}, {QStringLiteral("x-count"), count}};
  }
};

TEST_F(LocalShare, RefusalsWhenSyncIsOffOrNobodyListens) {
  // There are no peers at this point either, and the answer is still "disabled": the switch is
  // checked before the peers.
  engine->setEnabled(false);
  HttpResponse reply = share("x", {{QStringLiteral("x-kind"), QStringLiteral("text")}});
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(json(reply.body).value(QStringLiteral("error")).toString(), QStringLiteral("disabled"));
  engine->setEnabled(true);
  engine->setManualPeers({QStringLiteral("10.0.0.9")});  // manual peers do not count
  reply = share("x", {{QStringLiteral("x-kind"), QStringLiteral("text")}});
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(json(reply.body).value(QStringLiteral("error")).toString(), QStringLiteral("nopeers"));
  // Each refusal also tells the user what to do, in the order in which the two happened.
  EXPECT_EQ(notices, (QStringList{QStringLiteral("Eşitleme kapalı|Göndermek için menüden “Eşitleme açık”ı işaretle."),
                                  QStringLiteral("Bağlı cihaz yok|Diğer bilgisayarda Kovela Sync açık ve aynı ağda olmalı.")}));
}

TEST_F(LocalShare, TextIsRecordedButTheClipboardStays) {
  addPeer(QStringLiteral("Ofis"));
  // A copy by the user, which sharing another text must leave in place; the shared text goes only
  // into the history.
  h.clipboard.userCopyText(QStringLiteral("pano"));
  EXPECT_EQ(share("paylaşılan metin", {{QStringLiteral("x-kind"), QStringLiteral("text")}}).status, 200);
  EXPECT_EQ(engine->history().front().text, QStringLiteral("paylaşılan metin"));
  EXPECT_EQ(h.clipboard.text(), QStringLiteral("pano"));
  // An empty text and one a byte over the cap both get 400 here, whereas the phone's sealed
  // channel answers a text that is too long with 413.
  EXPECT_EQ(share("", {{QStringLiteral("x-kind"), QStringLiteral("text")}}).status, 400);
  EXPECT_EQ(share(QByteArray(Engine::kMaxText + 1, 'a'), {{QStringLiteral("x-kind"), QStringLiteral("text")}}).status, 400);
}

TEST_F(LocalShare, CopyFromTheCommandLineGoesOnTheClipboardAndIntoTheHistory) {
  addPeer(QStringLiteral("Ofis"));
  // Unlike a shared text this one replaces the clipboard, and it is recorded under this computer's
  // own name.
  EXPECT_TRUE(engine->copyAndSend(QStringLiteral("komut satırından")));
  EXPECT_EQ(h.clipboard.text(), QStringLiteral("komut satırından"));
  EXPECT_EQ(engine->history().front().text, QStringLiteral("komut satırından"));
  EXPECT_EQ(engine->history().front().from, engine->name());
  // The same text again (already on the clipboard) is still remembered and sent.
  EXPECT_TRUE(engine->copyAndSend(QStringLiteral("komut satırından")));
  // Refused, and nothing changes: an empty text, one over the cap, sync off.
  const qsizetype items = engine->history().size();
  EXPECT_FALSE(engine->copyAndSend(QString()));
  EXPECT_FALSE(engine->copyAndSend(QString(Engine::kMaxText + 1, u'a')));
  // Switched off only after the two refused texts, so those were turned down for their length and
  // this one for the switch.
  engine->setEnabled(false);
  EXPECT_FALSE(engine->copyAndSend(QStringLiteral("kapalı")));
  EXPECT_EQ(engine->history().size(), items);
  EXPECT_EQ(h.clipboard.text(), QStringLiteral("komut satırından"));
}

TEST_F(LocalShare, GroupSendsOnceCompleteInIndexOrder) {
  addPeer(QStringLiteral("Bravo"));
  addPeer(QStringLiteral("Alfa"));
  // The last file comes first, with its dot percent-encoded, to show that names are decoded and
  // that the order comes from the index and not from arrival.
  EXPECT_EQ(share("third", file(QStringLiteral("c%2Etxt"), QStringLiteral("grp-1"), QStringLiteral("2"), QStringLiteral("3"))).status, 200);
  EXPECT_EQ(share("first", file(QStringLiteral("a.txt"), QStringLiteral("grp-1"), QStringLiteral("0"), QStringLiteral("3"))).status, 200);
  EXPECT_TRUE(engine->history().isEmpty()) << "nothing is sent before the group is complete";
  // This request claims nine files, but the count from the group's first request holds, so three
  // files complete it.
  EXPECT_EQ(share("second", file(QStringLiteral("%C3%A7%20b.txt"), QStringLiteral("grp-1"), QStringLiteral("1"), QStringLiteral("9"))).status, 200);

  // One entry for the whole group, even with two peers to send it to.
  ASSERT_EQ(engine->history().size(), 1);
  const ClipItem& item = engine->history().front();
  EXPECT_EQ(item.kind, ClipKind::files);
  QStringList names;
  for (const QUrl& url : item.files) names.append(url.fileName());
  EXPECT_EQ(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("ç b.txt"), QStringLiteral("c.txt")}));
  // The copies lie in a folder named after the group, so files of the same name in different
  // groups do not meet.
  EXPECT_TRUE(item.files[0].toLocalFile().startsWith(h.options.tempDir + QStringLiteral("/kovelasync-share-grp-1/")));
  EXPECT_EQ(EngineHarness::read(item.files[1].toLocalFile()), QByteArray("second"));
  // Handing files over for sending is no proof of arrival, so the success notice must not appear
  // here.
  EXPECT_TRUE(notices.filter(QStringLiteral("Gönderildi")).isEmpty()) << "no receiver has confirmed anything";
  EXPECT_EQ(EngineTestAccess::shares(*engine).size(), 0);
  // Gives the queued sending time to read the files. The content check above has to come first,
  // since the copies are deleted after that.
  settle(100);
  EXPECT_FALSE(QFileInfo::exists(item.files[0].toLocalFile())) << "the shared copies go once read for sending";
  EXPECT_TRUE(QDir(h.options.tempDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(LocalShare, HandedOverPathsAreSentFromWhereTheyAreAndOnlyForThisUser) {
  addPeer(QStringLiteral("Ofis"));
  const QString original = h.dir.filePath(QStringLiteral("rapor ç.pdf"));
  EngineHarness::write(original, "the user's own file");
  // The request has no body, only a percent-encoded path whose slashes stay as they are. A count
  // of one means that an accepted path is sent at once.
  const auto handOver = [&](const QString& path, const QString& group, bool unixSocket) {
    QHash<QString, QString> headers = file(QStringLiteral("rapor"), group, QStringLiteral("0"), QStringLiteral("1"));
    headers.insert(QStringLiteral("x-file-path"), QString::fromLatin1(QUrl::toPercentEncoding(path, "/")));
    return share({}, headers, unixSocket).status;
  };
  struct Case {
    const char* what;
    QString path;
    bool unixSocket;
    int status;
  };
  // The first row names a file that exists, so its 403 is due to the connection alone; the others
  // come over the right connection and fail with 400 for their path.
  const Case cases[] = {
      {"over TCP, even from this user's loopback", original, false, 403},
      {"a path that names nothing", h.dir.filePath(QStringLiteral("missing")), true, 400},
      {"a folder", h.dir.path(), true, 400},
      {"a relative path", QStringLiteral("rapor ç.pdf"), true, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row's position gives each its own group id, p-0 to p-3, so nothing from one refusal can
    // carry over to the next.
    EXPECT_EQ(handOver(c.path, QStringLiteral("p-%1").arg(&c - cases), c.unixSocket), c.status);
  }
  EXPECT_TRUE(engine->history().isEmpty());

  EXPECT_EQ(handOver(original, QStringLiteral("p-ok"), true), 200);
  ASSERT_EQ(engine->history().size(), 1);
  // The entry points at the user's own file under its full name, although the name header said
  // only "rapor".
  EXPECT_EQ(engine->history().front().files, QList<QUrl>{QUrl::fromLocalFile(original)}) << "no copy was made";
  settle(100);
  // Copies in the temporary folder are deleted after sending, so this checks that the clean-up
  // does not treat a handed-over path as one of them.
  EXPECT_EQ(EngineHarness::read(original), QByteArray("the user's own file")) << "the user's file stays";
  EXPECT_TRUE(QDir(h.options.tempDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(LocalShare, UnfinishedGroupsExpireWithTheirFoldersAndTheTableStaysBounded) {
  addPeer(QStringLiteral("Ofis"));
  for (int i = 0; i < ShareGroups::kMaxGroups + 4; ++i) {
    // Gives each group a different time, so it is clear which are the oldest when the table is
    // full and four have to go.
    h.clock.advanceMs(1);
    share("x", file(QStringLiteral("f.txt"), QStringLiteral("g%1").arg(i), QStringLiteral("0"), QStringLiteral("2")));
  }
  EXPECT_EQ(EngineTestAccess::shares(*engine).size(), ShareGroups::kMaxGroups);
  // Table and disk must agree: a group that is dropped without its folder would leave its files
  // behind.
  EXPECT_EQ(QDir(h.options.tempDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), ShareGroups::kMaxGroups)
      << "the oldest groups made room and took their folders with them";
  // Counted from the newest group, so all of them are due. The same prunePeers call that clears
  // peers also clears shares.
  h.clock.advanceMs(ShareGroups::kExpireMs);
  engine->prunePeers();
  EXPECT_EQ(EngineTestAccess::shares(*engine).size(), 0);
  EXPECT_TRUE(QDir(h.options.tempDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  EXPECT_TRUE(engine->history().isEmpty()) << "nothing of an unfinished group was sent";
}

TEST_F(LocalShare, CountIsBoundedAndBadHeadersFallBack) {
  addPeer(QStringLiteral("Ofis"));
  struct Case {
    const char* count;
    int expected;
  };
  // 500 is cut to 100, and a count that is zero, negative or not a number becomes one.
  for (const Case& c : {Case{"500", 100}, Case{"0", 1}, Case{"abc", 1}, Case{"-4", 1}}) {
    SCOPED_TRACE(c.count);
    share("x", file(QStringLiteral("f.txt"), QStringLiteral("g-") + QString::fromLatin1(c.count), QStringLiteral("0"),
                    QString::fromLatin1(c.count)));
    // A finished group has already left the table, so a null result here means that the file was
    // sent, not that it was refused.
    const ShareGroups::Group* group = EngineTestAccess::shares(*engine).find(QStringLiteral("g-") + QString::fromLatin1(c.count));
    if (c.expected == 1) {
      EXPECT_EQ(group, nullptr) << "a group of one is sent at once";
    } else {
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(group->count, c.expected);
    }
  }
  // A group id that is not a short plain id never reaches a folder name.
  share("x", file(QStringLiteral("%zz"), QStringLiteral("../../etc"), QStringLiteral("0"), QStringLiteral("2")));
  const ShareGroups& shares = EngineTestAccess::shares(*engine);
  // Left are "g-500", which still waits for files, and the group with the unusable id; the groups
  // of one are gone.
  ASSERT_EQ(shares.size(), 2);
  for (const QString& id : shares.ids()) {
    const ShareGroups::Group* group = shares.find(id);
    EXPECT_FALSE(group->dir.contains(QStringLiteral(".."))) << group->dir.toStdString();
    if (id != QStringLiteral("g-500")) {
      // The bad id was replaced by one of 12 characters, and the group is kept under that, so its
      // folder name owes nothing to what was sent.
      EXPECT_EQ(id.size(), 12);
      // "%zz" is not valid percent-encoding and leaves no usable name, so the file gets the same
      // fallback as a received one.
      EXPECT_EQ(QUrl::fromLocalFile(group->files.value(0)).fileName(), QStringLiteral("dosya"));
    }
  }
  // One byte over the payload limit, with otherwise good headers and a count of one, so only the
  // size can be the reason.
  EXPECT_EQ(share(QByteArray(Engine::kMaxPayload + 1, 'z'), file(QStringLiteral("big"), QStringLiteral("big"), QStringLiteral("0"), QStringLiteral("1"))).status, 413);
}

}  // namespace
}  // namespace kovela
