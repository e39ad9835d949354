// The updater against a real HTTPS server on the loopback interface, with releases made by tar
// and signed by the openssl command line.
#include "updater/Updater.h"

#include "updater/InstallScript.h"

#include "HttpsServer.h"
#include "ReleaseFixture.h"
#include "core/AppLog.h"
#include "core/Settings.h"
#include "fakes/FakeSystemLog.h"
#include "fakes/RealServices.h"
#include "updater/UpdateSettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using namespace kovela::testing;

// One call of onNotice, kept in order of arrival so that a test can check both the texts and how
// many there were.
struct Notice {
  QString title;
  QString body;
};

// Each test gets its own folder, server, settings and installed bundle. A test adjusts options,
// publishes a release, calls check() and then waits, because the results come back through the
// event loop.
class UpdaterTest : public ::testing::Test {
 protected:
  // Runs once, before the first SetUp, because every HttpsServer is built from this authority and
  // the trust setting covers the whole process.
  static void SetUpTestSuite() {
    authority = new TestAuthority;
    authority->trustInThisProcess();
  }
  static void TearDownTestSuite() { delete authority; }

  // The server has to exist before the manifest address can be formed. The installed bundle
  // carries the label "old" and published ones "new", so the content of the program file tells
  // which of them is in place.
  void SetUp() override {
    server = std::make_unique<HttpsServer>(*authority);
    // The space in the bundle name is deliberate: every path derived from it, up to the one the
    // install script replaces, has to survive it.
    bundle = dir.filePath(QStringLiteral("Applications/Kovela Sync"));
    launches = dir.filePath(QStringLiteral("launches"));
    makeBundle(bundle, QStringLiteral("old"), launches);
    temp = dir.filePath(QStringLiteral("cache/tmp"));
    QDir().mkpath(temp);
    settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.json")));
    appLog = std::make_unique<AppLog>(dir.filePath(QStringLiteral("app.log")));
    options.manifestUrl = QUrl(server->url(QStringLiteral("/guncelleme/latest.json")));
    options.publicKey = testPublicKey();
    options.currentVersion = QStringLiteral("1.2.0");
    options.executablePath = bundle + QStringLiteral("/bin/kovela-sync");
    options.tempDir = temp;
    // The folder is named but not created, so no package claims the program unless a test writes a
    // list there. It also keeps the packages of the machine running the tests out of the result.
    options.dpkgInfoDir = dir.filePath(QStringLiteral("dpkg-info"));
  }

  // Runs after a failed ASSERT too, so a test that stops halfway does not leave the sleeping child
  // behind.
  void TearDown() override {
    if (stand_in.state() != QProcess::NotRunning) {
      stand_in.kill();
      stand_in.waitForFinished();
    }
  }

  // The options are handed over here, so a test must change them before this call. A second call
  // replaces the earlier Updater, and references to that one end with it.
  Updater& makeUpdater() {
    updater = std::make_unique<Updater>(*settings, systemLog, *appLog, options);
    updater->onNotice = [this](const QString& title, const QString& body) { notices.append({title, body}); };
    updater->onQuit = [this] { ++quits; };
    return *updater;
  }

