/*
 * Tests the Linux platform layer: parsing the pretty host name, deriving paths from the XDG
 * variables, creating private directories and switching start at login on and off. Whatever is
 * written to disk goes below a temporary directory; the path test only compares names. The
 * autostart test is one sequence on a single entry file, where each step relies on the state the
 * previous one left.
 */
#include "platform/linux/LinuxPlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kovela {
namespace {

TEST(LinuxPlatform, PrettyHostNameFromMachineInfo) {
  // Each pair holds the file's text and the expected name. The key may stand on any line, its
  // value may be in double quotes, single quotes or none, and \" inside double quotes yields a
  // plain quote. A missing key and an empty text both give an empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"PRETTY_HOSTNAME=\"Ayşe'nin Dizüstü\"\nCHASSIS=laptop\n", "Ayşe'nin Dizüstü"},
      {"CHASSIS=desktop\nPRETTY_HOSTNAME='Ofis'\n", "Ofis"},
      {"PRETTY_HOSTNAME=Plain\n", "Plain"},
      {"PRETTY_HOSTNAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
      {"CHASSIS=desktop\n", ""},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(prettyHostName(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
  }
}

TEST(LinuxPlatform, PathsFollowTheXdgVariables) {
  qputenv("XDG_CONFIG_HOME", "/x/config");
  qputenv("XDG_STATE_HOME", "/x/state");
  // A relative value counts as unset, so the temp directory falls back to .cache in the home
  // directory, while the two absolute values above are used as given.
  qputenv("XDG_CACHE_HOME", "relative/is/ignored");
  const LinuxPaths paths = linuxPaths();
  EXPECT_EQ(paths.settingsFile, QStringLiteral("/x/config/kovela-sync/settings.json"));
  EXPECT_EQ(paths.logFile, QStringLiteral("/x/state/kovela-sync/Kovela Sync.log"));
  EXPECT_EQ(paths.tempDir, QDir::homePath() + QStringLiteral("/.cache/kovela-sync/tmp"));
  EXPECT_EQ(paths.autostartFile, QStringLiteral("/x/config/autostart/kovela-sync.desktop"));
  EXPECT_FALSE(paths.downloads.isEmpty());
  // The environment belongs to the whole process, so the made-up paths must not outlast this test.
  qunsetenv("XDG_CONFIG_HOME");
  qunsetenv("XDG_STATE_HOME");
  qunsetenv("XDG_CACHE_HOME");
}

TEST(LinuxPlatform, PrivateDirIsMode0700AndNeverASymlink) {
  QTemporaryDir dir;
  // None of a, b and tmp exists yet, so the missing parents have to be created as well.
  const QString made = dir.filePath(QStringLiteral("a/b/tmp"));
  ASSERT_TRUE(ensurePrivateDir(made));
  struct stat info {};
  ASSERT_EQ(stat(QFile::encodeName(made).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
  // The target is a real directory, so the link itself is the only reason left to refuse.
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), dir.filePath(QStringLiteral("link"))));
  EXPECT_FALSE(ensurePrivateDir(dir.filePath(QStringLiteral("link"))));
}

}  // namespace
}  // namespace kovela

#include "platform/linux/XdgAutostart.h"

namespace kovela {
namespace {

TEST(XdgAutostart, EnabledOnlyForThisProgramAndNotHidden) {
  QTemporaryDir dir;
  const QString entry = dir.filePath(QStringLiteral("autostart/kovela-sync.desktop"));
  const QString program = QStringLiteral("/home/ayşe/Applications/Kovela Sync/bin/kovela-sync");
  // The applications-menu entry the build installs is the template.
  QFile menu(QStringLiteral(KOVELA_MENU_ENTRY));
  ASSERT_TRUE(menu.open(QIODevice::ReadOnly));
  const QByteArray menuEntry = menu.readAll();
  XdgAutostart login(entry, program, menuEntry);
  EXPECT_FALSE(login.enabled());
  // A false result means success here. The autostart directory does not exist yet either, so
  // enabling has to create it.
  ASSERT_FALSE(login.setEnabled(true));
  EXPECT_TRUE(login.enabled());
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  file.close();
  EXPECT_TRUE(lines.contains("Exec=\"/home/ayşe/Applications/Kovela Sync/bin/kovela-sync\""));
  EXPECT_TRUE(lines.contains("X-GNOME-Autostart-enabled=true"));
  // Apart from Exec, which names this program instead, each line of the template must reach the
  // entry unchanged.
  for (const QByteArray& line : menuEntry.trimmed().split('\n')) {
    if (!line.startsWith("Exec=")) {
      EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    }
  }

  EXPECT_FALSE(XdgAutostart(entry, QStringLiteral("/usr/bin/other"), menuEntry).enabled()) << "another program's entry";
  // Closing the file flushes the new line to disk. The same `login` object then gives another
  // answer, so it reads the entry anew instead of remembering what it wrote.
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("Hidden=true\n");
  file.close();
  EXPECT_FALSE(login.enabled()) << "an entry the user hid";

  ASSERT_FALSE(login.setEnabled(false));
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_EQ(XdgAutostart::execValue(QStringLiteral("/a \"b\" $c\\d")), QStringLiteral("\"/a \\\\\"b\\\\\" \\\\$c\\\\\\\\d\""));
}

}  // namespace
}  // namespace kovela
