// The pairing key on its own: what the keyring's answer does to the key in use, its cipher and
// where it is kept, with nothing of the engine around it.
#include "core/AppLog.h"
#include "core/Settings.h"
#include "engine/Keyring.h"
#include "engine/PairingKey.h"
#include "fakes/FakeSecretStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kovela {
namespace {

const QString kAccount = QStringLiteral("pairing-key");
const QString kMine = QStringLiteral("AAAA-BBBB-CCCC-DDDD");
const QString kOther = QStringLiteral("EEEE-FFFF-GGGG-HHHH");

// Each deferred answer of the fake keyring takes one turn of the event loop; a store that finds no
// item takes three (read, update, add).
void settle() {
  for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

struct Bed {
  QTemporaryDir dir;
  Settings settings{dir.filePath(QStringLiteral("settings.json"))};
  AppLog log{dir.filePath(QStringLiteral("app.log"))};
  FakeSecretStore store;
  Keyring keyring{store, log};
  int ciphers = 0;
  int shown = 0;
  QStringList notices;

  std::unique_ptr<PairingKey> make(bool returning) {
    auto key = std::make_unique<PairingKey>(settings, keyring, log,
                                            PairingKey::Paths{dir.path(), dir.filePath(QStringLiteral("key"))}, returning);
    key->load({[this] { ++ciphers; }, [this] { ++shown; },
               [this](const QString& title, const QString&) { notices.append(title); }});
    return key;
  }
};

TEST(PairingKey, TheKeyringsAnswerDecidesTheKeyAndWhereItIsKept) {
  enum class Answer { same, other, none, locked };
  struct Case {
    const char* what;
    Answer answer;
    bool returning;
    bool keyIsOther;    // the keyring's key is in use afterwards (else the one made at start)
    bool stored;        // kept in the keyring
    bool memoryOnly;
    bool replaced;      // the user is told a key they had is gone
    int ciphers;        // new ciphers after the first
  };
  const Case cases[] = {
      {"the keyring has another key: it is used", Answer::other, true, true, true, false, false, 1},
      {"nothing stored on a first start: the new key is stored", Answer::none, false, false, true, false, false, 0},
      {"nothing stored though the program ran here: said", Answer::none, true, false, true, false, true, 0},
      {"a locked keyring on a first start: memory only", Answer::locked, false, false, false, true, false, 0},
      {"a locked keyring though the program ran here: memory only and said", Answer::locked, true, false, false, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bed bed;
    bed.store.deferred = true;
    if (c.answer == Answer::other) bed.store.items.insert(kAccount, {QStringLiteral("Kovela Sync (pairing-key)"), kOther.toUtf8()});
    if (c.answer == Answer::locked) bed.store.failWith = SecretStore::Status::Locked;
    const auto key = bed.make(c.returning);
    const QString atStart = key->key();
    const auto firstBox = key->box();
    ASSERT_TRUE(firstBox) << "a cipher exists before the keyring answers";
    EXPECT_FALSE(key->stored());

    settle();  // the keyring's answer and the writes it may cause
    EXPECT_EQ(key->key(), c.keyIsOther ? kOther : atStart);
    EXPECT_EQ(key->stored(), c.stored);
    EXPECT_EQ(key->inMemoryOnly(), c.memoryOnly);
    EXPECT_EQ(key->replaced(), c.replaced);
    EXPECT_EQ(bed.notices.size(), c.replaced ? 1 : 0);
    EXPECT_EQ(bed.ciphers, c.ciphers);
    EXPECT_EQ(key->box() != firstBox, c.ciphers > 0) << "the cipher is replaced exactly when the key is";
    if (c.answer == Answer::locked) {
      EXPECT_FALSE(bed.store.items.contains(kAccount)) << "a keyring that could not be read is never written";
    } else {
      EXPECT_EQ(bed.store.items.value(kAccount).value, key->key().toUtf8());
    }
  }
}

TEST(PairingKey, AKeyChosenBeforeTheKeyringAnswersWinsAndIsStored) {
  Bed bed;
  bed.store.deferred = true;
  bed.store.items.insert(kAccount, {QStringLiteral("Kovela Sync (pairing-key)"), kOther.toUtf8()});
  const auto key = bed.make(true);
  key->set(QStringLiteral(" aaaa-bbbb-cccc-dddd "));
  EXPECT_EQ(key->key(), kMine) << "normalised";
  settle();
  EXPECT_EQ(key->key(), kMine) << "the keyring's older key does not come back";
  EXPECT_EQ(bed.store.items.value(kAccount).value, kMine.toUtf8());
  EXPECT_TRUE(key->stored());
  EXPECT_EQ(bed.ciphers, 0) << "the owner made the chosen key's cipher itself";
}

}  // namespace
}  // namespace kovela
