#pragma once

#include "platform/Clock.h"

namespace kovela {

// A clock that only moves when told to.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(double startMs = 1'750'000'000'000.0) : now_(startMs) {}
  double nowMs() const override { return now_; }
  void advanceMs(double ms) { now_ += ms; }
  void setMs(double ms) { now_ = ms; }

 private:
  double now_;
};

}  // namespace kovela
