#pragma once

#include "platform/Executor.h"

namespace kovela {

// Runs each piece of work at once on the calling thread; counts them.
class InlineExecutor final : public Executor {
 public:
  void run(std::function<void()> work) override {
    ++runs;
    work();
  }
  int runs = 0;
};

}  // namespace kovela
