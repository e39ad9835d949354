// The pairing key schedule (against python3-cryptography), the sealed key, and the responder's
// record: who may replace it, what a read answers, when the key is adopted.
#include "QtPrint.h"
#include "bluetooth/PairingCrypto.h"
#include "bluetooth/PairingResponder.h"
#include "core/Base64.h"
#include "protocol/BlePairing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace kovela::ble {
namespace {

// Fixed private scalars of 32 bytes each. With random keys the Python side could not derive the
// same values from its arguments, and a failure could not be repeated.
const QByteArray kScalarA = QByteArray::fromHex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
const QByteArray kScalarB = QByteArray::fromHex("519b423d715f8b581f4fa8ee59f4771a5b44c8130b4e3eacca54a56dda72b464");

// Runs the Python peer with both scalars and the code label, followed by any extra arguments, and
// reads one JSON object from its standard output. A timeout or a non-zero exit records a failure
// and returns an empty object, so the caller's comparisons fail as well instead of crashing.
QJsonObject runPeer(const QStringList& extra = {}) {
  QProcess peer;
  peer.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(KOVELA_PAIRING_PEER), QString::fromLatin1(kScalarA.toHex()),
                                                             QString::fromLatin1(kScalarB.toHex()), QString::fromLatin1(kCodeLabel)} +
                                                     extra);
  if (!peer.waitForFinished(20'000) || peer.exitCode() != 0) {
    ADD_FAILURE() << peer.readAllStandardError().toStdString();
    return {};
  }
  return QJsonDocument::fromJson(peer.readAllStandardOutput()).object();
}

// An absent member ends up as an empty array, which cannot equal a real key, so a missing result
// shows up as a failed comparison.
QByteArray hex(const QJsonObject& o, const char* member) { return QByteArray::fromHex(o.value(QLatin1String(member)).toString().toLatin1()); }

TEST(PairingCryptoTest, BothSidesAgreeWithAnIndependentImplementation) {
  const auto a = P256KeyPair::fromPrivate(kScalarA), b = P256KeyPair::fromPrivate(kScalarB);
  ASSERT_TRUE(a && b);
  const QByteArray pa = a->publicKey(), pb = b->publicKey();
  // An uncompressed P-256 point: one prefix byte, then 32 bytes each for X and Y.
  ASSERT_EQ(pa.size(), 65);
  // The first two arguments are one's own key pair and the other side's public key, so they change
  // places between the two calls. The last two are the initiator's and the responder's public keys
  // and stay in that order on both sides; otherwise the results would differ.
  const auto initiator = derivePairing(*a, pb, pa, pb);
  const auto responder = derivePairing(*b, pa, pa, pb);
  ASSERT_TRUE(initiator && responder);
  EXPECT_EQ(initiator->pairKey, responder->pairKey);
  EXPECT_EQ(initiator->code, responder->code);

  const QJsonObject py = runPeer();
  EXPECT_EQ(hex(py, "pubA"), pa);
  EXPECT_EQ(hex(py, "pubB"), pb);
  EXPECT_EQ(hex(py, "pairKey"), initiator->pairKey);
  EXPECT_EQ(py.value(QStringLiteral("code")).toString(), initiator->code);
  EXPECT_EQ(py.value(QStringLiteral("codeB")).toString(), initiator->code);

  // The roles of the two public keys matter, in the HKDF info and in the code digest.
  const auto swapped = derivePairing(*a, pb, pb, pa);
  // The key pair and the peer's key are the same as before, so the shared secret is too. Any
  // difference comes from the order of the last two arguments alone.
  EXPECT_EQ(hex(py, "swappedKey"), swapped->pairKey);
  EXPECT_NE(swapped->pairKey, initiator->pairKey);
  EXPECT_NE(py.value(QStringLiteral("swappedCode")).toString(), initiator->code);
}

