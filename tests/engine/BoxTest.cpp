/*
 * Checks Box and the strict Base64 decoder from two sides. The interop tests run a Python program
 * and the openssl tool as separate processes and compare derived keys, envelopes and blobs in both
 * directions, so a mistake made alike in sealing and opening can't hide. The other tests stay in
 * the process: they alter sealed data, keys and envelope members one at a time and expect a
 * refusal. Refusal shows as an empty optional, which is kept apart from a successful result that
 * happens to be empty.
 */
#include "core/Base64.h"
#include "core/Box.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kovela {
namespace {

// Already in normalised form (upper case, hyphens, no blanks), so it can go straight to deriveKey
// and to openssl.
const QString kKey = QStringLiteral("ABCD-EFGH-JKLM-NPQR");

// One shared instance: the key derivation is deliberately slow.
const Box& box() {
  static const Box instance(kKey);
  return instance;
}

// Runs the independent cipher (python3-cryptography) with the given input.
QByteArray peer(const QStringList& args, const QByteArray& input = {}) {
  // A failed expectation does not leave the function; the output so far is still returned and the
  // caller's comparison reports too. ASSERT_ macros can't be used here because they need a void
  // function.
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral(KOVELA_BOX_PEER)} + args);
  EXPECT_TRUE(process.waitForStarted());
  process.write(input);
  // Closing the channel gives the other program the end of its input; one that reads until then
  // would otherwise never finish.
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

// Bytes that are not a JSON object give an empty object here, not an error.
QJsonObject envelopeOf(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).object(); }
QByteArray toJson(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

TEST(BoxInterop, DerivedKeyEqualsIndependentPbkdf2) {
  // The peer gets the key as typed, so both sides must agree on trimming, letter case and the
  // encoding of letters outside ASCII, not just on the derivation.
  for (const QString& key : {kKey, QStringLiteral("  abcd-efgh-jklm-npqr \n"), QStringLiteral("şifre")}) {
    SCOPED_TRACE(key.toStdString());
    const Box::Key derived = Box::deriveKey(Box::normalizeKey(key));
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(derived.data()), 32).toHex();
    EXPECT_EQ(hex, peer({QStringLiteral("derive"), key}).trimmed());
  }
}

TEST(BoxInterop, DerivedKeyEqualsOpensslCommandLine) {
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"), QStringLiteral("-kdfopt"),
                 QStringLiteral("digest:SHA256"), QStringLiteral("-kdfopt"), QStringLiteral("pass:") + kKey,
                 QStringLiteral("-kdfopt"), QStringLiteral("salt:morvelta-x7k2"), QStringLiteral("-kdfopt"),
                 QStringLiteral("iter:100000"), QStringLiteral("PBKDF2")});
  ASSERT_TRUE(openssl.waitForFinished(60000));
  // The tool prints upper-case pairs with colons between them: "AB:CD" becomes "abcd", the form
  // that toHex() gives.
  const QByteArray printed = openssl.readAllStandardOutput().trimmed().replace(':', "").toLower();
  const Box::Key derived = Box::deriveKey(kKey);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(derived.data()), 32).toHex(), printed);
}

TEST(BoxInterop, EnvelopesCrossBothWays) {
  // Letters outside ASCII and a number with a fraction are where two JSON writers could differ.
  // The number fits a double exactly, so comparing for equality is sound.
  const QJsonObject message{{QStringLiteral("text"), QStringLiteral("Merhaba dünya ğüşiöç")},
                            {QStringLiteral("ts"), 1750000000123.5},
                            {QStringLiteral("v"), 1}};
  const std::optional<QByteArray> sealed = box().seal(message);
  ASSERT_TRUE(sealed);
  // Compared as parsed objects, so member order and spacing in the peer's output don't matter.
  EXPECT_EQ(QJsonDocument::fromJson(peer({QStringLiteral("open"), kKey}, *sealed)).object(), message);

  // Sealed by the independent side with a lower-case, padded copy of the key.
  const QByteArray theirs = peer({QStringLiteral("seal"), QStringLiteral(" abcd-efgh-jklm-npqr\n")}, toJson(message));
  const std::optional<QJsonObject> opened = box().open(theirs);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, message);
}

TEST(BoxInterop, BlobsCrossBothWays) {
  QByteArray content(70'000, Qt::Uninitialized);
  // The shifted part makes neighbouring 256-byte blocks differ: byte 0 is 0, while byte 256 is 0 ^
  // 1 = 1. Blocks that were swapped or repeated next to each other would show up in the
  // comparison.
  for (int i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) ^ (i >> 8));
  const std::optional<QByteArray> sealed = box().sealBytes(content);
  ASSERT_TRUE(sealed);
  // The overhead is fixed: 70,000 bytes become 70,028.
  EXPECT_EQ(sealed->size(), content.size() + 28);
  EXPECT_EQ(peer({QStringLiteral("open-bytes"), kKey}, *sealed), content);

  const std::optional<QByteArray> opened = box().openBytes(peer({QStringLiteral("seal-bytes"), kKey}, content));
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, content);
}

