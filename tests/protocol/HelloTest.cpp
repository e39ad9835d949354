// The discovery hello: the JSON it is sealed as, and what a receiver takes from one.
#include "bluetooth/QtPrint.h"
#include "Members.h"
#include "protocol/Hello.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kovela::wire {
namespace {

// Compares the hello's JSON with exact bytes, reads it back, and then tries variants of one good
// hello that differ in a single member. Sender, time and type are required; name, port and
// addresses may be missing. The members are not equally lenient: a name or port of the wrong type
// is ignored, but an address list of the wrong type refuses the hello.
QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Parses afresh on each call, so a row that changes the object cannot affect another. The members
// are not in Qt's order, which makes no difference once they are in a QJsonObject.
QJsonObject good() {
  return QJsonDocument::fromJson(R"({"type":"hello","from":"0123456789ab","name":"Ofis","port":47820,"ts":1750000000000.5,)"
                                 R"("ver":"1.2.3","ips":["192.168.1.7","10.0.0.2"]})")
      .object();
}

// The good hello with one member replaced, or removed when the value is QJsonValue::Undefined.
QJsonObject with(const char* key, const QJsonValue& value) { return withMember(good(), key, value); }

TEST(Hello, EncodesDecodesAndRefuses) {
  // Encoding: every member, as Qt writes the object the hello is sealed as.
  const Hello ours{QStringLiteral("0123456789ab"), QStringLiteral("Ofis"), kHttpPort, 1750000000000.5, QStringLiteral("1.2.3"),
                   QStringList{QStringLiteral("192.168.1.7"), QStringLiteral("10.0.0.2")}};
  EXPECT_EQ(compact(ours.toJson()), QByteArray(R"({"from":"0123456789ab","ips":["192.168.1.7","10.0.0.2"],"name":"Ofis",)"
                                               R"("port":47820,"ts":1750000000000.5,"type":"hello","ver":"1.2.3"})"));
  // Absent name, version and addresses are written as empty ones, so the JSON no longer tells
  // absent from empty.
  EXPECT_EQ(compact(Hello{QStringLiteral("a"), std::nullopt, 8080, 5, std::nullopt, std::nullopt}.toJson()),
            QByteArray(R"({"from":"a","ips":[],"name":"","port":8080,"ts":5,"type":"hello","ver":""})"));

  const std::optional<Hello> read = Hello::fromJson(ours.toJson());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->from, ours.from);
  EXPECT_EQ(read->name, ours.name);
  EXPECT_EQ(read->port, ours.port);
  EXPECT_EQ(read->ts, ours.ts);
  EXPECT_EQ(read->version, ours.version);
  EXPECT_EQ(read->ips, ours.ips);

  // What a hello may lack or get wrong and still be taken.
  struct Taken {
    const char* what;
    QJsonObject hello;
    std::optional<QString> name;
    int port;
    // Empty optional when "ips" is missing, but an empty list when the sender wrote []; the table
    // keeps the two apart.
    std::optional<QStringList> ips;
  };
  const QStringList both{QStringLiteral("192.168.1.7"), QStringLiteral("10.0.0.2")};
  // A port counts only as a whole number from 1 to 65535. Anything else, such as 0, 65536, 8080.5
  // or the text "8080", is replaced by 47820, and the hello is still taken.
  const Taken taken[] = {
      {"no name", with("name", QJsonValue::Undefined), std::nullopt, 47820, both},
      {"a name that is not a text", with("name", 5), std::nullopt, 47820, both},
      {"no addresses", with("ips", QJsonValue::Undefined), QStringLiteral("Ofis"), 47820, std::nullopt},
      {"no addresses at all", with("ips", QJsonArray()), QStringLiteral("Ofis"), 47820, QStringList()},
      {"port 1", with("port", 1), QStringLiteral("Ofis"), 1, both},
      {"port 65535", with("port", 65535), QStringLiteral("Ofis"), 65535, both},
      {"port 0", with("port", 0), QStringLiteral("Ofis"), 47820, both},
      {"port 65536", with("port", 65536), QStringLiteral("Ofis"), 47820, both},
      {"port -1", with("port", -1), QStringLiteral("Ofis"), 47820, both},
      {"port 1e20", with("port", 1e20), QStringLiteral("Ofis"), 47820, both},
      {"port 8080.5", with("port", 8080.5), QStringLiteral("Ofis"), 47820, both},
      {"port as text", with("port", QStringLiteral("8080")), QStringLiteral("Ofis"), 47820, both},
      {"no port", with("port", QJsonValue::Undefined), QStringLiteral("Ofis"), 47820, both},
  };
  for (const Taken& c : taken) {
    SCOPED_TRACE(c.what);
    const std::optional<Hello> hello = Hello::fromJson(c.hello);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->name, c.name);
    EXPECT_EQ(hello->port, c.port);
    EXPECT_EQ(hello->ips, c.ips);
  }

  // What makes it no hello.
  QJsonArray tooMany;
  // The <= makes kMaxIps + 1 entries, one over the limit. Splitting i by 250 keeps each address
  // well formed and different: i = 251 gives 10.0.1.1.
  for (int i = 0; i <= Hello::kMaxIps; ++i) tooMany.append(QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250));
  // One bad entry is enough to refuse the list, and with it the hello: the row with 7 after a good
  // address is not cut down to the good one.
  const std::pair<const char*, QJsonObject> refused[] = {
      {"no type", with("type", QJsonValue::Undefined)},
      {"another type", with("type", QStringLiteral("push"))},
      {"no sender", with("from", QJsonValue::Undefined)},
      {"a sender that is not a text", with("from", 12)},
      {"no time", with("ts", QJsonValue::Undefined)},
      {"a time as text", with("ts", QStringLiteral("1750000000000"))},
      {"addresses that are not a list", with("ips", QStringLiteral("192.168.1.7"))},
      {"an address that is not a text", with("ips", QJsonArray{QStringLiteral("192.168.1.7"), 7})},
      {"more addresses than a machine has", with("ips", tooMany)},
      {"an empty object", QJsonObject()},
  };
  for (const auto& [what, hello] : refused) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(Hello::fromJson(hello));
  }
}

}  // namespace
}  // namespace kovela::wire