TEST(PairingCryptoTest, SealedKeyOpensOnTheOtherSide) {
  const auto a = P256KeyPair::fromPrivate(kScalarA), b = P256KeyPair::fromPrivate(kScalarB);
  const QByteArray pairKey = derivePairing(*a, b->publicKey(), a->publicKey(), b->publicKey())->pairKey;
  const QByteArray box = *sealCombined(pairKey, "ABCD-EFGH-JKLM-NPQR");
  // The key text is 19 characters long, so sealing adds 28 bytes to whatever it encloses.
  EXPECT_EQ(box.size(), 12 + 19 + 16);
  const QJsonObject py = runPeer({QString::fromLatin1(box.toHex())});
  EXPECT_EQ(py.value(QStringLiteral("opened")).toString(), QStringLiteral("ABCD-EFGH-JKLM-NPQR"));
  // The other direction: a box sealed by the Python peer is opened here, so both the writing and
  // the reading of the format are compared.
  EXPECT_EQ(openCombined(pairKey, hex(py, "sealed")), "PY-SEALED-KEY");

  QByteArray tampered = box;
  // A single flipped bit must make opening fail altogether, not return a slightly different key.
  tampered[20] = static_cast<char>(tampered[20] ^ 1);
  EXPECT_FALSE(openCombined(pairKey, tampered));
  // One byte less than the 28 that sealing adds even to an empty text, so no valid box can be this
  // short.
  EXPECT_FALSE(openCombined(pairKey, box.left(27)));
}

