// The Bluetooth info value: what a peripheral publishes and what a central takes from it.
#include "bluetooth/QtPrint.h"
#include "protocol/BleInfo.h"

#include <gtest/gtest.h>

namespace kovela::wire {
namespace {

// Checks both directions of the info value: encode against exact bytes, then decode against a
// table of good, damaged and refused inputs. The table fixes one rule: "id" and "name" must be
// texts or the whole value is refused, while a missing or malformed "s" costs only the hello. The
// length limit is checked with JSON that would otherwise be accepted.
TEST(BleInfo, EncodesDecodesAndRefuses) {
  // The bytes 01 02 ff become the four Base64 characters AQL/, so the row below with AQL is one
  // character short and yields no hello.
  EXPECT_EQ((BleInfo{QStringLiteral("0123456789ab"), QStringLiteral("Ofis"), QByteArray("\x01\x02\xff", 3)}.encode()),
            QByteArray(R"({"id":"0123456789ab","name":"Ofis","s":"AQL/","v":1})"));
  // An absent hello is still written, as an empty "s", and decode turns that empty text back into
  // no hello.
  EXPECT_EQ((BleInfo{QStringLiteral("0123456789ab"), QStringLiteral("Ofis"), std::nullopt}.encode()),
            QByteArray(R"({"id":"0123456789ab","name":"Ofis","s":"","v":1})"));

  struct Case {
    const char* what;
    QByteArray bytes;
    bool taken;
    std::optional<QByteArray> hello = std::nullopt;
  };
  const Case cases[] = {
      {"a paired machine", R"({"v":1,"id":"a","name":"N","s":"AQL/"})", true, QByteArray("\x01\x02\xff", 3)},
      {"no hello", R"({"v":1,"id":"a","name":"N","s":""})", true},
      {"no s", R"({"id":"a","name":"N"})", true},
      {"s not strict Base64", R"({"id":"a","name":"N","s":"AQL"})", true},
      {"s with a line break", R"({"id":"a","name":"N","s":"AQ\nL/"})", true},
      {"s not a text", R"({"id":"a","name":"N","s":5})", true},
      {"no id", R"({"name":"N","s":"AQL/"})", false},
      {"an id that is not a text", R"({"id":1,"name":"N"})", false},
      {"no name", R"({"id":"a"})", false},
      {"not JSON", "Kovela", false},
      {"an array", R"([{"id":"a","name":"N"}])", false},
      {"longer than any info value",
       R"({"id":"a","name":"N","x":")" + QByteArray(BleInfo::kMaxBytes, 'x') + "\"}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<BleInfo> info = BleInfo::decode(c.bytes);
    // ASSERT ends the test on a mismatch, so c.hello is not compared for a row that was wrongly
    // taken or refused.
    ASSERT_EQ(info.has_value(), c.taken);
    if (!info) continue;
    EXPECT_EQ(info->id, QStringLiteral("a"));
    EXPECT_EQ(info->name, QStringLiteral("N"));
    EXPECT_EQ(info->hello, c.hello);
  }
}

}  // namespace
}  // namespace kovela::wire
