// Bluetooth on simulated radios: the state text's road, the info value, the nearby list,
// pairings and their failures, framed messages and the time limits.
#include "BluetoothHarness.h"
#include "QtPrint.h"
#include "bluetooth/PairingCrypto.h"
#include "bluetooth/PairingResponder.h"
#include "core/Base64.h"
#include "protocol/BlePairing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>

namespace kovela::testing {
namespace {

// The fake clock counts in milliseconds, so 3 * kSecond advances it by 3000.
constexpr double kSecond = 1000;
// Title and separator exactly as Machine joins them in notices, so a test only appends the body it
// expects.
const QString kFailed = QStringLiteral("Eşleştirilemedi | ");
const QString kPairedBody = QStringLiteral("Bluetooth ile eşleştin. Artık pano bu cihazla ortak.");

// Reads a characteristic of a machine's service directly, as a central would, with an offset.
std::pair<AttResult, QByteArray> readOf(World& w, Machine& m, const QUuid& characteristic, int offset = 0,
                                        const QString& central = QStringLiteral("PROBE")) {
  // Stays empty until the delegate answers, which keeps a request that got no answer apart from
  // one answered with empty bytes. The loop has to run before the return, because the answer may
  // be queued and the lambda writes to this local.
  std::optional<std::pair<AttResult, QByteArray>> answer;
  m.radio->delegate()->readRequest({central, characteristic, offset}, [&](AttResult r, QByteArray v) { answer.emplace(r, v); });
  w.loop.runUntilIdle();
  return answer.value_or(std::make_pair(AttResult::readNotPermitted, QByteArray("never answered")));
}

TEST(BluetoothStateTest, FollowsPowerPermissionAndAdvertising) {
  World w;
  Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("KEY-ONE-1"));
  // Adding a machine starts it, but the state moves on only when the loop runs.
  EXPECT_EQ(a.ble->state(), BluetoothState::starting);
  w.loop.runUntilIdle();
  EXPECT_EQ(a.ble->state(), BluetoothState::on);
  EXPECT_EQ(a.radio->serviceAdds, 1);
  EXPECT_TRUE(a.radio->advertising());
  EXPECT_TRUE(a.logLines().contains(QStringLiteral("BLE yayın: tamam")));

  // The steps run in sequence on one machine, so each starts from the state the previous one left.
  // Unsupported, resetting and unknown all show as unavailable, while a missing permission has a
  // state of its own.
  struct Step {
    RadioState radio;
    BluetoothState shown;
  } steps[] = {
      {RadioState::poweredOff, BluetoothState::off},       {RadioState::poweredOn, BluetoothState::on},
      {RadioState::unauthorized, BluetoothState::unauthorized}, {RadioState::unsupported, BluetoothState::unavailable},
      {RadioState::resetting, BluetoothState::unavailable}, {RadioState::unknown, BluetoothState::unavailable},
      {RadioState::poweredOn, BluetoothState::on},
  };
  for (const Step& step : steps) {
    // Taken afresh for each step, so that the first check proves nothing was reported inside
    // setState and the second that something was reported once the loop ran.
    const int changes = a.changes;
    a.radio->setState(step.radio);
    EXPECT_EQ(a.changes, changes) << "callbacks are queued, never called from inside a radio event";
    w.loop.runUntilIdle();
    EXPECT_EQ(a.ble->state(), step.shown) << static_cast<int>(step.radio);
    EXPECT_GT(a.changes, changes);
  }
  // Each power-on published the service once.
  EXPECT_EQ(a.radio->serviceAdds, 3);
}

TEST(BluetoothStateTest, RefusedServiceAndAdvertising) {
  World w;
  Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("KEY-ONE-1"));
  // Setting the error after add is early enough, because the loop has not run yet and the service
  // has not been published.
  a.radio->serviceError = QStringLiteral("Reddedildi");
  Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("KEY-ONE-1"));
  b.radio->advertisingError = QStringLiteral("Yer yok");
  w.loop.runUntilIdle();
  EXPECT_EQ(a.ble->state(), BluetoothState::starting);  // only a log line
  EXPECT_TRUE(a.logLines().contains(QStringLiteral("BLE servis eklenemedi: Reddedildi")));
  // Unlike a refused service, refused advertising has a state of its own that the user can see. In
  // both cases the radio's error text ends up in the log line.
  EXPECT_EQ(b.ble->state(), BluetoothState::advertisingFailed);
  EXPECT_TRUE(b.logLines().contains(QStringLiteral("BLE yayın: Yer yok")));
}

