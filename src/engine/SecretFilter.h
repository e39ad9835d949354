#pragma once

#include <QString>

namespace kovela {

class ActiveWindow;
struct ClipboardSnapshot;

// Whether a copy must stay on this computer because it is a secret: a password manager marked it
// (the types managers put beside secrets, or the desktop's password-manager hint saying "secret"), or
// a password manager is the application in front. A hint that could not be read counts as one that
// says "secret": better kept home than sent.
//
// Main thread only (it asks the active window).
class SecretFilter {
 public:
  explicit SecretFilter(const ActiveWindow* activeWindow) : activeWindow_(activeWindow) {}  // none: unknown

  bool secret(const ClipboardSnapshot& content) const;

 private:
  const ActiveWindow* activeWindow_;
};

}  // namespace kovela
