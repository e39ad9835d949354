/*
 * Builds engines on a harness whose secret store, clipboard and options the test controls, then
 * compares what the engine says with what reached the store, the settings file and the log. The
 * pairing key is the main thread: where it comes from at launch, where it is kept, and what
 * happens when the store is late or can't be read. Calling make() again on the same harness plays
 * a restart, because the stored state belongs to the harness. Options and seeded content must
 * therefore be in place before make(). The last tests start the engine and follow its port and
 * clipboard callback through stop, destruction and retry.
 */
#include "EngineHarness.h"

#include "fakes/RealServices.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kovela {
namespace {

// The name of the store's item for the key; it also appears in the item's label and in log lines.
const QString kPairing = QStringLiteral("pairing-key");

// Reads the file again on each call, so it shows what is written at that moment. Content that is
// no JSON object gives an empty object, in which contains() is false.
QJsonObject storedSettings(const EngineHarness& h) {
  return QJsonDocument::fromJson(EngineHarness::read(h.settingsPath())).object();
}

TEST(EngineConstruction, FirstLaunchMakesIdAndKeyAndStoresTheKeyInTheSecretStore) {
  EngineHarness h;
  const auto engine = h.make();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{12}$")).match(engine->id()).hasMatch());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^([A-HJ-NP-Z2-9]{4}-){3}[A-HJ-NP-Z2-9]{4}$")).match(engine->key()).hasMatch());
  // The store holds the key as plain UTF-8 bytes, exactly as key() shows it.
  EXPECT_EQ(h.store.items.value(kPairing).value, engine->key().toUtf8());
  EXPECT_EQ(h.store.items.value(kPairing).label, QStringLiteral("Kovela Sync (pairing-key)"));
  EXPECT_EQ(storedSettings(h).value(QStringLiteral("deviceId")).toString(), engine->id());
  // Settings are an ordinary file, so the key must not appear there once the store has it.
  EXPECT_FALSE(storedSettings(h).contains(QStringLiteral("key")));
  EXPECT_EQ(engine->name(), QStringLiteral("Masaüstü"));
  EXPECT_TRUE(engine->box()->checkKey(engine->key()));

  // A restart keeps both.
  const QString id = engine->id();
  const QString key = engine->key();
  // Same store and same settings file, so this is the next launch; a second id or key here would
  // mean that the first were not saved.
  const auto again = h.make();
  EXPECT_EQ(again->id(), id);
  EXPECT_EQ(again->key(), key);
}