TEST(BluetoothInfoTest, InfoValueIsRebuiltAtMostEveryFiveSeconds) {
  World w;
  Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("KEY-ONE-1"));
  w.loop.runUntilIdle();
  const auto first = readOf(w, a, ble::kInfoChar);
  ASSERT_EQ(first.first, AttResult::success);
  const QJsonObject info = QJsonDocument::fromJson(first.second).object();
  // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever the order
  // in the bytes.
  EXPECT_EQ(info.keys(), (QStringList{"id", "name", "s", "v"}));
  EXPECT_EQ(info.value(QStringLiteral("v")).toInt(), 1);
  EXPECT_EQ(info.value(QStringLiteral("id")).toString(), a.host.id());
  EXPECT_EQ(info.value(QStringLiteral("name")).toString(), QStringLiteral("Alfa"));
  // The prefix hello| has 6 characters and the key 9, which makes the 15 compared here. What
  // follows them differs from one hello to the next, so it is left out.
  EXPECT_EQ(base64DecodeStrict(info.value(QStringLiteral("s")).toString().toLatin1())->left(15), "hello|KEY-ONE-1");

  w.loop.advance(2 * kSecond);
  // Only 2 s after the first read the same bytes come back, and the host has not been asked for
  // another hello. Comparing both the bytes and the counter shows that the value was kept and not
  // rebuilt to an equal one.
  EXPECT_EQ(readOf(w, a, ble::kInfoChar).second, first.second);
  EXPECT_EQ(a.host.hellos, 1);
  w.loop.advance(4 * kSecond);  // 6 s after the first
  EXPECT_NE(readOf(w, a, ble::kInfoChar).second, first.second);
  EXPECT_EQ(a.host.hellos, 2);

  a.host.hasHello = false;
  // The last rebuild must be more than five seconds old, or the kept value would still carry its
  // hello. Without a hello the s field is empty, but the name is still given.
  w.loop.advance(6 * kSecond);
  const QJsonObject without = QJsonDocument::fromJson(readOf(w, a, ble::kInfoChar).second).object();
  EXPECT_EQ(without.value(QStringLiteral("s")).toString(), QString());
  EXPECT_EQ(without.value(QStringLiteral("name")).toString(), QStringLiteral("Alfa"));
}

TEST(BluetoothInfoTest, ReadOffsetsAndCharacteristicsThatCannotBeRead) {
  World w;
  Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("KEY-ONE-1"));
  w.loop.runUntilIdle();
  const QByteArray whole = readOf(w, a, ble::kInfoChar).second;
  // An offset returns the rest of the value from that byte on. An offset equal to the length is
  // still valid and gives an empty success, which is how a reader finds the end of a long value;
  // one byte further is an invalid offset.
  EXPECT_EQ(readOf(w, a, ble::kInfoChar, 10).second, whole.mid(10));
  EXPECT_EQ(readOf(w, a, ble::kInfoChar, whole.size()), std::make_pair(AttResult::success, QByteArray()));
  EXPECT_EQ(readOf(w, a, ble::kInfoChar, whole.size() + 1).first, AttResult::invalidOffset);
  // With no pairing under way the pairing characteristic still answers, with a message that says
  // no, whereas the message characteristic refuses to be read.
  EXPECT_EQ(readOf(w, a, ble::kPairChar).second, "{\"t\":\"no\"}");
  EXPECT_EQ(readOf(w, a, ble::kMsgChar).first, AttResult::readNotPermitted);
}

TEST(BluetoothNearbyTest, ListsMachinesWithPairedFlagAndName) {
  World w;
  Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("KEY-ONE-1"));
  Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("KEY-ONE-1"));
  Machine& c = w.add(QString(50, u'C'), QStringLiteral("KEY-TWO-2"));
  // Three seconds are enough for the machines to hear each other and read each other's info; names
  // and the paired flag are checked only after that.
  w.loop.advance(3 * kSecond);
  const QList<ble::Nearby> seen = a.ble->nearbyDevices();
  // Two entries for three machines: a machine does not list itself.
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].name, QStringLiteral("Bravo"));
  EXPECT_TRUE(seen[0].paired);
  EXPECT_EQ(seen[0].id, b.host.id());
  EXPECT_EQ(seen[1].name, QString(40, u'C'));  // a 50-character name shows its first 40
  EXPECT_FALSE(seen[1].paired);                // another key
  // The flag is checked from Charlie's side of the air as well: different keys leave both ends
  // unpaired. The optional is dereferenced directly, so Alfa must be in the list by now.
  EXPECT_EQ(c.nearby(QStringLiteral("Alfa"))->paired, false);
}

