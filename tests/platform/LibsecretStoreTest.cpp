/*
 * Checks the Secret Service store against the session's own service from two sides: the store
 * under test works through its asynchronous calls, while the secret-tool program looks at the same
 * items as a separate client. `await` turns a callback into a returned value by running the event
 * loop, and `find` is built on it. The store, `lookup` and `search` share the fixture's random
 * service name, so they meet on the same items. One test puts a Keyring on top of the store, and
 * the last one takes the bus address away from a store of its own.
 */
#include "platform/linux/LibsecretStore.h"

#include "core/AppLog.h"
#include "core/RandomHex.h"
#include "engine/Keyring.h"

#include "fakes/RealServices.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using namespace kovela::testing;

// Each test uses a service name of its own, so runs never see each other's items.
class LibsecretStoreTest : public ::testing::Test {
 protected:
  // gtest calls this after the fixture's members are constructed, so `store` already exists here;
  // the check guards the calls in the test bodies.
  void SetUp() override { KOVELA_REQUIRE(haveSessionBus(), "a D-Bus session bus with a Secret Service"); }

  // What an independent Secret Service client sees.
  QByteArray lookup(const QString& account) const {
    return runProgram(QStringLiteral("secret-tool"),
                      {QStringLiteral("lookup"), QStringLiteral("service"), service, QStringLiteral("account"), account})
        .out;
  }
  // Runs the same search twice and keeps stdout of the first run and stderr of the second, so a
  // label is found whichever stream the tool prints it on.
  QString search(const QString& account) const {
    return QString::fromUtf8(runProgram(QStringLiteral("secret-tool"),
                                        {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"),
                                         service, QStringLiteral("account"), account})
                                 .out +
                             runProgram(QStringLiteral("secret-tool"),
                                        {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"),
                                         service, QStringLiteral("account"), account})
                                 .err);
  }

  // A call's answer, waited for on the event loop (the store answers on the main thread, later).
  static SecretStore::Result await(const std::function<void(SecretStore::Done)>& call) {
    // Empty means no answer yet, which no status could express. If 20 seconds pass without one,
    // the failure is recorded and a default Result is returned, so the caller's own checks still
    // run.
    std::optional<SecretStore::Result> got;
    call([&](const SecretStore::Result& r) { got = r; });
    EXPECT_FALSE(got.has_value()) << "answered later, never inside the call";
    EXPECT_TRUE(waitUntil([&] { return got.has_value(); }, 20'000));
    return got.value_or(SecretStore::Result{});
  }
  SecretStore::Result find(const QString& account) { return await([&](auto done) { store.find(account, done); }); }

  // Must stay declared before `store`: members are initialised in declaration order, and the
  // store's initialiser reads this name.
  QString service = QStringLiteral("io.kovela.sync.test-") + randomHex(4);
  LibsecretStore store{service};
};

using Status = SecretStore::Status;

TEST_F(LibsecretStoreTest, UpdateOrAddRoundTrip) {
  EXPECT_EQ(find(QStringLiteral("pins")).status, Status::NoSuchItem);
  // An update never creates the item: for a missing account it reports NoSuchItem, which is how a
  // caller learns that it has to add.
  EXPECT_EQ(await([&](auto done) { store.update(QStringLiteral("pins"), "x", done); }).status, Status::NoSuchItem);

  ASSERT_EQ(await([&](auto done) { store.add(QStringLiteral("pins"), QStringLiteral("Kovela Sync (pins)"), "[\"ilk\"]", done); })
                .status,
            Status::Ok);
  EXPECT_EQ(find(QStringLiteral("pins")).value, QByteArray("[\"ilk\"]"));
  // The ğ takes two bytes in UTF-8, so the comparisons below also show that the value passes
  // through as unchanged bytes.
  ASSERT_EQ(await([&](auto done) { store.update(QStringLiteral("pins"), QStringLiteral("[\"ikinci ğ\"]").toUtf8(), done); })
                .status,
            Status::Ok);
  EXPECT_EQ(find(QStringLiteral("pins")).value, QStringLiteral("[\"ikinci ğ\"]").toUtf8());
  EXPECT_EQ(lookup(QStringLiteral("pins")), QStringLiteral("[\"ikinci ğ\"]").toUtf8());
  EXPECT_EQ(find(QStringLiteral("pairing-key")).status, Status::NoSuchItem) << "accounts are separate";
}

TEST_F(LibsecretStoreTest, KeyringLabelsNewItemsAndKeepsThemOnUpdate) {
  QTemporaryDir dir;
  const AppLog log(dir.filePath(QStringLiteral("log")));
  Keyring keyring(store, log);
  // The random service name starts without items, so this first set has to create one; the second
  // finds it and replaces the value.
  EXPECT_EQ(await([&](auto done) { keyring.set(QStringLiteral("pairing-key"), "AAAA-BBBB-CCCC-DDDD", done); }).status, Status::Ok);
  EXPECT_EQ(await([&](auto done) { keyring.set(QStringLiteral("pairing-key"), "EEEE-FFFF-GGGG-HHHH", done); }).status, Status::Ok);
  const QString found = search(QStringLiteral("pairing-key"));
  EXPECT_TRUE(found.contains(QStringLiteral("label = Kovela Sync (pairing-key)"))) << found.toStdString();
  EXPECT_EQ(found.count(QStringLiteral("label = ")), 1) << "one item, updated in place";
  EXPECT_EQ(lookup(QStringLiteral("pairing-key")), QByteArray("EEEE-FFFF-GGGG-HHHH"));
}

TEST_F(LibsecretStoreTest, WithoutASessionBusNothingIsStartedAndEveryCallSaysSo) {
  const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  // Unset before the store is constructed and left so until the answer is in, because the call
  // finishes later, on the event loop.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  LibsecretStore alone(service);
  const SecretStore::Result result = await([&](auto done) { alone.find(QStringLiteral("pairing-key"), done); });
  qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
  EXPECT_EQ(result.status, Status::NoService) << "never 'no such item', and no bus of its own";
}

}  // namespace
}  // namespace kovela
