/*
 * Polls the program's progress on a thread of its own from construction until destruction. Each
 * round asks for the group's state, turns it into a percentage and reports a change; `show`
 * therefore runs on that thread, not the caller's. The destructor raises the stop flag and joins.
 */
#pragma once

#include "share/LoopbackPoster.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace kovela::share {

// Asks the program how far a waiting share has come, every half second, while `running`; calls
// `show` with the percentage whenever it changes.
class ProgressWatch {
 public:
  ProgressWatch(const Channel& channel, const QString& group, std::function<void(int)> show)
      : thread_([this, channel, group, show = std::move(show)] {
          int shown = -1;
          while (!stop_.load()) {
            const Reply reply = channel.progress ? channel.progress(group) : Reply{};
            const QJsonObject state = QJsonDocument::fromJson(reply.body).object();
            const double total = state.value(QStringLiteral("total")).toDouble();
            if (reply.status == 200 && total > 0) {
              const int percent = std::clamp(int(state.value(QStringLiteral("done")).toDouble() * 100 / total), 0, 100);
              if (percent != shown) show(percent);
              shown = percent;
            }
            // Ten short naps make up the half second, so a stop during the pause is noticed after
            // about 50 ms.
            for (int i = 0; i < 10 && !stop_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  ~ProgressWatch() {
    stop_ = true;
    thread_.join();
  }

 private:
  // Declared before thread_, so it is initialised when the thread starts reading it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kovela::share
