/*
 * Hands tasks to a thread through its event loop, and ends that thread by queuing a last task
 * behind those already posted.
 */
#include "bluetooth/BleThread.h"

#include <QMetaObject>
#include <QTimer>

namespace kovela {

void QtExecutor::post(std::function<void()> task) {
  if (target_) QMetaObject::invokeMethod(target_.data(), std::move(task), Qt::QueuedConnection);
}

void QtExecutor::postAfter(int milliseconds, std::function<void()> task) {
  // The timer starts on the target's own thread.
  QPointer<QObject> target = target_;
  post([target, milliseconds, task = std::move(task)] {
    if (target) QTimer::singleShot(milliseconds, Qt::PreciseTimer, target.data(), task);
  });
}

BleThread::BleThread() : anchor_(std::make_unique<QObject>()) {
  thread_.setObjectName(QStringLiteral("KovelaSync.ble"));
  // A queued call runs on the thread its receiver lives in, so the anchor moves before the
  // executor can post to it.
  anchor_->moveToThread(&thread_);
  executor_ = std::make_unique<QtExecutor>(anchor_.get());
  thread_.start();
}

BleThread::~BleThread() { finish({}); }

void BleThread::finish(std::function<void()> last) {
  // Once the thread has stopped, `last` runs on the caller's thread.
  if (!thread_.isRunning()) {
    if (last) last();
    return;
  }
  QMetaObject::invokeMethod(
      anchor_.get(),
      [this, last = std::move(last)] {
        if (last) last();
        thread_.quit();
      },
      Qt::QueuedConnection);
  thread_.wait();
}

}  // namespace kovela
