/*
 * Checks how pointer motion, buttons, wheel units and key usages from a sending machine become
 * injected input on this one. The tests call enter() where position or sender matters, feed in
 * events, and compare the strings the fake injector recorded with the expected ones. take() hands
 * over that record and empties it, so a take() whose result is dropped clears away the posts of
 * the set-up steps. Screen rectangles and time come from fakes as well, which lets a test set
 * displays and click gaps exactly.
 */
#include "input/Receiver.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeInput.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kovela {
namespace {

const QString kMac = QStringLiteral("mac");
const QString kWin = QStringLiteral("win");

// Members are built in declaration order, so receiver has to stay last: its constructor takes the
// three fakes above it. GoogleTest makes a new fixture for each test, so nothing held or counted
// carries over between tests.
struct ReceiverFixture : ::testing::Test {
  FakeInputInjector injector;
  FakeScreenLayout layout;
  FakeClock clock;
  Receiver receiver{injector, layout, clock};

  // Two displays side by side, the right one shorter and lower.
  void twoDisplays() { layout.rects = {QRect(0, 0, 1920, 1080), QRect(1920, 200, 1280, 720)}; }
};

TEST_F(ReceiverFixture, EnterPlacesThePointerJustInsideTheEntryEdge) {
  twoDisplays();
  receiver.enter(QStringLiteral("left"), 0.5, kMac);
  EXPECT_EQ(receiver.pos(), QPointF(1, 540));
  receiver.enter(QStringLiteral("right"), 0.5, kMac);
  // The right display covers x 1920 to 3199, so one pixel inside its outer edge is 3198. The
  // fraction runs over that display's own height: 200 + 0.5 * 720 = 560.
  EXPECT_EQ(receiver.pos(), QPointF(3198, 560));
  receiver.enter(QStringLiteral("right"), 0, kMac);
  EXPECT_EQ(receiver.pos(), QPointF(3198, 200));
  EXPECT_EQ(injector.take(), QStringList({"move 1 540", "move 3198 560", "move 3198 200"}));

  // Fractions outside 0...1 land on the screen's edge.
  receiver.enter(QStringLiteral("left"), 1e300, kMac);
  // The full height would give y = 1080, one past the last row, so the pointer ends on 1079.
  EXPECT_EQ(receiver.pos(), QPointF(1, 1079));
  receiver.enter(QStringLiteral("left"), -3, kMac);
  EXPECT_EQ(receiver.pos(), QPointF(1, 0));
  injector.take();

  layout.rects.clear();
  receiver.enter(QStringLiteral("left"), 0.5, kMac);
  EXPECT_EQ(receiver.pos(), QPointF(1, 0)) << "no display: the empty rectangle at the origin";
}

TEST_F(ReceiverFixture, MotionStaysOnTheDisplaysAndLeavesOnlyThroughTheEntryEdge) {
  twoDisplays();
  receiver.enter(QStringLiteral("left"), 0.5, kMac);
  injector.take();

  // Going out to the left returns the fraction of the height before the motion; nothing is posted.
  const std::optional<double> left = receiver.move(-5, 100);
  // ASSERT ends the test on an empty optional, which must not be dereferenced below.
  ASSERT_TRUE(left);
  EXPECT_DOUBLE_EQ(*left, 0.5);
  // A motion that leaves does not move the pointer, so the steps below start from (1, 540).
  EXPECT_EQ(receiver.pos(), QPointF(1, 540));
  EXPECT_TRUE(injector.take().isEmpty());

  // Each step starts where the one before ended, so their order matters. The last one goes from
  // (1699, 50) to (1999, 40), which is above the right display's top at y = 200, so x is held at
  // 1919, the last column of the left display.
  struct Step {
    double dx, dy;
    QPointF expected;
  } steps[] = {
      {10, -10000, QPointF(11, 0)},        // past the top: clamped to minY
      {0, 5000, QPointF(11, 1079)},        // past the bottom: maxY - 1
      {1905, -1079, QPointF(1916, 0)},     // still on the left display
      {10, 300, QPointF(1926, 300)},       // across onto the right display
      {10000, 0, QPointF(3199, 300)},      // past the far right edge: clamped, does not leave
      {-1500, -250, QPointF(1699, 50)},    // back onto the left display
      {300, -10, QPointF(1919, 40)},       // into the gap above the right display: clamped to the current one
  };
  for (const Step& s : steps) {
    // An empty optional means the pointer is still here. It came in from the left, so a push past
    // the top, the bottom or the far right does not hand it back.
    EXPECT_FALSE(receiver.move(s.dx, s.dy));
    EXPECT_EQ(receiver.pos(), s.expected);
  }

  receiver.enter(QStringLiteral("right"), 0.25, kMac);
  // Entering at 0.25 puts the pointer at (3198, 380). Two more pixels reach 3200, the first column
  // outside, and (380 - 200) / 720 gives the 0.25 back.
  const std::optional<double> right = receiver.move(2, 0);
  ASSERT_TRUE(right);
  EXPECT_DOUBLE_EQ(*right, 0.25);
}

TEST_F(ReceiverFixture, ButtonsAreHeldUntilReleasedAndOddNumbersAreTheMiddleOne) {
  receiver.button(0, true);
  receiver.button(3, true);
  receiver.button(9, true);
  // 9 is held and posted as 2, while 0 and 3 keep their numbers. The set holds the numbers that
  // were posted, so each release can match its press.
  EXPECT_EQ(receiver.buttons(), (std::set<int>{0, 2, 3}));
  receiver.button(0, false);
  EXPECT_EQ(injector.take(), QStringList({"button 0 down", "button 3 down", "button 2 down", "button 0 up"}));
  receiver.releaseAll();
  EXPECT_TRUE(receiver.buttons().empty());
  // Releases come in ascending order, not in the order of the presses: 3 went down before 2.
  EXPECT_EQ(injector.take(), QStringList({"button 2 up", "button 3 up"}));
}

TEST_F(ReceiverFixture, PressesCountIntoMultipleClicksByTimeButtonAndDistance) {
  struct Step {
    double afterMs;  // since the previous step
    double dx;       // pointer motion before the press
    int button;
    int expected;    // click count of the press (and its release)
  };
  // The interval's limit is exclusive: presses 400 ms apart start again at 1, while 399 ms still
  // counts. The distance limit works the same way at 5 pixels.
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"double and triple click in place", {{0, 0, 0, 1}, {150, 0, 0, 2}, {150, 0, 0, 3}}},
      {"a press after the interval starts afresh", {{0, 0, 0, 1}, {400, 0, 0, 1}, {399, 0, 0, 2}}},
      {"4.9 pixels away still counts, 5 does not", {{0, 0, 0, 1}, {100, 4.9, 0, 2}, {100, 5, 0, 1}}},
      {"another button starts afresh", {{0, 0, 0, 1}, {100, 0, 1, 1}, {100, 0, 0, 1}}},
      {"the right button counts too", {{0, 0, 1, 1}, {100, 0, 1, 2}}},
      {"a clock that went back starts afresh", {{0, 0, 0, 1}, {-50, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new receiver has no earlier press to count from, so the first press of each case is a
    // single click. The injector and the clock are shared by the cases.
    Receiver fresh{injector, layout, clock};
    fresh.enter(QStringLiteral("left"), 0.5, kMac);
    injector.take();
    for (const Step& s : c.steps) {
      clock.advanceMs(s.afterMs);
      // The motion posts a move of its own, which the take() below drops so that only the button
      // strings are compared.
      if (s.dx != 0) fresh.move(s.dx, 0);
      injector.take();
      fresh.button(s.button, true);
      fresh.button(s.button, false);
      // The record shows a count only from 2 upwards, as in "button 0 down x2". The release must
      // carry the same count as its press.
      const QString n = s.expected > 1 ? QStringLiteral(" x%1").arg(s.expected) : QString();
      EXPECT_EQ(injector.take(), QStringList({QStringLiteral("button %1 down").arg(s.button) + n,
                                              QStringLiteral("button %1 up").arg(s.button) + n}));
      EXPECT_EQ(fresh.clicks(), s.expected);
    }
    clock.advanceMs(10'000);
  }

  // The desktop's interval is the one used; the count survives a new enter.
  injector.doubleClick = 800;
  // Above, a gap of 400 ms already started afresh, so a count of 2 after 700 ms shows that the 800
  // is in use. Both enters put the pointer on the same point, so distance plays no part.
  receiver.enter(QStringLiteral("left"), 0.5, kMac);
  receiver.button(0, true);
  receiver.button(0, false);
  clock.advanceMs(700);
  receiver.enter(QStringLiteral("left"), 0.5, kMac);
  receiver.button(0, true);
  EXPECT_EQ(receiver.clicks(), 2);
  injector.take();
  receiver.releaseAll();
  EXPECT_EQ(injector.take(), QStringList({"button 0 up x2"})) << "a release by releaseAll keeps the count";
}

// 120 units make one click. The first number posted is vertical with the sign of y, the second
// horizontal with the sign of x reversed. Remainders carry: 100 posts nothing, 200 posts one click
// and leaves 80, and 80 + 60 posts another and leaves 20. On a turn back the 90 is dropped; if
// kept, 90 - 120 = -30 would post nothing.
TEST_F(ReceiverFixture, WheelUnitsBecomeWholeClicks) {
  struct Case {
    const char* what;
    QList<std::pair<double, double>> messages;  // (x, y)
    QStringList posted;
  } cases[] = {
      {"one line up", {{0, 120}}, {"scroll 1 0"}},
      {"one line down", {{0, -120}}, {"scroll -1 0"}},
      {"one line right", {{120, 0}}, {"scroll 0 -1"}},
      {"one line left", {{-120, 0}}, {"scroll 0 1"}},
      {"three lines at once", {{0, 360}}, {"scroll 3 0"}},
      {"smooth points add up: 40 x 3 units", QList<std::pair<double, double>>(40, {0, 3}), {"scroll 1 0"}},
      {"single units add up: 119 are not a click yet", QList<std::pair<double, double>>(119, {0, 1}), {}},
      {"single units add up: 121 make one", QList<std::pair<double, double>>(121, {0, 1}), {"scroll 1 0"}},
      {"fractions of a unit too", QList<std::pair<double, double>>(1300, {-0.1, 0}), {"scroll 0 1"}},
      {"a remainder carries to the next click", {{0, 100}, {0, 100}, {0, 60}}, {"scroll 1 0", "scroll 1 0"}},
      {"not a number: ignored", {{0, std::nan("")}, {std::numeric_limits<double>::infinity(), 0}}, {}},
      {"a turn back starts afresh", {{0, 90}, {0, -120}}, {"scroll -1 0"}},
      {"far too much is bounded", {{0, 1e300}}, {"scroll 100 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Leftover units belong to the receiver, so a new one keeps the 119 units of one case from
    // completing a click in the next.
    Receiver fresh{injector, layout, clock};
    for (const auto& [x, y] : c.messages) fresh.wheel(x, y);
    EXPECT_EQ(injector.take(), c.posted);
  }
}

// An injector that takes fractions of clicks: notches stay steps, everything else goes as fractions.
TEST_F(ReceiverFixture, WheelNotchesAreStepsAndSmoothScrollingIsExactWhereTheInjectorTakesIt) {
  // With this set, a message whose x and y are both whole multiples of 120 posts steps, and others
  // post the units divided by 120, so 130 gives 1.08333.
  injector.smooth = true;
  struct Case {
    const char* what;
    double x, y;
    QStringList posted;
  } cases[] = {
      {"one notch up", 0, 120, {"scroll 1 0"}},
      {"two notches down and one right", 120, -240, {"scroll -2 -1"}},
      {"a third of a notch", 0, 40, {"smooth 0.333333 0"}},
      {"one unit left", -1, 0, {"smooth 0 0.00833333"}},
      {"a notch and a bit is smooth", 0, 130, {"smooth 1.08333 0"}},
      {"far too many notches are bounded", 0, 120e6, {"scroll 100 0"}},
      {"far too much distance is bounded", 0, 1e7 + 1, {"smooth 100 0"}},
      {"not a number: ignored", std::nan(""), 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One receiver serves all the cases, so units held back would show: 40 left from an earlier
    // case would turn 130 into 170 / 120 = 1.41667. A NaN in x drops the whole message, including
    // its valid y of 10.
    receiver.wheel(c.x, c.y);
    EXPECT_EQ(injector.take(), c.posted);
  }
}

// Usage numbers go in and Linux key codes come out. The sender given to enter() picks the
// translation: 224 becomes 29 from a PC but 125 from a Mac, whose 227 becomes 29.
TEST_F(ReceiverFixture, KeysArriveInThisMachinesLayout) {
  struct Case {
    const char* what;
    QString sender;
    QList<std::pair<int, bool>> keys;
    QStringList posted;
  } cases[] = {
      {"a PC's Control+C", kWin, {{224, true}, {6, true}, {6, false}, {224, false}},
       {"key 29 down", "key 46 down", "key 46 up", "key 29 up"}},
      {"a Mac's Command+C is Control+C", kMac, {{227, true}, {6, true}, {6, false}, {227, false}},
       {"key 29 down", "key 46 down", "key 46 up", "key 29 up"}},
      {"a Mac's Control is Super", kMac, {{224, true}}, {"key 125 down"}},
      {"a Mac's left Option is AltGr", kMac, {{226, true}}, {"key 100 down"}},
      {"Print Screen (70) has no key here", kWin, {{70, true}, {70, false}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Receiver fresh{injector, layout, clock};
    fresh.enter(QStringLiteral("left"), 0.5, c.sender);
    injector.take();
    // A usage with no key here posts nothing for its press or its release.
    for (const auto& [usage, down] : c.keys) fresh.key(usage, down);
    EXPECT_EQ(injector.take(), c.posted);
  }
}

TEST_F(ReceiverFixture, ReleaseAllLetsGoOfWhatTheTranslatedKeysHeld) {
  receiver.enter(QStringLiteral("left"), 0.5, kMac);
  receiver.key(227, true);  // Command, held as Control
  receiver.key(4, true);
  receiver.button(1, true);
  // The set holds usages after translation: Command came in as 227 and is kept as 224. The release
  // therefore goes to the Control key that was really pressed.
  EXPECT_EQ(receiver.keys(), (std::set<int>{4, 224}));
  injector.take();
  receiver.releaseAll();
  // Buttons go up first, then keys by ascending usage, so here the letter (4) is let go before the
  // modifier (224).
  EXPECT_EQ(injector.take(), QStringList({"button 1 up", QStringLiteral("key %1 up").arg(KEY_A), QStringLiteral("key %1 up").arg(KEY_LEFTCTRL)}));
  EXPECT_TRUE(receiver.keys().empty());
  // The first call emptied both sets, so a repeated call posts nothing.
  receiver.releaseAll();
  EXPECT_TRUE(injector.take().isEmpty());
}

}  // namespace
}  // namespace kovela
