#include "platform/linux/LibsecretStore.h"

#include "engine/AppLog.h"
#include "engine/Keychain.h"
#include "engine/RandomHex.h"

#include "fakes/RealServices.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using namespace kovela::testing;

// Each test uses a service name of its own, so runs never see each other's items.
class LibsecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { KOVELA_REQUIRE(haveSessionBus(), "a D-Bus session bus with a Secret Service"); }

  // What an independent Secret Service client sees.
  QByteArray lookup(const QString& account) const {
    return runProgram(QStringLiteral("secret-tool"),
                      {QStringLiteral("lookup"), QStringLiteral("service"), service, QStringLiteral("account"), account})
        .out;
  }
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

  QString service = QStringLiteral("io.kovela.sync.test-") + randomHex(4);
  LibsecretStore store{service};
};

TEST_F(LibsecretStoreTest, UpdateOrAddRoundTrip) {
  EXPECT_FALSE(store.find(QStringLiteral("pins")));
  EXPECT_EQ(store.update(QStringLiteral("pins"), "x").status, SecretStore::Status::NoSuchItem);

  ASSERT_EQ(store.add(QStringLiteral("pins"), QStringLiteral("Kovela Sync (pins)"), "[\"ilk\"]").status,
            SecretStore::Status::Ok);
  EXPECT_EQ(store.find(QStringLiteral("pins")), QByteArray("[\"ilk\"]"));
  ASSERT_EQ(store.update(QStringLiteral("pins"), QStringLiteral("[\"ikinci ğ\"]").toUtf8()).status,
            SecretStore::Status::Ok);
  EXPECT_EQ(store.find(QStringLiteral("pins")), QStringLiteral("[\"ikinci ğ\"]").toUtf8());
  EXPECT_EQ(lookup(QStringLiteral("pins")), QStringLiteral("[\"ikinci ğ\"]").toUtf8());
  EXPECT_FALSE(store.find(QStringLiteral("pairing-key"))) << "accounts are separate";
}

TEST_F(LibsecretStoreTest, KeychainLabelsNewItemsAndKeepsThemOnUpdate) {
  QTemporaryDir dir;
  const AppLog log(dir.filePath(QStringLiteral("log")));
  Keychain keychain(store, log);
  ASSERT_TRUE(keychain.set(QStringLiteral("pairing-key"), "AAAA-BBBB-CCCC-DDDD"));
  ASSERT_TRUE(keychain.set(QStringLiteral("pairing-key"), "EEEE-FFFF-GGGG-HHHH"));
  const QString found = search(QStringLiteral("pairing-key"));
  EXPECT_TRUE(found.contains(QStringLiteral("label = Kovela Sync (pairing-key)"))) << found.toStdString();
  EXPECT_EQ(found.count(QStringLiteral("label = ")), 1) << "one item, updated in place";
  EXPECT_EQ(lookup(QStringLiteral("pairing-key")), QByteArray("EEEE-FFFF-GGGG-HHHH"));
}

}  // namespace
}  // namespace kovela
