#include "platform/linux/X11Clipboard.h"

#include "fakes/RealServices.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using namespace kovela::testing;

const QString kXclip = QStringLiteral("xclip");

// The user copies with xclip: it becomes the CLIPBOARD owner and keeps serving in the background.
void userCopies(const QByteArray& bytes, const QString& target = QStringLiteral("UTF8_STRING")) {
  const Run run = runProgram(kXclip, {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                      target, QStringLiteral("-i")},
                             bytes, /*detachOutput=*/true);
  ASSERT_EQ(run.exitCode, 0);
}

// What another program pastes.
QByteArray userPastes(const QString& target = QStringLiteral("UTF8_STRING")) {
  return runProgram(kXclip, {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), target,
                             QStringLiteral("-o")})
      .out;
}

QByteArray pngOf(int w, int h, QRgb color) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVELA_REQUIRE(haveX11(), "an X display (QT_QPA_PLATFORM=xcb, DISPLAY)");
    clipboard = std::make_unique<X11Clipboard>(QGuiApplication::clipboard());
    clipboard->onChanged = [this] { ++notified; };
  }

  std::unique_ptr<X11Clipboard> clipboard;
  int notified = 0;
};

TEST_F(X11ClipboardTest, OutsideCopyRaisesTheCounterOnceAndIsReadable) {
  const std::int64_t before = clipboard->changeCount();
  userCopies("dışarıdan kopyalandı");
  ASSERT_TRUE(waitUntil([&] { return clipboard->changeCount() > before; }));
  settle(300);
  EXPECT_EQ(clipboard->changeCount(), before + 1);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(clipboard->text(), QStringLiteral("dışarıdan kopyalandı"));

  userCopies("ikinci");
  ASSERT_TRUE(waitUntil([&] { return clipboard->changeCount() == before + 2; }));
  EXPECT_EQ(clipboard->text(), QStringLiteral("ikinci"));
}

TEST_F(X11ClipboardTest, OwnTextWriteIsPastableAndCountedOnce) {
  const std::int64_t initial = clipboard->changeCount();
  userCopies("önce başkası");
  ASSERT_TRUE(waitUntil([&] { return clipboard->changeCount() > initial; }));
  const std::int64_t before = clipboard->changeCount();
  clipboard->writeText(QStringLiteral("bizden: ğüşiöç"), Clipboard::TextHint::None);
  EXPECT_EQ(clipboard->changeCount(), before + 1) << "raised inside the write";
  EXPECT_EQ(QString::fromUtf8(userPastes()), QStringLiteral("bizden: ğüşiöç"));
  settle(500);
  EXPECT_EQ(clipboard->changeCount(), before + 1) << "a poll after the write sees no change";
  EXPECT_EQ(notified, 1) << "only the outside copy was announced";
}

TEST_F(X11ClipboardTest, SecretTextCarriesThePasswordManagerHint) {
  clipboard->writeText(QStringLiteral("hunter2"), Clipboard::TextHint::Secret);
  const QByteArray targets = userPastes(QStringLiteral("TARGETS"));
  EXPECT_TRUE(targets.contains("x-kde-passwordManagerHint")) << targets.toStdString();
  EXPECT_EQ(userPastes(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
  clipboard->writeText(QStringLiteral("plain"), Clipboard::TextHint::None);
  EXPECT_FALSE(userPastes(QStringLiteral("TARGETS")).contains("x-kde-passwordManagerHint"));
}

TEST_F(X11ClipboardTest, OwnImageWriteOffersTheSamePngBytes) {
  const QByteArray png = pngOf(31, 17, qRgba(200, 30, 40, 255));
  const std::int64_t before = clipboard->changeCount();
  clipboard->writeImage(png);
  EXPECT_EQ(clipboard->changeCount(), before + 1);
  EXPECT_TRUE(userPastes(QStringLiteral("TARGETS")).contains("image/png"));
  EXPECT_EQ(userPastes(QStringLiteral("image/png")), png);
  EXPECT_FALSE(QImage::fromData(userPastes(QStringLiteral("image/bmp"))).isNull()) << "other formats on request";
}

TEST_F(X11ClipboardTest, OwnFileWriteOffersUriListAndGnomeList) {
  const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")),
                          QUrl::fromLocalFile(QStringLiteral("/tmp/ç.png"))};
  clipboard->writeFiles(files);
  EXPECT_EQ(userPastes(QStringLiteral("text/uri-list")).trimmed(),
            QByteArray("file:///tmp/a%20b.txt\r\nfile:///tmp/%C3%A7.png"));
  EXPECT_EQ(userPastes(QStringLiteral("x-special/gnome-copied-files")),
            QByteArray("copy\nfile:///tmp/a%20b.txt\nfile:///tmp/%C3%A7.png"));
}

TEST_F(X11ClipboardTest, OutsideImageAndFilesAreReadable) {
  const QByteArray png = pngOf(5, 5, qRgba(0, 0, 255, 255));
  std::int64_t before = clipboard->changeCount();
  userCopies(png, QStringLiteral("image/png"));
  ASSERT_TRUE(waitUntil([&] { return clipboard->changeCount() > before; }));
  EXPECT_TRUE(clipboard->types().contains(QStringLiteral("image/png")));
  EXPECT_EQ(clipboard->data(QStringLiteral("image/png")), png);
  EXPECT_FALSE(clipboard->text());

  before = clipboard->changeCount();
  userCopies("file:///tmp/one.txt\r\nfile:///tmp/two%20words.txt\r\n", QStringLiteral("text/uri-list"));
  ASSERT_TRUE(waitUntil([&] { return clipboard->changeCount() > before; }));
  EXPECT_EQ(clipboard->fileUrls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/one.txt")),
                                                QUrl::fromLocalFile(QStringLiteral("/tmp/two words.txt"))}));

  before = clipboard->changeCount();
  userCopies("copy\nfile:///tmp/three.txt", QStringLiteral("x-special/gnome-copied-files"));
  ASSERT_TRUE(waitUntil([&] { return clipboard->changeCount() > before; }));
  EXPECT_EQ(clipboard->fileUrls(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/three.txt"))});
}

TEST_F(X11ClipboardTest, LargeOutsideTextArrivesWhole) {
  // Far beyond one X request: the owner hands it over in increments.
  QByteArray large;
  for (int i = 0; large.size() < 3 * 1024 * 1024; ++i) large += "satır " + QByteArray::number(i) + " ğüşiöç\n";
  const std::int64_t before = clipboard->changeCount();
  userCopies(large);
  ASSERT_TRUE(waitUntil([&] { return clipboard->changeCount() > before; }));
  const std::optional<QString> text = clipboard->text();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->toUtf8().size(), large.size());
  EXPECT_EQ(text->toUtf8(), large);
}

TEST_F(X11ClipboardTest, ClearCountsOnceAndLeavesNothing) {
  clipboard->writeText(QStringLiteral("x"), Clipboard::TextHint::None);
  const std::int64_t before = clipboard->changeCount();
  clipboard->clear();
  EXPECT_EQ(clipboard->changeCount(), before + 1);
  settle(300);
  EXPECT_EQ(clipboard->changeCount(), before + 1);
  EXPECT_FALSE(clipboard->text());
}

}  // namespace
}  // namespace kovela
