// The text push's JSON and the fast writer under it, checked against Qt's writer and reader.
#include "bluetooth/QtPrint.h"
#include "core/JsonText.h"
#include "protocol/TextMessage.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace kovela {
namespace {

// Holds the text push's writer and reader to Qt's own JSON code. The same set of awkward texts
// goes through both: JsonWriter must produce Qt's bytes, and TextMessage::decode must recover the
// text Qt's reader would. Hand-written tables then cover input from other writers and input to
// refuse, and the last test decodes from a buffer with spare room behind the message.
QString allControls() {
  QString out;
  // Covers 0x00 to 0x1f, which JSON does not allow unescaped in a string; 0x7f, added after the
  // loop, is a control character that JSON does allow.
  for (char16_t c = 0; c < 0x20; ++c) out.append(QChar(c));
  return out + QChar(0x7f);
}

// Includes a null string, quotes and backslashes, characters outside the basic plane, and 140,002
// characters with an escape in the middle. The lone surrogates are built from QChar because a
// string literal cannot spell them.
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
  // Mixes whole numbers, fractions and extremes, since they are formatted differently.
  // 9007199254740992 is 2^53, above which doubles are 2 apart, so the next entry is its direct
  // neighbour.
  const double numbers[] = {0, 1, -1, 1750000000000.0, 1750000000000.5, 9007199254740992.0, 9007199254740994.0,
                            1e300, 0.1, 1.0 / 3, -2.5e-7};
  for (const QString& text : kTexts) {
    for (double ts : numbers) {
      SCOPED_TRACE(ts);
      const QJsonObject object{{QStringLiteral("from"), QStringLiteral("0123456789ab")}, {QStringLiteral("id"), QStringLiteral("m1")},
                               {QStringLiteral("name"), text.left(40)}, {QStringLiteral("text"), text},
                               {QStringLiteral("ts"), ts}, {QStringLiteral("v"), 1}};
      // The calls follow alphabetical order because that is how QJsonObject orders its members;
      // the comparison is byte for byte.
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
      // Exact equality on purpose: the digits written must lead back to the same double, also for
      // 0.1 and 1.0 / 3.
      EXPECT_EQ(QJsonDocument::fromJson(ours).object().value(QStringLiteral("ts")).toDouble(), ts) << "reads back the same";
    }
  }
}

