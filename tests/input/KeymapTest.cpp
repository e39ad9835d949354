/*
 * Checks the key table that turns HID usages into Linux evdev codes and back, and the exchange of
 * modifier keys between machines with different layouts. The expected pairs are written out a
 * second time with the names from the kernel header. Counts, uniqueness and lookups in both
 * directions together pin the table down. Further cases cover numbers without an entry and layout
 * words that call for no change.
 */
#include "input/Keymap.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <set>

namespace kovela {
namespace {

// The same facts written with the kernel's own names, so that a wrong number in the table shows.
struct Expected {
  int usage;
  int code;
};
constexpr Expected kKernel[] = {
    {4, KEY_A}, {5, KEY_B}, {6, KEY_C}, {7, KEY_D}, {8, KEY_E}, {9, KEY_F}, {10, KEY_G}, {11, KEY_H},
    {12, KEY_I}, {13, KEY_J}, {14, KEY_K}, {15, KEY_L}, {16, KEY_M}, {17, KEY_N}, {18, KEY_O}, {19, KEY_P},
    {20, KEY_Q}, {21, KEY_R}, {22, KEY_S}, {23, KEY_T}, {24, KEY_U}, {25, KEY_V}, {26, KEY_W}, {27, KEY_X},
    {28, KEY_Y}, {29, KEY_Z}, {30, KEY_1}, {31, KEY_2}, {32, KEY_3}, {33, KEY_4}, {34, KEY_5}, {35, KEY_6},
    {36, KEY_7}, {37, KEY_8}, {38, KEY_9}, {39, KEY_0}, {40, KEY_ENTER}, {41, KEY_ESC}, {42, KEY_BACKSPACE},
    {43, KEY_TAB}, {44, KEY_SPACE}, {45, KEY_MINUS}, {46, KEY_EQUAL}, {47, KEY_LEFTBRACE}, {48, KEY_RIGHTBRACE},
    {49, KEY_BACKSLASH}, {51, KEY_SEMICOLON}, {52, KEY_APOSTROPHE}, {53, KEY_GRAVE}, {54, KEY_COMMA},
    {55, KEY_DOT}, {56, KEY_SLASH}, {57, KEY_CAPSLOCK}, {58, KEY_F1}, {59, KEY_F2}, {60, KEY_F3}, {61, KEY_F4},
    {62, KEY_F5}, {63, KEY_F6}, {64, KEY_F7}, {65, KEY_F8}, {66, KEY_F9}, {67, KEY_F10}, {68, KEY_F11},
    {69, KEY_F12}, {73, KEY_INSERT}, {74, KEY_HOME}, {75, KEY_PAGEUP}, {76, KEY_DELETE}, {77, KEY_END},
    {78, KEY_PAGEDOWN}, {79, KEY_RIGHT}, {80, KEY_LEFT}, {81, KEY_DOWN}, {82, KEY_UP}, {83, KEY_NUMLOCK},
    {84, KEY_KPSLASH}, {85, KEY_KPASTERISK}, {86, KEY_KPMINUS}, {87, KEY_KPPLUS}, {88, KEY_KPENTER},
    {89, KEY_KP1}, {90, KEY_KP2}, {91, KEY_KP3}, {92, KEY_KP4}, {93, KEY_KP5}, {94, KEY_KP6}, {95, KEY_KP7},
    {96, KEY_KP8}, {97, KEY_KP9}, {98, KEY_KP0}, {99, KEY_KPDOT}, {100, KEY_102ND}, {224, KEY_LEFTCTRL},
    {225, KEY_LEFTSHIFT}, {226, KEY_LEFTALT}, {227, KEY_LEFTMETA}, {228, KEY_RIGHTCTRL}, {229, KEY_RIGHTSHIFT},
    {230, KEY_RIGHTALT}, {231, KEY_RIGHTMETA},
};

TEST(Keymap, EveryUsageMapsToTheKernelsCodeAndBack) {
  // Both lists must hold 101 pairs: usages 4-49, 51-69, 73-100 and 224-231 give 46 + 19 + 28 + 8.
  // A key added to the table has to be added above as well, or this stops the test.
  ASSERT_EQ(std::size(kKernel), std::size_t(Keymap::kPairCount));
  std::set<int> usages, codes;
  for (const auto& [usage, code] : Keymap::pairs) {
    usages.insert(usage);
    codes.insert(code);
  }
  // A set drops repeats, so a usage or code listed twice leaves its set smaller than the pair
  // count.
  EXPECT_EQ(usages.size(), std::size_t(Keymap::kPairCount)) << "a usage occurs twice";
  EXPECT_EQ(codes.size(), std::size_t(Keymap::kPairCount)) << "a code occurs twice";
  for (const Expected& e : kKernel) {
    SCOPED_TRACE(e.usage);
    EXPECT_EQ(Keymap::hidToEvdev(e.usage), e.code);
    EXPECT_EQ(Keymap::evdevToHid(e.code), e.usage);
  }
}

// The usages probe the borders of the table: 3 and 101 lie just outside 4-100, 50 and 70-72 fall
// into its gaps, and 232 follows the last modifier, 231.
TEST(Keymap, KeysOutsideTheTableHaveNoTranslation) {
  // Non-US hash, Print Screen, Scroll Lock, Pause, Application; negative and huge values.
  for (const int usage : {0, 3, 50, 70, 71, 72, 101, 232, -1, 100000}) {
    SCOPED_TRACE(usage);
    EXPECT_FALSE(Keymap::hidToEvdev(usage));
  }
  // Besides real keys without an entry, -5, 256 and 70000 check that the lookup copes with codes
  // outside a single byte.
  for (const int code : {0, KEY_SYSRQ, KEY_SCROLLLOCK, KEY_PAUSE, KEY_COMPOSE, KEY_MUTE, -5, 255, 256, 70000}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(Keymap::evdevToHid(code));
  }
}

// The two directions are not inverses of each other: 226 becomes 230 from mac to win, but stays
// 226 from win to mac. Equal or unknown layout words return the usage unchanged.
TEST(Keymap, ModifierLayoutsTranslateBetweenMacAndPc) {
  const QString mac = QStringLiteral("mac"), win = QStringLiteral("win");
  struct Case {
    int usage;
    QString from, to;
    int expected;
  } cases[] = {
      {227, mac, win, 224},  // Command -> Control: Command+C is Control+C here
      {231, mac, win, 228},
      {224, mac, win, 227},  // Control -> Super
      {228, mac, win, 231},
      {226, mac, win, 230},  // left Option -> AltGr
      {230, mac, win, 230},
      {225, mac, win, 225},  // Shift stays
      {6, mac, win, 6},
      {224, win, mac, 227},
      {227, win, mac, 224},
      {228, win, mac, 231},
      {231, win, mac, 228},
      {226, win, mac, 226},  // Alt stays Option
      {227, win, win, 227},
      {227, mac, mac, 227},
      {227, QStringLiteral("linux"), win, 227},  // unknown words change nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2->%3").arg(c.usage).arg(c.from, c.to).toStdString());
    EXPECT_EQ(Keymap::translateModifier(c.usage, c.from, c.to), c.expected);
  }
}

}  // namespace
}  // namespace kovela
