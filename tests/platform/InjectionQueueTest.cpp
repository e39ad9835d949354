// The admission rule the Wayland-era injectors share: moves coalesced, releases admitted past a
// full queue up to twice its bound, everything else dropped and counted when full, order kept.
#include "platform/linux/InjectionQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kovela {
namespace {

using Event = InjectionQueue::Event;
using Kind = Event::Kind;
using Admitted = InjectionQueue::Admitted;

Event move(int x, int y) { return Event{Kind::Move, x, y}; }
Event button(int code, bool down) { return Event{Kind::Button, code, down ? 1 : 0}; }
Event key(int code, bool down) { return Event{Kind::Key, code, down ? 1 : 0}; }
Event wheel(int down, int right) { return Event{Kind::Wheel, down, right}; }
Event smooth(double down, double right) { return Event{Kind::Smooth, 0, 0, right, down}; }

std::string describe(const Event& e) {
  static const char* const kNames[] = {"move", "button", "wheel", "smooth", "key"};
  return std::string(kNames[int(e.kind)]) + " " + std::to_string(e.a) + " " + std::to_string(e.b) + " " + std::to_string(e.x) +
         " " + std::to_string(e.y);
}

std::vector<std::string> describe(const std::deque<Event>& events) {
  std::vector<std::string> out;
  for (const Event& e : events) out.push_back(describe(e));
  return out;
}

struct Step {
  Event event;
  Admitted expected;
};

TEST(InjectionQueue, AdmitsByKindAndRoom) {
  struct Case {
    const char* name;
    std::size_t bound;
    std::vector<Step> steps;
    std::vector<Event> waiting;  // what the consumer then takes, oldest first
    std::uint64_t dropped;
  };
  const std::vector<Case> cases = {
      {"a move not yet sent is replaced by the next",
       3,
       {{move(1, 1), Admitted::appended}, {move(2, 2), Admitted::merged}, {move(3, 4), Admitted::merged}},
       {move(3, 4)},
       0},
      {"a move behind anything else is a new event, and order is kept",
       8,
       {{move(1, 1), Admitted::appended},
        {button(272, true), Admitted::appended},
        {move(2, 2), Admitted::appended},
        {key(30, true), Admitted::appended},
        {key(30, false), Admitted::appended},
        {wheel(1, 0), Admitted::appended},
        {smooth(0.5, -0.25), Admitted::appended},
        {button(272, false), Admitted::appended}},
       {move(1, 1), button(272, true), move(2, 2), key(30, true), key(30, false), wheel(1, 0), smooth(0.5, -0.25),
        button(272, false)},
       0},
      {"presses, wheel turns and moves are dropped and counted when full",
       2,
       {{key(30, true), Admitted::appended},
        {button(272, true), Admitted::appended},
        {key(31, true), Admitted::dropped},
        {button(273, true), Admitted::dropped},
        {wheel(0, 0), Admitted::dropped},  // steps of zero are no release
        {smooth(1, 0), Admitted::dropped},
        {move(5, 0), Admitted::dropped}},  // a y of zero is no release either
       {key(30, true), button(272, true)},
       5},
      {"releases pass a full queue up to twice its bound",
       2,
       {{key(30, true), Admitted::appended},
        {button(272, true), Admitted::appended},
        {key(30, false), Admitted::appended},
        {button(272, false), Admitted::appended},
        {key(31, false), Admitted::dropped},
        {key(32, true), Admitted::dropped}},
       {key(30, true), button(272, true), key(30, false), button(272, false)},
       2},
      {"a full queue still replaces the move at its end",
       2,
       {{key(30, true), Admitted::appended},
        {move(1, 1), Admitted::appended},
        {move(9, 9), Admitted::merged},
        {button(272, false), Admitted::appended},
        {move(2, 2), Admitted::dropped}},
       {key(30, true), move(9, 9), button(272, false)},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InjectionQueue queue(c.bound);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(queue.admit(c.steps[i].event), c.steps[i].expected) << "step " << i << ": " << describe(c.steps[i].event);
    }
    EXPECT_EQ(queue.dropped(), c.dropped);
    std::deque<Event> taken;
    while (const std::optional<Event> e = queue.take()) taken.push_back(*e);
    EXPECT_EQ(describe(taken), describe(std::deque<Event>(c.waiting.begin(), c.waiting.end())));
    EXPECT_TRUE(queue.empty());
  }
}

TEST(InjectionQueue, HoldsTheInjectorsBoundOfPressesAndTwiceItOfReleases) {
  InjectionQueue queue;
  const std::size_t bound = InjectionQueue::kMaxQueued;
  for (std::size_t i = 0; i < bound; ++i) ASSERT_EQ(queue.admit(key(int(i % 200), true)), Admitted::appended) << i;
  EXPECT_EQ(queue.admit(button(272, true)), Admitted::dropped);
  for (std::size_t i = 0; i < bound; ++i) ASSERT_EQ(queue.admit(key(int(i % 200), false)), Admitted::appended) << i;
  EXPECT_EQ(queue.admit(button(272, false)), Admitted::dropped);
  EXPECT_EQ(queue.size(), 2 * bound);
  EXPECT_EQ(queue.dropped(), 2u);
}

TEST(InjectionQueue, TakingAllEmptiesTheQueueAndLaterMovesStartAfresh) {
  InjectionQueue queue(4);
  queue.admit(key(30, true));
  queue.admit(move(1, 1));
  std::deque<Event> batch{key(99, true)};  // a stale batch is replaced, not appended to
  queue.takeAll(batch);
  EXPECT_EQ(describe(batch), describe(std::deque<Event>{key(30, true), move(1, 1)}));
  EXPECT_TRUE(queue.empty());
  EXPECT_FALSE(queue.take());
  // The move just taken is on its way: the next one is queued, not merged into it.
  EXPECT_EQ(queue.admit(move(2, 2)), Admitted::appended);
  // Room freed by taking is room again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(queue.admit(key(40 + i, true)), Admitted::appended);
  EXPECT_EQ(queue.admit(key(50, true)), Admitted::dropped);
  queue.clear();
  EXPECT_EQ(queue.admit(key(50, true)), Admitted::appended);
}

}  // namespace
}  // namespace kovela