  // Publishes `version` with a bundle built as a release would be; returns the archive bytes.
  QByteArray publish(const QString& version, const QString& label = QStringLiteral("new")) {
    // The folder is named after the version, so releases of different versions do not mix in one
    // archive. A test that wants a flawed release takes the returned bytes and publishes a changed
    // manifest or checksum over this one.
    const QString release = dir.filePath(QStringLiteral("release-") + version);
    makeBundle(release + QStringLiteral("/Kovela Sync"), label, launches);
    const QByteArray archive = archiveOf(release, {QStringLiteral("Kovela Sync")});
    publishArchive(version, archive, sha256Hex(archive));
    return archive;
  }
  // The checksum is taken as given and the manifest is signed afterwards. A wrong checksum or
  // address therefore arrives under a valid signature and reaches the check meant to refuse it. An
  // empty url means this server's own address for the archive.
  void publishArchive(const QString& version, const QByteArray& archive, const QString& sha256,
                      const QString& url = {}) {
    // The route has a plain space where the address in the manifest has %20. Tests that replace
    // the route or look for the request must use the plain form.
    const QString archivePath = QStringLiteral("/indir/Kovela Sync-") + version + QStringLiteral(".tar.gz");
    server->route(archivePath, {archive, {}, false});
    publishManifest(manifestJson(version, url.isEmpty() ? server->url(QStringLiteral("/indir/Kovela%20Sync-") + version +
                                                                      QStringLiteral(".tar.gz"))
                                                        : url,
                                 sha256));
  }
  // Without a signature argument the exact manifest bytes are signed. Passing one lets a test
  // serve a signature that belongs to other bytes.
  void publishManifest(const QByteArray& manifest, std::optional<QByteArray> signature = std::nullopt) {
    server->route(QStringLiteral("/guncelleme/latest.json"), {manifest, {}, false});
    server->route(QStringLiteral("/guncelleme/latest.json.sig"), {signature.value_or(signatureFile(manifest)), {}, false});
  }

