#pragma once

#include <QString>

#include <functional>

namespace kovela {

// System notifications.
// Main thread only.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Whether the system shows notifications for us now, as last learnt (never waits).
  virtual bool available() = 0;
  // True while that is not learnt yet (just after start). Notices given to notify() meanwhile
  // wait for the answer: shown when the system shows notifications, else handed to onUndelivered.
  virtual bool deciding() { return false; }
  // Shows one notification with exactly this title and body; failures are not reported.
  virtual void notify(const QString& title, const QString& body) = 0;

  // Notices that waited for the answer above when it turned out that nobody shows them.
  std::function<void(const QString& title, const QString& body)> onUndelivered;
};

}  // namespace kovela
