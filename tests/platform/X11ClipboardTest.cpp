// The X11 clipboard on a real X server: reading other programs' content off the main thread with
// caps and a deadline, and serving our own from the clipboard thread.
#include "platform/linux/X11Clipboard.h"

#include "fakes/RealServices.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using namespace kovela::testing;

const QString kXclip = QStringLiteral("xclip");
const QString kUtf8 = QStringLiteral("UTF8_STRING");

// The user copies with xclip: it becomes the CLIPBOARD owner and keeps serving in the background.
// xclip answers every target with its one content, whatever it lists.
void userCopies(const QByteArray& bytes, const QString& target = kUtf8) {
  const Run run = runProgram(kXclip, {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                      target, QStringLiteral("-i")},
                             bytes, /*detachOutput=*/true);
  ASSERT_EQ(run.exitCode, 0);
}

// What another program pastes; nothing when the paste fails.
std::optional<QByteArray> userPastes(const QString& target = kUtf8) {
  const Run run = runProgram(kXclip, {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                      target, QStringLiteral("-o")});
  if (run.exitCode != 0) return std::nullopt;
  return run.out;
}

// The filler `kovela-clip serve` offers.
QByteArray filler(qint64 size) {
  QByteArray out(size, '\0');
  for (qint64 i = 0; i < size; ++i) out[i] = static_cast<char>('a' + i % 26);
  return out;
}

// An owner that always hands its content over in increments, as slowly and as honestly as asked
// (kovela-clip serve); killed when it goes out of scope.
class IncrementalOwner {
 public:
  IncrementalOwner(const QString& target, qint64 size, qint64 chunk, int intervalMs, std::optional<qint64> announce = {}) {
    QStringList args{QStringLiteral("serve"), target, QString::number(size), QString::number(chunk), QString::number(intervalMs)};
    if (announce) args.append(QString::number(*announce));
    process_.start(QStringLiteral(KOVELA_CLIP), args);
    ready_ = process_.waitForStarted(5000) && waitUntil([this] { return process_.canReadLine(); }) &&
             process_.readLine().trimmed() == "owner";
  }
  ~IncrementalOwner() { kill(); }
  bool ready() const { return ready_; }
  void kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(2000);
  }

 private:
  QProcess process_;
  bool ready_ = false;
};

QByteArray pngLike(qint64 size) {
  QByteArray bytes(size, '\0');
  QRandomGenerator generator(7);
  generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
  bytes.replace(0, 8, QByteArray("\x89PNG\r\n\x1a\n", 8));
  return bytes;
}

class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVELA_REQUIRE(haveX11(), "an X display (QT_QPA_PLATFORM=xcb, DISPLAY)");
    open({});
  }
  void open(X11SelectionReader::Limits limits) {
    clipboard = X11Clipboard::open({limits, 400});
    ASSERT_TRUE(clipboard);
    notified = 0;
    clipboard->onChanged = [this] { ++notified; };
  }
  // Runs `copy` and waits until the clipboard has read what it put there.
  ClipboardSnapshot afterCopy(const std::function<void()>& copy, int timeoutMs = 8000) {
    const std::int64_t before = clipboard->changeCount();
    copy();
    EXPECT_TRUE(waitUntil([&] { return clipboard->changeCount() > before; }, timeoutMs));
    return clipboard->snapshot();
  }

  std::unique_ptr<X11Clipboard> clipboard;
  int notified = 0;
};

TEST_F(X11ClipboardTest, OutsideTextIsReadAndCountedOnce) {
  const std::int64_t before = clipboard->changeCount();
  const ClipboardSnapshot first = afterCopy([] { userCopies("dışarıdan kopyalandı"); });
  EXPECT_EQ(first.text, QStringLiteral("dışarıdan kopyalandı"));
  EXPECT_TRUE(first.types.contains(kUtf8));
  EXPECT_TRUE(first.omitted.isEmpty());
  settle(300);
  EXPECT_EQ(clipboard->changeCount(), before + 1);
  EXPECT_EQ(notified, 1);

  EXPECT_EQ(afterCopy([] { userCopies("ikinci"); }).text, QStringLiteral("ikinci"));
  EXPECT_EQ(clipboard->changeCount(), before + 2);
}

