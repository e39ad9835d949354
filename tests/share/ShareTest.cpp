// The share program's own logic: inputs, the file name encoding, the send sequence and replies.
#include "share/FileNameEncoding.h"
#include "share/LoopbackPoster.h"
#include "share/Payload.h"
#include "share/ShareRun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kovela::share {
namespace {

// Follows a share from its input to its exit status. Arguments and piped input become payloads,
// sendAll turns those into requests for a Poster, and problemWith turns a reply into the text
// shown. The tests pass lambdas as the Poster, which record the requests and return chosen
// replies, so no server is needed. The channel checks work on real folders and permission bits in
// a temporary directory.
TEST(ShareFileName, EncodingTable) {
  // Letters, digits and combining marks stay as UTF-8; other characters are escaped byte by byte,
  // including the dot, hyphen and underscore that ordinary URL encoding leaves alone. The emoji is
  // four UTF-8 bytes and so becomes four escapes. An empty name is replaced by "dosya".
  const std::pair<const char*, const char*> cases[] = {
      {"rapor.pdf", "rapor%2Epdf"},
      {"Şubat özeti 2.pdf", "Şubat%20özeti%202%2Epdf"},
      {"a-b_c", "a%2Db%5Fc"},
      {"e\u0301", "e\u0301"},          // a combining mark stays
      {"٣ رقم", "٣%20رقم"},           // other scripts' digits and letters stay
      {"😀.png", "%F0%9F%98%80%2Epng"},
      {"", "dosya"},
  };
  for (const auto& [name, encoded] : cases) {
    EXPECT_EQ(encodeFileName(QString::fromUtf8(name)), QByteArray(encoded)) << name;
  }
}

TEST(SharePayload, ArgumentsAndInput) {
  QTemporaryDir dir;
  // The colon makes the start of the name look like a URL scheme, which sets up the clash between
  // file and URL below.
  const QString file = dir.filePath(QStringLiteral("not:a url.txt"));
  QFile(file).open(QIODevice::WriteOnly);

  // Flattens a payload to a string so that one comparison covers both its type and its content.
  // For data it shows just the name, not the bytes.
  const auto kindOf = [](const std::optional<Payload>& payload) -> QString {
    if (!payload) return QStringLiteral("none");
    if (const auto* f = std::get_if<FilePayload>(&*payload)) return QStringLiteral("file ") + f->path;
    if (const auto* t = std::get_if<TextPayload>(&*payload)) return QStringLiteral("text ") + t->text;
    return QStringLiteral("data ") + std::get<DataPayload>(*payload).name;
  };
  // The address is sent as text in encoded form: ç becomes its two UTF-8 bytes, %C3%A7.
  EXPECT_EQ(kindOf(payloadForArgument(QStringLiteral("https://ornek.com.tr/a?b=ç"))),
            QStringLiteral("text https://ornek.com.tr/a?b=%C3%A7"));
  EXPECT_EQ(kindOf(payloadForArgument(QStringLiteral("file:///tmp/a%20b.txt"))), QStringLiteral("file /tmp/a b.txt"));
  EXPECT_EQ(kindOf(payloadForArgument(file)), QStringLiteral("file ") + file) << "an existing name wins over URL looks";
  // A missing path is still taken as a file here; sendAll is what reports it as unreadable.
  EXPECT_EQ(kindOf(payloadForArgument(QStringLiteral("/no/such/file"))), QStringLiteral("file /no/such/file"));
  EXPECT_EQ(kindOf(payloadForArgument(QString())), QStringLiteral("none"));

  // The leading bytes mark this as a JPEG, yet it gets the same fixed .png name as the PNG below.
  EXPECT_EQ(kindOf(payloadForInput("\xff\xd8\xff\xe0 jpeg bytes")), QStringLiteral("data Görsel.png"));
  EXPECT_EQ(kindOf(payloadForInput("\x89PNG\r\n\x1a\n...")), QStringLiteral("data Görsel.png"));
  EXPECT_EQ(kindOf(payloadForInput("düz metin\n")), QStringLiteral("text düz metin\n"));
  // One invalid byte does not turn the input into data: it is replaced by U+FFFD and the rest is
  // kept as text.
  EXPECT_EQ(kindOf(payloadForInput("a\xffz")), QStringLiteral("text a\uFFFDz"));
  EXPECT_EQ(kindOf(payloadForInput({})), QStringLiteral("none"));
}

TEST(ShareReply, StatusesAndErrors) {
  // A known "error" in the body decides before the status does: 413 with nopeers shows the
  // no-peers text, and 413 without a usable error shows the too-big text. Status 0 means there was
  // no HTTP answer.
  const struct {
    int status;
    const char* body;
    QString shown;
  } cases[] = {
      {200, "", QString()},
      {0, "", text::kNotRunning},
      {409, R"({"ok":false,"error":"nopeers"})", text::kNoPeers},
      {409, R"({"ok":false,"error":"disabled"})", text::kDisabled},
      {413, R"({"ok":false})", text::kTooBig},
      {413, R"({"ok":false,"error":"nopeers"})", text::kNoPeers},
      {413, "not json", text::kTooBig},
      {500, R"({"ok":false})", text::kFailed},
      {403, R"({"ok":false,"error":5})", text::kFailed},
      // A receiver that did not confirm: its words, after the failure text; never a success.
      {502, R"({"ok":false,"error":"failed","reason":"Bravo: Alıcı iptal etti"})", QStringLiteral("Gönderilemedi: Bravo: Alıcı iptal etti")},
  };
  for (const auto& c : cases) {
    // No problem and an empty text look the same here, so an empty shown means success.
    EXPECT_EQ(problemWith({c.status, c.body, {}}).value_or(QString()), c.shown) << c.status << ' ' << c.body;
  }
  // The third field of a reply is a problem found on our side; it is reported even when the status
  // is 200.
  EXPECT_EQ(problemWith({200, "{}", QStringLiteral("güvensiz")}), QStringLiteral("güvensiz")) << "a refusal to send wins";
}

// One recorded request. It keeps copies of the body and headers, because the Poster receives them
// by reference.
struct Sent {
  QByteArray body;
  Headers headers;
  // Returns the first match, or an empty array when the header is missing; the tests use that to
  // show that a header was not sent.
  QByteArray header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return value;
    }
    return {};
  }
};

