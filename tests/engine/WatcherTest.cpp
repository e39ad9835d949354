// The clipboard watcher and the secret filter.
#include "EngineHarness.h"

#include "engine/Text.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

namespace kovela {
namespace {

class Watcher : public EngineTest {
 protected:
  QStringList texts() const {
    QStringList out;
    for (const ClipItem& item : engine->history()) out.append(item.text);
    return out;
  }
  void copy(const QString& text) {
    h.clipboard.userCopyText(text);
    engine->pollPasteboard();
  }
};

TEST_F(Watcher, CopiesAreRecordedOncePerChange) {
  copy(QStringLiteral("A"));
  copy(QStringLiteral("A"));
  copy(QStringLiteral("B"));
  copy(QStringLiteral("A"));
  engine->pollPasteboard();  // no change
  EXPECT_EQ(EngineTestAccess::replay(*engine).size(), 3) << "A, B, A: three sends, each id remembered";
  EXPECT_EQ(texts(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(Watcher, OversizeOrEmptyTextIsNotSent) {
  copy(QString(Engine::kMaxText + 1, u'a'));
  copy(QString());
  EXPECT_TRUE(engine->history().isEmpty());
  copy(QString(Engine::kMaxText, u'a'));
  EXPECT_EQ(engine->history().size(), 1);
}

TEST_F(Watcher, SyncOffConsumesTheChange) {
  engine->setEnabled(false);
  copy(QStringLiteral("private"));
  engine->setEnabled(true);
  engine->pollPasteboard();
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
    EngineHarness fresh;
    fresh.store.items.insert(QStringLiteral("pairing-key"), {QString(), kKey});
    const auto e = fresh.make();
    fresh.activeWindow.ids = c.frontmost;
    fresh.clipboard.userCopy(c.offered);
    e->pollPasteboard();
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
  copy(QStringLiteral("hunter2"));
  EXPECT_TRUE(engine->history().isEmpty());
  copy(QStringLiteral("sıradan"));
  EXPECT_EQ(texts(), QStringList{QStringLiteral("sıradan")});
}

TEST_F(Watcher, SkipSecretsOffSendsEverything) {
  h.settings->set(setting::skipSecrets, false);
  h.activeWindow.ids = {QStringLiteral("keepassxc")};
  h.clipboard.userCopy({{QStringLiteral("text/plain"), "hunter2"}, {QStringLiteral("org.nspasteboard.ConcealedType"), ""}});
  engine->pollPasteboard();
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
  engine->pollPasteboard();
  EXPECT_EQ(notices, QStringList{QStringLiteral("Klasörler gönderilmiyor|Şimdilik sadece dosyalar gönderilebiliyor.")});
  EXPECT_TRUE(engine->history().isEmpty()) << "nothing sent, and never as text";

  h.clipboard.userCopy({}, {folderUrl, fileUrl});
  engine->pollPasteboard();
  ASSERT_EQ(engine->history().size(), 1);
  EXPECT_EQ(engine->history().front().kind, ClipKind::files);
  EXPECT_EQ(engine->history().front().files, QList<QUrl>{fileUrl});
  EXPECT_EQ(engine->lastHash(), QStringLiteral("files:") + file);

  engine->setSyncFiles(false);
  h.clipboard.userCopy({{QStringLiteral("text/plain"), "f.txt"}}, {fileUrl});
  engine->pollPasteboard();
  EXPECT_EQ(engine->history().size(), 1) << "with file sync off nothing at all is sent";
}

TEST_F(Watcher, OtherImageFormatsLeaveAsPng) {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  h.clipboard.userCopy({{QStringLiteral("image/jpeg"), jpeg}});
  engine->pollPasteboard();
  ASSERT_EQ(engine->history().size(), 1);
  const ClipItem& item = engine->history().front();
  EXPECT_EQ(item.kind, ClipKind::image);
  ASSERT_TRUE(item.image);
  EXPECT_TRUE(item.image->startsWith("\x89PNG"));
  EXPECT_EQ(QImage::fromData(*item.image).size(), QSize(8, 6));

  h.clipboard.userCopy({{QStringLiteral("image/tiff"), "broken"}, {QStringLiteral("text/plain"), "caption"}});
  engine->pollPasteboard();
  EXPECT_EQ(engine->history().front().text, QStringLiteral("caption")) << "an unreadable image falls through to text";
}

}  // namespace
}  // namespace kovela
