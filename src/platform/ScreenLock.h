#pragma once

#include <functional>

namespace kovela {

// Whether the session's screen is locked (or its screen saver covers it). state() answers at
// once from the last known state; the implementation follows the system's lock notices as they
// come, and refresh() asks again without waiting for the answer. A state that cannot be known
// counts as locked: input from other machines is held back until the session says it is open.
//
// Main thread only; onChange is called there whenever state() changes.
class ScreenLock {
 public:
  enum class State { unlocked, locked, unknown };

  virtual ~ScreenLock() = default;
  virtual State state() const = 0;
  virtual void refresh() = 0;
  bool locked() const { return state() != State::unlocked; }

  std::function<void()> onChange;
};

}  // namespace kovela