TEST(PairingCryptoTest, CodesAreSixDigitsWithLeadingZeros) {
  const struct {
    quint32 number;
    const char* code;
  } cases[] = {{4217, "004217"}, {0, "000000"}, {999'999, "999999"}, {1'000'000, "000000"}, {0xFFFFFFFF, "967295"}};
  for (const auto& c : cases) {
    // Places the number big-endian in the first four bytes of a 32-byte digest: 4217 is 0x1079 and
    // becomes 00001079. The padding to eight hex digits keeps it at four bytes. The code is that
    // number modulo 1,000,000, so 0xFFFFFFFF, which is 4,294,967,295, gives 967295.
    const QByteArray digest = QByteArray::fromHex(QByteArray::number(c.number, 16).rightJustified(8, '0')) + QByteArray(28, '\0');
    EXPECT_EQ(codeFromDigest(digest), QLatin1String(c.code)) << c.number;
  }
}

TEST(PairingCryptoTest, RejectsPointsOffTheCurve) {
  const QByteArray good = P256KeyPair::generate()->publicKey();
  QByteArray offCurve = good;
  // Changes the lowest bit of Y and leaves X alone. An X on the curve fits only two values of Y,
  // so the length and prefix stay right and only the curve equation can reject the point.
  offCurve[64] = static_cast<char>(offCurve[64] ^ 1);
  EXPECT_TRUE(isP256PublicKey(good));
  EXPECT_FALSE(isP256PublicKey(offCurve));
  // 33 bytes is the length of a compressed point, but these still begin with the prefix of an
  // uncompressed one.
  EXPECT_FALSE(isP256PublicKey(good.left(33)));
  EXPECT_FALSE(isP256PublicKey(QByteArray(65, '\0')));
  // The derivation has to refuse the point by itself, without relying on the caller to have
  // checked it first.
  EXPECT_FALSE(derivePairing(*P256KeyPair::generate(), offCurve, offCurve, good));
}

// --- the responder ---------------------------------------------------------------------------

QByteArray request(const QByteArray& pub, const QJsonValue& name = QStringLiteral("Alfa")) {
  // The id is the same in every request, so the tests tell centrals apart only by the name passed
  // to write().
  QJsonObject o{{QStringLiteral("t"), QStringLiteral("req")}, {QStringLiteral("id"), QStringLiteral("aaaaaaaaaaaa")},
                {QStringLiteral("pub"), QString::fromLatin1(base64Encode(pub))}};
  // Undefined leaves the member out altogether; any other value, a number included, is sent as it
  // is.
  if (!name.isUndefined()) o.insert(QStringLiteral("name"), name);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray keyMessage(const QByteArray& box) { return PairingMessage{PairingMessage::Kind::key, {}, {}, {}, box}.encode(); }

// One initiator against a responder: its keys and what it derives from the responder's key.
struct Initiator {
  // A fresh random pair for each Initiator, so two of them in one test do not share a pair key.
  P256KeyPair keys = *P256KeyPair::generate();
  // Uses the responder's public key as it is at the moment of the call. Call it after the request
  // has been written, so that the key belongs to the record the box is meant for.
  QByteArray pairKeyWith(const PairingResponder& r) const {
    return derivePairing(keys, r.publicKey(), keys.publicKey(), r.publicKey())->pairKey;
  }
};

TEST(PairingResponderTest, ARequestOpensARecordAndTheConfirmedKeyIsAdopted) {
  PairingResponder r;
  Initiator a;
  EXPECT_EQ(r.read(QStringLiteral("A")), PairingResponder::Reply::no);
  const auto opened = r.write(request(a.keys.publicKey()), QStringLiteral("A"), 0);
  ASSERT_TRUE(opened.prompt);
  EXPECT_EQ(opened.prompt->name, QStringLiteral("Alfa"));
  // The code shown to the responder's user has to match the one the initiator works out for itself
  // from the two public keys.
  EXPECT_EQ(opened.prompt->code, derivePairing(a.keys, r.publicKey(), a.keys.publicKey(), r.publicKey())->code);
  EXPECT_EQ(r.read(QStringLiteral("A")), PairingResponder::Reply::res);
  EXPECT_EQ(r.read(QStringLiteral("C")), PairingResponder::Reply::no);  // another central learns nothing

  // The key before the local answer waits; the answer adopts it.
  EXPECT_FALSE(r.write(keyMessage(*sealCombined(a.pairKeyWith(r), " abcd-efgh \n")), QStringLiteral("A"), 1000).adopted);
  EXPECT_EQ(r.read(QStringLiteral("A")), PairingResponder::Reply::wait);
  // The box was stored by the earlier write, so here it is the answer, not a write, that hands
  // over the adopted key.
  const auto adopted = r.answer(QStringLiteral("A"), true);
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->key, QStringLiteral(" abcd-efgh \n"));  // as received; the engine normalises
  EXPECT_EQ(adopted->name, QStringLiteral("Alfa"));
  EXPECT_EQ(r.read(QStringLiteral("A")), PairingResponder::Reply::ok);
}

TEST(PairingResponderTest, ReadAnswersFollowTheRecord) {
  struct Case {
    const char* what;
    // Empty means that the user has not answered yet, which is different from a refusal.
    std::optional<bool> answer;
    bool sendKey;
    PairingResponder::Reply reply;
  } cases[] = {
      {"no answer, no key", std::nullopt, false, PairingResponder::Reply::res},
      {"confirmed, no key yet", true, false, PairingResponder::Reply::wait},
      {"key waiting for the user", std::nullopt, true, PairingResponder::Reply::wait},
      {"refused", false, false, PairingResponder::Reply::no},
      {"refused after the key", false, true, PairingResponder::Reply::no},
      {"confirmed and key", true, true, PairingResponder::Reply::ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PairingResponder r;
    Initiator a;
    r.write(request(a.keys.publicKey()), QStringLiteral("A"), 0);
    // The key goes in before the answer, so the last row adopts on the answer, and "refused after
    // the key" shows that a stored key does not outlive a "no".
    if (c.sendKey) r.write(keyMessage(*sealCombined(a.pairKeyWith(r), "ABCD-EFGH")), QStringLiteral("A"), 0);
    if (c.answer) r.answer(QStringLiteral("A"), *c.answer);
    EXPECT_EQ(r.read(QStringLiteral("A")), c.reply);
  }
}

TEST(PairingResponderTest, OneQuestionAtATime) {
  PairingResponder r;
  Initiator a, c;
  ASSERT_TRUE(r.write(request(a.keys.publicKey()), QStringLiteral("A"), 0).prompt);
  const QString firstCode = r.incoming()->code;
  const QByteArray firstPub = r.publicKey();

  // While the question is open nobody raises another one, its own central included: record,
  // keys and code stay.
  EXPECT_FALSE(r.write(request(c.keys.publicKey(), QStringLiteral("Charlie")), QStringLiteral("C"), 30'000).prompt);
  // The last time is one millisecond before the 90 seconds are up. None of these repeats may
  // restart the period, or the request at 90,000 below would be turned away.
  for (const double t : {1.0, 40'000.0, 89'999.0}) EXPECT_FALSE(r.write(request(a.keys.publicKey()), QStringLiteral("A"), t).prompt);
  EXPECT_EQ(r.incoming()->central, QStringLiteral("A"));
  EXPECT_EQ(r.publicKey(), firstPub);
  EXPECT_EQ(r.incoming()->code, firstCode);
  // Confirmed and waiting for the key: still open.
  r.answer(QStringLiteral("A"), true);
  EXPECT_FALSE(r.write(request(c.keys.publicKey()), QStringLiteral("C"), 60'000).prompt);

  // 90 s after the record started it no longer blocks.
  EXPECT_TRUE(r.write(request(c.keys.publicKey()), QStringLiteral("C"), 90'000).prompt);
  EXPECT_EQ(r.incoming()->central, QStringLiteral("C"));

  // A question answered "no" is over at once, and a finished pairing too.
  r.answer(QStringLiteral("C"), false);
  // Only one millisecond after C's request, so it is the refusal that frees the place and not the
  // passing of time.
  EXPECT_TRUE(r.write(request(a.keys.publicKey()), QStringLiteral("A"), 90'001).prompt);
  r.write(keyMessage(*sealCombined(a.pairKeyWith(r), "ABCD-EFGH")), QStringLiteral("A"), 90'002);
  ASSERT_TRUE(r.answer(QStringLiteral("A"), true));
  // The same public key under a new central name. It gets its prompt because the pairing with A is
  // complete and no longer holds the place.
  EXPECT_TRUE(r.write(request(a.keys.publicKey()), QStringLiteral("E"), 90'003).prompt);
}

TEST(PairingResponderTest, EachCentralRaisesAFewQuestionsPerMinuteAtMost) {
  PairingResponder r;
  Initiator a;
  // Answers every prompt with "no" at once, so an open question does not block the next one and
  // only the limit per central can.
  const auto ask = [&](PairingResponder& responder, const QString& central, double t) {
    const bool prompted = responder.write(request(a.keys.publicKey()), central, t).prompt.has_value();
    if (prompted) responder.answer(central, false);  // the user says no each time
    return prompted;
  };
  const double retry = PairingResponder::kRetryMs;
  // Asked again after a "no" (a mistaken refusal): fine, up to the limit.
  for (int i = 0; i < PairingResponder::kQuestionsPerCentral; ++i) EXPECT_TRUE(ask(r, QStringLiteral("A"), 1000.0 * i)) << i;
  EXPECT_FALSE(ask(r, QStringLiteral("A"), 10'000));
  // The first question was asked at time 0 and still counts one millisecond before the window
  // ends.
  EXPECT_FALSE(ask(r, QStringLiteral("A"), retry - 1));
  EXPECT_TRUE(ask(r, QStringLiteral("B"), 10'000)) << "another central is not held up";
  // Exactly one window after the first question, that question no longer counts. The attempts
  // turned away in between must not count either, or this one would fail too.
  EXPECT_TRUE(ask(r, QStringLiteral("A"), retry)) << "the first question left the window";
  // Only one place had come free and the line above used it. The question from 1,000 ms is still
  // inside the window, which slides and does not start afresh.
  EXPECT_FALSE(ask(r, QStringLiteral("A"), retry + 500));

  // The table of centrals is bounded: when it is full, new centrals wait until one is forgotten.
  PairingResponder full;
  for (int i = 0; i < PairingResponder::kMaxCentrals; ++i) ASSERT_TRUE(ask(full, QStringLiteral("C%1").arg(i), i));
  EXPECT_FALSE(ask(full, QStringLiteral("new"), 100));
  // The central that asked at time 0 has nothing left in its window, so its entry can make way for
  // the new one.
  EXPECT_TRUE(ask(full, QStringLiteral("new"), retry)) << "the first one was forgotten";
}

TEST(PairingResponderTest, KeysThatAreNotAdopted) {
  PairingResponder r;
  Initiator a, c;
  r.write(request(a.keys.publicKey()), QStringLiteral("A"), 0);
  // Confirmed in advance, so a good key would be adopted by the write itself; that is why the
  // checks below look at the outcome of write().
  r.answer(QStringLiteral("A"), true);

  // A key from another central is ignored.
  EXPECT_FALSE(r.write(keyMessage(*sealCombined(a.pairKeyWith(r), "ABCD-EFGH")), QStringLiteral("C"), 1).adopted);
  // The stranger's write must leave A's record as it was, still waiting for a key.
  EXPECT_EQ(r.read(QStringLiteral("A")), PairingResponder::Reply::wait);
  // Seven characters once trimmed: refused, and the initiator's next read says "no".
  EXPECT_FALSE(r.write(keyMessage(*sealCombined(a.pairKeyWith(r), "  ABCDEFG \n")), QStringLiteral("A"), 2).adopted);
  EXPECT_EQ(r.read(QStringLiteral("A")), PairingResponder::Reply::no);

  // Exactly eight is adopted; a box sealed with another key is refused; so is one that is not UTF-8.
  struct Case {
    const char* what;
    // A function and not a finished box, because the pair key depends on the public key of the
    // responder that each round creates.
    std::function<QByteArray(const QByteArray& pairKey)> box;
    bool adopted;
  } cases[] = {
      {"eight characters", [](const QByteArray& k) { return *sealCombined(k, "ABCDEFGH"); }, true},
      {"another key", [](const QByteArray&) { return *sealCombined(QByteArray(32, 'x'), "ABCD-EFGH"); }, false},
      {"not UTF-8", [](const QByteArray& k) { return *sealCombined(k, "ABCDEFGH\xff\xfe"); }, false},
      {"too short to be a box", [](const QByteArray&) { return QByteArray(20, 'b'); }, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    PairingResponder fresh;
    fresh.write(request(a.keys.publicKey()), QStringLiteral("A"), 0);
    fresh.write(keyMessage(k.box(a.pairKeyWith(fresh))), QStringLiteral("A"), 1);
    // The user agrees in every case, so a missing result is due to the box alone. The bad boxes
    // would each pass on other grounds: the one sealed with another key holds a key of valid
    // length, and the one that is not UTF-8 starts with eight good characters.
    EXPECT_EQ(fresh.answer(QStringLiteral("A"), true).has_value(), k.adopted);
    EXPECT_EQ(fresh.read(QStringLiteral("A")), k.adopted ? PairingResponder::Reply::ok : PairingResponder::Reply::no);
  }
}

TEST(PairingResponderTest, MalformedWritesAreIgnored) {
  const QByteArray pub = P256KeyPair::generate()->publicKey();
  QByteArray offCurve = pub;
  // Byte 40 lies within Y, so the prefix and length stay valid.
  offCurve[40] = static_cast<char>(offCurve[40] ^ 0x55);
  // The cases get further step by step: not JSON, not an object, a type that is no string or is
  // unknown, no public key, one that is not Base64, and then keys that decode but are off the
  // curve or one byte short.
  const QByteArray cases[] = {
      "", "not json", "[1,2]", "{\"t\":1}", "{\"t\":\"hello\"}", "{\"t\":\"req\"}",
      "{\"t\":\"req\",\"pub\":\"@@@\"}",
      request(offCurve),
      request(pub.left(64)),
      "{\"t\":\"key\",\"box\":\"AAAA\"}",  // no record to add a key to
  };
  for (const QByteArray& bytes : cases) {
    // A new responder for each case, so that a record opened by mistake could not affect the cases
    // after it.
    PairingResponder r;
    SCOPED_TRACE(bytes.toStdString());
    const auto outcome = r.write(bytes, QStringLiteral("A"), 0);
    EXPECT_FALSE(outcome.prompt || outcome.adopted);
    EXPECT_FALSE(r.incoming());
  }
}

TEST(PairingResponderTest, NamesAreCutAndMissingNamesFilledIn) {
  const QByteArray pub = P256KeyPair::generate()->publicKey();
  // Each name gets its own responder; with a shared one the first open question would suppress the
  // later prompts.
  const auto nameOf = [&](const QJsonValue& name) {
    PairingResponder r;
    const auto outcome = r.write(request(pub, name), QStringLiteral("A"), 0);
    // The placeholder turns a missing prompt into an ordinary mismatch instead of reading an empty
    // optional.
    return outcome.prompt ? outcome.prompt->name : QStringLiteral("(no prompt)");
  };
  // This letter takes two bytes in UTF-8, so the result shows that the limit counts characters: a
  // cut at 40 bytes would leave 20 of them.
  EXPECT_EQ(nameOf(QString(50, u'ş')), QString(40, u'ş'));
  EXPECT_EQ(nameOf(QJsonValue::Undefined), QStringLiteral("Bilinmeyen cihaz"));
  // A name of the wrong type is treated like an absent one; the request itself still raises its
  // prompt.
  EXPECT_EQ(nameOf(12), QStringLiteral("Bilinmeyen cihaz"));
}

}  // namespace
}  // namespace kovela::ble
