/*
 * Drives the engine's history and pin lists directly through remember() and togglePin(), so no
 * sealed message or network is involved. The fixture counts change callbacks and records notices,
 * which lets a test check the list and what the user interface is told together. Both lists are
 * read newest first. Pins are checked in memory and also as the JSON array the fake secret store
 * holds under "pins". Calling h.make() again builds an engine over that same store, which is how a
 * restart is modelled.
 */
#include "EngineHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kovela {
namespace {

// Sender and time have fixed defaults, so two calls with only a text differ in nothing else.
ClipItem text(const QString& t, const QString& from = QStringLiteral("A"), double ts = 1) {
  return ClipItem{ClipKind::text, t, from, ts, std::nullopt, {}};
}
// The bytes are eight copies of fill rather than a real picture; the tests here look only at the
// kind, the caption and whether bytes are present.
ClipItem image(const QString& caption, char fill) {
  return ClipItem{ClipKind::image, caption, QStringLiteral("A"), 1, QByteArray(8, fill), {}};
}

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = h.make();
    // The callback for received clips stays empty because these tests hand items to remember()
    // themselves.
    engine->setCallbacks({{}, [this] { ++changes; },
                          [this](const QString& title, const QString& body) { notices.append(title + u'|' + body); }});
  }
  QStringList texts() const {
    QStringList out;
    for (const ClipItem& item : engine->history()) out.append(item.text);
    return out;
  }
  QJsonArray storedPins() {
    return QJsonDocument::fromJson(h.store.items.value(QStringLiteral("pins")).value).array();
  }

  // Declared before engine and so destroyed after it: the engine is built on this harness's
  // settings, keyring, log and fakes.
  EngineHarness h;
  std::unique_ptr<Engine> engine;
  int changes = 0;
  QStringList notices;
};

