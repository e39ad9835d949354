// The toolkit's clipboard, used where no X connection of our own can be opened: it does not
// announce changes (the engine polls it), reads each change once, and counts our writes once.
#include "platform/linux/QtClipboard.h"

#include "fakes/RealServices.h"

#include <QClipboard>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using namespace kovela::testing;

// Copies as another program would. xclip leaves a background process behind to serve the
// selection, and that process would hold inherited output pipes open, hence the detached output.
void userCopies(const QByteArray& bytes, const QString& target) {
  ASSERT_EQ(runProgram(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                 target, QStringLiteral("-i")},
                       bytes, /*detachOutput=*/true)
                .exitCode,
            0);
}

TEST(QtClipboard, ReadsOutsideCopiesAndCountsOwnWritesOnce) {
  KOVELA_REQUIRE(haveX11(), "an X display (QT_QPA_PLATFORM=xcb, DISPLAY)");
  QtClipboard clipboard(QGuiApplication::clipboard());
  EXPECT_FALSE(clipboard.announcesChanges());

  // The baseline is read before the copy, so the wait below ends only on a change that came after
  // it.
  std::int64_t before = clipboard.changeCount();
  userCopies("araç gereç", QStringLiteral("UTF8_STRING"));
  ASSERT_TRUE(waitUntil([&] { return clipboard.changeCount() > before; }));
  EXPECT_EQ(clipboard.snapshot().text, QStringLiteral("araç gereç"));

  before = clipboard.changeCount();
  // Lines of a text/uri-list end in CRLF, which must not become part of the file's name.
  userCopies("file:///tmp/bir.txt\r\n", QStringLiteral("text/uri-list"));
  ASSERT_TRUE(waitUntil([&] { return clipboard.changeCount() > before; }));
  EXPECT_EQ(clipboard.snapshot().files, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/bir.txt"))});

  before = clipboard.changeCount();
  clipboard.writeText(QStringLiteral("gizli"), Clipboard::TextHint::Secret);
  // Read without turning the event loop first: the write has to be counted by the time it returns.
  EXPECT_EQ(clipboard.changeCount(), before + 1);
  // Asks for the hint type by name, as a clipboard manager would, to see that a secret is marked
  // as one.
  const testing::Run pasted = runProgram(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                          QStringLiteral("-t"), QStringLiteral("x-kde-passwordManagerHint"),
                                                          QStringLiteral("-o")});
  EXPECT_EQ(pasted.out, QByteArray("secret"));
  // Leaves time for the toolkit's own notice of this write to arrive, which must not count it a
  // second time.
  settle(300);
  EXPECT_EQ(clipboard.changeCount(), before + 1);
}

}  // namespace
}  // namespace kovela
