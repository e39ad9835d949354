// Freshness, applying texts, images and files, and the names received files get.
#include "EngineHarness.h"

#include "core/Text.h"

#include <QDir>
#include <QFileInfo>

namespace kovela {
namespace {

// Calls the engine's receiving methods directly, without HTTP, and checks what they leave on the
// clipboard, in the inbox folder and in the fixture's received and notices lists. Blob metadata is
// built as JSON and read by the receiver's own parser, so a field of the wrong type takes the same
// path as one from a peer. Time comes from h.clock, which the tests move by hand to cross the
// freshness window and the expiry of groups. Tables of cases share one engine within a test, so an
// earlier row can decide the result of a later one.
QByteArray png(int side) { return EngineHarness::picture(side, side, "PNG"); }

class Receive : public EngineTest {
 protected:
  // Metadata as a peer sends it, read the way the receiver reads it.
  wire::BlobMeta meta(const QString& kind, const QString& fileName, const QJsonValue& group, const QJsonValue& count) {
    // Group and count arrive as raw JSON values so that a test can pass a wrong type; the
    // dereference needs fromJson to accept them all the same. The id rises with each call, so no
    // blob looks like a repeat of the one before. The digest stays empty because applyRemoteBlob
    // is called past the request handler.
    return *wire::BlobMeta::fromJson({{QStringLiteral("id"), QStringLiteral("m%1").arg(++next)},
                                      {QStringLiteral("from"), QStringLiteral("peer")},
                                      {QStringLiteral("name"), QStringLiteral("Ofis")},
                                      {QStringLiteral("ts"), h.clock.nowMs()},
                                      {QStringLiteral("kind"), kind},
                                      {QStringLiteral("fileName"), fileName},
                                      {QStringLiteral("group"), group},
                                      {QStringLiteral("count"), count},
                                      {QStringLiteral("sha"), QString()}});
  }
  static wire::TextMessage text(const QString& text, const QString& from) { return wire::TextMessage::make(text, from); }
  // Sorted by name, so results compare without regard to arrival order; a folder that was never
  // made gives an empty list.
  QStringList inboxFiles() const {
    return QDir(h.options.inboxDir).entryList(QDir::Files, QDir::Name);
  }
  int next = 0;
};

TEST_F(Receive, FreshnessTable) {
  const double now = h.clock.nowMs();
  struct Case {
    const char* what;
    QJsonObject message;
    bool fresh;
  };
  // Row order matters: the first row gets id "a" accepted, and the last is refused only because of
  // that, its time stamp being current. 299 s and 301 s stand on either side of a 300 s window,
  // which applies to the future as well.
  const Case cases[] = {
      {"299 s old", {{QStringLiteral("id"), QStringLiteral("a")}, {QStringLiteral("ts"), now - 299'000}}, true},
      {"301 s old", {{QStringLiteral("id"), QStringLiteral("b")}, {QStringLiteral("ts"), now - 301'000}}, false},
      {"301 s ahead", {{QStringLiteral("id"), QStringLiteral("c")}, {QStringLiteral("ts"), now + 301'000}}, false},
      {"no ts", {{QStringLiteral("id"), QStringLiteral("d")}}, false},
      {"ts as text", {{QStringLiteral("id"), QStringLiteral("e")}, {QStringLiteral("ts"), QString::number(now)}}, false},
      {"no id", {{QStringLiteral("ts"), now}}, false},
      {"our own", {{QStringLiteral("id"), QStringLiteral("f")}, {QStringLiteral("ts"), now}, {QStringLiteral("from"), engine->id()}}, false},
      {"seen before", {{QStringLiteral("id"), QStringLiteral("a")}, {QStringLiteral("ts"), now}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The call also records: an id it accepts is remembered, so asking twice about one message
    // gives true and then false.
    EXPECT_EQ(engine->fresh(wire::Stamp::fromJson(c.message)), c.fresh);
  }
}

TEST_F(Receive, AReplayIsRefusedHoweverManyMessagesCameBetween) {
  const auto message = [&](const QString& messageId) {
    return QJsonObject{{QStringLiteral("id"), messageId}, {QStringLiteral("ts"), h.clock.nowMs()}};
  };
  const QJsonObject first = message(QStringLiteral("first"));
  ASSERT_TRUE(engine->fresh(wire::Stamp::fromJson(first)));
  for (int i = 0; i < 2'000; ++i) {
    h.clock.advanceMs(100);
    ASSERT_TRUE(engine->fresh(wire::Stamp::fromJson(message(QStringLiteral("m%1").arg(i)))));
  }
  EXPECT_FALSE(engine->fresh(wire::Stamp::fromJson(first))) << "199.9 s later, still within its window";
  // With the 2,000 steps of 100 ms before it, this makes the first message 300.2 s old, so its
  // time stamp alone is now enough to refuse it.
  h.clock.advanceMs(100'200);
  EXPECT_FALSE(engine->fresh(wire::Stamp::fromJson(first))) << "stale now";
  // The first id plus 2,000 from the loop is the most the table can hold, since refused messages
  // add nothing.
  EXPECT_LE(EngineTestAccess::replay(*engine).size(), 2'001) << "ids leave with their window";
}

TEST_F(Receive, TextAppliedOnceAndNotWhenTheClipboardHoldsIt) {
  EXPECT_TRUE(engine->applyRemoteText(text(QStringLiteral("kopya"), QStringLiteral("Ofis"))));
  const std::int64_t counter = h.clipboard.changeCount();
  EXPECT_EQ(engine->lastClipboardChange(), counter) << "our own write is not a user copy";
  // What refuses this one is its content: the clipboard already holds the same text, so there is
  // neither a second record nor another clipboard write.
  EXPECT_FALSE(engine->applyRemoteText(text(QStringLiteral("kopya"), QStringLiteral("Ofis"))));
  EXPECT_EQ(received.size(), 1);
  EXPECT_EQ(h.clipboard.changeCount(), counter);

  // An empty text, a text one character over the cap and sync switched off are each refused, and
  // the count below stays at one.
  EXPECT_FALSE(engine->applyRemoteText(text(QString(), QStringLiteral("Ofis"))));
  EXPECT_FALSE(engine->applyRemoteText(text(QString(Engine::kMaxText + 1, u'a'), QStringLiteral("Ofis"))));
  engine->setEnabled(false);
  EXPECT_FALSE(engine->applyRemoteText(text(QStringLiteral("başka"), QStringLiteral("Ofis"))));
  EXPECT_EQ(received.size(), 1);
}

TEST_F(Receive, ImagesArePngsOfferedAsTheyAreAndFilesNeedFileSync) {
  // File sync is off for the whole test: images must still get through, and the text file at the
  // end must not.
  engine->setSyncFiles(false);
  const wire::BlobMeta imageMeta = meta(QStringLiteral("image"), QStringLiteral("Görsel.png"), QStringLiteral("g"), 1);
  const QByteArray jpeg = EngineHarness::picture(6, 4, "JPEG");
  // The JPEG is a valid image of the wrong format. The cut PNG keeps its signature but ends after
  // the width, since the height starts at byte 20.
  for (const QByteArray& unusable : {QByteArray("not an image"), jpeg, png(12).left(20)}) {
    // Cleared on each round, so the comparison below demands exactly one notice per unusable
    // image.
    notices.clear();
    engine->applyRemoteBlob(meta(QStringLiteral("image"), QStringLiteral("Görsel.png"), QStringLiteral("g"), 1), unusable);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Görsel kullanılamadı|Ofis cihazından gelen görsel PNG değil; panoya konmadı.")});
  }
  EXPECT_TRUE(received.isEmpty());

  const QByteArray image = png(12);
  engine->applyRemoteBlob(imageMeta, image);
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0].kind, ClipKind::image);
  EXPECT_TRUE(received[0].text.startsWith(QStringLiteral("Görsel · ")));
  EXPECT_EQ(h.clipboard.data(QStringLiteral("image/png")), image);
  engine->applyRemoteBlob(meta(QStringLiteral("image"), QStringLiteral("Görsel.png"), QStringLiteral("g"), 1), image);
  EXPECT_EQ(received.size(), 1) << "the same image is already on the clipboard";

  // A PNG whose header says 20,000 x 10,000 pixels: far beyond what the toolkit decodes, and never
  // decoded here; it reaches the clipboard byte for byte.
  QByteArray huge = png(12);
  const char dimensions[] = {0, 0, 0x4e, 0x20, 0, 0, 0x27, 0x10};
  // In a PNG the width and height are big-endian 32-bit numbers at offset 16, after the 8-byte
  // signature and the length and type of the first chunk.
  huge.replace(16, 8, QByteArray(dimensions, 8));
  engine->applyRemoteBlob(meta(QStringLiteral("image"), QStringLiteral("Görsel.png"), QStringLiteral("g"), 1), huge);
  ASSERT_EQ(received.size(), 2);
  EXPECT_EQ(h.clipboard.data(QStringLiteral("image/png")), huge);

  engine->applyRemoteBlob(meta(QStringLiteral("file"), QStringLiteral("a.txt"), QStringLiteral("g"), 1), "abc");
  EXPECT_EQ(received.size(), 2);
  EXPECT_TRUE(inboxFiles().isEmpty());
}

TEST_F(Receive, FileGroupGrowsOnTheClipboardAndIsRecordedOnce) {
  QList<qsizetype> clipboardSizes;
  for (const char* name : {"bir.txt", "iki.txt", "üç.txt"}) {
    // The name doubles as the content, which gives the total below: 7 + 7 + 8 = 22 bytes, as "ü"
    // and "ç" take two bytes each in UTF-8.
    engine->applyRemoteBlob(meta(QStringLiteral("file"), QString::fromUtf8(name), QStringLiteral("grp"), 3), name);
    clipboardSizes.append(h.clipboard.fileUrls().size());
  }
  EXPECT_EQ(clipboardSizes, (QList<qsizetype>{1, 2, 3}));
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0].kind, ClipKind::files);
  EXPECT_EQ(received[0].text, QStringLiteral("3 dosya · 22 bayt"));
  EXPECT_EQ(received[0].from, QStringLiteral("Ofis"));
  EXPECT_EQ(inboxFiles(), (QStringList{QStringLiteral("bir.txt"), QStringLiteral("iki.txt"), QStringLiteral("üç.txt")}));
  // The hash of a file set is its paths in order, joined by "|", so it changes with each file that
  // joins the group.
  EXPECT_EQ(engine->lastHash(), QStringLiteral("files:") + h.options.inboxDir + QStringLiteral("/bir.txt|") +
                                  h.options.inboxDir + QStringLiteral("/iki.txt|") + h.options.inboxDir + QStringLiteral("/üç.txt"));
  EXPECT_EQ(EngineTestAccess::incoming(*engine).size(), 0);
}

TEST_F(Receive, AGroupThatNeverCompletesExpiresAndTheTableStaysBounded) {
  // A count this large is still a whole number, so it is taken as it is and the group stays open
  // after one file.
  engine->applyRemoteBlob(meta(QStringLiteral("file"), QStringLiteral("a.txt"), QStringLiteral("never"), 1e9), "a");
  EXPECT_EQ(EngineTestAccess::incoming(*engine).size(), 1);
  // Exactly the expiry time is enough; the boundary counts as expired.
  h.clock.advanceMs(IncomingGroups::kExpireMs);
  engine->prunePeers();  // the 3 s timer prunes every table
  EXPECT_EQ(EngineTestAccess::incoming(*engine).size(), 0);
  EXPECT_EQ(inboxFiles(), QStringList{QStringLiteral("a.txt")}) << "what arrived stays in the inbox";

  // Each group announces two files and gets one, so none can complete and the limit alone keeps
  // the table small.
  for (int i = 0; i < IncomingGroups::kMaxGroups + 10; ++i) {
    engine->applyRemoteBlob(meta(QStringLiteral("file"), QStringLiteral("f.txt"), QStringLiteral("g%1").arg(i), 2), "f");
  }
  EXPECT_EQ(EngineTestAccess::incoming(*engine).size(), IncomingGroups::kMaxGroups);
  EXPECT_TRUE(received.isEmpty());
}

TEST_F(Receive, OddCountsCompleteWithTheFirstFile) {
  // All four use the same group id. Each count is treated as one, so the group completes and is
  // gone before the next blob opens it again.
  for (const QJsonValue& count : {QJsonValue(0), QJsonValue(2.5), QJsonValue(QStringLiteral("3")), QJsonValue()}) {
    engine->applyRemoteBlob(meta(QStringLiteral("file"), QStringLiteral("x.txt"), QStringLiteral("odd"), count), "x");
  }
  EXPECT_EQ(received.size(), 4);
  // New records go to the end, so entry 0 is the first blob, saved before the name x.txt was
  // taken. A lone file is described by its name, not as "1 dosya".
  EXPECT_EQ(received[0].text, QStringLiteral("x.txt · 1 bayt"));
}

TEST_F(Receive, ReceivedNamesAreMadeSafeAndUnique) {
  // The rows share one inbox, so a repeated name gets its number from the row before. Path parts
  // before "/" are dropped, while a backslash or colon becomes "_"; a name with nothing left
  // becomes "dosya".
  const std::pair<const char*, const char*> cases[] = {
      {"a.txt", "a.txt"},
      {"a.txt", "a (2).txt"},
      {"../../x?.txt", "x_.txt"},
      {"....", "dosya"},
      {"README", "README"},
      {"README", "README (2)"},
      {"C:\\Users\\me\\rapor:v2.pdf", "C__Users_me_rapor_v2.pdf"},
      {" \n.gizli. ", "gizli"},
  };
  for (const auto& [sent, saved] : cases) {
    // A new group id each time, with a count of one, makes every name a finished group that is
    // recorded at once.
    engine->applyRemoteBlob(meta(QStringLiteral("file"), QString::fromUtf8(sent), QStringLiteral("g%1").arg(next), 1), "x");
    EXPECT_EQ(received.back().files.front().fileName(), QString::fromUtf8(saved)) << sent;
  }
}

TEST(SafeFileName, LengthLimits) {
  EXPECT_EQ(safeFileName(QString(300, u'a')), QString(180, u'a'));
  // 180 two-byte letters would not fit a Linux file name: the base is shortened, the extension kept.
  const QString turkish = safeFileName(QString(150, u'ş') + QStringLiteral(".pdf"));
  // 150 letters of two bytes plus ".pdf" make 304 bytes in only 154 characters, so the byte limit
  // acts here and not the one of 180 characters. At most 118 letters fit before the extension.
  EXPECT_LE(turkish.toUtf8().size(), 240);
  EXPECT_TRUE(turkish.endsWith(QStringLiteral("şş.pdf")));
  EXPECT_EQ(safeFileName(QStringLiteral("a\u0000b")), QStringLiteral("a_b"));
}

TEST_F(Receive, AFileThatAppearedMeanwhileIsNeverOverwritten) {
  QDir().mkpath(h.options.inboxDir);
  QString saved;
  EngineHarness::write(h.options.inboxDir + QStringLiteral("/rapor.pdf"), "the user's own");
  engine->applyRemoteBlob(meta(QStringLiteral("file"), QStringLiteral("rapor.pdf"), QStringLiteral("g"), 1), "received");
  EXPECT_EQ(EngineHarness::read(h.options.inboxDir + QStringLiteral("/rapor.pdf")), QByteArray("the user's own"));
  EXPECT_EQ(EngineHarness::read(h.options.inboxDir + QStringLiteral("/rapor (2).pdf")), QByteArray("received"));
}

TEST_F(Receive, AFileThatCannotBeSavedGivesANoticeAndLeavesNothing) {
  // A file stands where the inbox folder should be.
  QDir().mkpath(QFileInfo(h.options.inboxDir).path());
  // Only the parent folder was made above, so a plain file can take the inbox's own path; the
  // folder cannot be created then and saving must fail.
  EngineHarness::write(h.options.inboxDir, "blocker");
  engine->applyRemoteBlob(meta(QStringLiteral("file"), QStringLiteral("a.txt"), QStringLiteral("g"), 1), "x");
  EXPECT_EQ(notices, QStringList{QStringLiteral("Dosya kaydedilemedi|a.txt")});
  EXPECT_TRUE(received.isEmpty());
  EXPECT_EQ(EngineTestAccess::incoming(*engine).size(), 0);
}

TEST_F(Receive, WritesAreNotMistakenForUserCopies) {
  engine->writeLocal(QStringLiteral("metin"));
  // Polled after each write, because a single poll at the end would test only the last of the
  // three kinds.
  engine->pollClipboard();
  engine->writeLocalImage(png(4));
  engine->pollClipboard();
  engine->writeLocalFiles({QUrl::fromLocalFile(QStringLiteral("/tmp/x"))});
  engine->pollClipboard();
  EXPECT_TRUE(engine->history().isEmpty());
}

}  // namespace
}  // namespace kovela
