#pragma once

#include "FakeClock.h"
#include "platform/SerialContext.h"

#include <QtGlobal>

#include <functional>
#include <map>
#include <utility>

namespace kovela {

// A serial context on a fake clock, driven by the test: nothing runs until the test says so.
// Serves as the Bluetooth context and as the "main thread" at once, so every hop is a queued task
// and a whole conversation between several objects runs deterministically on one thread.
class FakeLoop final : public SerialContext {
 public:
  explicit FakeLoop(FakeClock& clock) : clock_(clock) {}

  void post(std::function<void()> task) override { postAfter(0, std::move(task)); }
  void postAfter(int milliseconds, std::function<void()> task) override {
    tasks_.emplace(std::make_pair(clock_.nowMs() + milliseconds, ++serial_), std::move(task));
  }
  void finish(std::function<void()> last) override {
    if (last) last();
  }

  // Runs every task that is due, including those they post for now. Returns how many ran.
  int runUntilIdle() { return runUntil(clock_.nowMs()); }

  // Moves the clock forward, running each task at its own time.
  void advance(double milliseconds) {
    const double target = clock_.nowMs() + milliseconds;
    runUntil(target);
    clock_.setMs(target);
  }

  // Advances in steps until the condition holds or the time is up; true when it held.
  bool advanceUntil(const std::function<bool()>& condition, double maxMilliseconds, double step = 10) {
    for (double waited = 0; waited <= maxMilliseconds; waited += step) {
      runUntilIdle();
      if (condition()) return true;
      advance(step);
    }
    return condition();
  }

  bool idle() const { return tasks_.empty(); }
  FakeClock& clock() { return clock_; }

 private:
  int runUntil(double until) {
    int ran = 0;
    while (!tasks_.empty() && tasks_.begin()->first.first <= until) {
      auto node = tasks_.extract(tasks_.begin());
      if (node.key().first > clock_.nowMs()) clock_.setMs(node.key().first);
      node.mapped()();
      ++ran;
    }
    return ran;
  }

  FakeClock& clock_;
  std::map<std::pair<double, quint64>, std::function<void()>> tasks_;
  quint64 serial_ = 0;
};

}  // namespace kovela