TEST(ShareRun, WaitingAsksForConfirmationAndNotWaitingSaysHandedOver) {
  QList<Sent> sent;
  QByteArray answer = R"({"ok":true})";
  // Captures answer by reference, so assigning to it later changes the reply without a new Poster.
  const Poster post = [&](const QByteArray& body, const Headers& headers) {
    sent.append({body, headers});
    return Reply{200, answer, {}};
  };
  // The last argument asks for confirmation, which puts X-Wait: 1 on the text and the file alike.
  Outcome outcome = sendAll({TextPayload{QStringLiteral("a")}, DataPayload{"x", QStringLiteral("x.bin")}}, post, newGroup(), false, true);
  EXPECT_EQ(outcome.text, text::kSent);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].header("X-Wait"), QByteArray("1"));
  EXPECT_EQ(sent[1].header("X-Wait"), QByteArray("1"));

  // Emptied so that sent[0] below is the request of the second run.
  sent.clear();
  answer = R"({"ok":true,"pending":true})";
  outcome = sendAll({DataPayload{"x", QStringLiteral("x.bin")}}, post, newGroup(), false, false);
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.text, text::kHandedOver) << "handed over is not said to be sent";
  EXPECT_EQ(sent[0].header("X-Wait"), QByteArray());
  // A pending hand-over ends with the same exit status as a confirmed send; only the text tells
  // them apart.
  EXPECT_EQ(exitStatus(outcome), kExitSent);

  // Status 0 alone would read as not running. The text in the third field takes precedence and
  // also selects an exit status of its own.
  const Poster unsafe = [](const QByteArray&, const Headers&) { return Reply{0, {}, text::kForeignServer}; };
  outcome = sendAll({TextPayload{QStringLiteral("a")}}, unsafe, newGroup(), true, true);
  EXPECT_EQ(outcome.text, text::kForeignServer);
  EXPECT_EQ(exitStatus(outcome), kExitUnsafe);
}

