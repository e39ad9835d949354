/*
 * Checks the updater's public key and its signature test against signatures made by the openssl
 * command line. The fixture signs with the private test key, while UpdateKey is given only the
 * public one. A good signature is accepted first, and the refusals then mostly alter that
 * signature or the signed bytes.
 */
#include "updater/UpdateKey.h"

#include "ReleaseFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using namespace kovela::testing;

// Its expiry is counted from the start of the test run, so the bytes differ between runs and the
// signatures have to be made afresh.
const QByteArray kManifest = manifestJson(QStringLiteral("2.0.0"), QStringLiteral("https://h/a.tar.gz"), QString(64, u'a'));

TEST(UpdateKey, AcceptsOnlyAnUncompressedPointOnTheCurve) {
  ASSERT_TRUE(UpdateKey::fromBase64(testPublicKey()));
  const QByteArray point = QByteArray::fromBase64(testPublicKey().toLatin1());
  QByteArray offCurve = point;
  // The point is 65 bytes: 0x04, 32 of X, 32 of Y. Index 64 is the last byte of Y, so length and
  // prefix stay right and only the curve equation fails.
  offCurve[64] = char(offCurve[64] ^ 0x01);
  // Prefix and X alone, 1 + 32 = 33 bytes: a standard encoding, refused for its form.
  QByteArray compressed = point.left(33);
  compressed[0] = 0x02;
  const QString cases[] = {
      QString(),
      QStringLiteral("not base64!"),
      QString::fromLatin1(point.left(64).toBase64()),
      QString::fromLatin1(offCurve.toBase64()),
      QString::fromLatin1(compressed.toBase64()),
      QString::fromLatin1((QByteArray(1, 0x03) + point.mid(1)).toBase64()),
      testPublicKey() + QStringLiteral("\n"),
  };
  for (const QString& text : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_FALSE(UpdateKey::fromBase64(text));
  }
}

TEST(UpdateKey, VerifiesTheExactServedBytesAgainstAnOpensslSignature) {
  const UpdateKey key = *UpdateKey::fromBase64(testPublicKey());
  const QByteArray signature = signatureFile(kManifest);
  EXPECT_TRUE(key.verify(kManifest, signature));
  EXPECT_TRUE(key.verify(kManifest, signature.trimmed())) << "without the line break";
  EXPECT_TRUE(key.verify(kManifest, " \r\n\t" + signature.trimmed() + "\r\n\r\n")) << "white space around it";

  QTemporaryDir dir;
  const QString otherKey = dir.filePath(QStringLiteral("other.pem"));
  tool(QStringLiteral("openssl"), {"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", otherKey});
  const QByteArray der = QByteArray::fromBase64(signature.trimmed());
  QByteArray flipped = der;
  // The last byte belongs to the signature's second number. The DER lengths stay valid, so the
  // refusal must come from the signature check, not from decoding.
  flipped[flipped.size() - 1] = char(flipped.back() ^ 0x01);

  struct Case {
    const char* what;
    QByteArray body;
    QByteArray signature;
  };
  const Case cases[] = {
      {"a signature over other bytes", kManifest, signatureFile(kManifest + " ")},
      {"the same JSON with other white space", QByteArray(kManifest).replace("\n  ", "\n    "), signature},
      {"one changed byte of the manifest", QByteArray(kManifest).replace("2.0.0", "2.0.1"), signature},
      {"another key's signature", kManifest, signatureFile(kManifest, otherKey)},
      {"a flipped signature byte", kManifest, flipped.toBase64()},
      {"bytes after the DER value", kManifest, (der + '\0').toBase64()},
      {"not base64", kManifest, "@@@@"},
      {"base64 with a break inside", kManifest, signature.left(20) + "\n" + signature.mid(20)},
      {"an empty file", kManifest, ""},
      {"a raw (not DER) signature", kManifest, QByteArray(64, 'A').toBase64()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(key.verify(c.body, c.signature));
  }
}

}  // namespace
}  // namespace kovela
