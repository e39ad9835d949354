// The input link's frames, its messages and its handshake.
#include "bluetooth/QtPrint.h"
#include "protocol/LinkFrames.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kovela::wire {
namespace {

// Tests the input link from the outside in: the length header of a frame, the counted JSON
// messages, and the hello and welcome that open a link. Each decoder returns an empty optional for
// input it refuses, and the tables pair raw input with the expected result. Frames and messages
// are strict about lengths and counters, while the handshake requires a matching "t" and a text
// "c" and fills in the rest.
QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }
// Text that is not a JSON object gives an empty object here, so the rows must be well formed to
// test what they name.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(LinkFrames, EncodesDecodesAndRefuses) {
  // A frame: the block's length, big-endian, then the block.
  EXPECT_EQ(linkFrame("abc"), QByteArray("\0\0\0\3abc", 7));
  // 65536 is 0x00010000, hence the header bytes 0, 1, 0, 0.
  EXPECT_EQ(linkFrame(QByteArray(65536, 'x')).left(4), QByteArray("\0\1\0\0", 4));
  // The explicit sizes are needed because the headers contain zero bytes, which would end a plain
  // C string. Lengths from 1 to 65536 are accepted; 0, 65537 and a header of three bytes are
  // refused.
  const std::pair<QByteArray, std::optional<quint32>> lengths[] = {
      {QByteArray("\0\0\0\1", 4), 1},
      {QByteArray("\0\1\0\0", 4), 65536},
      {QByteArray("\0\0\0\0", 4), std::nullopt},
      {QByteArray("\0\1\0\1", 4), std::nullopt},
      {QByteArray("\xff\xff\xff\xff", 4), std::nullopt},
      {QByteArray("\0\0\1", 3), std::nullopt},
  };
  for (const auto& [header, length] : lengths) {
    SCOPED_TRACE(header.toHex().toStdString());
    EXPECT_EQ(linkFrameLength(header), length);
  }

  // Messages: compact JSON with the counter.
  EXPECT_EQ(encodeLinkMessage(object(R"({"t":"m","x":1.5,"y":-2})"), 3), QByteArray(R"({"n":3,"t":"m","x":1.5,"y":-2})"));
  // The counter must be a whole number that fits qint64: 2.0 counts as 2, but 2.5, the text "1"
  // and 1e19, which is past the largest qint64, are refused. A message without "n" is refused too.
  const std::pair<const char*, std::optional<qint64>> messages[] = {
      {R"({"t":"ping","n":0})", 0},
      {R"({"t":"ping","n":2.0})", 2},
      {R"({"t":"ping","n":9007199254740993})", 9007199254740993},  // Qt keeps whole numbers exact
      {R"({"t":"ping","n":2.5})", std::nullopt},
      {R"({"t":"ping","n":"1"})", std::nullopt},
      {R"({"t":"ping","n":1e19})", std::nullopt},
      {R"({"t":"ping"})", std::nullopt},
      {R"([{"n":1}])", std::nullopt},
      {R"({"n":1)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [json, n] : messages) {
    SCOPED_TRACE(json);
    const std::optional<LinkMessage> message = decodeLinkMessage(QByteArray(json));
    ASSERT_EQ(message.has_value(), n.has_value());
    if (message) {
      EXPECT_EQ(message->n, *n);
    }
  }
  // Valid JSON with a valid counter, but the filler alone is kMaxLinkFrame bytes, so the message
  // is over the limit.
  EXPECT_FALSE(decodeLinkMessage(R"({"n":1,"t":")" + QByteArray(kMaxLinkFrame, 'a') + "\"}"));
}

// Encodes both handshake messages, then decodes good and damaged ones, including each kind given
// to the other's reader.
TEST(LinkFrames, HandshakeMessages) {
  const LinkHello hello{QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA=="), QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQ=="),
                        QStringLiteral("0123456789ab"), QStringLiteral("Ofis"), QStringLiteral("win")};
  EXPECT_EQ(compact(hello.toJson()), QByteArray(R"({"c":"AAAAAAAAAAAAAAAAAAAAAA==","cc":"AQEBAQEBAQEBAQEBAQEBAQ==",)"
                                                R"("from":"0123456789ab","name":"Ofis","os":"win","t":"hello"})"));
  EXPECT_EQ(compact(LinkWelcome{QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQ=="), QStringLiteral("win")}.toJson()),
            QByteArray(R"({"c":"AQEBAQEBAQEBAQEBAQEBAQ==","os":"win","t":"welcome"})"));

  // Both handshake messages read into one row: a welcome has only "c" and "os".
  struct Case {
    const char* json;
    bool welcome;
    std::optional<LinkHello> read;
  };
  // Builds the expected row; its optional is set even when all texts are empty, as an accepted
  // welcome with an empty "c" needs.
  const auto taken = [](const char* c, const char* cc, const char* from, const char* name, const char* os) {
    return std::optional<LinkHello>(LinkHello{QString::fromUtf8(c), QString::fromUtf8(cc), QString::fromUtf8(from),
                                              QString::fromUtf8(name), QString::fromUtf8(os)});
  };
  // For a hello, a missing or mistyped "cc" or "from" reads as empty, "name" as "?" and "os" as
  // "mac". An empty "c" is accepted in a welcome; a missing or numeric one is not.
  const Case cases[] = {
      {R"({"t":"hello","c":"x","cc":"y","from":"f","name":"N","os":"win","n":0})", false, taken("x", "y", "f", "N", "win")},
      {R"({"t":"hello","c":"x"})", false, taken("x", "", "", "?", "mac")},
      {R"({"t":"hello","c":"x","cc":1,"from":2,"name":3,"os":4})", false, taken("x", "", "", "?", "mac")},
      {R"({"t":"hello","c":5})", false, std::nullopt},
      {R"({"t":"hello"})", false, std::nullopt},
      {R"({"t":"welcome","c":"x"})", false, std::nullopt},
      {R"({"c":"x"})", false, std::nullopt},
      {R"({"t":"welcome","c":"y","os":"win"})", true, taken("y", "", "", "", "win")},
      {R"({"t":"welcome","c":""})", true, taken("", "", "", "", "mac")},
      {R"({"t":"welcome","c":5})", true, std::nullopt},
      {R"({"t":"welcome"})", true, std::nullopt},
      {R"({"t":"hello","c":"y"})", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::optional<LinkHello> read;
    // If the welcome is refused, neither branch assigns, so read stays empty and matches a row
    // that expects a refusal.
    if (!c.welcome) {
      read = LinkHello::fromJson(object(c.json));
    } else if (const std::optional<LinkWelcome> welcome = LinkWelcome::fromJson(object(c.json))) {
      // The null QStrings stand for members a welcome lacks; Qt compares them equal to the empty
      // texts in the row.
      read = LinkHello{welcome->challenge, QString(), QString(), QString(), welcome->os};
    }
    ASSERT_EQ(read.has_value(), c.read.has_value());
    if (!read) continue;
    EXPECT_EQ(read->challenge, c.read->challenge);
    EXPECT_EQ(read->ownChallenge, c.read->ownChallenge);
    EXPECT_EQ(read->from, c.read->from);
    EXPECT_EQ(read->name, c.read->name);
    EXPECT_EQ(read->os, c.read->os);
  }
}

}  // namespace
}  // namespace kovela::wire
