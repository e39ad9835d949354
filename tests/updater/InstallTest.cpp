/*
 * Checks the path from a downloaded archive to a running new bundle, using real folders, processes
 * and the real shell script. One group of tests asks where an installation may go: probing fills
 * an InstallPlace, and a separate decision accepts or refuses it. The Unpack tests turn an archive
 * into a bundle inside a working folder, and the script tests start from that state, with a copy
 * already staged beside the installed bundle. The bundles hold small shell programs that append
 * their label to a shared log, so the log tells which one was started and with what arguments.
 */
#include "updater/InstallPlace.h"
#include "updater/InstallScript.h"
#include "updater/ProcessRun.h"
#include "updater/UpdateCheck.h"

#include "ReleaseFixture.h"
#include "fakes/RealServices.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

namespace kovela {
namespace {

using namespace kovela::testing;

// The decision takes a filled-in InstallPlace and no path to look up, so these cases need no such
// folders or mounts on the machine that runs them.
TEST(InstallTarget, OnlyAWritableBundleOutsideThePackageManagersAndSandboxes) {
  const InstallPlace good{QStringLiteral("/home/ada/Applications/Kovela Sync"), true, true, false, false};
  ASSERT_EQ(installTarget(good), good.bundle);
  ASSERT_EQ(installTarget({QStringLiteral("/opt/Kovela Sync"), true, true, false, false}), QStringLiteral("/opt/Kovela Sync"))
      << "no particular folder is required";

  struct Case {
    const char* what;
    InstallPlace place;
  };
  // Hands out a changed copy of the accepted place and leaves `good` as it was. Each case
  // therefore differs from an accepted one in a single field, and a refusal can come from that
  // field alone.
  const auto with = [&](auto change) {
    InstallPlace place = good;
    change(place);
    return place;
  };
  const Case cases[] = {
      {"not a bundle (no marker)", with([](InstallPlace& p) { p.hasMarker = false; })},
      {"the parent is not writable", with([](InstallPlace& p) { p.parentWritable = false; })},
      {"others may write the parent too", with([](InstallPlace& p) { p.parentShared = true; })},
      {"on a read-only mount", with([](InstallPlace& p) { p.readOnlyMount = true; })},
      {"in a Flatpak, Snap or AppImage", with([](InstallPlace& p) { p.sandboxed = true; })},
      {"under /usr", with([](InstallPlace& p) { p.bundle = QStringLiteral("/usr/lib/Kovela Sync"); })},
      {"/usr itself", with([](InstallPlace& p) { p.bundle = QStringLiteral("/usr"); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(installTarget(c.place));
  }
  // "/usrlocal" shares its first four characters with "/usr" but is not inside it. A bare prefix
  // comparison would refuse it, so the check has to respect the end of the path component.
  EXPECT_TRUE(installTarget(with([](InstallPlace& p) { p.bundle = QStringLiteral("/usrlocal/Kovela Sync"); })))
      << "a folder that only begins like /usr";
}

TEST(InstallPlace, FindsTheBundleAboveBinByItsMarker) {
  QTemporaryDir dir;
  const QString bundle = dir.filePath(QStringLiteral("Applications/Kovela Sync"));
  makeBundle(bundle, QStringLiteral("x"), dir.filePath(QStringLiteral("log")));
  // A default-constructed environment is empty, so variables set for the test run itself, such as
  // SNAP on a developer's machine, cannot make the place look sandboxed.
  const QProcessEnvironment plain;

  const InstallPlace place = probeInstallPlace(bundle + QStringLiteral("/bin/kovela-sync"), plain);
  // Compared in canonical form because the temporary folder may itself be reached through a
  // symbolic link.
  EXPECT_EQ(place.bundle, QFileInfo(bundle).canonicalFilePath());
  EXPECT_TRUE(place.hasMarker);
  EXPECT_TRUE(place.parentWritable);
  EXPECT_FALSE(place.parentShared);
  EXPECT_FALSE(place.readOnlyMount);
  EXPECT_FALSE(place.sandboxed);

  // A parent folder others may write to: refused unless it is sticky (others cannot then rename
  // or remove what is ours in it).
  const QByteArray parent = QFile::encodeName(dir.filePath(QStringLiteral("Applications")));
  // What counts is the write bit for group or others without the sticky bit. For 0775, the bits
  // under mask 0022 are 0020 and 01000 is unset, so the folder is shared; 01775 has the same write
  // bit but is sticky, so it is not; 0755 gives 0 under the mask.
  const struct {
    mode_t mode;
    bool shared;
  } modes[] = {{0775, true}, {0757, true}, {0777, true}, {01777, false}, {01775, false}, {0755, false}, {0700, false}};
  for (const auto& m : modes) {
    ASSERT_EQ(::chmod(parent.constData(), m.mode), 0);
    EXPECT_EQ(probeInstallPlace(bundle + QStringLiteral("/bin/kovela-sync"), plain).parentShared, m.shared) << std::oct << m.mode;
  }
  ::chmod(parent.constData(), 0755);

  // A build folder, or a bin/ folder without the marker, is no bundle.
  writeFile(dir.filePath(QStringLiteral("build/bin/kovela-sync")), "");
  EXPECT_FALSE(probeInstallPlace(dir.filePath(QStringLiteral("build/bin/kovela-sync")), plain).hasMarker);
  writeFile(dir.filePath(QStringLiteral("other/.kovela-bundle")), "io.example.other\n");
  writeFile(dir.filePath(QStringLiteral("other/bin/kovela-sync")), "");
  EXPECT_FALSE(probeInstallPlace(dir.filePath(QStringLiteral("other/bin/kovela-sync")), plain).hasMarker)
      << "a marker naming another application";
  writeFile(dir.filePath(QStringLiteral("flat/.kovela-bundle")), kBundleMarkerContent);
  writeFile(dir.filePath(QStringLiteral("flat/kovela-sync")), "");
  EXPECT_FALSE(probeInstallPlace(dir.filePath(QStringLiteral("flat/kovela-sync")), plain).hasMarker) << "not in bin/";

  // A new environment for each variable, so that one of them alone has to be enough.
  for (const char* variable : {"FLATPAK_ID", "SNAP", "APPIMAGE"}) {
    QProcessEnvironment sandbox;
    sandbox.insert(QString::fromLatin1(variable), QStringLiteral("x"));
    EXPECT_TRUE(probeInstallPlace(bundle + QStringLiteral("/bin/kovela-sync"), sandbox).sandboxed) << variable;
  }
}

TEST(InstalledByPackage, WhenDpkgListsTheRunningProgram) {
  QTemporaryDir dir;
  const QString program = dir.filePath(QStringLiteral("usr/bin/kovela-sync"));
  writeFile(program, "");
  // Stands in for dpkg's info folder, which holds one <package>.list per package with an installed
  // path on each line, folders included.
  const QString info = dir.filePath(QStringLiteral("info"));
  writeFile(info + QStringLiteral("/kovela-sync.list"), ("/.\n/usr\n/usr/bin\n" + program + "\n/usr/bin/kovela-share\n").toUtf8());
  writeFile(info + QStringLiteral("/other.list"), (program + "\n").toUtf8());
  EXPECT_TRUE(installedByPackage(program, info, QStringLiteral("kovela-sync")));
  EXPECT_FALSE(installedByPackage(dir.filePath(QStringLiteral("elsewhere/kovela-sync")), info, QStringLiteral("kovela-sync")));
  // A missing info folder, as on a system without dpkg, means "not installed by a package" and is
  // no error.
  EXPECT_FALSE(installedByPackage(program, dir.filePath(QStringLiteral("no-dpkg")), QStringLiteral("kovela-sync")));
  // After this the program's path stands only in other.list. The answer must turn to false,
  // because only the list of the package asked for counts.
  writeFile(info + QStringLiteral("/kovela-sync.list"), "/usr/bin/kovela-share\n");
  EXPECT_FALSE(installedByPackage(program, info, QStringLiteral("kovela-sync")));
}

// The status of a normal exit comes back unchanged, whatever the program prints. Failing to start
// and dying by a signal both give -1, so a caller cannot tell these two apart.
TEST(Run, ReturnsTheExitStatusOrMinusOne) {
  EXPECT_EQ(run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}), 3);
  EXPECT_EQ(run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo noise; echo more >&2")}), 0);
  EXPECT_EQ(run(QStringLiteral("/nonexistent/program"), {}), -1);
  // $$ is the shell's own process id: the shell kills itself and leaves no exit status to return.
  EXPECT_EQ(run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -9 $$")}), -1);
}

// The install script run for real on folders: DEST is the installed bundle, NEW the new one
// inside its working folder, already copied beside DEST (DEST.yeni) as the check does.
class InstallScriptTest : public ::testing::Test {
 protected:
  // Builds the state the script expects to find: "old" installed, and "new" both in the working
  // folder and staged beside the installed one. The three bundles write to the same log, so a
  // label there names the bundle that ran.
  void SetUp() override {
    dest = dir.filePath(QStringLiteral("Applications/Kovela Sync"));
    work = dir.filePath(QStringLiteral("tmp/kovelasync-update-ABC"));
    newBundle = work + QStringLiteral("/Kovela Sync");
    launches = dir.filePath(QStringLiteral("launches"));
    makeBundle(dest, QStringLiteral("old"), launches);
    makeBundle(newBundle, QStringLiteral("new"), launches);
    makeBundle(stagedBundle(dest), QStringLiteral("new"), launches);
    writeFile(work + QStringLiteral("/update.tar.gz"), "archive");
  }
  // Starts the script the way the updater does, waiting for process `pid` that started at `startTime`.
  void startScript(qint64 pid, const QString& startTime) {
    // A failed ASSERT returns from this function only. The test itself goes on and fails again in
    // its wait for the launch.
    ASSERT_GT(pid, 0);
    // With sh -c, the first argument after the script text becomes $0, so dest arrives as $1 and
    // newBundle as $2. Passing them as arguments keeps the space in "Kovela Sync" out of the
    // script text. The detached script is not a child that could be waited for, so the tests poll
    // for its effects.
    ASSERT_TRUE(QProcess::startDetached(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), installScript(pid, startTime), QStringLiteral("kovelasync-update"), dest, newBundle}));
  }
  // Gives the whole log, not its last line: a second launch would add a line and no longer equal
  // the expected text. Before the first launch there is no log, which reads as empty.
  QString launched() const { return QString::fromUtf8(readAll(launches)).trimmed(); }

  QTemporaryDir dir;
  QString dest, work, newBundle, launches;
};

TEST_F(InstallScriptTest, WaitsForTheProgramThenSwapsStartsTheNewOneAndCleansUp) {
  QProcess program;  // stands in for the running kovela-sync
  program.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  ASSERT_TRUE(program.waitForStarted());
  // A folder left under the name used for the old bundle must neither stop the swap nor survive
  // it.
  writeFile(dest + QStringLiteral(".eski/left-over"), "from an interrupted installation");
  // Has to be read while the process still runs, since an ended one has no start time. Id and
  // start time together identify the program to wait for.
  const QString started = processStartTime(program.processId());
  ASSERT_FALSE(started.isEmpty());
  startScript(program.processId(), started);

  testing::settle(700);
  EXPECT_TRUE(launched().isEmpty()) << "nothing happens while the program runs";
  EXPECT_EQ(readAll(dest + QStringLiteral("/bin/kovela-sync")).contains("old"), true);

  program.kill();
  // Besides waiting, this reaps the child. A killed process that is not reaped keeps its id as a
  // zombie.
  program.waitForFinished();
  // The fake program echoes its label and then its arguments, so this one text shows both that the
  // new bundle ran and that the script passed --updated.
  ASSERT_TRUE(testing::waitUntil([&] { return launched() == QStringLiteral("new --updated"); }, 5000)) << launched().toStdString();
  EXPECT_TRUE(readAll(dest + QStringLiteral("/bin/kovela-sync")).contains("new"));
  EXPECT_TRUE(QFile::exists(dest + u'/' + QLatin1String(kBundleMarker)));
  EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/bin/kovela-sync")).isExecutable()) << "cp -a keeps the modes";
  // Polled because the new program can write its log line before the script has finished. The two
  // checks below do not wait, so the script must have removed those folders by the time the
  // working folder is gone.
  EXPECT_TRUE(testing::waitUntil([&] { return !QFile::exists(work); }, 3000)) << "the working folder is removed";
  EXPECT_FALSE(QFile::exists(dest + QStringLiteral(".eski"))) << "the old bundle and the left-over are gone";
  EXPECT_FALSE(QFile::exists(stagedBundle(dest)));
}

TEST_F(InstallScriptTest, AProcessIdTakenByAnotherProcessDoesNotHoldItUp) {
  // The program has ended and its id now belongs to another process: another start time.
  QProcess other;
  other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  ASSERT_TRUE(other.waitForStarted());
  const qint64 pid = other.processId();
  const QString started = processStartTime(pid);
  ASSERT_FALSE(started.isEmpty());
  // The id is alive but the start time is off by one, say 5001 instead of 5000. A script going by
  // the id alone would wait for the 60-second sleep and miss the 5-second limit below.
  startScript(pid, QString::number(started.toLongLong() + 1));
  EXPECT_TRUE(testing::waitUntil([&] { return launched() == QStringLiteral("new --updated"); }, 5000)) << launched().toStdString();
  other.kill();
  other.waitForFinished();
  EXPECT_EQ(processStartTime(pid), QString()) << "an ended process has no start time";
}

TEST_F(InstallScriptTest, AFailedSwapPutsTheOldBundleBackAndStartsIt) {
  QDir(stagedBundle(dest)).removeRecursively();  // nothing to move in: the swap fails
  QProcess gone;  // a program that has already ended
  gone.start(QStringLiteral("true"));
  ASSERT_TRUE(gone.waitForStarted());
  // Read before waitForFinished, because QProcess reports 0 as the id once the process has ended,
  // and startScript refuses 0.
  const qint64 pid = gone.processId();
  gone.waitForFinished();
  // An empty start time is what processStartTime gives for a process that has already ended.
  startScript(pid, QString());
  // The log must read "old" with nothing after it: the restored program is started without
  // --updated, as no update took place.
  ASSERT_TRUE(testing::waitUntil([&] { return launched() == QStringLiteral("old"); }, 5000)) << launched().toStdString();
  EXPECT_TRUE(readAll(dest + QStringLiteral("/bin/kovela-sync")).contains("old"));
  EXPECT_FALSE(QFile::exists(dest + QStringLiteral(".eski")));
}

// The archive's bundle, found and copied out of "mnt" the way the disk image's was.
TEST(Unpack, CopiesTheBundleOutOfTheArchiveIntoAFreshWorkingFolder) {
  QTemporaryDir dir;
  const QString release = dir.filePath(QStringLiteral("release"));
  // Packed ahead of the real bundle, so unpack has to look for the marker and cannot settle for
  // any folder it meets.
  writeFile(release + QStringLiteral("/docs/README"), "a folder without the marker");
  makeBundle(release + QStringLiteral("/Kovela Sync"), QStringLiteral("new"), QStringLiteral("/dev/null"));
  const QString temp = dir.filePath(QStringLiteral("tmp"));
  QDir().mkpath(temp);
  const QString archive = temp + QStringLiteral("/download");
  writeFile(archive, archiveOf(release, {QStringLiteral("docs"), QStringLiteral("Kovela Sync")}));

  const UpdateCheck::Unpacked unpacked = UpdateCheck::unpack(archive, temp);
  // The message dereferences `failure`, which works because it is evaluated only when the
  // assertion fails, and then there is a value.
  ASSERT_FALSE(unpacked.failure) << unpacked.failure->description().toStdString();
  const QString work = QFileInfo(unpacked.bundle).absolutePath();
  // The suffix has the form of a UUID in upper case, 8-4-4-4-12 hexadecimal digits. QUuid's own
  // lower-case text would not match.
  EXPECT_TRUE(QFileInfo(work).fileName().contains(QRegularExpression(
      QStringLiteral("^kovelasync-update-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))))
      << work.toStdString();
  EXPECT_EQ(QFileInfo(unpacked.bundle).fileName(), QStringLiteral("Kovela Sync"));
  EXPECT_TRUE(isBundle(unpacked.bundle));
  EXPECT_TRUE(QFileInfo(unpacked.bundle + QStringLiteral("/bin/kovela-sync")).isExecutable());
  EXPECT_TRUE(QFile::exists(work + QStringLiteral("/update.tar.gz")));
  EXPECT_FALSE(QFile::exists(work + QStringLiteral("/mnt"))) << "detached";
  EXPECT_FALSE(QFile::exists(archive)) << "moved into the working folder";
}

// A failed unpack must also remove the downloaded archive, since the folder is expected to be
// empty after each case, hidden entries included. The cases share that folder, so a remnant of one
// would show up in the next.
TEST(Unpack, AnArchiveWithoutABundleOrNotAnArchiveLeavesNothingBehind) {
  QTemporaryDir dir;
  const QString release = dir.filePath(QStringLiteral("release"));
  writeFile(release + QStringLiteral("/Kovela Sync/bin/kovela-sync"), "#!/bin/sh\n");  // no marker
  const QString temp = dir.filePath(QStringLiteral("tmp"));
  QDir().mkpath(temp);
  struct Case {
    const char* what;
    QByteArray archive;
    UpdateError error;
  };
  // The first archive unpacks well and fails only in the search for a bundle, hence its different
  // error. The cut-off one keeps 40 bytes, enough for an intact gzip header, so its damage shows
  // only while unpacking.
  const Case cases[] = {
      {"no bundle inside", archiveOf(release, {QStringLiteral("Kovela Sync")}), UpdateError::noBundleInArchive},
      {"not a gzip archive", "<html>404</html>", UpdateError::unpackFailed},
      {"a cut-off archive", archiveOf(release, {QStringLiteral("Kovela Sync")}).left(40), UpdateError::unpackFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString archive = temp + QStringLiteral("/download");
    writeFile(archive, c.archive);
    const UpdateCheck::Unpacked unpacked = UpdateCheck::unpack(archive, temp);
    ASSERT_TRUE(unpacked.failure);
    EXPECT_EQ(unpacked.failure->error, c.error);
    EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
  }
}

}  // namespace
}  // namespace kovela
