// LAN hellos, the peer table and the Bluetooth side of the engine.
#include "EngineHarness.h"
#include "engine/SyncSettings.h"

#include <QJsonArray>

namespace kovela {
namespace {

// Hands sealed hellos straight to the engine with the sender's address as an argument, so no
// socket is opened. Time comes from h.clock, which lets the tests step to the exact millisecond at
// which a limit applies.
class Peers : public EngineTest {
 protected:
  // The time is taken when the hello is built, so after advancing the clock a test needs a new
  // hello or a new "ts". Passing QJsonValue::Undefined leaves the name out altogether.
  QJsonObject hello(const QString& from, const QJsonValue& peerName = QStringLiteral("Ofis")) const {
    QJsonObject m{{QStringLiteral("type"), QStringLiteral("hello")}, {QStringLiteral("from"), from},
                  {QStringLiteral("port"), 47820}, {QStringLiteral("ts"), h.clock.nowMs()}, {QStringLiteral("ver"), QStringLiteral("2.0")}};
    if (!peerName.isUndefined()) m.insert(QStringLiteral("name"), peerName);
    return m;
  }
  // Without a cipher the hello is sealed with our own key; strangerBox() plays a device with
  // another key.
  void hear(const QJsonObject& message, const QString& address = QStringLiteral("192.168.1.20"), const Box* with = nullptr) {
    engine->onDiscovery(*(with ? with : &peerBox())->seal(message), address);
  }
  // The LAN entry of a device (an empty one when there is none).
  Peer lan(const QString& id) const { return engine->peers().lan(id).value_or(Peer{}); }
  QStringList activeNames() const {
    QStringList out;
    for (const Peer& peer : engine->activePeers()) out.append(peer.name);
    return out;
  }
};

// Four hellos that must not create a peer: one with another key, our own id coming back, bytes
// that are not sealed at all, and a message of another type under the right key.
TEST_F(Peers, OnlyOurKeyAndOtherDevicesAreHeard) {
  hear(hello(QStringLiteral("aaaaaaaaaaaa")), QStringLiteral("192.168.1.20"), &strangerBox());
  hear(hello(engine->id()));
  engine->onDiscovery("not an envelope", QStringLiteral("192.168.1.21"));
  QJsonObject wrongType = hello(QStringLiteral("bbbbbbbbbbbb"));
  wrongType.insert(QStringLiteral("type"), QStringLiteral("bye"));
  hear(wrongType);
  EXPECT_FALSE(engine->peers().anyOnLan());
  EXPECT_TRUE(notices.isEmpty());
  EXPECT_EQ(changes, 1) << "only the other key's address appears, as a stranger";
}

// 300,001 ms is just over five minutes. A hello without a time cannot be judged for age and is
// refused as well.
TEST_F(Peers, ReplayedHellosAreIgnored) {
  QJsonObject old = hello(QStringLiteral("aaaaaaaaaaaa"));
  old.insert(QStringLiteral("ts"), h.clock.nowMs() - 300'001);
  hear(old);
  QJsonObject noTime = hello(QStringLiteral("aaaaaaaaaaaa"));
  noTime.remove(QStringLiteral("ts"));
  hear(noTime);
  EXPECT_FALSE(engine->peers().anyOnLan());
}

TEST_F(Peers, FirstHelloEverRaisesTheNewDeviceNoticeOnce) {
  hear(hello(QStringLiteral("aaaaaaaaaaaa")));
  hear(hello(QStringLiteral("aaaaaaaaaaaa")));
  // With no name in the hello, the address stands in for it, both in the notice and in the table.
  hear(hello(QStringLiteral("bbbbbbbbbbbb"), QJsonValue::Undefined), QStringLiteral("192.168.1.44"));
  EXPECT_EQ(notices, (QStringList{
                         QStringLiteral("Yeni cihaz bağlandı: Ofis|192.168.1.20 adresinden, senin anahtarınla eşleşti. Tanımıyorsan menüden yeni anahtar üret."),
                         QStringLiteral("Yeni cihaz bağlandı: 192.168.1.44|192.168.1.44 adresinden, senin anahtarınla eşleşti. Tanımıyorsan menüden yeni anahtar üret.")}));
  EXPECT_EQ(h.settings->get(setting::knownDevices), (QStringList{QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("bbbbbbbbbbbb")}));
  EXPECT_EQ(lan(QStringLiteral("bbbbbbbbbbbb")).name, QStringLiteral("192.168.1.44"));

  // A restart and a key change remember the devices.
  engine = h.make();
  // Callbacks belong to the engine they were set on. Without this call, notices would stay empty
  // whatever the new engine did, and the last check would prove nothing.
  wire(*engine);
  notices.clear();
  hear(hello(QStringLiteral("aaaaaaaaaaaa")));
  // The key set here is the one already in use, so hellos sealed by peerBox() can still be opened.
  engine->setKey(QString::fromLatin1(kKey));
  hear(hello(QStringLiteral("aaaaaaaaaaaa")));
  EXPECT_TRUE(notices.isEmpty());
}

// Silence is counted from the last hello. At 14,999 ms the peer is still a target and at 15,000 it
// is not; at 59,999 ms (15,000 + 44,999) a prune keeps the entry and at 60,000 it removes it.
TEST_F(Peers, ActivityTimeline) {
  hear(hello(QStringLiteral("aaaaaaaaaaaa")));
  EXPECT_EQ(changes, 1) << "becoming active is a change";
  for (int i = 0; i < 10; ++i) {
    h.clock.advanceMs(3000);
    hear(hello(QStringLiteral("aaaaaaaaaaaa")));
    engine->prunePeers();
  }
  EXPECT_EQ(changes, 1) << "staying active is not";
  EXPECT_EQ(activeNames(), QStringList{QStringLiteral("Ofis")});

  h.clock.advanceMs(14'999);
  EXPECT_EQ(activeNames(), QStringList{QStringLiteral("Ofis")});
  h.clock.advanceMs(1);
  EXPECT_TRUE(activeNames().isEmpty()) << "15 s without a hello: listed but no longer a target";
  EXPECT_TRUE(engine->peers().lan(QStringLiteral("aaaaaaaaaaaa")).has_value());
  h.clock.advanceMs(44'999);
  engine->prunePeers();
  EXPECT_TRUE(engine->peers().lan(QStringLiteral("aaaaaaaaaaaa")).has_value());
  h.clock.advanceMs(1);
  engine->prunePeers();
  EXPECT_FALSE(engine->peers().anyOnLan()) << "60 s without a hello: removed";
}

// The loss is noticed by prunePeers(), not by the clock alone: at 14,000 ms it finds the peer
// active, at 15,000 it logs the loss and reports one change, and the next prune has nothing to
// add.
TEST_F(Peers, TheLogSaysWhenAPeerIsFoundAndLostAndLosingOneIsAChange) {
  hear(hello(QStringLiteral("aaaaaaaaaaaa")));
  EXPECT_TRUE(h.logText().contains(QStringLiteral(" cihaz bulundu: Ofis (192.168.1.20), sürüm 2.0\n")));
  const int before = changes;
  h.clock.advanceMs(14'000);
  engine->prunePeers();
  EXPECT_EQ(changes, before) << "still active";
  EXPECT_FALSE(h.logText().contains(QStringLiteral("kayboldu")));
  h.clock.advanceMs(1'000);
  engine->prunePeers();
  EXPECT_EQ(changes, before + 1) << "the views count again when a peer falls silent";
  EXPECT_TRUE(h.logText().contains(QStringLiteral(" cihaz kayboldu: Ofis (192.168.1.20)\n")));
  engine->prunePeers();
  EXPECT_EQ(h.logText().count(QStringLiteral("kayboldu")), 1) << "said once";

  hear(hello(QStringLiteral("bbbbbbbbbbbb")), QStringLiteral("192.168.1.77"), &strangerBox());
  hear(hello(QStringLiteral("bbbbbbbbbbbb")), QStringLiteral("192.168.1.77"), &strangerBox());
  EXPECT_EQ(h.logText().count(QStringLiteral(" başka anahtarlı cihaz: 192.168.1.77")), 1);
}

TEST_F(Peers, AKeyChangeIsLoggedWithoutTheKey) {
  engine->setKey(QStringLiteral("QQQQ-RRRR-SSSS-TTTT"));
  const QString log = h.logText();
  EXPECT_TRUE(log.contains(QStringLiteral(" anahtar değişti\n")));
  EXPECT_TRUE(log.contains(QStringLiteral(" anahtar anahtarlığa kaydedildi\n")));
  // Looks for the first group only, so even a shortened form of the key that begins with it would
  // fail here.
  EXPECT_FALSE(log.contains(QStringLiteral("QQQQ")));
}

// Bravo is heard first but listed second, so the order of active peers comes from the name and not
// from arrival. A port sent as a string is not converted: "8080" gives the default 47820.
TEST_F(Peers, AddressPortAndOrder) {
  QJsonObject bravo = hello(QStringLiteral("bbbbbbbbbbbb"), QStringLiteral("Bravo"));
  bravo.insert(QStringLiteral("port"), QStringLiteral("8080"));
  hear(bravo, QStringLiteral("192.168.1.30"));
  QJsonObject alpha = hello(QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("Alpha"));
  alpha.insert(QStringLiteral("port"), 50000);
  hear(alpha, QStringLiteral("192.168.1.31"));
  EXPECT_EQ(activeNames(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo")}));
  EXPECT_EQ(lan(QStringLiteral("bbbbbbbbbbbb")).port, 47820) << "a port that is not an integer";
  EXPECT_EQ(lan(QStringLiteral("aaaaaaaaaaaa")).port, 50000);
  EXPECT_EQ(lan(QStringLiteral("aaaaaaaaaaaa")).version, QStringLiteral("2.0"));

  h.clock.advanceMs(3000);
  // Without a newer time this would count as a hello already heard, and the new address would be
  // ignored.
  alpha.insert(QStringLiteral("ts"), h.clock.nowMs());  // its next hello
  hear(alpha, QStringLiteral("10.0.0.8"));
  EXPECT_EQ(lan(QStringLiteral("aaaaaaaaaaaa")).host, QStringLiteral("10.0.0.8")) << "a moved peer is followed";
}

// A hello decides where later traffic for a device goes, so a recorded one must not move the
// device to another address. The tests try the same bytes again, a time one millisecond older, and
// a sender address the hello itself does not list.
TEST_F(Peers, PlayedBackOrRedirectedHellosAreRefused) {
  const QJsonObject first = hello(QStringLiteral("aaaaaaaaaaaa"));
  const QByteArray sealed = *peerBox().seal(first);
  engine->onDiscovery(sealed, QStringLiteral("192.168.1.20"));
  ASSERT_EQ(lan(QStringLiteral("aaaaaaaaaaaa")).host, QStringLiteral("192.168.1.20"));

  engine->onDiscovery(sealed, QStringLiteral("192.168.1.66"));
  EXPECT_EQ(lan(QStringLiteral("aaaaaaaaaaaa")).host, QStringLiteral("192.168.1.20")) << "the same hello again";
  QJsonObject older = first;
  older.insert(QStringLiteral("ts"), h.clock.nowMs() - 1);
  hear(older, QStringLiteral("192.168.1.66"));
  EXPECT_EQ(lan(QStringLiteral("aaaaaaaaaaaa")).host, QStringLiteral("192.168.1.20")) << "an older hello";

  h.clock.advanceMs(3000);
  QJsonObject named = hello(QStringLiteral("aaaaaaaaaaaa"));
  named.insert(QStringLiteral("ips"), QJsonArray{QStringLiteral("10.0.0.5"), QStringLiteral("192.168.1.20")});
  hear(named, QStringLiteral("192.168.1.66"));
  EXPECT_EQ(lan(QStringLiteral("aaaaaaaaaaaa")).host, QStringLiteral("192.168.1.20")) << "not from an address it names";
  // This is the very message refused two lines up. It is accepted now, so a hello refused for its
  // address must not be remembered as the newest one heard; otherwise the genuine copy would be
  // dropped as a repeat.
  hear(named, QStringLiteral("10.0.0.5"));
  EXPECT_EQ(lan(QStringLiteral("aaaaaaaaaaaa")).host, QStringLiteral("10.0.0.5")) << "a newer hello from its own address";

  // Ports that are not TCP ports read as the default.
  const std::pair<QJsonValue, int> ports[] = {{0, 47820},      {65536, 47820}, {-1, 47820},      {1e20, 47820},
                                              {65535, 65535}, {1, 1},         {8080.5, 47820}};
  for (const auto& [port, expected] : ports) {
    // Each hello has to be newer than the one before it. With equal times the later ones would be
    // ignored and the port of the first would be compared every time.
    h.clock.advanceMs(1);
    QJsonObject m = hello(QStringLiteral("bbbbbbbbbbbb"));
    // 1 and 65535 are the ends of the accepted range. 0, 65536 and -1 lie just outside it, 1e20
    // does not fit an int, and 8080.5 is not rounded.
    m.insert(QStringLiteral("port"), port);
    hear(m);
    EXPECT_EQ(lan(QStringLiteral("bbbbbbbbbbbb")).port, expected) << port.toDouble();
  }
}

// A stranger's message cannot be opened, so its address is all there is to list. Bytes that are
// not an envelope are not listed at all.
TEST_F(Peers, OtherKeysAreListedByAddressOnly) {
  hear(hello(QStringLiteral("aaaaaaaaaaaa")), QStringLiteral("192.168.1.44"), &strangerBox());
  engine->onDiscovery("not an envelope", QStringLiteral("192.168.1.45"));
  EXPECT_EQ(engine->peers().strangers(h.clock.nowMs()), QStringList{QStringLiteral("192.168.1.44")});
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(engine->peers().anyOnLan());
  // The id is the same each time, yet every address counts as a stranger of its own, until the
  // table's limit stops the growth.
  for (int i = 0; i < 100; ++i) hear(hello(QStringLiteral("aaaaaaaaaaaa")), QStringLiteral("10.1.0.%1").arg(i), &strangerBox());
  EXPECT_EQ(engine->peers().strangers(h.clock.nowMs()).size(), PeerTable::kMaxStrangers);
  h.clock.advanceMs(PeerTable::kActiveMs);
  EXPECT_TRUE(engine->peers().strangers(h.clock.nowMs()).isEmpty()) << "silent for 15 s";
}

// The clock stands still during the loop, so all 1000 distinct addresses fall into one minute for
// the log and one second for the views. Neither may grow with the number of senders.
TEST_F(Peers, AFloodOfOtherKeyAddressesIsLoggedAndShownWithinBounds) {
  for (int i = 0; i < 1000; ++i)
    hear(hello(QStringLiteral("aaaaaaaaaaaa")), QStringLiteral("10.9.%1.%2").arg(i / 250).arg(i % 250 + 1), &strangerBox());
  EXPECT_EQ(h.logText().count(QStringLiteral(" başka anahtarlı cihaz: ")), Engine::kStrangerLogsPerMinute);
  EXPECT_EQ(changes, 1) << "one change of the views a second";
  h.clock.advanceMs(3000);
  engine->prunePeers();
  // The summary covers what was not logged singly: 1000 addresses less the 8 the limit let through
  // gives 992.
  EXPECT_TRUE(h.logText().contains(QStringLiteral(" başka anahtarlı 992 adres daha duyuldu (tek tek yazılmadı)\n")));
  EXPECT_EQ(changes, 2) << "what was held back is shown at the prune";
  engine->prunePeers();
  EXPECT_EQ(changes, 2);
  // A minute later new addresses are logged again.
  h.clock.advanceMs(60'000);
  hear(hello(QStringLiteral("aaaaaaaaaaaa")), QStringLiteral("10.9.9.9"), &strangerBox());
  EXPECT_TRUE(h.logText().contains(QStringLiteral(" başka anahtarlı cihaz: 10.9.9.9 ")));
}

TEST_F(Peers, AFullTableOfActivePeersTakesNoNewcomer) {
  hear(hello(QStringLiteral("real00000000"), QStringLiteral("Gerçek")), QStringLiteral("192.168.1.2"));
  // Starts at 1 because the real peer already holds one place, so the table ends up exactly full.
  for (int i = 1; i < PeerTable::kMaxEntries; ++i)
    hear(hello(QStringLiteral("fake%1").arg(i, 8, 10, QChar(u'0'))), QStringLiteral("10.8.%1.%2").arg(i / 250).arg(i % 250 + 1));
  const int told = notices.size();
  const int found = h.logText().count(QStringLiteral(" cihaz bulundu: "));
  // All entries are only a millisecond old from here on, so none has fallen silent and none may be
  // displaced, however often the newcomers try.
  h.clock.advanceMs(1);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 300; ++i) hear(hello(QStringLiteral("more%1").arg(i, 8, 10, QChar(u'0'))), QStringLiteral("10.7.1.%1").arg(i % 250 + 1));
  }
  EXPECT_TRUE(lan(QStringLiteral("real00000000")).host == QStringLiteral("192.168.1.2")) << "the peer we talk to keeps its place";
  EXPECT_FALSE(engine->peers().lan(QStringLiteral("more00000000")));
  EXPECT_EQ(notices.size(), told) << "nobody new is told about";
  EXPECT_EQ(h.logText().count(QStringLiteral(" cihaz bulundu: ")), found);
  // A refused newcomer is not stored as a known device either. If it were, its first accepted
  // hello would later raise no notice.
  EXPECT_EQ(h.settings->get(setting::knownDevices).size(), PeerTable::kMaxEntries);

  // Once the others fall silent, a newcomer takes the place of one of them.
  h.clock.advanceMs(PeerTable::kActiveMs);
  // The real peer speaks again before the newcomer does, so it is active and one of the silent
  // entries has to give way. No prune runs here: the place is freed by the newcomer's hello
  // itself.
  hear(hello(QStringLiteral("real00000000"), QStringLiteral("Gerçek")), QStringLiteral("192.168.1.2"));
  hear(hello(QStringLiteral("newcomer0000"), QStringLiteral("Yeni")), QStringLiteral("192.168.1.3"));
  EXPECT_TRUE(engine->peers().lan(QStringLiteral("newcomer0000")));
  EXPECT_TRUE(engine->peers().lan(QStringLiteral("real00000000")));
}

// Ids are kept oldest first and dropped from the front. Six more than the limit are heard, so
// dev000000000 to dev000000005 go and dev000000006 becomes the first.
TEST_F(Peers, KnownDevicesKeepTheNewestIds) {
  for (int i = 0; i < Engine::kMaxKnownDevices + 6; ++i) {
    // An id is recorded only if its device gets into the table, and a table full of active peers
    // takes nobody. Each batch of 200 must therefore fit into a table that has just been emptied.
    if (i % 200 == 0) {
      h.clock.advanceMs(PeerTable::kPruneMs);  // the table empties: there is room again
      engine->prunePeers();
    }
    hear(hello(QStringLiteral("dev%1").arg(i, 9, 10, QChar(u'0'))), QStringLiteral("10.6.%1.%2").arg(i / 250).arg(i % 250 + 1));
  }
  const QStringList known = h.settings->get(setting::knownDevices);
  ASSERT_EQ(known.size(), Engine::kMaxKnownDevices);
  EXPECT_EQ(known.first(), QStringLiteral("dev000000006"));
  EXPECT_EQ(known.last(), QStringLiteral("dev%1").arg(Engine::kMaxKnownDevices + 5, 9, 10, QChar(u'0')));
}

// Both halves matter: the entry made under the old key goes at once, and peerBox(), which still
// seals with that key, cannot bring it back.
TEST_F(Peers, KeyChangeForgetsPeers) {
  hear(hello(QStringLiteral("aaaaaaaaaaaa")));
  engine->setKey(QStringLiteral("EEEE-FFFF-GGGG-HHHH"));
  EXPECT_FALSE(engine->peers().anyOnLan());
  hear(hello(QStringLiteral("aaaaaaaaaaaa")));
  EXPECT_FALSE(engine->peers().anyOnLan()) << "the old key no longer opens hellos";
}

// Over Bluetooth a hello comes without a network address, so where the device can be reached has
// to be read from the "ips" it lists.
class Bluetooth : public Peers {
 protected:
  QByteArray bleHelloFrom(const QString& from, const QJsonValue& ips) const {
    QJsonObject m = hello(from);
    m.insert(QStringLiteral("ips"), ips);
    return *peerBox().seal(m);
  }
};

TEST_F(Bluetooth, OurHelloCarriesTheAddresses) {
  const QJsonObject opened = *peerBox().open(*engine->bleHello());
  EXPECT_EQ(opened.value(QStringLiteral("type")).toString(), QStringLiteral("hello"));
  EXPECT_EQ(opened.value(QStringLiteral("from")).toString(), engine->id());
  // The harness sets httpPort to 0 and this engine is not started, yet the hello names the default
  // port instead of 0.
  EXPECT_EQ(opened.value(QStringLiteral("port")).toInt(), 47820);
  EXPECT_EQ(opened.value(QStringLiteral("ips")).toArray(), QJsonArray{QStringLiteral("192.168.1.7")});
  EXPECT_EQ(opened.value(QStringLiteral("ver")).toString(), QStringLiteral("1.2.3"));
}

TEST_F(Bluetooth, NearbyHelloMakesALanPeerOnASharedSubnet) {
  EXPECT_FALSE(engine->onBLEHello(*strangerBox().seal(hello(QStringLiteral("aaaaaaaaaaaa")))));
  const auto result = engine->onBLEHello(bleHelloFrom(QStringLiteral("aaaaaaaaaaaa"),
                                                      QJsonArray{QStringLiteral("10.0.0.5"), QStringLiteral("192.168.1.20")}));
  ASSERT_TRUE(result);
  // The answer is a pair of the sender's id and name; a hello sealed with another key gives an
  // empty result.
  EXPECT_EQ(result->first, QStringLiteral("aaaaaaaaaaaa"));
  EXPECT_EQ(result->second, QStringLiteral("Ofis"));
  EXPECT_EQ(lan(QStringLiteral("aaaaaaaaaaaa")).host, QStringLiteral("192.168.1.20"));
  EXPECT_EQ(lan(QStringLiteral("aaaaaaaaaaaa")).port, 47820);
  EXPECT_TRUE(notices.isEmpty()) << "no new-device notice over Bluetooth";
  EXPECT_TRUE(h.settings->get(setting::knownDevices).isEmpty());
}

// The age limit holds on this road too. The address is on our subnet, so age is the only reason
// left to refuse, and the device must appear neither as a LAN peer nor as a nearby one.
TEST_F(Bluetooth, StaleNearbyHellosAreRefused) {
  QJsonObject old = hello(QStringLiteral("aaaaaaaaaaaa"));
  old.insert(QStringLiteral("ts"), h.clock.nowMs() - 300'001);
  old.insert(QStringLiteral("ips"), QJsonArray{QStringLiteral("192.168.1.20")});
  EXPECT_FALSE(engine->onBLEHello(*peerBox().seal(old)));
  EXPECT_FALSE(engine->peers().anyOnLan());
  EXPECT_FALSE(engine->peers().anyNearby());
}

// An address heard on the network itself outranks one merely listed over Bluetooth while the LAN
// entry is active, so .99 stays and .20 is not taken.
TEST_F(Bluetooth, ActiveLanEntryIsLeftAlone) {
  hear(hello(QStringLiteral("aaaaaaaaaaaa")), QStringLiteral("192.168.1.99"));
  engine->onBLEHello(bleHelloFrom(QStringLiteral("aaaaaaaaaaaa"), QJsonArray{QStringLiteral("192.168.1.20")}));
  EXPECT_EQ(lan(QStringLiteral("aaaaaaaaaaaa")).host, QStringLiteral("192.168.1.99"));
}

TEST_F(Bluetooth, TextsArriveOnceWhicheverWayTheyCome) {
  const QJsonObject message = textMessage(QStringLiteral("iki yoldan"), QStringLiteral("ble1"), h.clock.nowMs());
  const QByteArray envelope = *peerBox().seal(message);
  engine->receiveBLE(envelope);
  HttpRequest push;
  push.method = QStringLiteral("POST");
  push.path = QStringLiteral("/push");
  push.body = envelope;
  // The same envelope has already arrived over Bluetooth. Both roads must share one record of
  // message ids, or the text would be delivered twice.
  engine->handle(push);
  EXPECT_EQ(received.size(), 1);
  QJsonObject image = message;
  image.remove(QStringLiteral("text"));
  // A new id is needed here. With "ble1" the message would be dropped as a repeat, and the test
  // would not show that a message without text is ignored.
  image.insert(QStringLiteral("id"), QStringLiteral("ble2"));
  engine->receiveBLE(*peerBox().seal(image));
  EXPECT_EQ(received.size(), 1);
}

}  // namespace
}  // namespace kovela
