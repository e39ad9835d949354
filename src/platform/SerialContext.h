#pragma once

#include <functional>

namespace kovela {

// A serial executor: tasks run one at a time, in the order posted (delayed ones when due).
// Posting is allowed from any thread.
class SerialExecutor {
 public:
  virtual ~SerialExecutor() = default;
  virtual void post(std::function<void()> task) = 0;
  virtual void postAfter(int milliseconds, std::function<void()> task) = 0;
};

// An executor that belongs to one user, who ends it with `finish`: `last` runs as the final task
// of that user, and `finish` returns once it has run. A context of its own thread stops and joins
// that thread; tasks posted afterwards never run.
class SerialContext : public SerialExecutor {
 public:
  virtual void finish(std::function<void()> last) = 0;
};

}  // namespace kovela