TEST_F(History, SameTextTwiceLeavesOneNewestEntry) {
  engine->remember(text(QStringLiteral("a"), QStringLiteral("Ayşe"), 1));
  engine->remember(text(QStringLiteral("b")));
  engine->remember(text(QStringLiteral("a"), QStringLiteral("Berk"), 3));
  EXPECT_EQ(texts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(engine->history().front().from, QStringLiteral("Berk"));
  EXPECT_EQ(engine->history().front().ts, 3);
  // The repeat counts as a change too, although the list does not grow.
  EXPECT_EQ(changes, 3);
}

// The two spellings differ in length (ç is one code unit, c plus U+0327 is two), so a plain string
// comparison would keep both.
TEST_F(History, CanonicallyEquivalentTextsAreOneEntry) {
  engine->remember(text(QStringLiteral("S\u0131rr\u0131 \u00e7\u00f6z")));      // precomposed ç, ö
  engine->remember(text(QStringLiteral("S\u0131rr\u0131 c\u0327o\u0308z")));   // combining marks
  EXPECT_EQ(engine->history().size(), 1);
}

// The kind is part of an item's identity: the third call replaces the first text and leaves the
// image with the same caption in place.
TEST_F(History, OtherKindsWithTheSameCaptionAreKept) {
  engine->remember(text(QStringLiteral("Görsel · 1 KB")));
  engine->remember(image(QStringLiteral("Görsel · 1 KB"), 'x'));
  engine->remember(text(QStringLiteral("Görsel · 1 KB")));
  ASSERT_EQ(engine->history().size(), 2);
  EXPECT_EQ(engine->history()[0].kind, ClipKind::text);
  EXPECT_EQ(engine->history()[1].kind, ClipKind::image);
}

TEST_F(History, The101stItemPushesOutTheOldest) {
  for (int i = 0; i < 101; ++i) engine->remember(text(QString::number(i)));
  ASSERT_EQ(engine->history().size(), 100);
  EXPECT_EQ(engine->history().front().text, QStringLiteral("100"));
  EXPECT_EQ(engine->history().back().text, QStringLiteral("1"));
}

// The limit counts images, not list positions: with texts in between, "img 2" is the tenth entry
// and still has its bytes. Older images stay listed and lose only their bytes.
TEST_F(History, OnlyTheFiveNewestImagesKeepTheirBytes) {
  for (int i = 0; i < 7; ++i) {
    engine->remember(image(QStringLiteral("img %1").arg(i), static_cast<char>('a' + i)));
    engine->remember(text(QStringLiteral("between %1").arg(i)));
  }
  QStringList withBytes, without;
  for (const ClipItem& item : engine->history()) {
    if (item.kind == ClipKind::image) (item.image ? withBytes : without).append(item.text);
  }
  EXPECT_EQ(withBytes, (QStringList{QStringLiteral("img 6"), QStringLiteral("img 5"), QStringLiteral("img 4"),
                                    QStringLiteral("img 3"), QStringLiteral("img 2")}));
  EXPECT_EQ(without, (QStringList{QStringLiteral("img 1"), QStringLiteral("img 0")}));
}

// Images and files are ignored without a notice or a change; only a text that is too long is
// explained to the user.
TEST_F(History, PinsAreTextOnlyAndBoundedBySize) {
  engine->togglePin(image(QStringLiteral("Görsel"), 'x'));
  engine->togglePin(ClipItem{ClipKind::files, QStringLiteral("a.txt"), QStringLiteral("A"), 1, std::nullopt, {}});
  EXPECT_TRUE(engine->pins().isEmpty());
  EXPECT_EQ(changes, 0);

  const QString limit = QString(16'382, u'a') + QStringLiteral("ş");  // 16,384 UTF-8 bytes
  engine->togglePin(text(limit));
  EXPECT_TRUE(engine->isPinned(text(limit)));
  // One more letter makes 16,385 bytes but only 16,384 UTF-16 units, so this fails only if the
  // limit is measured in UTF-8.
  engine->togglePin(text(limit + u'a'));
  EXPECT_EQ(notices, QStringList{QStringLiteral("Sabitlenemedi|Metin çok uzun (en çok 16 KB).")});
  EXPECT_EQ(engine->pins().size(), 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(History, FiftyFirstPinDropsTheOldestAndUnpinRemovesDuplicates) {
  for (int i = 0; i < 51; ++i) engine->togglePin(text(QStringLiteral("pin %1").arg(i)));
  ASSERT_EQ(engine->pins().size(), 50);
  EXPECT_EQ(engine->pins().front().text, QStringLiteral("pin 50"));
  EXPECT_FALSE(engine->isPinned(text(QStringLiteral("pin 0"))));
  EXPECT_EQ(storedPins().size(), 50);

  // A duplicate, e.g. from an older store: unpinning removes every copy.
  QJsonArray stored = storedPins();
  stored.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("pin 50")}, {QStringLiteral("from"), QStringLiteral("A")},
                            {QStringLiteral("ts"), 1}});
  h.store.items[QStringLiteral("pins")].value = QJsonDocument(stored).toJson();
  engine = h.make();
  // Loading neither merges duplicates nor trims to 50. The toggle below then removes both copies
  // of "pin 50": 51 - 2 = 49.
  ASSERT_EQ(engine->pins().size(), 51);
  engine->togglePin(text(QStringLiteral("pin 50")));
  EXPECT_FALSE(engine->isPinned(text(QStringLiteral("pin 50"))));
  EXPECT_EQ(engine->pins().size(), 49);
}

TEST_F(History, PinsSurviveARestartWithTheirFields) {
  engine->togglePin(text(QStringLiteral("kalıcı"), QStringLiteral("Ofis"), 1750000000123.5));
  engine->togglePin(text(QStringLiteral("ikinci"), QStringLiteral("Ev"), 2));
  const QJsonObject first = storedPins().at(0).toObject();
  EXPECT_EQ(first.value(QStringLiteral("text")).toString(), QStringLiteral("ikinci"));
  EXPECT_EQ(first.keys(), (QStringList{QStringLiteral("from"), QStringLiteral("text"), QStringLiteral("ts")}));

  const auto restarted = h.make();
  ASSERT_EQ(restarted->pins().size(), 2);
  EXPECT_EQ(restarted->pins()[1].text, QStringLiteral("kalıcı"));
  EXPECT_EQ(restarted->pins()[1].from, QStringLiteral("Ofis"));
  EXPECT_EQ(restarted->pins()[1].ts, 1750000000123.5);
}

// Uses no fixture, because pins are read from the store and so must be there before make() builds
// the engine.
TEST(PinLoading, StoredPinsAreReadLeniently) {
  struct Case {
    const char* stored;
    QStringList texts;
  };
  // An entry without a string text is skipped alone, but an array element that is not an object
  // (the 5) discards the whole list.
  const Case cases[] = {
      {R"([{"text":"a","from":"X","ts":5},{"from":"no text"},{"text":7},{"text":"b"}])",
       {QStringLiteral("a"), QStringLiteral("b")}},
      {R"({"text":"not an array"})", {}},
      {R"([{"text":"a"}, 5])", {}},
      {"not json", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EngineHarness h;
    h.store.items.insert(QStringLiteral("pins"), {QString(), c.stored});
    const auto engine = h.make();
    QStringList texts;
    for (const ClipItem& pin : engine->pins()) texts.append(pin.text);
    EXPECT_EQ(texts, c.texts);
  }
  EngineHarness h;
  h.store.items.insert(QStringLiteral("pins"), {QString(), R"([{"text":"a","from":5,"ts":"x"}])"});
  const auto engine = h.make();
  // A wrong type in a side field does not cost the pin: only that field falls back to its default.
  ASSERT_EQ(engine->pins().size(), 1);
  EXPECT_EQ(engine->pins()[0].from, QString());
  EXPECT_EQ(engine->pins()[0].ts, 0);
}

TEST_F(History, AFailedPinWriteKeepsTheStoredPinsButChangesTheList) {
  engine->togglePin(text(QStringLiteral("stored")));
  h.store.available = false;
  engine->togglePin(text(QStringLiteral("memory only")));
  EXPECT_EQ(engine->pins().size(), 2);
  h.store.available = true;
  EXPECT_EQ(storedPins().size(), 1);
}

}  // namespace
}  // namespace kovela
