#pragma once

#include "platform/Executor.h"

#include <QThreadPool>

namespace kovela {

// An executor on a thread pool of its own (not Qt's global one, so that its work is waited for
// when it goes away). The destructor waits for work already started.
class PoolExecutor final : public Executor {
 public:
  explicit PoolExecutor(int threads = 2) {
    pool_.setMaxThreadCount(threads);
    pool_.setObjectName(QStringLiteral("KovelaSync.work"));
  }
  ~PoolExecutor() override { pool_.waitForDone(); }

  void run(std::function<void()> work) override { pool_.start(std::move(work)); }

 private:
  QThreadPool pool_;
};

}  // namespace kovela