// By code point, A is 65, a is 97 and Ç is 199, which gives Ali, ali, Çelik. The machines are
// added in another order, so the list cannot pass by keeping the order of arrival.
TEST(BluetoothNearbyTest, NamesSortByCodePoint) {
  World w;
  Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("KEY-ONE-1"));
  w.add(QStringLiteral("ali"), QStringLiteral("KEY-ONE-1"));
  w.add(QStringLiteral("Ali"), QStringLiteral("KEY-ONE-1"));
  w.add(QStringLiteral("Çelik"), QStringLiteral("KEY-ONE-1"));
  w.loop.advance(3 * kSecond);
  QStringList names;
  for (const auto& n : a.ble->nearbyDevices()) names.append(n.name);
  EXPECT_EQ(names, (QStringList{"Ali", "ali", "Çelik"}));
}

TEST(BluetoothNearbyTest, InfoIsReadOncePerMinuteAndTheListForgetsAfterThreeMinutes) {
  World w;
  Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("KEY-ONE-1"));
  Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("KEY-ONE-1"));
  w.loop.advance(500);
  // Advertisements every second for 130 s: reads at about 0, 60 and 120 s.
  w.loop.advance(130 * kSecond);
  EXPECT_EQ(a.radio->readsOf(ble::kInfoChar), 3);

  // Bravo goes quiet: listed until 180 s after its last advertisement, not at 180 s.
  b.radio->setState(RadioState::poweredOff);
  w.loop.runUntilIdle();
  const double quietSince = a.nearby(QStringLiteral("Bravo"))->lastSeen;
  // Moves the clock to exactly 179 s after the last advertisement, however much time has passed
  // since then. The next second reaches 180 s, where the entry must be gone.
  w.loop.advance(quietSince + 179 * kSecond - w.clock.nowMs());
  EXPECT_TRUE(a.nearby(QStringLiteral("Bravo")));
  w.loop.advance(1 * kSecond);
  EXPECT_FALSE(a.nearby(QStringLiteral("Bravo")));

  // When it advertises again it is listed again at once, and its info is read anew.
  b.radio->setState(RadioState::poweredOn);
  w.loop.advance(2 * kSecond);
  EXPECT_TRUE(a.nearby(QStringLiteral("Bravo")));
  // The three earlier reads plus one new one. Forgetting the machine also ends the wait of a
  // minute between reads, so its return does not have to sit that out.
  EXPECT_EQ(a.radio->readsOf(ble::kInfoChar), 4);
}

TEST(BluetoothNearbyTest, AMachineWhoseInfoCannotBeReadIsTriedAgainAMinuteLater) {
  World w;
  Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("KEY-ONE-1"));
  Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("KEY-ONE-1"));
  // Set before the loop runs, so that even the first attempt to read the info fails.
  b.radio->connectable = false;
  w.loop.advance(59 * kSecond);
  EXPECT_FALSE(a.nearby(QStringLiteral("Bravo")));
  // Bravo keeps advertising all this time, yet a failed read counts against the minute just as a
  // successful one does, so there is one attempt in the first 59 s and the second comes by 62 s.
  EXPECT_EQ(a.radio->connects, 1);
  const QString expected = QStringLiteral("BLE okuma (") + b.radio->address().left(8) + QStringLiteral("): zaman aşımı");
  EXPECT_EQ(a.logLines().count(expected), 1);
  b.radio->connectable = true;
  w.loop.advance(3 * kSecond);
  EXPECT_EQ(a.radio->connects, 2);
  EXPECT_TRUE(a.nearby(QStringLiteral("Bravo")));
}

// --- pairing ---------------------------------------------------------------------------------

