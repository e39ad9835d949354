#pragma once

#include <QString>

namespace kovela {

// System notifications.
// Main thread only.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Whether the system shows notifications for us now, as last learnt (never waits).
  virtual bool available() = 0;
  // Shows one notification with exactly this title and body; failures are not reported.
  virtual void notify(const QString& title, const QString& body) = 0;
};

}  // namespace kovela