// The peer seals these texts under the right key, so it is the decrypted content that has to make
// open() fail: an array, a bare string and broken JSON.
TEST(BoxInterop, PlaintextThatIsNotAnObjectFailsOpen) {
  for (const QByteArray& plain : {QByteArray("[1,2]"), QByteArray("\"text\""), QByteArray("{bad json")}) {
    SCOPED_TRACE(plain.toStdString());
    EXPECT_FALSE(box().open(peer({QStringLiteral("seal"), kKey}, plain)));
  }
}

TEST(Box, AnotherKeyOpensNothing) {
  const Box other(QStringLiteral("ZZZZ-EFGH-JKLM-NPQR"));
  const QByteArray envelope = *box().seal({{QStringLiteral("a"), 1}});
  EXPECT_FALSE(other.open(envelope));
  EXPECT_FALSE(other.openBytes(*box().sealBytes("abc")));
  // Shows that the envelope was good, so the refusals above come from the key.
  EXPECT_TRUE(box().open(envelope));
}

TEST(Box, EmptyBlobIsExactly28BytesAndShorterIsRejected) {
  const QByteArray sealed = *box().sealBytes({});
  // Has to stop the test on failure, because first(27) below needs at least 27 bytes.
  ASSERT_EQ(sealed.size(), 28);
  const std::optional<QByteArray> opened = box().openBytes(sealed);
  // An empty blob opens to a present but empty value; a failure has no value at all.
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->isEmpty());
  EXPECT_FALSE(box().openBytes(sealed.first(27)));
  EXPECT_FALSE(box().openBytes({}));
}

TEST(Box, EveryFlippedBlobByteIsRejected) {
  const QByteArray sealed = *box().sealBytes("fourteen bytes");
  // 14 bytes of content plus 28 make 42 positions, tried with the lowest and the highest bit: 84
  // altered blobs. No part of the blob may go unchecked.
  for (int i = 0; i < sealed.size(); ++i) {
    for (unsigned char bit : {0x01, 0x80}) {
      QByteArray tampered = sealed;
      tampered[i] = static_cast<char>(tampered[i] ^ bit);
      EXPECT_FALSE(box().openBytes(tampered)) << "byte " << i << " bit " << int(bit);
    }
  }
  EXPECT_FALSE(box().openBytes(sealed + 'x')) << "an appended byte changes the ciphertext";
}

TEST(Box, EveryFlippedEnvelopeByteIsRejected) {
  const QJsonObject envelope = envelopeOf(*box().seal({{QStringLiteral("text"), QStringLiteral("hello")}}));
  for (const char* member : {"iv", "tag", "data"}) {
    // The change is made to the decoded bytes and encoded again, so the text stays valid Base64.
    // The refusal then has to come from the cipher's check and not from the decoder.
    const QByteArray raw = *base64DecodeStrict(envelope.value(QLatin1String(member)).toString().toLatin1());
    for (int i = 0; i < raw.size(); ++i) {
      QByteArray tampered = raw;
      tampered[i] = static_cast<char>(tampered[i] ^ 0x04);
      QJsonObject changed = envelope;
      changed.insert(QLatin1String(member), QString::fromLatin1(base64Encode(tampered)));
      EXPECT_FALSE(box().open(toJson(changed))) << member << " byte " << i;
    }
  }
}