TEST(BluetoothPairingTest, BothUsersSeeTheSameCodeAndTheResponderAdoptsTheKey) {
  // 23 is the smallest MTU that Bluetooth LE allows, so the same pairing also has to work when its
  // messages do not fit into one read or write.
  for (const int mtu : {185, 23}) {
    SCOPED_TRACE(mtu);
    World w;
    Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("ALFA-KEY-1234"), mtu);
    Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("BRAVO-KEY-5678"), mtu);
    w.loop.advance(3 * kSecond);
    ASSERT_TRUE(a.nearby(QStringLiteral("Bravo")));
    EXPECT_FALSE(a.nearby(QStringLiteral("Bravo"))->paired);

    a.ble->pair(b.host.id(), QStringLiteral("Bravo"));
    // Each side shows one notice when it is done. The total of 2 only ends the wait; the checks
    // below make sure that the notices are one on each side.
    ASSERT_TRUE(w.loop.advanceUntil([&] { return a.notices.size() + b.notices.size() == 2; }, 10 * kSecond));
    ASSERT_EQ(a.prompts.size(), 1);
    ASSERT_EQ(b.prompts.size(), 1);
    EXPECT_TRUE(a.prompts[0].startsWith(QStringLiteral("Bravo ")));
    EXPECT_TRUE(b.prompts[0].startsWith(QStringLiteral("Alfa ")));
    // The code is the last six characters of a prompt, after the other machine's name. Both users
    // must see the same one, since comparing them is the point of the question.
    EXPECT_EQ(a.prompts[0].right(6), b.prompts[0].right(6));
    // The key goes one way: the machine that asked keeps its own, and the one that was asked takes
    // it over.
    EXPECT_EQ(b.host.keysSet, QStringList{QStringLiteral("ALFA-KEY-1234")});
    EXPECT_EQ(a.notices, QStringList{QStringLiteral("Eşleşti: Bravo | ") + kPairedBody});
    EXPECT_EQ(b.notices, QStringList{QStringLiteral("Eşleşti: Alfa | ") + kPairedBody});

    // The responder's next info carries a hello made with the new key; the initiator reads it at
    // the next advertisement and lists the machine as paired; so does the responder within a minute.
    w.loop.advance(2 * kSecond);
    // Twelve base64 characters encode nine whole bytes, here hello|ALF, so they do not depend on
    // what follows. That is enough to tell the new key from the old one, which would give
    // hello|BRA.
    EXPECT_TRUE(readOf(w, b, ble::kInfoChar).second.contains(base64Encode("hello|ALFA-KEY-1234").left(12)));
    EXPECT_TRUE(a.nearby(QStringLiteral("Bravo"))->paired);
    // Alfa's info has not changed, so Bravo learns of the pairing only at its next reading, which
    // is due once a minute.
    w.loop.advance(60 * kSecond);
    EXPECT_TRUE(b.nearby(QStringLiteral("Alfa"))->paired);
  }
}

