// The Bluetooth pairing messages: their bytes, and what a responder or an initiator takes.
#include "bluetooth/QtPrint.h"
#include "protocol/BlePairing.h"

#include <gtest/gtest.h>

namespace kovela::ble {
namespace {

using Kind = PairingMessage::Kind;

// Runs a message of each kind through encode and decode, then feeds decode a table of hand-written
// JSON. The kind named by "t" decides what is required: "pub" for req and res, "box" for key,
// nothing more for ok. A refused input gives an empty optional, and the field checks are skipped
// for it.
TEST(BlePairing, EncodesDecodesAndRefuses) {
  const QByteArray pub("\x04\x01\x02", 3);
  // Members left out of an initializer stay empty and are not written: key carries just its box,
  // and wait, ok and no carry nothing but "t".
  const std::pair<PairingMessage, QByteArray> written[] = {
      {{Kind::req, QStringLiteral("0123456789ab"), QStringLiteral("Ofis"), pub, {}},
       R"({"id":"0123456789ab","name":"Ofis","pub":"BAEC","t":"req"})"},
      {{Kind::res, QStringLiteral("ba9876543210"), QStringLiteral("Ev"), pub, {}}, R"({"id":"ba9876543210","name":"Ev","pub":"BAEC","t":"res"})"},
      {{Kind::key, {}, {}, {}, QByteArray("\xff\xfe", 2)}, R"({"box":"//4=","t":"key"})"},
      {{Kind::wait}, R"({"t":"wait"})"},
      {{Kind::ok}, R"({"t":"ok"})"},
      {{Kind::no}, R"({"t":"no"})"},
  };
  for (const auto& [message, bytes] : written) {
    SCOPED_TRACE(bytes.toStdString());
    EXPECT_EQ(message.encode(), bytes);
    const std::optional<PairingMessage> read = PairingMessage::decode(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, message.kind);
    EXPECT_EQ(read->id, message.id);
    EXPECT_EQ(read->pub, message.pub);
    EXPECT_EQ(read->box, message.box);
  }

  struct Case {
    const char* json;
    std::optional<Kind> kind;  // nothing: refused
    std::optional<QString> name = std::nullopt;
  };
  // A required member must be strict Base64: BAEC gives three bytes, while BAE is a character
  // short and AA AA has a space, so both are refused. A "name" or "id" of the wrong type does not
  // refuse the message; the name then reads as absent.
  const Case cases[] = {
      {R"({"t":"req","pub":"BAEC","name":"Alfa"})", Kind::req, QStringLiteral("Alfa")},
      {R"({"t":"req","pub":"BAEC","name":12,"id":5})", Kind::req},
      {R"({"t":"req","pub":""})", Kind::req},  // an empty key: the pairing refuses it, not the reader
      {R"({"t":"req"})", std::nullopt},
      {R"({"t":"req","pub":"@@@"})", std::nullopt},
      {R"({"t":"res","pub":"BAE"})", std::nullopt},
      {R"({"t":"res","pub":7})", std::nullopt},
      {R"({"t":"key","box":"AAAA"})", Kind::key},
      {R"({"t":"key"})", std::nullopt},
      {R"({"t":"key","box":"AA AA"})", std::nullopt},
      {R"({"t":"hello"})", std::nullopt},
      {R"({"t":1})", std::nullopt},
      {R"([{"t":"ok"}])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const std::optional<PairingMessage> read = PairingMessage::decode(QByteArray(c.json));
    ASSERT_EQ(read.has_value(), c.kind.has_value());
    if (!read) continue;
    EXPECT_EQ(read->kind, *c.kind);
    EXPECT_EQ(read->name, c.name);
  }
  // The filler alone is kMaxBytes long, so the input is over the limit although its "t" is a valid
  // ok. The size is what refuses it.
  EXPECT_FALSE(PairingMessage::decode(R"({"t":"ok","x":")" + QByteArray(PairingMessage::kMaxBytes, 'x') + "\"}"));
}

}  // namespace
}  // namespace kovela::ble