TEST_F(X11ClipboardTest, OwnWritesAreServedAndNeverCountedAsCopies) {
  const QByteArray png = pngLike(4096);
  const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/ç.png"))};
  struct Case {
    const char* what;
    std::function<void()> write;
    QList<std::pair<QString, QByteArray>> pastes;  // target -> what another program gets
    QStringList absent;                            // targets not offered
  };
  const Case cases[] = {
      {"text",
       [&] { clipboard->writeText(QStringLiteral("bizden: ğüşiöç é"), Clipboard::TextHint::None); },
       {{kUtf8, "bizden: ğüşiöç é"},
        {QStringLiteral("text/plain;charset=utf-8"), "bizden: ğüşiöç é"},
        {QStringLiteral("STRING"), QStringLiteral("bizden: ğüşiöç é").toLatin1()}},
       {QStringLiteral("x-kde-passwordManagerHint"), QStringLiteral("image/png")}},
      {"secret text",
       [&] { clipboard->writeText(QStringLiteral("hunter2"), Clipboard::TextHint::Secret); },
       {{kUtf8, "hunter2"}, {QStringLiteral("x-kde-passwordManagerHint"), "secret"}},
       {}},
      {"image", [&] { clipboard->writeImage(png); }, {{QStringLiteral("image/png"), png}}, {kUtf8, QStringLiteral("image/bmp")}},
      {"files",
       [&] { clipboard->writeFiles(files); },
       {{QStringLiteral("text/uri-list"), "file:///tmp/a%20b.txt\r\nfile:///tmp/%C3%A7.png\r\n"},
        {QStringLiteral("x-special/gnome-copied-files"), "copy\nfile:///tmp/a%20b.txt\nfile:///tmp/%C3%A7.png"},
        {kUtf8, "/tmp/a b.txt\n/tmp/ç.png"}},
       {QStringLiteral("image/png")}},
  };
  userCopies("önce başkası");
  ASSERT_TRUE(waitUntil([&] { return notified == 1; }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t before = clipboard->changeCount();
    c.write();
    EXPECT_EQ(clipboard->changeCount(), before + 1) << "raised inside the write";
    const QList<QByteArray> targets = userPastes(QStringLiteral("TARGETS")).value_or(QByteArray()).split('\n');
    EXPECT_TRUE(targets.contains("TARGETS") && targets.contains("TIMESTAMP"));
    for (const auto& [target, expected] : c.pastes) EXPECT_EQ(userPastes(target), expected) << target.toStdString();
    for (const QString& target : c.absent) EXPECT_FALSE(targets.contains(target.toUtf8())) << target.toStdString();
    settle(200);
    EXPECT_EQ(clipboard->changeCount(), before + 1) << "a look after the write sees no change";
  }
  EXPECT_EQ(notified, 1) << "only the outside copy was announced";

  const std::int64_t before = clipboard->changeCount();
  clipboard->clear();
  EXPECT_EQ(clipboard->changeCount(), before + 1);
  EXPECT_FALSE(userPastes()) << "nothing is left to paste";
  settle(300);
  EXPECT_EQ(clipboard->changeCount(), before + 1);
  EXPECT_EQ(notified, 1);
}

TEST_F(X11ClipboardTest, LargeOwnImageIsServedInIncrementsByteForByte) {
  const QByteArray png = pngLike(20 * 1024 * 1024);
  clipboard->writeImage(png);
  const std::optional<QByteArray> pasted = userPastes(QStringLiteral("image/png"));
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->size(), png.size());
  EXPECT_TRUE(*pasted == png);
}

TEST_F(X11ClipboardTest, OutsideImagesAndFileListsAreRead) {
  // xclip answers the text request with its image too: that answer is not taken for text.
  const QByteArray small = pngLike(5000);
  ClipboardSnapshot got = afterCopy([&] { userCopies(small, QStringLiteral("image/png")); });
  EXPECT_EQ(got.image, small);
  EXPECT_EQ(got.imageType, QStringLiteral("image/png"));
  EXPECT_FALSE(got.text);

  // A large one from the same kind of owner: its answer to the text request comes in increments
  // and is thrown away; the image follows whole, not mixed up with it.
  const QByteArray large = pngLike(12 * 1024 * 1024);
  got = afterCopy([&] { userCopies(large, QStringLiteral("image/png")); });
  ASSERT_TRUE(got.image);
  EXPECT_EQ(got.image->size(), large.size());
  EXPECT_TRUE(*got.image == large);
  EXPECT_FALSE(got.text);

  got = afterCopy([] { userCopies("file:///tmp/one.txt\r\n# comment\r\nfile:///tmp/two%20words.txt\r\n", QStringLiteral("text/uri-list")); });
  EXPECT_EQ(got.files, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/one.txt")),
                                    QUrl::fromLocalFile(QStringLiteral("/tmp/two words.txt"))}));
  got = afterCopy([] { userCopies("copy\nfile:///tmp/three.txt", QStringLiteral("x-special/gnome-copied-files")); });
  EXPECT_EQ(got.files, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/three.txt"))});
}