// The places kovela-share trusts before it sends anything: whose they are and who may write there.
TEST(ShareChannel, FoldersAndSocketsOfOthersOrWritableByOthersAreRefused) {
  QTemporaryDir dir;
  const QString runtime = dir.filePath(QStringLiteral("run"));
  const QString folder = runtime + QStringLiteral("/kovela-sync");
  QDir().mkpath(folder);
  // Sets the exact bits, because those of a newly made folder depend on the umask of whoever runs
  // the test.
  const auto mode = [](const QString& path, mode_t bits) { ::chmod(QFile::encodeName(path).constData(), bits); };
  mode(runtime, 0700);
  mode(folder, 0700);
  // An empty result means the place is accepted; a value means it is refused.
  EXPECT_EQ(unsafeRuntime(runtime), std::nullopt);
  EXPECT_EQ(unsafeFolder(folder, false), std::nullopt);
  // The second argument says whether the folder may be missing: the same path is accepted with
  // true and refused with false.
  EXPECT_EQ(unsafeFolder(runtime + QStringLiteral("/none"), true), std::nullopt) << "a missing folder is nothing to trust";
  EXPECT_NE(unsafeFolder(runtime + QStringLiteral("/none"), false), std::nullopt);

  mode(runtime, 01777);
  // The sticky bit lets only an entry's owner, the directory's owner or root rename or delete it,
  // so write access for all does not let others replace our folder.
  EXPECT_EQ(unsafeRuntime(runtime), std::nullopt) << "a shared sticky folder (like /tmp) holds our private folder safely";
  mode(runtime, 0777);
  EXPECT_NE(unsafeRuntime(runtime), std::nullopt) << "without the sticky bit others may swap our folder";
  // Restored before the inner folder is changed, so that one condition varies at a time.
  mode(runtime, 0700);
  mode(folder, 0770);
  // Write access for the group is enough to refuse, even with no access for others.
  EXPECT_NE(unsafeFolder(folder, false), std::nullopt);
  mode(folder, 0755);
  EXPECT_EQ(unsafeFolder(folder, false), std::nullopt) << "readable by others is fine, writable is not";

  // A plain file where the socket should be, and a socket others may write to.
  const QString plain = folder + QStringLiteral("/share.sock");
  QFile(plain).open(QIODevice::WriteOnly);
  // The path exists but is not a socket, which is refused; once it is removed, the same path is
  // accepted.
  EXPECT_NE(unsafeSocket(plain), std::nullopt);
  QFile::remove(plain);
  EXPECT_EQ(unsafeSocket(plain), std::nullopt) << "no socket: nothing to trust, nothing refused";

  // Giving a folder to another user needs root, so this part is skipped in an ordinary run. The
  // mode is still 0755, which was accepted above, so the owner is the one thing that can cause the
  // refusal.
  if (::geteuid() == 0) {
    // Another user's folder (root can make one here).
    ::chown(QFile::encodeName(folder).constData(), 65534, 65534);
    EXPECT_NE(unsafeFolder(folder, false), std::nullopt);
  }
}

TEST(ShareRun, TextsFirstThenFilesAsOneGroup) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a.txt"));
  const QString b = dir.filePath(QStringLiteral("ö b.bin"));
  QFile fa(a);
  fa.open(QIODevice::WriteOnly);
  fa.write("AAA");
  fa.close();
  QFile fb(b);
  fb.open(QIODevice::WriteOnly);
  fb.write("BB");
  fb.close();

  QList<Sent> sent;
  const Poster post = [&](const QByteArray& body, const Headers& headers) {
    sent.append({body, headers});
    return Reply{200, "{\"ok\":true}"};
  };
  // Texts and files are interleaved on purpose. The expected order is both texts, then a.txt, ö
  // b.bin and the image, each set keeping its own order. The group id is fixed so that the headers
  // can be compared with it.
  const Outcome outcome = sendAll({FilePayload{a}, TextPayload{QStringLiteral("ilk metin")}, FilePayload{b},
                                   DataPayload{"\xff\xd8\xff", QStringLiteral("Görsel.png")}, TextPayload{QStringLiteral("ikinci")}},
                                  post, QStringLiteral("0a1b2c3d-4e5"));
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.text, text::kSent);
  ASSERT_EQ(sent.size(), 5);
  EXPECT_EQ(sent[0].body, QStringLiteral("ilk metin").toUtf8());
  // Compares the whole header list, so a text must carry no group, index or count, and no X-Wait
  // when waiting was not asked for.
  EXPECT_EQ(sent[0].headers, (Headers{{"X-Kind", "text"}}));
  EXPECT_EQ(sent[1].body, QByteArray("ikinci"));
  const QList<QByteArray> names{"a%2Etxt", "ö%20b%2Ebin", "Görsel%2Epng"};
  // The files follow the two texts, hence 2 + i. Index and count cover the files alone: the first
  // file has X-Index 0 although it is the third request, and X-Count is 3, not 5.
  for (int i = 0; i < 3; ++i) {
    const Sent& item = sent[2 + i];
    EXPECT_EQ(item.header("X-File-Name"), names[i]);
    EXPECT_EQ(item.header("X-Group"), QByteArray("0a1b2c3d-4e5"));
    EXPECT_EQ(item.header("X-Index"), QByteArray::number(i));
    EXPECT_EQ(item.header("X-Count"), QByteArray("3"));
    EXPECT_EQ(item.header("X-Kind"), QByteArray());
  }
  EXPECT_EQ(sent[2].body, QByteArray("AAA"));
}