TEST(TextMessage, EncodesDecodesAndRefuses) {
  // Encoding: the bytes of a push, members in Qt's order.
  const wire::TextMessage sent = wire::TextMessage::make(
      QStringLiteral("merhaba \"dünya\""), QStringLiteral("Ofis"),
      wire::Stamp{QStringLiteral("00112233445566aa"), QStringLiteral("0123456789ab"), 1750000000123.5});
  EXPECT_EQ(sent.encode(), QByteArray(R"({"from":"0123456789ab","id":"00112233445566aa","name":"Ofis","text":"merhaba \"dünya\"","ts":1750000000123.5,"v":1})"));

  // Decoding what Qt writes (and what encode writes): Qt's reader is the reference for what a
  // text becomes, lone surrogates included.
  for (const QString& text : kTexts) {
    const QJsonObject object{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("ts"), 1750000000123.25},
                             {QStringLiteral("text"), text}, {QStringLiteral("name"), QStringLiteral("Ofis")}};
    // Expected is what comes back from Qt, not the original text: a lone surrogate has no valid
    // UTF-8 form and does not survive the trip.
    const QString expected = QJsonDocument::fromJson(QJsonDocument(object).toJson()).object().value(QStringLiteral("text")).toString();
    // The same message from both writers: Qt's, without "from" and "v", and ours, with an absent
    // sender.
    for (const QByteArray& json : {QJsonDocument(object).toJson(QJsonDocument::Compact),
                                   wire::TextMessage::make(text, QStringLiteral("Ofis"), {QStringLiteral("m1"), std::nullopt, 1750000000123.25}).encode()}) {
      const std::optional<wire::TextMessage> message = wire::TextMessage::decode(json);
      ASSERT_TRUE(message);
      EXPECT_EQ(message->text, expected);
      // The message holds its text twice, as QString and as UTF-8, and the two must agree after
      // any replacement.
      EXPECT_EQ(message->textUtf8, expected.toUtf8());
      EXPECT_EQ(message->stamp.ts, 1750000000123.25);
      EXPECT_EQ(message->stamp.id, QStringLiteral("m1"));
      EXPECT_EQ(message->name, QStringLiteral("Ofis"));
    }
  }

  struct Case {
    const char* what;
    QByteArray json;
    std::optional<QString> text;  // nothing: refused
    std::optional<double> ts = std::nullopt;
    std::optional<QString> from = std::nullopt;
  };
  // The last duplicate decides even when its type is wrong: "second" replaces "first", but a null
  // after "x" leaves no text and refuses the message. Only top-level members count, so the "text"
  // and "ts" inside nested values are passed over. Apart from "text", a member of the wrong type
  // is just absent.
  const Case cases[] = {
      {"escapes other writers use", R"({"text":"a\/b\u00e7\ud83d\ude00","ts":5})", QStringLiteral("a/bç😀"), 5},
      {"spaces and another order", " { \"ts\" : 1e3 ,\n \"text\" : \"x\" } ", QStringLiteral("x"), 1000},
      {"the last of duplicates", R"({"text":"first","text":"second","from":1,"from":"p"})", QStringLiteral("second"), std::nullopt, QStringLiteral("p")},
      {"wrong types are absent", R"({"text":"t","ts":"7","id":null,"from":5})", QStringLiteral("t")},
      {"nested values are skipped", R"({"a":{"text":"inner"},"b":[1,{"ts":2}],"text":"outer"})", QStringLiteral("outer")},
      {"an integer time", R"({"text":"","ts":1750000000000})", QString(""), 1750000000000.0},
      {"no text", R"({"ts":1750000000000,"id":"m"})", std::nullopt},
      {"a text that is not a text", R"({"text":5})", std::nullopt},
      {"a text member that went away again", R"({"text":"x","text":null})", std::nullopt},
      {"empty", "", std::nullopt},
      {"an array", "[]", std::nullopt},
      {"a string", "\"text\"", std::nullopt},
      {"cut short", "{\"text\":\"x\"", std::nullopt},
      {"junk after it", "{\"text\":\"x\"} junk", std::nullopt},
      {"not UTF-8", "{\"text\":\"\xff\"}", std::nullopt},
      {"longer than any route's body",
       "{\"text\":\"" + QByteArray(wire::TextMessage::kMaxJson, 'a') + "\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<wire::TextMessage> message = wire::TextMessage::decode(c.json);
    ASSERT_EQ(message.has_value(), c.text.has_value());
    if (!message) continue;
    EXPECT_EQ(message->text, *c.text);
    // Compares optionals, so a row without a time also checks that none was made up.
    EXPECT_EQ(message->stamp.ts, c.ts);
    EXPECT_EQ(message->stamp.from, c.from);
  }
}

TEST(TextMessage, UsesTheRoomAfterTheBytesWithoutTouchingThem) {
  QByteArray buffer(R"({"text":"odalı"})");
  // Counted in bytes, not characters: the dotless i takes two in UTF-8, so the message is 17 bytes
  // long.
  const qsizetype size = buffer.size();
  // Reserving first gives the append below room to write without moving the buffer.
  buffer.reserve(size + kJsonPadding);
  // If the decoder took these bytes for input, the message would be refused like the row with junk
  // after it.
  buffer.append(QByteArray(kJsonPadding, '!'));  // whatever lies after the message
  buffer.truncate(size);
  // The second argument tells decode how much memory the buffer has, at least kJsonPadding bytes
  // more than the message; the message still ends at buffer.size().
  const std::optional<wire::TextMessage> message = wire::TextMessage::decode(buffer, buffer.capacity());
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, QStringLiteral("odalı"));
}

}  // namespace
}  // namespace kovela
