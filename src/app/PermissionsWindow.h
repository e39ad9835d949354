#pragma once

#include <functional>
#include <memory>

class QQuickView;

namespace kovela {

class PanelModel;

// The checklist window (PermissionsView.qml on the PanelModel), 480 wide, centred on the screen.
// Main thread only.
class PermissionsWindow {
 public:
  explicit PermissionsWindow(PanelModel& model);
  ~PermissionsWindow();

  std::function<void()> onClosed;

  void showCentered();
  void raiseToFront();
  void fitContent();
  void close();
  bool isVisible() const;
  QQuickView* window() const { return view_.get(); }

 private:
  std::unique_ptr<QQuickView> view_;
};

}  // namespace kovela