TEST(ShareRun, OverTheUnixSocketReadableFilesGoAsTheirPaths) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("ş rapor.txt"));
  QFile fa(a);
  fa.open(QIODevice::WriteOnly);
  fa.write("AAA");
  fa.close();
  QList<Sent> sent;
  const Poster post = [&](const QByteArray& body, const Headers& headers) {
    sent.append({body, headers});
    return Reply{200, "{\"ok\":true}"};
  };
  // The fourth argument marks the Unix socket route, where a file goes as its path instead of its
  // content.
  EXPECT_TRUE(sendAll({FilePayload{a}, DataPayload{"\x89PNG", QStringLiteral("Görsel.png")}}, post, newGroup(), true).ok);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_TRUE(sent[0].body.isEmpty()) << "no bytes travel for a file handed over";
  // Decoding must give back the exact path, including the non-ASCII letter and the space.
  EXPECT_EQ(QUrl::fromPercentEncoding(sent[0].header("X-File-Path")), a);
  EXPECT_FALSE(sent[0].header("X-File-Path").contains(' ')) << "percent-encoded";
  // The name is still sent beside the path, in the stricter encoding that also escapes the dot.
  EXPECT_EQ(sent[0].header("X-File-Name"), QByteArray("ş%20rapor%2Etxt"));
  EXPECT_EQ(sent[1].body, QByteArray("\x89PNG")) << "data that is no file still goes as bytes";
  EXPECT_TRUE(sent[1].header("X-File-Path").isEmpty());
}

TEST(ShareRun, TheFirstFailureStopsTheSequence) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a.txt"));
  QFile(a).open(QIODevice::WriteOnly);
  QList<QByteArray> names;
  // Records the value of the first header, which for a file is its encoded name. The empty body is
  // fine, since status 200 alone counts as success.
  const Poster ok = [&](const QByteArray&, const Headers& headers) {
    names.append(headers.value(0).second);
    return Reply{200, {}};
  };
  // The folder sits between two good files, so the result shows both that earlier items stay sent
  // and that later ones are not tried.
  Outcome outcome = sendAll({FilePayload{a}, FilePayload{dir.path()}, FilePayload{a}}, ok, newGroup());
  EXPECT_EQ(outcome.text, text::kFolder);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(names, QList<QByteArray>{"a%2Etxt"}) << "the file before the folder is sent, the one after is not";

  int calls = 0;
  const Poster refused = [&](const QByteArray&, const Headers&) {
    ++calls;
    return Reply{409, R"({"ok":false,"error":"nopeers"})"};
  };
  // The text goes first and is refused, so the file must not be posted; one call in total shows
  // that.
  outcome = sendAll({TextPayload{QStringLiteral("x")}, FilePayload{a}}, refused, newGroup());
  EXPECT_EQ(outcome.text, text::kNoPeers);
  EXPECT_EQ(calls, 1);

  // A file that cannot be read fails with a message naming just the file, without its folder.
  outcome = sendAll({FilePayload{dir.filePath(QStringLiteral("gone.txt"))}}, ok, newGroup());
  EXPECT_EQ(outcome.text, QStringLiteral("Dosya okunamadı: gone.txt"));
  // An empty list is a failure with its own text, not a successful send of nothing.
  EXPECT_EQ(sendAll({}, ok, newGroup()).text, text::kNothing);
}

TEST(ShareRun, GroupIdsLookLikeTheStartOfAUuid) {
  // Eight hex digits, a hyphen and three more, in lower case: twelve characters, such as
  // 0a1b2c3d-4e5.
  static const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{3}$"));
  EXPECT_TRUE(form.match(newGroup()).hasMatch()) << newGroup().toStdString();
  // Each call makes a new id, so a caller must make one and pass it on for all files that belong
  // together.
  EXPECT_NE(newGroup(), newGroup());
}

}  // namespace
}  // namespace kovela::share
