#include "net/HttpParser.h"
#include "net/NetInfo.h"

#include <gtest/gtest.h>

namespace kovela {
namespace {

TEST(HttpParser, HeadTable) {
  struct Case {
    const char* what;
    QByteArray bytes;
    HeadStatus status;
    qint64 contentLength = 0;
  };
  const Case cases[] = {
      {"no blank line yet", "POST /push HTTP/1.1\r\nContent-Length: 5\r\n", HeadStatus::NeedMore},
      {"complete head", "POST /push HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", HeadStatus::Ready, 5},
      {"one-word request line", "GET\r\n\r\n", HeadStatus::Invalid},
      {"empty request line", "\r\n\r\n", HeadStatus::Invalid},
      {"head that is not UTF-8", "GET / HTTP/1.1\r\nX-A: \xff\xfe\r\n\r\n", HeadStatus::Invalid},
      {"negative length", "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", HeadStatus::Ready, 0},
      {"non-numeric length", "POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", HeadStatus::Ready, 0},
      {"overflowing length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", HeadStatus::Ready, 0},
      {"plus sign", "POST / HTTP/1.1\r\nContent-Length: +7\r\n\r\n", HeadStatus::Ready, 7},
      {"length above the maximum is cut", "POST / HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n", HeadStatus::Ready,
       125'829'120},
      {"spaces around the length", "POST / HTTP/1.1\r\ncontent-length:    12   \r\n\r\n", HeadStatus::Ready, 12},
      {"blank line beyond 64 KiB", "GET / HTTP/1.1\r\nX: " + QByteArray(70'000, 'a') + "\r\n\r\n", HeadStatus::Invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeadResult result = parseHead(c.bytes, 125'829'120);
    EXPECT_EQ(result.status, c.status);
    if (c.status == HeadStatus::Ready) {
      EXPECT_EQ(result.head.contentLength, c.contentLength);
    }
  }
}

TEST(HttpParser, HeaderNamesAreLowerCasedAndTrimmedAndTheLastWins) {
  const HeadResult result =
      parseHead("PUT  /x   HTTP/1.1\r\n X-Meta :  abc \r\nno colon line\r\nAccept: a\r\naccept: b\r\n\r\n", 100);
  ASSERT_EQ(result.status, HeadStatus::Ready);
  EXPECT_EQ(result.head.method, QStringLiteral("PUT"));
  EXPECT_EQ(result.head.target, QStringLiteral("/x"));
  EXPECT_EQ(result.head.headers.value(QStringLiteral("x-meta")), QStringLiteral("abc"));
  EXPECT_EQ(result.head.headers.value(QStringLiteral("accept")), QStringLiteral("b"));
  EXPECT_EQ(result.head.headers.size(), 2);
}

TEST(HttpParser, TargetTable) {
  struct Case {
    const char* target;
    const char* path;
    QMap<QString, QString> query;
  };
  const Case cases[] = {
      {"/api/clip?x=1&x=2&y", "/api/clip", {{QStringLiteral("x"), QStringLiteral("2")}, {QStringLiteral("y"), QString()}}},
      {"/a%20b/%C3%A7", "/a b/ç", {}},
      {"/p?q=%C5%9F+1#frag", "/p", {{QStringLiteral("q"), QStringLiteral("ş+1")}}},
      {"http://host:8080/latest?z=", "/latest", {{QStringLiteral("z"), QString()}}},
      {"/bad%zz", "/", {}},
      {"/bad path", "/", {}},
      {"/ünicode", "/", {}},
      {"/%ff", "/", {}},
      {"", "/", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    QString path;
    QMap<QString, QString> query;
    parseTarget(QString::fromUtf8(c.target), path, query);
    EXPECT_EQ(path, QString::fromUtf8(c.path));
    EXPECT_EQ(query, c.query);
  }
}

TEST(HttpParser, PercentDecodeKeepsOtherCharacters) {
  EXPECT_EQ(percentDecode(QStringLiteral("Rapor%20%C5%9Fubat%2Epdf")), QStringLiteral("Rapor şubat.pdf"));
  EXPECT_EQ(percentDecode(QStringLiteral("çalışma.txt")), QStringLiteral("çalışma.txt"));
  EXPECT_FALSE(percentDecode(QStringLiteral("a%2")));
  EXPECT_FALSE(percentDecode(QStringLiteral("a%C3")));  // half a character
}

TEST(NetInfo, UsualNetworkNamesComeFirstThenByName) {
  QList<std::pair<QString, QString>> entries{{QStringLiteral("utun3"), QStringLiteral("10.8.0.2")},
                                             {QStringLiteral("bridge0"), QStringLiteral("192.168.64.1")},
                                             {QStringLiteral("wlp2s0"), QStringLiteral("192.168.1.7")},
                                             {QStringLiteral("en0"), QStringLiteral("192.168.1.8")},
                                             {QStringLiteral("en0"), QStringLiteral("192.168.1.9")},
                                             {QStringLiteral("docker0"), QStringLiteral("172.17.0.1")},
                                             {QStringLiteral("eth0"), QStringLiteral("10.0.0.5")}};
  NetInfo::sortByPreference(entries);
  QStringList order;
  for (const auto& [name, address] : entries) order.append(name + u' ' + address);
  EXPECT_EQ(order, (QStringList{QStringLiteral("en0 192.168.1.8"), QStringLiteral("en0 192.168.1.9"),
                                QStringLiteral("eth0 10.0.0.5"), QStringLiteral("wlp2s0 192.168.1.7"),
                                QStringLiteral("bridge0 192.168.64.1"), QStringLiteral("docker0 172.17.0.1"),
                                QStringLiteral("utun3 10.8.0.2")}));
}

TEST(NetInfo, LoopbackIsNeverListed) {
  for (const auto& [name, address] : NetInfo::addresses()) {
    EXPECT_FALSE(address.startsWith(QStringLiteral("127."))) << name.toStdString();
  }
}

}  // namespace
}  // namespace kovela
