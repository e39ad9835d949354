#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPropertyAnimation;
class QTimer;

namespace kovela {

// The balloon shown when the system shows no notifications for us: the application's icon, a
// bold title and up to three lines of body, just below (or above) the tray icon. A new notice
// replaces the text of a balloon still showing and restarts its 4.5 s life; a click runs the
// notice's action and hides it.
//
// Main thread only.
class Toast final : public QWidget {
 public:
  Toast();
  void show(const QString& title, const QString& body, const std::optional<QRect>& anchor,
            std::function<void()> onClick);
  void hide();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_;
  QLabel* body_;
  QTimer* hideTimer_;
  QPropertyAnimation* fade_;
  std::function<void()> onClick_;
};

}  // namespace kovela