TEST(BluetoothPairingTest, PairingsThatEndWithoutAKey) {
  struct Case {
    const char* what;
    std::function<void(World&, Machine& a, Machine& b)> arrange;  // before A asks
    std::function<void(World&, Machine& a, Machine& b)> act;      // after A asked
    QStringList aNotices;
    double within;  // seconds
  } cases[] = {
      {"the responder refuses",
       [](World&, Machine&, Machine& b) { b.autoAnswer = false; },
       {},
       {kFailed + QStringLiteral("Bravo eşleştirmeyi onaylamadı.")},
       5},
      {"the responder never answers",
       [](World&, Machine&, Machine& b) { b.autoAnswer.reset(); },
       {},
       {kFailed + QStringLiteral("Bravo zamanında onay vermedi.")},
       95},
      {"the responder has no prompt",
       [](World&, Machine&, Machine& b) { b.ble->confirmCode = nullptr; },
       {},
       {kFailed + QStringLiteral("Bravo zamanında onay vermedi.")},
       95},
      {"the initiator refuses: silently",
       [](World&, Machine& a, Machine&) { a.autoAnswer = false; },
       {},
       {},
       95},
      {"the responder is busy with another central",
       [](World& w, Machine&, Machine& b) {
         // A third machine occupies Bravo first. Neither it nor Bravo answers its prompt, so that
         // pairing is still open when Alfa asks.
         Machine& c = w.add(QStringLiteral("Charlie"), QStringLiteral("CHARLIE-KEY-9"));
         c.autoAnswer.reset();
         b.autoAnswer.reset();
         w.loop.advance(3 * kSecond);
         c.ble->pair(b.host.id(), QStringLiteral("Bravo"));
         w.loop.advance(1 * kSecond);
         // Makes sure that Bravo is really busy before Alfa asks. A fatal failure here leaves only
         // this lambda; the rest of the case still runs.
         ASSERT_EQ(b.prompts.size(), 1);
       },
       {},
       {kFailed + QStringLiteral("Bravo şu an başka bir eşleştirmeyle meşgul.")},
       5},
      {"the responder vanishes",
       [](World&, Machine&, Machine& b) { b.radio->connectable = false; b.radio->setState(RadioState::poweredOff); },
       {},
       {kFailed + QStringLiteral("Bluetooth bağlantısı kurulamadı: zaman aşımı")},
       12},
      {"the link drops while the initiator waits for its user",
       [](World&, Machine& a, Machine&) { a.autoAnswer.reset(); },
       [](World& w, Machine& a, Machine& b) {
         // The second gives the code time to reach Alfa's user, whose reply must be pending before
         // answer is called below. The link then drops, and the yes arrives when there is no
         // longer a link to use.
         w.loop.advance(1 * kSecond);
         a.radio->drop(b.radio->address(), QStringLiteral("bağlantı koptu"));
         w.loop.advance(1 * kSecond);
         a.answer(true);
       },
       {kFailed + QStringLiteral("Bluetooth bağlantısı kurulamadı: Kovela servisi bulunamadı")},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("ALFA-KEY-1234"));
    Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("BRAVO-KEY-5678"));
    w.loop.advance(3 * kSecond);
    // Runs after both machines are listed, so a case that switches Bravo off still has it in
    // Alfa's list and fails on the connection, not for want of a known device.
    c.arrange(w, a, b);
    a.ble->pair(b.host.id(), QStringLiteral("Bravo"));
    // Most cases leave act empty, and calling an empty std::function would throw.
    if (c.act) c.act(w, a, b);
    // The cases that run into the 90 s of polling get 95 s, so the notice must have appeared by
    // then. For the silent refusal the same span shows that none comes later either.
    w.loop.advance(c.within * kSecond);
    EXPECT_EQ(a.notices, c.aNotices);
    // However the pairing ended, the responder must not have taken over a key.
    EXPECT_TRUE(b.host.keysSet.isEmpty());
    // The initiator is free again: a new pairing is not refused as busy.
    a.notices.clear();
    a.ble->pair(QStringLiteral("nobody"), QStringLiteral("?"));
    w.loop.runUntilIdle();
    EXPECT_EQ(a.notices, QStringList{kFailed + QStringLiteral("Cihaz artık yakında görünmüyor.")});
  }
}

TEST(BluetoothPairingTest, TheInitiatorPollsNinetyTimesOneSecondApart) {
  World w;
  Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("ALFA-KEY-1234"));
  Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("BRAVO-KEY-5678"));
  b.autoAnswer.reset();
  w.loop.advance(3 * kSecond);
  a.ble->pair(b.host.id(), QStringLiteral("Bravo"));
  // One second short of the last poll the initiator must still be waiting, without a notice.
  w.loop.advance(89 * kSecond);
  EXPECT_TRUE(a.notices.isEmpty());
  w.loop.advance(3 * kSecond);
  EXPECT_EQ(a.notices.size(), 1);
  // One read comes before the waiting starts, then 90 polls follow, which makes 91. The count is
  // taken 92 s after the request, so it also shows that polling has stopped.
  EXPECT_EQ(a.radio->readsOf(ble::kPairChar), 1 + 90);
}

