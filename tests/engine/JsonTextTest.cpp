// The fast JSON road of messages, checked against Qt's writer and reader.
#include "core/JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace kovela {
namespace {

// Covers the characters below 0x20, which JSON requires to be escaped, and 0x7f, which it does
// not. The zero character is among them, so code that stops at a terminator would fail.
QString allControls() {
  QString out;
  for (char16_t c = 0; c < 0x20; ++c) out.append(QChar(c));
  return out + QChar(0x7f);
}

// Shared by the writer and reader tests. Beside ordinary text it holds lone surrogates, which have
// no valid UTF-8 form, and one long text that moves from one-byte to two-byte characters: 140,002
// UTF-16 units become 210,003 bytes.
const QString kTexts[] = {
    QString(),
    QStringLiteral("merhaba"),
    QStringLiteral("tırnak \" ters \\ bölü / son"),
    allControls(),
    QStringLiteral("Şişli'de ğüşiöç ĞÜŞİÖÇ"),
    QStringLiteral("emoji 😀👍🏽 ve birleşik e\u0301"),
    QString(QChar(0xd800)) + QStringLiteral("yalnız vekil") + QChar(0xdc00),
    QStringLiteral("\u2028 \u2029 \ufeff \ufffd"),
    QString(70'000, u'x') + QStringLiteral("ğ\n") + QString(70'000, u'ş'),
};

TEST(JsonWriter, WritesWhatQtWritesForTheSameMessage) {
  // 9007199254740992 is 2^53 and the next value is the following double, where whole numbers stop
  // being exact one by one; the others cover fractions, signs and exponents.
  const double numbers[] = {0, 1, -1, 1750000000000.0, 1750000000000.5, 9007199254740992.0, 9007199254740994.0,
                            1e300, 0.1, 1.0 / 3, -2.5e-7};
  for (const QString& text : kTexts) {
    for (double ts : numbers) {
      SCOPED_TRACE(ts);
      const QJsonObject object{{QStringLiteral("from"), QStringLiteral("0123456789ab")}, {QStringLiteral("id"), QStringLiteral("m1")},
                               {QStringLiteral("name"), text.left(40)}, {QStringLiteral("text"), text},
                               {QStringLiteral("ts"), ts}, {QStringLiteral("v"), 1}};
      // Members are added in alphabetical order because QJsonObject writes its keys sorted; in
      // another order the bytes would differ though the message meant the same.
      const QByteArray ours = JsonWriter()
                                  .member("from", QStringLiteral("0123456789ab"))
                                  .member("id", QStringLiteral("m1"))
                                  .member("name", text.left(40))
                                  .member("text", text)
                                  .member("ts", ts)
                                  .member("v", 1)
                                  .finish();
      const QByteArray theirs = QJsonDocument(object).toJson(QJsonDocument::Compact);
      EXPECT_EQ(ours, theirs) << "the same bytes";
      EXPECT_EQ(QJsonDocument::fromJson(ours).object().value(QStringLiteral("ts")).toDouble(), ts) << "reads back the same";
    }
  }
}

TEST(ReadMessage, ReadsWhatQtWritesAndWhatOthersWrite) {
  for (const QString& text : kTexts) {
    const QJsonObject object{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("ts"), 1750000000123.25},
                             {QStringLiteral("text"), text}, {QStringLiteral("name"), QStringLiteral("Ofis")}};
    const std::optional<MessageFields> fields = readMessage(QJsonDocument(object).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(fields);
    // Qt's reader is the reference for what a text becomes (lone surrogates included).
    const QString expected = QJsonDocument::fromJson(QJsonDocument(object).toJson()).object().value(QStringLiteral("text")).toString();
    EXPECT_EQ(fields->text, expected);
    EXPECT_EQ(fields->textUtf8, expected.toUtf8());
    EXPECT_EQ(fields->ts, 1750000000123.25);
    EXPECT_EQ(fields->name, QStringLiteral("Ofis"));
    // The object has no "from", and that must read as absent, not as an empty string.
    EXPECT_FALSE(fields->from);
  }

  struct Case {
    const char* what;
    const char* json;
    std::optional<QString> text;
    std::optional<double> ts;
  };
  // A member of the wrong type leaves its field absent while the message is still accepted. Names
  // count only at the top level, so the inner "text" and "ts" are not picked up.
  const Case cases[] = {
      {"escapes other writers use", R"({"text":"a\/b\u00e7\ud83d\ude00","ts":5})", QStringLiteral("a/bç😀"), 5},
      {"spaces and another order", " { \"ts\" : 1e3 ,\n \"text\" : \"x\" } ", QStringLiteral("x"), 1000},
      {"the last of duplicates", R"({"text":"first","text":"second"})", QStringLiteral("second"), std::nullopt},
      {"wrong types are absent", R"({"text":5,"ts":"7","id":null})", std::nullopt, std::nullopt},
      {"nested values are skipped", R"({"a":{"text":"inner"},"b":[1,{"ts":2}],"text":"outer"})", QStringLiteral("outer"), std::nullopt},
      {"an integer time", R"({"ts":1750000000000})", std::nullopt, 1750000000000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<MessageFields> fields = readMessage(QByteArray(c.json));
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->text, c.text);
    EXPECT_EQ(fields->ts, c.ts);
  }
  // Here the whole message is refused: empty input, a root that is not an object, a missing brace,
  // bytes after the object and a byte that is not valid UTF-8.
  for (const char* broken : {"", "[]", "\"text\"", "{\"text\":\"x\"", "{\"text\":\"x\"} junk", "{\"text\":\"\xff\"}"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(readMessage(QByteArray(broken)));
  }
}

TEST(ReadMessage, UsesTheRoomAfterTheBytesWithoutTouchingThem) {
  QByteArray buffer(R"({"text":"odalı"})");
  const qsizetype size = buffer.size();
  buffer.reserve(size + kJsonPadding);
  buffer.append(QByteArray(kJsonPadding, '!'));  // whatever lies after the message
  buffer.truncate(size);
  // truncate() lowers the size but keeps the allocation, so filler still lies beyond the end.
  // Passing the capacity tells the reader about that room; if it took the filler for content, the
  // message would fail like the "junk" case above.
  const std::optional<MessageFields> fields = readMessage(buffer, buffer.capacity());
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->text, QStringLiteral("odalı"));
}

}  // namespace
}  // namespace kovela
