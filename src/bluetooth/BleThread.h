#pragma once

#include "platform/SerialContext.h"

#include <QPointer>
#include <QThread>

#include <memory>

class QObject;

namespace kovela {

// Runs tasks on the thread of a Qt object, through that thread's event loop.
class QtExecutor final : public SerialExecutor {
 public:
  explicit QtExecutor(QObject* target) : target_(target) {}
  void post(std::function<void()> task) override;
  void postAfter(int milliseconds, std::function<void()> task) override;

 private:
  QPointer<QObject> target_;
};

// The Bluetooth context: one thread named "KovelaSync.ble" with its own event loop (D-Bus replies
// and timers of the radio arrive there). `finish` runs the last task on it, stops and joins it.
class BleThread final : public SerialContext {
 public:
  BleThread();
  ~BleThread() override;
  void post(std::function<void()> task) override { executor_->post(std::move(task)); }
  void postAfter(int milliseconds, std::function<void()> task) override { executor_->postAfter(milliseconds, std::move(task)); }
  void finish(std::function<void()> last) override;
  QThread& thread() { return thread_; }

 private:
  QThread thread_;
  std::unique_ptr<QObject> anchor_;
  std::unique_ptr<QtExecutor> executor_;
};

}  // namespace kovela