TEST(BluetoothPairingTest, ASecondPairingWhileOneRunsIsRefusedWithoutDisturbingIt) {
  World w;
  Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("ALFA-KEY-1234"));
  Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("BRAVO-KEY-5678"));
  Machine& c = w.add(QStringLiteral("Charlie"), QStringLiteral("CHARLIE-KEY-9"));
  // Alfa's own prompt stays open, which keeps the first pairing running for the whole test until
  // answer is called.
  a.autoAnswer.reset();
  w.loop.advance(3 * kSecond);
  a.ble->pair(b.host.id(), QStringLiteral("Bravo"));
  w.loop.advance(1 * kSecond);
  a.ble->pair(c.host.id(), QStringLiteral("Charlie"));
  w.loop.advance(1 * kSecond);
  // The refused request shows the same text as a device that is not near. This is the only notice,
  // so the pairing with Bravo has not ended, and Charlie was never asked.
  EXPECT_EQ(a.notices, QStringList{kFailed + QStringLiteral("Cihaz artık yakında görünmüyor.")});
  EXPECT_TRUE(c.prompts.isEmpty());
  // An info read of Bravo ending while the code is on the screen does not cut the pairing's link.
  w.loop.advance(70 * kSecond);
  // By now 72 s have passed since the request, so Bravo's info has come due for another read in
  // between, and the yes still has to reach Bravo over a working pairing.
  a.answer(true);
  w.loop.advance(3 * kSecond);
  EXPECT_EQ(b.host.keysSet, QStringList{QStringLiteral("ALFA-KEY-1234")});
  EXPECT_EQ(a.notices.last(), QStringLiteral("Eşleşti: Bravo | ") + kPairedBody);
}

// A nearby radio without the key sends pairing requests again and again (one a second, each with
// a new key pair) for two minutes, and the user says no to each question: one question at a time,
// and a few per minute at most.
TEST(BluetoothPairingTest, RepeatedRequestsFromOneRadioRaiseAFewQuestionsOneAtATime) {
  World w;
  Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("BRAVO-KEY-5678"));
  // With no automatic answer each question stays in pendingReplies until the loop below says no,
  // so its size is the number of questions open at once.
  b.autoAnswer.reset();
  w.loop.advance(3 * kSecond);
  const auto request = [&] {
    const QByteArray req = ble::PairingMessage{ble::PairingMessage::Kind::req, QStringLiteral("eeeeeeeeeeee"),
                                               QStringLiteral("Yakındaki"), ble::P256KeyPair::generate()->publicKey(), {}}
                               .encode();
    // Handed straight to the delegate as if it came from a radio, without a second machine. The
    // central's name stays the same throughout, because the limit checked below counts per
    // central.
    b.radio->delegate()->writeRequests({WriteRequest{QStringLiteral("EVIL"), ble::kPairChar, 0, req}}, [](AttResult) {});
    w.loop.advance(1 * kSecond);
  };
  int mostOpen = 0;
  for (int i = 0; i < 120; ++i) {
    request();
    mostOpen = std::max(mostOpen, static_cast<int>(b.pendingReplies.size()));
    // The user answers after every fifth request, at i = 4, 9, 14 and so on. The open question
    // then makes room for another, so without a limit per minute up to 24 questions could come in
    // the 120 rounds.
    if (i % 5 == 4 && !b.pendingReplies.empty()) b.answer(false);  // the user answers within 5 s
  }
  EXPECT_EQ(mostOpen, 1) << "never a second question while one is open";
  // 120 requests one second apart span two minutes, hence twice the allowance of one central.
  // Taking it from the constant keeps the test in step when the limit changes.
  EXPECT_EQ(b.prompts.size(), 2 * ble::PairingResponder::kQuestionsPerCentral) << "a few per minute";
  EXPECT_TRUE(b.host.keysSet.isEmpty());
}

// --- messages --------------------------------------------------------------------------------

TEST(BluetoothMessageTest, DeliversToPairedNearbyMachinesInFrames) {
  // The frame counts belong to a message of 1000 bytes: 91 frames average just under 11 message
  // bytes each, and 6 frames about 167. A change to the framing overhead or to the message length
  // changes both numbers.
  const struct {
    int mtu;
    int frames;
  } cases[] = {{185, 6}, {23, 91}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mtu);
    World w;
    Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("KEY-ONE-1"), c.mtu);
    Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("KEY-ONE-1"));
    Machine& other = w.add(QStringLiteral("Other"), QStringLiteral("KEY-TWO-2"));
    w.loop.advance(3 * kSecond);
    const QByteArray message(1000, 'm');
    const int writesBefore = a.radio->writes;
    // Of the three targets only Bravo is both near and paired. The other two must be skipped
    // without holding up the delivery.
    a.ble->send(message, {b.host.id(), other.host.id(), QStringLiteral("not-near")});
    w.loop.advance(5 * kSecond);
    EXPECT_EQ(b.host.received, QList<QByteArray>{message});
    EXPECT_TRUE(other.host.received.isEmpty());  // not paired
    // The counter covers all writes of Alfa's radio, so an exact match also shows that nothing was
    // written to the unpaired machine.
    EXPECT_EQ(a.radio->writes - writesBefore, c.frames);
    EXPECT_FALSE(a.radio->linkedTo(b.radio->address()));  // the link is closed after the last frame
  }
}

