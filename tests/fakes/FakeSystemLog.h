#pragma once

#include "platform/SystemLog.h"

#include <QStringList>

#include <mutex>

namespace kovela {

// Keeps the lines written to the system log.
class FakeSystemLog final : public SystemLog {
 public:
  void write(const QString& message) override {
    std::lock_guard lock(mutex_);
    lines_.append(message);
  }
  QStringList lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  QStringList lines_;
};

}  // namespace kovela
