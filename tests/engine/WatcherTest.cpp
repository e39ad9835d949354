// The clipboard watcher and the secret filter.
#include "EngineHarness.h"

#include "core/Text.h"

#include "engine/SyncSettings.h"
#include "fakes/RealServices.h"

#include <QDir>
#include <QImage>

namespace kovela {
namespace {

// copy() acts as the user and then polls by hand. The fake clipboard raises its counter on each
// copy and calls onChanged if one is set, so tests that use copy() do not depend on a timer.
class Watcher : public EngineTest {
 protected:
  // Keeps the order of history(), which has the newest entry in front.
  QStringList texts() const {
    QStringList out;
    for (const ClipItem& item : engine->history()) out.append(item.text);
    return out;
  }
  void copy(const QString& text) {
    h.clipboard.userCopyText(text);
    engine->pollClipboard();
  }
};

TEST_F(Watcher, CopiesAreRecordedOncePerChange) {
  copy(QStringLiteral("A"));
  copy(QStringLiteral("A"));
  // The second A raised the counter but equals the last text, so it is not sent. After B, A counts
  // as new again: that makes three sends, but history moves A to the front instead of listing it
  // twice.
  copy(QStringLiteral("B"));
  copy(QStringLiteral("A"));
  engine->pollClipboard();  // no change
  EXPECT_EQ(EngineTestAccess::replay(*engine).size(), 3) << "A, B, A: three sends, each id remembered";
  EXPECT_EQ(texts(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(Watcher, OversizeOrEmptyTextIsNotSent) {
  copy(QString(Engine::kMaxText + 1, u'a'));
  copy(QString());
  EXPECT_TRUE(engine->history().isEmpty());
  // The limit is inclusive: kMaxText characters pass and one more is refused.
  copy(QString(Engine::kMaxText, u'a'));
  EXPECT_EQ(engine->history().size(), 1);
}

TEST_F(Watcher, SyncOffConsumesTheChange) {
  engine->setEnabled(false);
  // The poll inside copy() sees this change while sync is off and uses it up. The later poll finds
  // the same counter, so turning sync on does not send what was copied before.
  copy(QStringLiteral("private"));
  engine->setEnabled(true);
  engine->pollClipboard();
  EXPECT_TRUE(engine->history().isEmpty());
}

TEST_F(Watcher, SecretsStayHome) {
  struct Case {
    const char* what;
    QHash<QString, QByteArray> offered;
    QStringList frontmost;
    bool secret;
  };
  const QByteArray text = "hunter2";
  const QString plain = QStringLiteral("text/plain");
  // A case is secret through a marker type, through the hint with the exact value "secret", or
  // through the id of the program in front. Matching ids is case-sensitive: keepassxc is held
  // back, KEEPASSXC is not.
  const Case cases[] = {
      {"concealed type", {{plain, text}, {QStringLiteral("org.nspasteboard.ConcealedType"), ""}}, {}, true},
      {"bitwarden type", {{plain, text}, {QStringLiteral("com.bitwarden.desktop.ConcealedType"), ""}}, {}, true},
      {"Linux hint", {{plain, text}, {QStringLiteral("x-kde-passwordManagerHint"), "secret"}}, {}, true},
      {"hint with another value", {{plain, text}, {QStringLiteral("x-kde-passwordManagerHint"), "other"}}, {}, false},
      {"password manager in front", {{plain, text}}, {QStringLiteral("keepassxc"), QStringLiteral("KeePassXC")}, true},
      {"macOS id of a manager in front", {{plain, text}}, {QStringLiteral("com.bitwarden.desktop")}, true},
      {"case matters", {{plain, text}}, {QStringLiteral("KEEPASSXC")}, false},
      {"ordinary program in front", {{plain, text}}, {QStringLiteral("kate"), QStringLiteral("kate")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own engine and log. The text is the same in all of them, so a shared
    // engine would carry one case's last text, skip and log line into the next.
    EngineHarness fresh;
    fresh.store.items.insert(QStringLiteral("pairing-key"), {QString(), kKey});
    const auto e = fresh.make();
    fresh.activeWindow.ids = c.frontmost;
    fresh.clipboard.userCopy(c.offered);
    e->pollClipboard();
    // The three checks must agree: a secret leaves history empty, records the skip and writes the
    // log line, and an ordinary copy does none of these.
    EXPECT_EQ(e->history().isEmpty(), c.secret);
    EXPECT_EQ(e->lastSecretSkip().has_value(), c.secret);
    EXPECT_EQ(fresh.logText().contains(QStringLiteral(" gizli içerik kopyalandı; gönderilmedi\n")), c.secret);
  }
}

TEST_F(Watcher, ASkippedSecretIsNotSentLaterButOtherTextIs) {
  h.activeWindow.ids = {QStringLiteral("org.keepassxc.KeePassXC")};
  int before = changes;
  copy(QStringLiteral("hunter2"));
  EXPECT_GT(changes, before) << "the panel shows the skip";
  h.activeWindow.ids = {QStringLiteral("kate")};
  // The same text now comes from a harmless program and raises the counter again, yet it stays
  // home, because the skipped content is remembered. Only different text gets through.
  copy(QStringLiteral("hunter2"));
  EXPECT_TRUE(engine->history().isEmpty());
  copy(QStringLiteral("sıradan"));
  EXPECT_EQ(texts(), QStringList{QStringLiteral("sıradan")});
}

TEST_F(Watcher, SkipSecretsOffSendsEverything) {
  h.settings->set(setting::skipSecrets, false);
  h.activeWindow.ids = {QStringLiteral("keepassxc")};
  // Two signs of a secret at once, the program in front and the concealed type, so the setting has
  // to switch off both checks.
  h.clipboard.userCopy({{QStringLiteral("text/plain"), "hunter2"}, {QStringLiteral("org.nspasteboard.ConcealedType"), ""}});
  engine->pollClipboard();
  EXPECT_EQ(texts(), QStringList{QStringLiteral("hunter2")});
}

TEST_F(Watcher, FilesFoldersAndFileSync) {
  const QString file = h.dir.filePath(QStringLiteral("f.txt"));
  EngineHarness::write(file, "x");
  const QString folder = h.dir.filePath(QStringLiteral("klasör"));
  QDir().mkpath(folder);
  const QUrl fileUrl = QUrl::fromLocalFile(file);
  const QUrl folderUrl = QUrl::fromLocalFile(folder);

  h.clipboard.userCopy({{QStringLiteral("text/plain"), "f.txt"}}, {folderUrl});
  engine->pollClipboard();
  EXPECT_EQ(notices, QStringList{QStringLiteral("Klasörler gönderilmiyor|Şimdilik sadece dosyalar gönderilebiliyor.")});
  EXPECT_TRUE(engine->history().isEmpty()) << "nothing sent, and never as text";

  // In a mixed copy the folder is dropped and the file still goes, so both the entry and the hash
  // name only the file.
  h.clipboard.userCopy({}, {folderUrl, fileUrl});
  engine->pollClipboard();
  ASSERT_EQ(engine->history().size(), 1);
  EXPECT_EQ(engine->history().front().kind, ClipKind::files);
  EXPECT_EQ(engine->history().front().files, QList<QUrl>{fileUrl});
  EXPECT_EQ(engine->lastHash(), QStringLiteral("files:") + file);

  engine->setSyncFiles(false);
  // The text offered beside the file would make a second entry if the engine fell back to it.
  h.clipboard.userCopy({{QStringLiteral("text/plain"), "f.txt"}}, {fileUrl});
  engine->pollClipboard();
  EXPECT_EQ(engine->history().size(), 1) << "with file sync off nothing at all is sent";
}

TEST_F(Watcher, OtherImageFormatsLeaveAsPngConvertedOffTheMainThread) {
  const QByteArray jpeg = EngineHarness::picture(8, 6, "JPEG");
  h.clipboard.userCopy({{QStringLiteral("image/jpeg"), jpeg}});
  engine->pollClipboard();
  // The inline executor has already run the work when pollClipboard() returns. The entry itself
  // may arrive later through the event loop, which is why the next line waits.
  EXPECT_EQ(h.executor.runs, 1) << "decoded on the executor";
  ASSERT_TRUE(testing::waitUntil([&] { return engine->history().size() == 1; }));
  const ClipItem& item = engine->history().front();
  EXPECT_EQ(item.kind, ClipKind::image);
  ASSERT_TRUE(item.image);
  // These four bytes open every PNG file, and the size check below shows that the picture itself
  // survived the conversion.
  EXPECT_TRUE(item.image->startsWith("\x89PNG"));
  EXPECT_EQ(QImage::fromData(*item.image).size(), QSize(8, 6));

  h.clipboard.userCopy({{QStringLiteral("image/tiff"), "broken"}, {QStringLiteral("text/plain"), "caption"}});
  engine->pollClipboard();
  ASSERT_TRUE(testing::waitUntil([&] { return engine->history().size() == 2; }));
  EXPECT_EQ(engine->history().front().text, QStringLiteral("caption")) << "an unreadable image falls through to text";

  // A change that comes while the image is being converted wins over it.
  h.clipboard.userCopy({{QStringLiteral("image/jpeg"), jpeg}, {QStringLiteral("text/plain"), "eski"}});
  engine->pollClipboard();
  // Comes before the event loop has turned, so the converted image is still on its way. The
  // settling time then lets a late result show itself, as an absence cannot be waited for.
  engine->writeLocal(QStringLiteral("yeni gelen"));
  testing::settle(200);
  EXPECT_EQ(engine->history().size(), 2) << "neither the old image nor its caption is sent";
}

TEST_F(Watcher, WhatTheReadLeftOutIsLoggedAndAnImageTooLargeIsSaid) {
  using O = ClipboardOmission;
  h.clipboard.userCopy({{QStringLiteral("image/png"), "x"}, {QStringLiteral("text/plain"), "caption"}}, {},
                       {{QStringLiteral("image/png"), O::tooLarge}});
  // The fake lists an omitted type without its content, so the engine gets the caption and the
  // omission but no image.
  engine->pollClipboard();
  EXPECT_EQ(notices, QStringList{QStringLiteral("Görsel çok büyük|100 MB'tan büyük görseller gönderilmiyor.")});
  EXPECT_TRUE(engine->history().isEmpty()) << "not sent as its caption either";
  EXPECT_TRUE(h.logText().contains(QStringLiteral(" pano okuması yarıda bırakıldı: image/png (çok büyük)\n")));

  h.clipboard.userCopy({{QStringLiteral("text/plain"), "yavaş"}}, {}, {{QStringLiteral("text/plain"), O::timedOut}});
  engine->pollClipboard();
  EXPECT_TRUE(engine->history().isEmpty());
  EXPECT_TRUE(h.logText().contains(QStringLiteral(" pano okuması yarıda bırakıldı: text/plain (süre doldu)\n")));
  // Still the one notice from the image: text that timed out is only logged.
  EXPECT_EQ(notices.size(), 1);

  // A file list that could not be read is not sent as the paths its owner offers as text.
  h.clipboard.userCopy({{QStringLiteral("text/plain"), "/home/u/a.txt"}, {QStringLiteral("text/uri-list"), "file:///home/u/a.txt"}},
                       {}, {{QStringLiteral("text/uri-list"), O::tooLarge}});
  engine->pollClipboard();
  EXPECT_TRUE(engine->history().isEmpty());

  // A password-manager hint that could not be read keeps the text home.
  h.clipboard.userCopy({{QStringLiteral("text/plain"), "hunter2"}, {QStringLiteral("x-kde-passwordManagerHint"), "secret"}},
                       {}, {{QStringLiteral("x-kde-passwordManagerHint"), O::timedOut}});
  // The unread hint arrives as no value, just like a missing one. Only the list of omissions tells
  // them apart.
  engine->pollClipboard();
  EXPECT_TRUE(engine->history().isEmpty());
  EXPECT_TRUE(engine->lastSecretSkip());
}

TEST_F(Watcher, ThePollRunsOnlyWhereTheClipboardCannotAnnounceChanges) {
  for (const bool announces : {true, false}) {
    SCOPED_TRACE(announces ? "announces" : "silent");
    EngineHarness fresh;
    fresh.clipboard.announces = announces;
    const auto e = fresh.make();
    e->start();
    // A change the clipboard does not announce: only a poll finds it.
    fresh.clipboard.content = {{QStringLiteral("text/plain"), "sessiz"}};
    // Content and counter are set directly because userCopy() would also call onChanged. When the
    // clipboard announces, the wait runs its full 1500 ms and must find nothing.
    ++fresh.clipboard.count;
    const bool found = testing::waitUntil([&] { return !e->history().isEmpty(); }, 1500);
    EXPECT_EQ(found, !announces);
    fresh.clipboard.userCopyText(QStringLiteral("duyurulan"));
    // There is no wait here: the entry must be in place when userCopyText() returns, taken within
    // the onChanged call.
    EXPECT_EQ(e->history().front().text, QStringLiteral("duyurulan")) << "an announced change is taken at once";
  }
}

}  // namespace
}  // namespace kovela
