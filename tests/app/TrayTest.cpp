// The tray icon's start never waits on the session bus.
#include "app/Tray.h"

#include "fakes/PrivateBus.h"
#include "fakes/RealServices.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using namespace kovela::testing;

TEST(Tray, AHungBusDelaysNothing) {
  PrivateBus bus(false);
  ASSERT_TRUE(bus.ready);
  QDBusConnection connection = bus.connect();
  ASSERT_TRUE(connection.isConnected());
  bus.pause();
  {
    Tray tray(connection);
    QElapsedTimer took;
    took.start();
    tray.start();
    // A blocking question would wait for the bus's own 25 s.
    EXPECT_LT(took.elapsed(), Tray::kAskTimeoutMs);
    EXPECT_FALSE(tray.exists()) << "no tray is known yet: the icon waits for one (or for the 10 s)";
  }
  bus.resume();
}

}  // namespace
}  // namespace kovela
