// The BlueZ backend against the BlueZ stand-in: two machines, each with its own "system" bus,
// find each other, pair and exchange messages; and the state texts' road when BlueZ is missing,
// refuses this user, is switched off or refuses to advertise.
#include "QtPrint.h"
#include "StandIn.h"
#include "bluetooth/BleUuids.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kovela::testing {
namespace {

// Every test gets its own temporary directory. The machines a test builds live in separate
// subdirectories but are all handed the same link directory. They are locals of the test body, so
// they are gone before the fixture removes the directory beneath them.
class BluezTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here ends SetUp and the test body does not run, so the link directory is not created
    // either.
    if (!standInAvailable()) GTEST_SKIP() << "needs dbus-daemon and python3-dbus";
    link = dir.path() + QStringLiteral("/link");
    QDir().mkpath(link);
  }
  // The tag does two jobs: it names the machine's subdirectory and completes its id, so "0a" gives
  // 00000000000a. It has to differ between machines of one test, and two characters keep the id at
  // twelve.
  std::unique_ptr<BluezMachine> machine(const QString& tag, StandInOptions options, const QString& name, const QString& key) {
    return std::make_unique<BluezMachine>(dir.path() + u'/' + tag, link, options, QStringLiteral("0000000000") + tag, name, key);
  }
  QTemporaryDir dir;
  QString link;
};

