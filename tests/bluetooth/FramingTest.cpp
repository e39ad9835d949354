// Write batches on the GATT characteristics: one buffer per characteristic.
#include "QtPrint.h"
#include "bluetooth/Framing.h"

#include <gtest/gtest.h>

namespace kovela::ble {
namespace {

TEST(FramingTest, WriteBatchesBecomeOneBufferPerCharacteristic) {
  const QUuid pair = QUuid::createUuid(), msg = QUuid::createUuid();
  const QByteArray a(180, 'a'), b(180, 'b'), c(40, 'c');
  // Offsets 0, 180 and 360 arriving out of order, mixed with another characteristic.
  auto buffers = assembleWrites({{"x", pair, 360, c}, {"x", msg, 0, "m"}, {"x", pair, 0, a}, {"x", pair, 180, b}});
  ASSERT_EQ(buffers.size(), 2);
  EXPECT_EQ(buffers[0].first, pair);
  EXPECT_EQ(buffers[0].second, a + b + c);
  EXPECT_EQ(buffers[1].second, "m");

  // A request that starts inside what is gathered cuts the buffer to its offset first; one past
  // the end pads with zero bytes.
  buffers = assembleWrites({{"x", pair, 0, "abcdef"}, {"x", pair, 3, "XY"}, {"x", pair, 3, "Z"}});
  EXPECT_EQ(buffers[0].second, "abcZ");
  buffers = assembleWrites({{"x", pair, 2, "Z"}});
  EXPECT_EQ(buffers[0].second, QByteArray("\0\0Z", 3));
}

}  // namespace
}  // namespace kovela::ble
