// The pins' keyring record on its own: pins made while the keyring had not yet answered.
#include "core/AppLog.h"
#include "engine/ClipHistory.h"
#include "engine/Keyring.h"
#include "engine/PinStore.h"
#include "fakes/FakeSecretStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kovela {
namespace {

ClipItem text(const QString& value, double ts) { return ClipItem{ClipKind::text, value, QStringLiteral("A"), ts, std::nullopt, {}}; }

QStringList storedTexts(const FakeSecretStore& store) {
  QStringList texts;
  for (const QJsonValue& pin : QJsonDocument::fromJson(store.items.value(QStringLiteral("pins")).value).array()) {
    texts.append(pin.toObject().value(QStringLiteral("text")).toString());
  }
  return texts;
}

TEST(PinStore, PinsMadeBeforeTheKeyringAnswersJoinTheStoredOnesNewestFirst) {
  struct Case {
    const char* what;
    bool stored;        // the keyring holds pins ("eski")
    QStringList shown;  // the history's pins afterwards, newest first
    QStringList kept;   // what the keyring holds afterwards
    int loaded;         // times the owner was told of stored pins
  };
  const Case cases[] = {
      {"stored pins: both, the new one first", true, {QStringLiteral("yeni"), QStringLiteral("eski")},
       {QStringLiteral("yeni"), QStringLiteral("eski")}, 1},
      {"nothing stored: the new one is written", false, {QStringLiteral("yeni")}, {QStringLiteral("yeni")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    AppLog log(dir.filePath(QStringLiteral("app.log")));
    FakeSecretStore store;
    store.deferred = true;
    if (c.stored) {
      store.items.insert(QStringLiteral("pins"), {QStringLiteral("Kovela Sync (pins)"), R"([{"text":"eski","from":"B","ts":1}])"});
    }
    Keyring keyring(store, log);
    ClipHistory history;
    int loaded = 0;
    PinStore pins(keyring, history, [&] { ++loaded; });
    pins.load();
    ASSERT_EQ(history.togglePin(text(QStringLiteral("yeni"), 2)), ClipHistory::PinChange::pinned);
    pins.save();  // before the answer: nothing may be written yet
    EXPECT_EQ(store.writes, 0);
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    QStringList shown;
    for (const ClipItem& pin : history.pins()) shown.append(pin.text);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(storedTexts(store), c.kept);
    EXPECT_EQ(loaded, c.loaded);
  }
}

}  // namespace
}  // namespace kovela