TEST_F(BluezTest, TwoMachinesFindEachOtherPairAndExchangeMessages) {
  // The number after the address sets the write size: 23 leaves 20 bytes per write and 185 leaves
  // 182, as three bytes go to the ATT header. The two sides differ so that both a small and a
  // large size are used.
  auto a = machine(QStringLiteral("0a"), {QStringLiteral("AA:00:00:00:00:0A"), 23}, QStringLiteral("Alfa"), QStringLiteral("ALFA-KEY-1234"));
  auto b = machine(QStringLiteral("0b"), {QStringLiteral("BB:00:00:00:00:0B"), 185}, QStringLiteral("Bravo"), QStringLiteral("BRAVO-KEY-5678"));
  ASSERT_TRUE(waitFor([&] { return a->ble->state() == BluetoothState::on && b->ble->state() == BluetoothState::on; }, 10'000));
  // Both directions have to be seen before pairing starts, because the checks below dereference
  // the nearby entry. The logs of both machines are printed on failure, since either side may be
  // the one that stalled.
  ASSERT_TRUE(waitFor([&] { return a->nearby(QStringLiteral("Bravo")) && b->nearby(QStringLiteral("Alfa")); }, 15'000))
      << a->logLines().join(u'\n').toStdString() << "\n" << b->logLines().join(u'\n').toStdString();
  EXPECT_FALSE(a->nearby(QStringLiteral("Bravo"))->paired);
  EXPECT_EQ(a->nearby(QStringLiteral("Bravo"))->id, b->host.id());

  a->ble->pair(b->host.id(), QStringLiteral("Bravo"));
  // A notice on each side marks the end of the pairing, so the prompts and keys are looked at only
  // after both have arrived.
  ASSERT_TRUE(waitFor([&] { return !a->notices.isEmpty() && !b->notices.isEmpty(); }, 20'000)) << a->logLines().join(u'\n').toStdString();
  // One prompt per side, no more. These are ASSERTs because the next check indexes the first
  // entry.
  ASSERT_EQ(a->prompts.size(), 1);
  ASSERT_EQ(b->prompts.size(), 1);
  // The code ends each prompt, and both users must be shown the same six digits.
  EXPECT_EQ(a->prompts[0].right(6), b->prompts[0].right(6));
  // The key travels from the side that asked to the side that answered: B takes over A's key.
  // Comparing the whole list also shows that it was set exactly once.
  EXPECT_EQ(b->host.keysSet, QStringList{QStringLiteral("ALFA-KEY-1234")});
  EXPECT_EQ(a->notices[0], QStringLiteral("Eşleşti: Bravo | Bluetooth ile eşleştin. Artık pano bu cihazla ortak."));
  // The paired flag may lag behind the notice, so it is polled. The entry is tested for presence
  // before it is read.
  ASSERT_TRUE(waitFor([&] { return a->nearby(QStringLiteral("Bravo")) && a->nearby(QStringLiteral("Bravo"))->paired; }, 10'000));

  // A's links carry 20 bytes per write (91 frames for 1,000 bytes), B's 182.
  const QByteArray toB(1000, 'b'), toA(1000, 'a');
  a->ble->send(toB, {b->host.id()});
  ASSERT_TRUE(waitFor([&] { return !b->host.received.isEmpty(); }, 20'000)) << a->logLines().join(u'\n').toStdString();
  // Equality with a one-element list checks that the frames were joined into a single message,
  // complete and delivered once.
  EXPECT_EQ(b->host.received, QList<QByteArray>{toB});
  // B lists A as paired once it reads A's info again (at most a minute after the last read).
  ASSERT_TRUE(waitFor([&] { return b->nearby(QStringLiteral("Alfa")) && b->nearby(QStringLiteral("Alfa"))->paired; }, 75'000));
  b->ble->send(toA, {a->host.id()});
  ASSERT_TRUE(waitFor([&] { return !a->host.received.isEmpty(); }, 20'000));
  EXPECT_EQ(a->host.received, QList<QByteArray>{toA});
  EXPECT_TRUE(a->logLines().filter(QStringLiteral("BLE gönderim")).isEmpty());
}

TEST_F(BluezTest, StateWhenBluezIsMissingRefusesOrIsSwitchedOff) {
  // The four machines run side by side, each with one thing wrong, so their states also must not
  // influence each other.
  StandInOptions noBluez{QStringLiteral("CC:00:00:00:00:01")};
  noBluez.withBluez = false;
  auto missing = machine(QStringLiteral("01"), noBluez, QStringLiteral("Yok"), QStringLiteral("KEY-KEY-KEY"));
  StandInOptions denied{QStringLiteral("CC:00:00:00:00:02")};
  denied.deniedByPolicy = true;
  auto refused = machine(QStringLiteral("02"), denied, QStringLiteral("Red"), QStringLiteral("KEY-KEY-KEY"));
  StandInOptions off{QStringLiteral("CC:00:00:00:00:03")};
  off.extra = {QStringLiteral("--powered"), QStringLiteral("off")};
  auto switchedOff = machine(QStringLiteral("03"), off, QStringLiteral("Kapalı"), QStringLiteral("KEY-KEY-KEY"));
  StandInOptions noAdvertising{QStringLiteral("CC:00:00:00:00:04")};
  noAdvertising.extra = {QStringLiteral("--refuse-advertising")};
  auto quiet = machine(QStringLiteral("04"), noAdvertising, QStringLiteral("Sessiz"), QStringLiteral("KEY-KEY-KEY"));

  // EXPECT rather than ASSERT, so that one wrong state does not hide the results of the other
  // machines.
  EXPECT_TRUE(waitFor([&] { return missing->ble->state() == BluetoothState::unavailable; }, 10'000));
  EXPECT_TRUE(waitFor([&] { return refused->ble->state() == BluetoothState::unauthorized; }, 10'000));
  EXPECT_TRUE(waitFor([&] { return switchedOff->ble->state() == BluetoothState::off; }, 10'000));
  EXPECT_TRUE(waitFor([&] { return quiet->ble->state() == BluetoothState::advertisingFailed; }, 10'000));
  EXPECT_TRUE(quiet->logLines().contains(QStringLiteral("BLE yayın: Failed to register advertisement")));

  // Switched on: the service is published and advertised.
  switchedOff->bus.setPowered(true);
  EXPECT_TRUE(waitFor([&] { return switchedOff->ble->state() == BluetoothState::on; }, 10'000));
  // The wait for "on" just before matters: without it the earlier "off" could satisfy the next
  // check before anything had changed. The second round shows that a radio which has already been
  // on follows the switch again.
  switchedOff->bus.setPowered(false);
  EXPECT_TRUE(waitFor([&] { return switchedOff->ble->state() == BluetoothState::off; }, 10'000));
  switchedOff->bus.setPowered(true);
  EXPECT_TRUE(waitFor([&] { return switchedOff->ble->state() == BluetoothState::on; }, 10'000));

  // BlueZ arriving late is noticed; leaving, too.
  missing->bus.startBluez();
  EXPECT_TRUE(waitFor([&] { return missing->ble->state() == BluetoothState::on; }, 10'000));
  // The machine has to have reached "on" first, as it began in the very state that is expected
  // here.
  missing->bus.stopBluez();
  EXPECT_TRUE(waitFor([&] { return missing->ble->state() == BluetoothState::unavailable; }, 10'000));
}

// Built by hand instead of through machine(), because the radio must be given a bus address with
// nothing behind it: a socket path in the fresh temporary directory that is not created.
TEST_F(BluezTest, NoSystemBusAtAll) {
  FakeBluetoothHost host(QStringLiteral("000000000001"), QStringLiteral("Yok"), QStringLiteral("KEY-KEY-KEY"));
  AppLog log(dir.path() + QStringLiteral("/none.log"));
  SystemClock clock;
  QtExecutor main(QCoreApplication::instance());
  BleThread thread;
  // Declared last, so it is destroyed first, while the host, thread, executor, clock and log it
  // was given still exist.
  Bluetooth ble(BluetoothServices{host, thread, main, clock, log},
                std::make_unique<BluezRadio>(QStringLiteral("unix:path=") + dir.path() + QStringLiteral("/no-such-bus")));
  ble.start();
  EXPECT_TRUE(waitFor([&] { return ble.state() == BluetoothState::unavailable; }, 10'000));
}

}  // namespace
}  // namespace kovela::testing