TEST(BluetoothMessageTest, MessagesToOneMachineGoOneAfterAnother) {
  World w;
  Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("KEY-ONE-1"), 23);
  Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("KEY-ONE-1"));
  w.loop.advance(3 * kSecond);
  // Different lengths and contents make a mix-up visible: the 50 bytes in the middle would
  // overtake the 300 before them if messages to one machine were sent side by side.
  const QList<QByteArray> messages{QByteArray(300, '1'), QByteArray(50, '2'), QByteArray(700, '3')};
  for (const QByteArray& m : messages) a.ble->send(m, {b.host.id()});
  w.loop.advance(10 * kSecond);
  EXPECT_EQ(b.host.received, messages);
  // The send lines looked for here and below report a failed send, so none may appear.
  EXPECT_TRUE(a.logLines().filter(QStringLiteral("BLE gönderim")).isEmpty());
}

TEST(BluetoothMessageTest, TimeLimitsAndDroppedLinksEndASendExactlyOnce) {
  struct Case {
    const char* what;
    std::function<void(SimRadio& a)> arrange;
    QString logLine;
    double failsAfterMs;  // when the log line appears, counted from the send
  } cases[] = {
      {"a write that is never answered", [](SimRadio& r) { r.dropWrite = [](const QUuid& c, const QByteArray&) { return c == ble::kMsgChar; }; },
       QStringLiteral("BLE gönderim: zaman aşımı"), 10'000},
      {"the link drops after two frames", [](SimRadio& r) { r.disconnectAfterWrites = r.writes + 2; },
       QStringLiteral("BLE gönderim: bağlantı koptu"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("KEY-ONE-1"), 23);
    Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("KEY-ONE-1"));
    w.loop.advance(3 * kSecond);
    // Arranged only after the first 3 s, so that finding Bravo and reading its info are not
    // affected. The dropped link is counted from the writes made so far, which is why the case
    // adds 2 to the current count.
    c.arrange(*a.radio);
    const double sent = w.clock.nowMs();
    a.ble->send(QByteArray(500, 'x'), {b.host.id()});
    ASSERT_TRUE(w.loop.advanceUntil([&] { return a.logLines().contains(c.logLine); }, 15 * kSecond, 1));
    // The tolerance of 200 ms leaves room for connecting and for the frames that still get
    // through. A dropped link must be reported within that time, not after the 10 s limit.
    EXPECT_NEAR(w.clock.nowMs() - sent, c.failsAfterMs, 200);
    // Runs well past every limit, so a second report of the same failure, for example from a timer
    // still running after the link dropped, would show up in the exact comparison below.
    w.loop.advance(30 * kSecond);
    EXPECT_EQ(a.logLines().filter(QStringLiteral("BLE gönderim")), QStringList{c.logLine});
    EXPECT_TRUE(b.host.received.isEmpty());
  }
}

TEST(BluetoothMessageTest, AnAnswerAfterTheTimeLimitIsIgnored) {
  World w;
  Machine& a = w.add(QStringLiteral("Alfa"), QStringLiteral("KEY-ONE-1"));
  Machine& b = w.add(QStringLiteral("Bravo"), QStringLiteral("KEY-ONE-1"));
  w.loop.advance(3 * kSecond);
  // Raised only now, so that the machines found each other at normal speed. At 4 s for each of the
  // three steps the send needs about 12 s, which is past the limit.
  w.air.latencyMs = 4'000;  // connect, discovery and the write take longer than 10 s in all
  a.ble->send(QByteArray(100, 'x'), {b.host.id()});
  // Long enough for the delayed answers to arrive after the send has already ended; they must add
  // no second line to the log.
  w.loop.advance(40 * kSecond);
  EXPECT_EQ(a.logLines().filter(QStringLiteral("BLE gönderim")), QStringList{QStringLiteral("BLE gönderim: zaman aşımı")});
}

}  // namespace
}  // namespace kovela::testing