  // Waiting for busy() to end as well matters: a notice alone does not show that the check is
  // over, and the tests look at folders and logs next. More notices than asked for also satisfy
  // it, so exact counts need their own check.
  bool waitForNotices(int count, int ms = 10000) {
    return waitUntil([&] { return notices.size() >= count && !updater->busy(); }, ms);
  }
  // Lists hidden entries and files as well as folders, so that a leftover of either kind is seen.
  QStringList workFolders() const {
    return QDir(temp).entryList({QStringLiteral("kovelasync-*")}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  static inline TestAuthority* authority = nullptr;
  QTemporaryDir dir;
  std::unique_ptr<HttpsServer> server;
  QString bundle, launches, temp;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<AppLog> appLog;
  FakeSystemLog systemLog;
  UpdaterOptions options;
  // Declared after the settings and logs given to its constructor, so it is destroyed before them.
  std::unique_ptr<Updater> updater;
  QList<Notice> notices;
  int quits = 0;
  QProcess stand_in;  // stands in for the running program the install script waits for
};

TEST_F(UpdaterTest, ManualCheckOfTheSameOrAnOlderVersionSaysCurrentAndAnAutomaticOneStaysSilent) {
  Updater& u = makeUpdater();
  // An equal version, an older one, and "1.2", which lacks the last number and must not count as
  // different from 1.2.0.
  for (const char* version : {"1.2.0", "1.1.9", "1.2"}) {
    SCOPED_TRACE(version);
    notices.clear();
    publish(QString::fromLatin1(version));
    u.check(true);
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_EQ(notices[0].title, QStringLiteral("Kovela Sync güncel"));
    EXPECT_EQ(notices[0].body, QStringLiteral("Kullandığın sürüm (1.2.0) en son sürüm."));

    u.check(false);
    EXPECT_TRUE(u.busy());
    ASSERT_TRUE(waitUntil([&] { return !u.busy(); }));
    // A notice could still arrive just after busy() ends, so its absence is judged only after a
    // short pause.
    settle(50);
    EXPECT_EQ(notices.size(), 1) << "automatic checks say nothing when current";
  }
  // Three versions with two checks each make six: the signature is fetched even when the version
  // turns out to be current.
  EXPECT_EQ(server->requests().count(QStringLiteral("/guncelleme/latest.json.sig")), 6);
  EXPECT_EQ(readAll(launches), QByteArray());
  EXPECT_TRUE(systemLog.lines().isEmpty());
}

// The cases run in turn against one Updater, which also shows that a refused check leaves it able
// to run the next.
TEST_F(UpdaterTest, EveryRefusalGivesItsTextAndLeavesTheInstalledBundleAsItWas) {
  const QByteArray oldProgram = readAll(bundle + QStringLiteral("/bin/kovela-sync"));
  const QString noBundleDir = dir.filePath(QStringLiteral("nobundle"));
  // The folder and the program have the right names, yet the archive must still be refused: names
  // alone do not make a bundle.
  writeFile(noBundleDir + QStringLiteral("/Kovela Sync/bin/kovela-sync"), "no marker");
  const QByteArray noBundle = archiveOf(noBundleDir, {QStringLiteral("Kovela Sync")});

  struct Case {
    const char* what;
    std::function<void()> serve;
    // Empty text and logged mean that the wording comes from the network layer, so only its
    // presence and its match with the log are checked.
    QString text;
    QString logged;
  };
  const QString badSignature = QStringLiteral("Güncelleme imzası doğrulanamadı; kurulmadı.");
  const Case cases[] = {
      {"a signature over other bytes",
       [&] {
         // The signature covers one more byte, a final newline, than the manifest that is served.
         const QByteArray manifest = manifestJson(QStringLiteral("2.0.0"), server->url(QStringLiteral("/a")), QString(64, u'0'));
         publishManifest(manifest, signatureFile(manifest + "\n"));
       },
       badSignature, QStringLiteral("badSignature")},
      {"a manifest whose white space changed after signing",
       [&] {
         // The JSON still means the same, but its bytes differ. This holds the updater to
         // verifying what it received, not a parsed or rewritten form.
         const QByteArray manifest = manifestJson(QStringLiteral("2.0.0"), server->url(QStringLiteral("/a")), QString(64, u'0'));
         publishManifest(QByteArray(manifest).replace(": ", ":"), signatureFile(manifest));
       },
       badSignature, QStringLiteral("badSignature")},
      {"no signature file (a 404 page)",
       [&] {
         // Everything else about the release is valid, so the missing signature alone must stop
         // it, and it must be reported as a bad signature, not as a network error.
         publish(QStringLiteral("2.0.0"));
         server->remove(QStringLiteral("/guncelleme/latest.json.sig"));
       },
       badSignature, QStringLiteral("badSignature")},
      {"an http address for the archive",
       [&] { publishArchive(QStringLiteral("2.0.0"), "x", sha256Hex("x"), QStringLiteral("http://127.0.0.1/a.tar.gz")); },
       QStringLiteral("Güncelleme bilgisi okunamadı."), QStringLiteral("badManifest")},
      {"a wrong checksum",
       [&] {
         // The second call serves the same archive under a newly signed manifest whose checksum
         // was taken over one extra byte, so only the checksum can fail.
         const QByteArray archive = publish(QStringLiteral("2.0.0"));
         publishArchive(QStringLiteral("2.0.0"), archive, sha256Hex(archive + "x"));
       },
       QStringLiteral("İndirilen dosya bozuk; kurulmadı."), QStringLiteral("badChecksum")},
      {"an archive without the bundle",
       [&] { publishArchive(QStringLiteral("2.0.0"), noBundle, sha256Hex(noBundle)); },
       QStringLiteral("Güncelleme dosyasında uygulama bulunamadı."), QStringLiteral("noBundleInArchive")},
      {"a manifest past its expiry (an old one served again)",
       [&] {
         // Archive, checksum and signature are all right here; the last argument, -1, is the only
         // difference from a release that would be installed.
         const QByteArray archive = publish(QStringLiteral("2.0.0"));
         publishManifest(manifestJson(QStringLiteral("2.0.0"), server->url(QStringLiteral("/indir/Kovela%20Sync-2.0.0.tar.gz")),
                                      sha256Hex(archive), -1));
       },
       QStringLiteral("Güncelleme bilgisinin süresi geçmiş; kurulmadı."), QStringLiteral("staleManifest")},
      {"an archive that is no archive",
       [&] { publishArchive(QStringLiteral("2.0.0"), "<html>", sha256Hex("<html>")); },
       QStringLiteral("Güncelleme dosyası açılamadı."), QStringLiteral("unpackFailed")},
      {"the manifest redirected to http",
       [&] {
         publish(QStringLiteral("2.0.0"));
         // The target is plain http, so following the redirect would leave the encrypted
         // connection.
         server->route(QStringLiteral("/guncelleme/latest.json"), {{}, "http://127.0.0.1:1/latest.json", false});
       },
       {}, {}},
      {"an archive redirected to http",
       [&] {
         const QByteArray archive = publish(QStringLiteral("2.0.0"));
         server->route(QStringLiteral("/indir/Kovela Sync-2.0.0.tar.gz"), {{}, "http://127.0.0.1:1/a.tar.gz", false});
       },
       {}, {}},
  };
  Updater& u = makeUpdater();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    notices.clear();
    // The log grows across the cases, so each is measured from its own starting size and must add
    // exactly one line.
    const qsizetype logged = systemLog.lines().size();
    c.serve();
    u.check(true);
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_EQ(notices[0].title, QStringLiteral("Güncelleme denetlenemedi"));
    // The redirects fail with the network's own reason.
    const QString expected = c.text.isEmpty() ? notices[0].body : c.text;
    EXPECT_EQ(notices[0].body, expected);
    // Without this the redirect cases would pass with an empty message, since their expected text
    // is the notice's own body.
    EXPECT_FALSE(notices[0].body.isEmpty());
    ASSERT_EQ(systemLog.lines().size(), logged + 1);
    const QString line = QStringLiteral("Kovela Sync güncelleme: ") + (c.logged.isEmpty() ? notices[0].body : c.logged);
    EXPECT_EQ(systemLog.lines().last(), line);
    EXPECT_EQ(readAll(bundle + QStringLiteral("/bin/kovela-sync")), oldProgram);
    EXPECT_EQ(workFolders(), QStringList()) << "nothing is left in the temporary folder";
    EXPECT_EQ(quits, 0);
    // The setting must not appear after a refusal, or the program could take a failed update for a
    // finished one.
    EXPECT_FALSE(settings->has(setting::justUpdatedTo));
  }
  // Automatic checks report failures only to the system log.
  notices.clear();
  // The routes of the last case are still in place, so this check fails as well, but without a
  // notice.
  u.check(false);
  ASSERT_TRUE(waitUntil([&] { return !u.busy(); }));
  settle(50);
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(UpdaterTest, ANewerVersionWhereThisProgramMayNotReplaceItselfIsAnnounced) {
  // Set before makeUpdater, which passes the options on. The path has no bundle around it, so
  // there is nothing the updater could replace.
  options.executablePath = dir.filePath(QStringLiteral("build/src/app/kovela-sync"));  // not a bundle
  writeFile(options.executablePath, "");
  Updater& u = makeUpdater();
  publish(QStringLiteral("1.3.0"));
  u.check(false);  // automatic checks announce it too
  ASSERT_TRUE(waitForNotices(1));
  EXPECT_EQ(notices[0].title, QStringLiteral("Güncelleme hazır: 1.3.0"));
  EXPECT_EQ(notices[0].body, QStringLiteral("Otomatik kurulum için Kovela Sync'i Uygulamalar klasörüne taşı ve yeniden aç. "
                                            "Ya da 127.0.0.1 adresinden yeni sürümü indir."));
  EXPECT_FALSE(server->requests().contains(QStringLiteral("/indir/Kovela Sync-1.3.0.tar.gz"))) << "nothing downloaded";
}

TEST_F(UpdaterTest, InstallsANewerVersionThroughAnHttpsRedirectAndRelaunches) {
  // The child must outlive the checks made before the swap; 60 seconds is well beyond the 10
  // second wait below.
  stand_in.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  ASSERT_TRUE(stand_in.waitForStarted());
  options.waitForPid = stand_in.processId();
  Updater& u = makeUpdater();
  const QByteArray archive = publish(QStringLiteral("1.3.0"));
  // The manifest names a mirror address that redirects (https to https) to the archive.
  server->route(QStringLiteral("/ayna/son.tar.gz"), {{}, server->url(QStringLiteral("/indir/Kovela%20Sync-1.3.0.tar.gz")).toUtf8(), false});
  // Replaces the manifest that publish() served, now with the mirror's address. The checksum is in
  // upper case, so the comparison must not depend on the case of the hex digits.
  publishManifest(manifestJson(QStringLiteral("1.3.0"), server->url(QStringLiteral("/ayna/son.tar.gz")), sha256Hex(archive).toUpper()));

  u.check(true);
  // Quitting is the sign that the install was handed to the script. If a refusal came instead, its
  // text is printed with the failure.
  ASSERT_TRUE(waitUntil([&] { return quits == 1; }, 10000)) << (notices.isEmpty() ? "" : notices[0].body.toStdString());
  EXPECT_TRUE(notices.isEmpty());
  EXPECT_FALSE(settings->has(setting::justUpdatedTo)) << "the update is not done yet";
  EXPECT_TRUE(readAll(bundle + QStringLiteral("/bin/kovela-sync")).contains("old")) << "the script waits for the program to end";
  EXPECT_TRUE(readAll(stagedBundle(bundle) + QStringLiteral("/bin/kovela-sync")).contains("new")) << "copied beside it already";
  // The work folder has to stay while the script is waiting; it goes only after the relaunch.
  ASSERT_EQ(workFolders().size(), 1);

  stand_in.kill();
  // Collects the ended child, so that its process id does not linger as a zombie while the script
  // waits for it to go.
  stand_in.waitForFinished();
  // The launched bundle writes its label and arguments to this file, so the one line proves both
  // that the new program was started and that it was told about the update.
  ASSERT_TRUE(waitUntil([&] { return readAll(launches).trimmed() == "new --updated"; }, 5000)) << readAll(launches).toStdString();
  EXPECT_TRUE(readAll(bundle + QStringLiteral("/bin/kovela-sync")).contains("new"));
  EXPECT_TRUE(waitUntil([&] { return workFolders().isEmpty(); }, 3000));
  // Neither the .eski copy nor the staged one may remain beside the bundle.
  EXPECT_FALSE(QFile::exists(bundle + QStringLiteral(".eski")));
  EXPECT_FALSE(QFile::exists(stagedBundle(bundle)));
}

TEST_F(UpdaterTest, ACheckWhileOneRunsIsIgnored) {
  Updater& u = makeUpdater();
  publish(QStringLiteral("1.2.0"));
  // The last field, true, makes the server hold the answer until release(), which keeps the first
  // check running for as long as the test needs.
  server->route(QStringLiteral("/guncelleme/latest.json"), {manifestJson(QStringLiteral("1.2.0"), server->url(QStringLiteral("/a")),
                                                                          QString(64, u'0')),
                                                             {}, true});
  u.check(false);
  // The first check must have reached the server before the others are tried, otherwise the count
  // of one would prove nothing.
  ASSERT_TRUE(waitUntil([&] { return server->requests().size() == 1; }));
  u.check(true);  // a manual check during an automatic one: nothing at all
  u.check(false);
  settle(200);
  EXPECT_EQ(server->requests().size(), 1);
  server->release();
  ASSERT_TRUE(waitUntil([&] { return !u.busy(); }));
  settle(100);
  EXPECT_TRUE(notices.isEmpty()) << "the automatic check was current, and the manual one never ran";
  // The held request and the one that follows its release. Had either later call been queued
  // instead of dropped, there would be more.
  EXPECT_EQ(server->requests().size(), 2);
}

// The published version is older than 1.2.0, so the timed checks stay silent and are counted by
// their requests.
TEST_F(UpdaterTest, ChecksOnTheTimersOnlyWhileAutoUpdateIsOn) {
  options.firstCheck = std::chrono::milliseconds(50);
  options.interval = std::chrono::milliseconds(150);
  publish(QStringLiteral("1.0.0"));
  settings->set(setting::autoUpdate, false);
  Updater& u = makeUpdater();
  u.start();
  // Long enough for the first check at 50 ms and the repeats at 200 and 350 ms, had the setting
  // not held them back.
  settle(500);
  EXPECT_TRUE(server->requests().isEmpty());

  u.check(true);  // the manual check still works
  ASSERT_TRUE(waitForNotices(1));
  // Drops the manual check's requests, so that the count below comes from the timers alone.
  server->clearRequests();

  settings->set(setting::autoUpdate, true);
  // Turning the setting on must take effect without another start(). Two requests are needed to
  // show that the check repeats and does not run just once.
  ASSERT_TRUE(waitUntil([&] { return server->requests().count(QStringLiteral("/guncelleme/latest.json")) >= 2; }, 3000));
  EXPECT_EQ(notices.size(), 1);
  EXPECT_TRUE(QString::fromUtf8(readAll(appLog->path())).contains(QStringLiteral("güncelleme: sürüm 1.2.0, kurulum yeri: ") + bundle));
}

TEST_F(UpdaterTest, AProgramInstalledByThePackageManagerNeverChecks) {
  // A package's .list file holds one installed path per line; finding the program's own path there
  // marks it as installed by the package manager.
  writeFile(options.dpkgInfoDir + QStringLiteral("/kovela-sync.list"), (options.executablePath + "\n").toUtf8());
  options.firstCheck = std::chrono::milliseconds(10);
  // Far newer than 1.2.0, so silence cannot be explained by the program being current.
  publish(QStringLiteral("9.0.0"));
  Updater& u = makeUpdater();
  EXPECT_TRUE(u.installedByPackage());
  u.start();
  // Even a manual check must do nothing here, with no request and no notice.
  u.check(true);
  settle(300);
  EXPECT_TRUE(server->requests().isEmpty());
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(UpdaterTest, LimitsAndAMissingKeyFailWithoutInstalling) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    QString text;
    // Tells a refusal made before any contact with the server, as with a missing key, from one
    // made after it.
    bool anyRequest;
  };
  const Case cases[] = {
      {"no key built in", [&] { options.publicKey.clear(); }, QStringLiteral("Güncelleme imzası doğrulanamadı; kurulmadı."), false},
      {"a manifest beyond 64 KiB",
       [&] { publishManifest(QByteArray(70 * 1024, ' ') + manifestJson(QStringLiteral("2.0.0"), server->url(QStringLiteral("/a")), {})); },
       QStringLiteral("Güncelleme imzası doğrulanamadı; kurulmadı."), true},
      {"an archive beyond the download limit",
       [&] {
         // The checksum is right for all 5000 bytes, so only the limit of 1000 can cause the
         // refusal, which shares its text with a corrupt download.
         options.maxDownloadBytes = 1000;
         const QByteArray big = QByteArray(5000, 'z');
         publishArchive(QStringLiteral("2.0.0"), big, sha256Hex(big));
       },
       QStringLiteral("İndirilen dosya bozuk; kurulmadı."), true},
      {"a server that drips the manifest a byte at a time",
       [&] {
         // Bytes keep coming, so the limit on idle time is not what ends this. The limit on the
         // whole check is the shorter one, 1.5 against 2 seconds, and has to act although data
         // still flows.
         options.idleTimeout = std::chrono::milliseconds(2'000);
         options.checkTimeout = std::chrono::milliseconds(1'500);
         publish(QStringLiteral("2.0.0"));
         server->route(QStringLiteral("/guncelleme/latest.json"),
                       {manifestJson(QStringLiteral("2.0.0"), server->url(QStringLiteral("/a")), QString(64, u'0')), {}, false, 100});
       },
       QStringLiteral("Güncelleme sunucusu zamanında yanıt vermedi."), true},
      {"a server that drips the archive a byte at a time",
       [&] {
         options.idleTimeout = std::chrono::milliseconds(2'000);
         options.downloadTimeout = std::chrono::milliseconds(1'500);
         // SetUp does not restore the limits, so the 1000 bytes set by an earlier case would still
         // hold and could refuse the archive for its size before the time ran out. This raises it
         // to 512 MiB.
         options.maxDownloadBytes = 512LL << 20;
         const QByteArray archive = publish(QStringLiteral("2.0.0"));
         server->route(QStringLiteral("/indir/Kovela Sync-2.0.0.tar.gz"), {archive, {}, false, 100});
       },
       QStringLiteral("Güncelleme sunucusu zamanında yanıt vermedi."), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    notices.clear();
    // Has to come before makeUpdater, as the cases work by changing options. SetUp has assigned
    // the key again by now, so the case that clears it does not affect the next.
    c.prepare();
    Updater& u = makeUpdater();
    u.check(true);
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_EQ(notices[0].body, c.text);
    EXPECT_EQ(!server->requests().isEmpty(), c.anyRequest);
    EXPECT_EQ(workFolders(), QStringList());
  }
}

}  // namespace
}  // namespace kovela