TEST(Box, MalformedEnvelopesAreRejected) {
  const QJsonObject good = envelopeOf(*box().seal({{QStringLiteral("text"), QStringLiteral("hi")}}));
  // The unchanged envelope must survive being parsed and written again; otherwise the cases below
  // would fail for that reason and prove nothing.
  ASSERT_TRUE(box().open(toJson(good)));
  const QString tag = good.value(QStringLiteral("tag")).toString();
  struct Case {
    const char* what;
    const char* member;
    // Undefined stands for removing the member, unlike Null, which is stored as a JSON null.
    QJsonValue value;
  };
  // A 16-byte tag is 24 characters of Base64. The line break and the space go in after 8 of them,
  // between two groups of four, so a decoder that skips blanks would get the right tag back and
  // accept it. Cutting the padding leaves 22 characters that still carry all 16 bytes.
  const Case cases[] = {
      {"iv is a number", "iv", 5},
      {"iv missing", "iv", QJsonValue::Undefined},
      {"tag is not base64", "tag", QStringLiteral("not base64!")},
      {"tag with a line break", "tag", tag.left(8) + u'\n' + tag.mid(8)},
      {"tag with a space", "tag", tag.left(8) + u' ' + tag.mid(8)},
      {"tag without its padding", "tag", tag.left(tag.size() - 2)},  // a 16-byte tag ends in "=="
      {"iv of 16 bytes", "iv", QString::fromLatin1(base64Encode(QByteArray(16, 'a')))},
      {"padding inside the text", "data", QStringLiteral("AA==AAAA")},
      {"data is null", "data", QJsonValue::Null},
      {"non-ASCII in data", "data", QStringLiteral("QUFB\u00e7")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QJsonObject changed = good;
    if (c.value.isUndefined()) {
      changed.remove(QLatin1String(c.member));
    } else {
      changed.insert(QLatin1String(c.member), c.value);
    }
    EXPECT_FALSE(box().open(toJson(changed)));
  }
  // These fail before a member can be looked at: JSON that is no object, text that is no JSON, and
  // no bytes at all.
  EXPECT_FALSE(box().open("[]"));
  EXPECT_FALSE(box().open("not json"));
  EXPECT_FALSE(box().open(QByteArray()));
}

// Case and surrounding blanks are forgiven, hyphens are not: the same 16 symbols without them are
// another key. A missing key and an empty one are refused, as is a key that differs in its last
// letter.
TEST(Box, CheckKeyNormalisesAndComparesWholeDigest) {
  EXPECT_TRUE(box().checkKey(kKey));
  EXPECT_TRUE(box().checkKey(QStringLiteral("  abcd-efgh-jklm-npqr\r\n")));
  EXPECT_FALSE(box().checkKey(std::nullopt));
  EXPECT_FALSE(box().checkKey(QString()));
  EXPECT_FALSE(box().checkKey(QStringLiteral("ABCD-EFGH-JKLM-NPQS")));
  EXPECT_FALSE(box().checkKey(QStringLiteral("ABCDEFGHJKLMNPQR")));
}

TEST(Box, GeneratedKeysHaveTheFormAndUseTheWholeAlphabet) {
  // The alphabet leaves out I, O, 0 and 1: 24 letters and 8 digits, 32 symbols.
  static const QRegularExpression form(QStringLiteral("^([A-HJ-NP-Z2-9]{4}-){3}[A-HJ-NP-Z2-9]{4}$"));
  QHash<QChar, int> seen;
  for (int i = 0; i < 400; ++i) {
    const QString key = Box::generateKey();
    ASSERT_TRUE(form.match(key).hasMatch()) << key.toStdString();
    // A new key must already be in normal form, or the key shown and the key compared would
    // differ.
    EXPECT_EQ(Box::normalizeKey(key), key);
    for (QChar c : key) {
      if (c != u'-') ++seen[c];
    }
  }
  // 6,400 symbols over 32: each should appear about 200 times; a missing or doubled symbol
  // (a biased or truncated alphabet) falls far outside this band.
  EXPECT_EQ(seen.size(), 32);
  // With 200 expected, the standard deviation is about 14 (the root of 6,400 × 1/32 × 31/32). The
  // limits lie more than five deviations away, so an even generator practically never fails here.
  for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
    EXPECT_GT(it.value(), 120) << QString(it.key()).toStdString();
    EXPECT_LT(it.value(), 290) << QString(it.key()).toStdString();
  }
}

TEST(Base64, StrictDecodingTable) {
  struct Case {
    const char* text;
    // nullopt means the text must be refused; empty bytes are a valid result, as the first row
    // shows.
    std::optional<QByteArray> expected;
  };
  // Accepted text is in the standard alphabet, in whole groups of four, with padding only at the
  // end. "+/+/" holds the values 62, 63, 62, 63, whose 24 bits are fb ff bf. Blanks, line breaks
  // and the URL variant's "-" and "_" are refused, not skipped.
  const Case cases[] = {
      {"", QByteArray()},
      {"Zg==", QByteArray("f")},
      {"Zm8=", QByteArray("fo")},
      {"Zm9v", QByteArray("foo")},
      {"Zm9vYg==", QByteArray("foob")},
      {"+/+/", QByteArray::fromHex("fbffbf")},
      {"Zg", std::nullopt},
      {"Zg=", std::nullopt},
      {"Zg===", std::nullopt},
      {"Z===", std::nullopt},
      {"====", std::nullopt},
      {"Zm9v\n", std::nullopt},
      {" Zm9v", std::nullopt},
      {"Zm 9v", std::nullopt},
      {"Zm9-", std::nullopt},
      {"Zm9_", std::nullopt},
      {"Zg==Zm9v", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base64DecodeStrict(QByteArray(c.text)), c.expected);
  }
}

}  // namespace
}  // namespace kovela