// The order is store, settings, key file, and last a generated key. A source that can't be used,
// such as a key file with a number as its key, counts as absent and does not stop the launch.
TEST(EngineConstruction, PairingKeySourcesInOrder) {
  struct Case {
    const char* what;
    const char* inStore;      // nullptr: none
    const char* inSettings;   // nullptr: none
    const char* inFile;       // key file content, nullptr: no file
    const char* expected;     // nullptr: a generated key
    bool migrated;            // settings entry removed with the log line
  };
  // In the row with both, AAAA from the store is used and EEEE from the settings is dropped, yet
  // the settings entry is still removed and the move logged. In the lower-case row the doubled
  // backslash leaves an escape for the JSON parser, so the key really ends in a line break.
  const Case cases[] = {
      {"store only", "AAAA-BBBB-CCCC-DDDD", nullptr, nullptr, "AAAA-BBBB-CCCC-DDDD", false},
      {"settings only moves into the store", nullptr, "EEEE-FFFF-GGGG-HHHH", nullptr, "EEEE-FFFF-GGGG-HHHH", true},
      {"store wins over settings", "AAAA-BBBB-CCCC-DDDD", "EEEE-FFFF-GGGG-HHHH", nullptr, "AAAA-BBBB-CCCC-DDDD", true},
      {"settings win over the key file", nullptr, "EEEE-FFFF-GGGG-HHHH", R"({"key":"JJJJ-KKKK-LLLL-MMMM"})",
       "EEEE-FFFF-GGGG-HHHH", true},
      {"key file adopted", nullptr, nullptr, R"({"key":"JJJJ-KKKK-LLLL-MMMM","other":1})", "JJJJ-KKKK-LLLL-MMMM", false},
      {"lower case with blanks is normalised", nullptr, nullptr, "{\"key\":\"  jjjj-kkkk-llll-mmmm \\n\"}",
       "JJJJ-KKKK-LLLL-MMMM", false},
      {"key file member of the wrong type", nullptr, nullptr, R"({"key":5})", nullptr, false},
      {"key file that is not JSON", nullptr, nullptr, "key=JJJJ", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineHarness h;
    // All sources are filled before make(), because the key is chosen while the engine is built.
    if (c.inStore) h.store.items.insert(kPairing, {QStringLiteral("Kovela Sync (pairing-key)"), c.inStore});
    if (c.inSettings) h.seedSettings(QByteArray("{\"key\":\"") + c.inSettings + "\"}");
    const QString keyFile = h.options.homeDir + QStringLiteral("/.kovelasync.json");
    if (c.inFile) EngineHarness::write(keyFile, c.inFile);
    // Taken before the engine exists and compared afterwards, so that rewriting the file with the
    // same bytes can show up as well.
    const QDateTime fileTime = QFileInfo(keyFile).lastModified();

    const auto engine = h.make();
    if (c.expected) {
      EXPECT_EQ(engine->key(), QString::fromLatin1(c.expected));
    } else {
      // Four groups of four and three hyphens make 19 characters; a generated key can't be
      // predicted beyond that.
      EXPECT_EQ(engine->key().size(), 19);
    }
    // Whichever source won, the store ends up with the key, so the next launch finds it there
    // first.
    EXPECT_EQ(h.store.items.value(kPairing).value, engine->key().toUtf8());
    EXPECT_FALSE(storedSettings(h).contains(QStringLiteral("key")));
    // Compares two booleans, so the log line must be present in the rows that migrate and absent
    // in the others.
    EXPECT_EQ(h.logText().contains(QStringLiteral(" anahtar anahtarlığa taşındı\n")), c.migrated);
    if (c.inFile) {
      EXPECT_EQ(EngineHarness::read(keyFile), QByteArray(c.inFile)) << "the key file is never written";
      EXPECT_EQ(QFileInfo(keyFile).lastModified(), fileTime);
    }
  }
}

// Moving a key means writing the store first and then removing the settings entry. With no store
// the second step must not happen, or the last copy of the key would be lost; hence neither the
// removal nor the log line.
TEST(EngineConstruction, WithoutASecretStoreTheKeyLivesInMemoryOnly) {
  EngineHarness h;
  h.store.available = false;
  h.seedSettings(R"({"key":"EEEE-FFFF-GGGG-HHHH"})");
  const auto engine = h.make();
  EXPECT_EQ(engine->key(), QStringLiteral("EEEE-FFFF-GGGG-HHHH"));
  EXPECT_EQ(storedSettings(h).value(QStringLiteral("key")).toString(), QStringLiteral("EEEE-FFFF-GGGG-HHHH"))
      << "the older entry stays so that the next launch finds it again";
  EXPECT_FALSE(h.logText().contains(QStringLiteral("taşındı")));
  EXPECT_TRUE(h.logText().contains(QStringLiteral("Anahtarlık okunamadı (pairing-key)")));
  EXPECT_TRUE(engine->keyInMemoryOnly());

  // A generated key is never written anywhere in clear text.
  EngineHarness fresh;
  // Nothing is seeded here, so the engine has to generate a key, and the settings, the log and the
  // key file are each searched for it.
  fresh.store.available = false;
  const auto generated = fresh.make();
  EXPECT_FALSE(EngineHarness::read(fresh.settingsPath()).contains(generated->key().toUtf8()));
  EXPECT_FALSE(fresh.logText().contains(generated->key()));
  EXPECT_FALSE(QFile::exists(fresh.options.homeDir + QStringLiteral("/.kovelasync.json")));
}

// Without a Secret Service the key is new at every start (and the user is told from the second
// start on, never silently); once the user chose the private file it stays the same at every start.
TEST(EngineConstruction, WithoutASecretServiceTheChosenKeyFileKeepsTheKeyAcrossRestarts) {
  EngineHarness h;
  h.store.available = false;
  h.options.keyFile = h.dir.filePath(QStringLiteral("config/kovela-sync/pairing-key"));
  QStringList notices;
  // Callbacks are attached after construction, so notices holds the titles of what the engine
  // reports from then on.
  const auto make = [&] {
    auto engine = h.make();
    engine->setCallbacks({{}, {}, [&](const QString& title, const QString&) { notices.append(title); }});
    return engine;
  };
  auto engine = make();
  const QString first = engine->key();
  EXPECT_TRUE(engine->keyInMemoryOnly());
  EXPECT_FALSE(engine->keyReplaced()) << "the very first start has no earlier key";
  // The old engine is destroyed before the new one is built. Plain assignment would run make()
  // first and have both alive at once, which is no restart.
  engine.reset();
  engine = make();
  // Nothing kept the first key, so the second start had to generate another. That a key existed
  // before must still be remembered, or keyReplaced() could not tell this start from the first.
  EXPECT_NE(engine->key(), first) << "memory only: the key of the last run is gone";
  EXPECT_TRUE(engine->keyReplaced()) << "and the program says so";
  EXPECT_TRUE(h.logText().contains(QStringLiteral("yeni bir anahtar")));

  // The user keeps it in the file.
  ASSERT_TRUE(engine->keepKeyInFile());
  const QString kept = engine->key();
  EXPECT_TRUE(engine->keyInFile());
  EXPECT_FALSE(engine->keyInMemoryOnly());
  const QFileInfo file(h.options.keyFile);
  // Qt reports the current user's rights next to the owner's, so the user flags are masked out
  // first. What remains must be owner read and write alone; a group, other or execute bit makes
  // the comparison fail.
  EXPECT_EQ(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner) << "0600";
  // The file may end in a line break; apart from blanks around it, it holds the key alone.
  EXPECT_EQ(EngineHarness::read(h.options.keyFile).trimmed(), kept.toUtf8());
  EXPECT_FALSE(h.logText().contains(kept)) << "the key itself never reaches the log";
  for (int restart = 1; restart <= 3; ++restart) {
    SCOPED_TRACE(restart);
    engine.reset();
    // Cleared before each start, so a warning repeated at a later restart can't be mistaken for
    // the earlier one.
    notices.clear();
    engine = make();
    EXPECT_EQ(engine->key(), kept);
    EXPECT_TRUE(engine->keyInFile());
    EXPECT_FALSE(engine->keyReplaced());
    EXPECT_TRUE(notices.isEmpty());
  }
  // A key typed later goes to the file too.
  engine->setKey(QStringLiteral("KKKK-LLLL-MMMM-NNNN"));
  engine.reset();
  EXPECT_EQ(make()->key(), QStringLiteral("KKKK-LLLL-MMMM-NNNN"));
  EXPECT_EQ(h.store.writes, 0) << "the keyring was never written";
}

// The store does hold a key and pins, but reading them fails in one of four ways. The engine runs
// on a temporary key and must treat the stored values as unknown, not as empty: saving its own
// state would destroy them.
TEST(EngineConstruction, AStoreThatCannotBeReadNeverLosesTheStoredKeyOrPins) {
  using Status = SecretStore::Status;
  for (const Status failure : {Status::Locked, Status::NoService, Status::TimedOut, Status::Failed}) {
    SCOPED_TRACE(static_cast<int>(failure));
    EngineHarness h;
    h.store.items.insert(kPairing, {QStringLiteral("Kovela Sync (pairing-key)"), "AAAA-BBBB-CCCC-DDDD"});
    h.store.items.insert(QStringLiteral("pins"), {QStringLiteral("Kovela Sync (pins)"), R"([{"text":"saklı"}])"});
    h.store.failWith = failure;  // e.g. the unlock prompt was dismissed
    const auto engine = h.make();
    EXPECT_TRUE(engine->keyInMemoryOnly());
    EXPECT_NE(engine->key(), QStringLiteral("AAAA-BBBB-CCCC-DDDD")) << "it could not be read";
    // Changing a pin would normally save the whole list. As the stored list was never read, saving
    // now would replace it with this one entry.
    engine->togglePin(ClipItem{ClipKind::text, QStringLiteral("yeni"), QStringLiteral("A"), 1, std::nullopt, {}});
    EXPECT_EQ(h.store.writes, 0) << "nothing written over what could not be read";
    // The failure is lifted before the items are checked; both must still hold the seeded bytes.
    h.store.failWith.reset();
    EXPECT_EQ(h.store.items.value(kPairing).value, QByteArray("AAAA-BBBB-CCCC-DDDD"));
    EXPECT_EQ(h.store.items.value(QStringLiteral("pins")).value, QByteArray(R"([{"text":"saklı"}])"));
  }
}

// With a deferred store, make() returns before the key is known. The engine has to take the key
// over when it arrives, replace its cipher and tell the UI once.
TEST(EngineConstruction, TheStoredKeyArrivesLaterAndIsWrittenOnlyWhenItChanged) {
  EngineHarness h;
  h.store.deferred = true;
  h.store.items.insert(kPairing, {QStringLiteral("Kovela Sync (pairing-key)"), "AAAA-BBBB-CCCC-DDDD"});
  const auto engine = h.make();
  int changes = 0;
  // The second callback is the one for changes. It is attached in time because the store's answer
  // has not come yet when make() returns.
  engine->setCallbacks({{}, [&] { ++changes; }, {}});
  // While the answer is pending, the key must not be reported as living in memory only; that would
  // warn the user about a store that is merely slow.
  EXPECT_FALSE(engine->keyInMemoryOnly()) << "not yet known";
  ASSERT_TRUE(testing::waitUntil([&] { return engine->key() == QStringLiteral("AAAA-BBBB-CCCC-DDDD"); }));
  EXPECT_TRUE(engine->box()->checkKey(QStringLiteral("AAAA-BBBB-CCCC-DDDD")));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(h.store.writes, 0) << "a key read from the store is not written back";

  // Normalising turns this into the key already held, so there is nothing to store. The short wait
  // gives an unwanted write time to appear, as writes are deferred too.
  engine->setKey(QStringLiteral("aaaa-bbbb-cccc-dddd"));
  testing::settle(50);
  EXPECT_EQ(h.store.writes, 0) << "the same key again";
  engine->setKey(QStringLiteral("EEEE-FFFF-GGGG-HHHH"));
  // Waits for a count of exactly one, so the earlier steps can't have added a write of their own.
  ASSERT_TRUE(testing::waitUntil([&] { return h.store.writes == 1; }));
  EXPECT_EQ(h.store.items.value(kPairing).value, QByteArray("EEEE-FFFF-GGGG-HHHH"));
}

// The text "off" is no boolean, so the switch falls back to on, while a real false is respected.
// Peers keep their order and their text, with or without a port.
TEST(EngineConstruction, FlagsOfTheWrongTypeCountAsOn) {
  EngineHarness h;
  h.seedSettings(R"({"enabled": "off", "syncFiles": false, "manualPeers": ["10.0.0.9", "host:50000"]})");
  const auto engine = h.make();
  EXPECT_TRUE(engine->enabled());
  EXPECT_FALSE(engine->syncFiles());
  EXPECT_EQ(engine->manualPeers(), (QStringList{QStringLiteral("10.0.0.9"), QStringLiteral("host:50000")}));
}

// The clipboard has changed twice before the engine exists. Taking over the current count marks
// that content as old, so what the user copied before launch is not treated as a new copy.
TEST(EngineConstruction, ClipboardContentAtLaunchIsAlreadyConsumed) {
  EngineHarness h;
  h.clipboard.userCopyText(QStringLiteral("önceden kopyalanmış"));
  h.clipboard.userCopyText(QStringLiteral("ikinci"));
  const auto engine = h.make();
  EXPECT_EQ(engine->lastClipboardChange(), h.clipboard.changeCount());
}

TEST(EngineConstruction, PhonePageComesFromTheResourceOrTheFallback) {
  EngineHarness h;
  EXPECT_TRUE(h.make()->phonePage().contains(QStringLiteral("Kovela Sync")));
  EXPECT_FALSE(h.make()->phonePage().contains(QStringLiteral("bulunamadı")));
  // Options are read when an engine is made, so the next make() sees the missing resource and must
  // give the built-in page instead of an empty one.
  h.options.phonePageResource = QStringLiteral(":/kovela/missing.html");
  EXPECT_EQ(h.make()->phonePage(), QStringLiteral("<h1>Kovela Sync</h1><p>telefon.html bulunamadı</p>"));
}

TEST(EngineConstruction, MissingHostNameIsLinux) {
  EngineHarness h;
  // An empty host name must not leave the device nameless.
  h.options.hostName.clear();
  EXPECT_EQ(h.make()->name(), QStringLiteral("Linux"));
}

// The store is off during construction and on again before setKey(). That leaves an old key in the
// settings for setKey() to clean up, which a normal launch would already have removed.
TEST(EngineKey, SetKeyNormalisesStoresReplacesTheCipherAndTellsTheUi) {
  EngineHarness h;
  h.seedSettings(R"({"key":"EEEE-FFFF-GGGG-HHHH"})");
  h.store.available = false;  // the older entry survives construction...
  const auto engine = h.make();
  h.store.available = true;
  int changes = 0;
  engine->setCallbacks({{}, [&] { ++changes; }, {}});
  // Holds the old cipher so that it stays alive through the key change, as code in the middle of
  // using it would.
  const std::shared_ptr<const Box> before = engine->box();

  engine->setKey(QStringLiteral(" wxyz-2345-6789-abcd\n"));
  EXPECT_EQ(engine->key(), QStringLiteral("WXYZ-2345-6789-ABCD"));
  EXPECT_EQ(h.store.items.value(kPairing).value, QByteArray("WXYZ-2345-6789-ABCD"));
  EXPECT_FALSE(storedSettings(h).contains(QStringLiteral("key"))) << "...and goes once the store holds a key";
  // A different object, not the old one altered. The comparison is reliable because the old cipher
  // is still held, so its address can't have been used again.
  EXPECT_NE(engine->box(), before);
  EXPECT_TRUE(engine->box()->checkKey(QStringLiteral("wxyz-2345-6789-abcd")));
  EXPECT_TRUE(before->checkKey(QStringLiteral("EEEE-FFFF-GGGG-HHHH"))) << "a holder keeps the cipher it read";
  // One key change, one call, although the key, the cipher and two stores all changed.
  EXPECT_EQ(changes, 1);
}

TEST(EngineSettings, SwitchesAndManualPeersAreStoredAtOnce) {
  EngineHarness h;
  const auto engine = h.make();
  engine->setEnabled(false);
  engine->setSyncFiles(false);
  engine->setManualPeers({QStringLiteral("192.168.1.5:50000")});
  // Read while the engine is still alive, so the setters themselves must have written the file;
  // saving at shutdown would be too late here.
  const QJsonObject stored = storedSettings(h);
  // Compared as a JSON value because a missing entry is undefined and differs from false, whereas
  // toBool() would give false for both.
  EXPECT_EQ(stored.value(QStringLiteral("enabled")), QJsonValue(false));
  EXPECT_EQ(stored.value(QStringLiteral("syncFiles")), QJsonValue(false));
  EXPECT_EQ(stored.value(QStringLiteral("manualPeers")).toArray().first().toString(), QStringLiteral("192.168.1.5:50000"));
}

TEST(EngineLifecycle, StopClosesTheSocketsAndForgetsTheClipboard) {
  EngineHarness h;
  auto engine = h.make();
  engine->start();
  ASSERT_TRUE(testing::waitUntil([&] { return engine->port() != 0; }));
  // Noted before stop(), since the test needs the number afterwards to try the same port.
  const quint16 port = engine->port();
  EXPECT_TRUE(h.clipboard.onChanged) << "outside changes are watched while running";

  engine->stop();
  EXPECT_FALSE(h.clipboard.onChanged);
  HttpServer again;
  // The outer optional tells whether the callback has come, the inner one carries the failure
  // text. A present outer value with nullopt inside therefore means that listening succeeded.
  std::optional<std::optional<QString>> state;
  again.start(port, [&](const std::optional<QString>& failure) { state = failure; });
  ASSERT_TRUE(testing::waitUntil([&] { return state.has_value(); }));
  EXPECT_EQ(*state, std::nullopt) << "the port is free again";

  engine->start();  // a stopped engine may be dropped; the clipboard never calls into it again
  // The engine is dropped without stop() this time, so its destructor has to take the clipboard
  // callback away.
  engine.reset();
  EXPECT_FALSE(h.clipboard.onChanged);
  // A callback left behind would now run into the destroyed engine.
  h.clipboard.userCopyText(QStringLiteral("after"));
}

TEST(EngineLifecycle, ATakenPortIsReportedOnceAndTriedAgain) {
  auto squatter = std::make_unique<HttpServer>();
  std::optional<std::optional<QString>> state;
  // Port 0 lets the system pick a free port; the real number is known once the callback has come.
  squatter->start(0, [&](const std::optional<QString>& failure) { state = failure; });
  ASSERT_TRUE(testing::waitUntil([&] { return state.has_value(); }));
  const quint16 port = squatter->port();

  EngineHarness h;
  h.options.httpPort = port;
  // With a retry every 100 ms, the 350 ms wait below spans about three failed attempts.
  h.options.listenRetryMs = 100;
  const auto engine = h.make();
  QStringList notices;
  // Attached before start(), so the first failure can't go by unnoticed.
  engine->setCallbacks({{}, {}, [&](const QString& title, const QString& body) { notices.append(title + u'|' + body); }});
  engine->start();
  ASSERT_TRUE(testing::waitUntil([&] { return engine->serverError().has_value(); }));
  testing::settle(350);  // a few retries, all failing
  // One notice for the whole outage, not one per attempt. The test stops here on a wrong count
  // because the next line reads the first entry.
  ASSERT_EQ(notices.size(), 1);
  // Only the beginning is compared, as the reason after the colon comes from the system and can
  // vary.
  EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Bağlantı noktası açılamadı|Port %1 açılamadı: ").arg(port)));
  // The engine names the port it wants even while it can't open it.
  EXPECT_EQ(engine->port(), port);

  squatter.reset();  // the other program is gone
  // No second start() is needed: the next retry finds the port free and clears the error.
  EXPECT_TRUE(testing::waitUntil([&] { return !engine->serverError().has_value(); }, 3000));
  EXPECT_EQ(engine->port(), port);
  // Recovery adds no notice of its own.
  EXPECT_EQ(notices.size(), 1);
}

}  // namespace
}  // namespace kovela
