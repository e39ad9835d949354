#pragma once

#include <QString>

#include <functional>

namespace kovela {

// The windows and notices of the program, as the actions use them: the panel under the tray icon,
// the classic menu, the permissions window and notices. Main thread only.
class Shell {
 public:
  virtual ~Shell() = default;
  // Opens the panel at the tray icon (with the nearby list open when asked); a no-op when open.
  virtual void openPanel(bool showNearby) = 0;
  virtual void closePanel() = 0;
  virtual void showClassicMenu() = 0;
  virtual void showPermissions() = 0;
  virtual void closePermissions() = 0;
  // A notice: a system notification when a notification server runs, else the balloon.
  virtual void post(const QString& title, const QString& body, std::function<void()> onClick = {}) = 0;
  // Something shown changed outside the engine (a window should ask again).
  virtual void refresh() = 0;
};

}  // namespace kovela
