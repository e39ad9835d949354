#pragma once

namespace kovela {

// Whether the session's screen is locked (or its screen saver covers it). locked() answers at
// once from the last known state; refresh() asks the system again without waiting for the
// answer. Unknown counts as not locked.
//
// Main thread only.
class ScreenLock {
 public:
  virtual ~ScreenLock() = default;
  virtual bool locked() const = 0;
  virtual void refresh() = 0;
};

}  // namespace kovela