TEST_F(X11ClipboardTest, EveryTargetHasACap) {
  open({.text = 64 * 1024, .image = 256 * 1024, .other = 64 * 1024, .deadlineMs = 5000});
  const QString png = QStringLiteral("image/png");
  struct Case {
    const char* what;
    std::function<std::unique_ptr<IncrementalOwner>()> copy;
    QString target;
    qint64 size;  // the content arrives whole; 0: it is left as too large
  };
  const Case cases[] = {
      {"text at the cap, in one piece", [] { userCopies(filler(64 * 1024)); return nullptr; }, kUtf8, 64 * 1024},
      {"text one byte over, in one piece", [] { userCopies(filler(64 * 1024 + 1)); return nullptr; }, kUtf8, 0},
      {"image at the cap, in increments",
       [&] { return std::make_unique<IncrementalOwner>(png, 256 * 1024, 4096, 0); }, png, 256 * 1024},
      {"image announced over the cap", [&] { return std::make_unique<IncrementalOwner>(png, 8 << 20, 65536, 0); }, png, 0},
      {"image announced small, sent large",
       [&] { return std::make_unique<IncrementalOwner>(png, 8 << 20, 65536, 0, 1000); }, png, 0},
      {"text announced small, sent large",
       [&] { return std::make_unique<IncrementalOwner>(kUtf8, 1 << 20, 4096, 0, 10); }, kUtf8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<IncrementalOwner> owner;
    const ClipboardSnapshot got = afterCopy([&] { owner = c.copy(); });
    const std::optional<QByteArray> content =
        c.target == png ? got.image : (got.text ? std::optional<QByteArray>(got.text->toUtf8()) : std::nullopt);
    if (c.size > 0) {
      ASSERT_TRUE(content);
      EXPECT_TRUE(*content == filler(c.size));
      EXPECT_TRUE(got.omitted.isEmpty());
    } else {
      EXPECT_FALSE(content);
      EXPECT_EQ(got.omitted, (QList<std::pair<QString, ClipboardOmission>>{{c.target, ClipboardOmission::tooLarge}}));
    }
    if (owner) {  // its end empties the clipboard: one more change, before the next case
      const std::int64_t before = clipboard->changeCount();
      owner.reset();
      EXPECT_TRUE(waitUntil([&] { return clipboard->changeCount() > before; }));
    }
  }
}

TEST_F(X11ClipboardTest, ATricklingOwnerIsLeftAtTheDeadlineWhileTheMainThreadRuns) {
  open({.deadlineMs = 1000});
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  QElapsedTimer clock;
  std::unique_ptr<IncrementalOwner> owner;
  const ClipboardSnapshot got = afterCopy([&] {
    clock.start();
    owner = std::make_unique<IncrementalOwner>(kUtf8, 100'000, 1, 20);  // a byte every 20 ms
    ASSERT_TRUE(owner->ready());
  });
  const qint64 took = clock.elapsed();
  EXPECT_GE(took, 900) << "left at the deadline, not before";
  EXPECT_LT(took, 3000) << "not later either, however often a byte arrives";
  EXPECT_FALSE(got.text) << "nothing partial";
  EXPECT_TRUE(got.types.contains(kUtf8));
  EXPECT_EQ(got.omitted, (QList<std::pair<QString, ClipboardOmission>>{{kUtf8, ClipboardOmission::timedOut}}));
  EXPECT_GT(ticks, 30) << "the main thread's timers ran all along";
}

TEST_F(X11ClipboardTest, AnOwnerThatDiesMidTransferEndsTheReadAtOnce) {
  open({.deadlineMs = 10'000});
  const std::int64_t before = clipboard->changeCount();
  IncrementalOwner owner(kUtf8, 100'000, 1, 20);
  ASSERT_TRUE(owner.ready());
  settle(300);  // the transfer is under way
  EXPECT_EQ(clipboard->changeCount(), before);
  QElapsedTimer clock;
  clock.start();
  owner.kill();
  ASSERT_TRUE(waitUntil([&] { return clipboard->changeCount() > before; }, 5000));
  EXPECT_LT(clock.elapsed(), 3000) << "well before the deadline";
  EXPECT_EQ(clipboard->changeCount(), before + 1) << "one change: the clipboard is empty now";
  EXPECT_FALSE(clipboard->snapshot().text);
  EXPECT_TRUE(clipboard->snapshot().types.isEmpty());
}

TEST_F(X11ClipboardTest, AWriteDuringAReadWinsAndTheReadIsNeverCounted) {
  open({.deadlineMs = 1000});
  const std::int64_t before = clipboard->changeCount();
  IncrementalOwner owner(kUtf8, 100'000, 1, 20);
  ASSERT_TRUE(owner.ready());
  settle(200);
  clipboard->writeText(QStringLiteral("uzaktan gelen"), Clipboard::TextHint::None);
  EXPECT_EQ(userPastes(), QByteArray("uzaktan gelen"));
  settle(1500);
  EXPECT_EQ(clipboard->changeCount(), before + 1) << "only our write";
  EXPECT_EQ(notified, 0);
}

}  // namespace
}  // namespace kovela
