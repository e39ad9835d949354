#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QEnterEvent;
class QLabel;
class QPropertyAnimation;
class QTimer;

namespace kovela {

// The balloon shown when the system shows no notifications for us: the application's icon, a
// bold title and the body (the balloon grows with it, up to kMaxLines; a longer body ends in "…"
// and the whole text is the balloon's tooltip), just below (or above) the tray icon. A new notice
// replaces the text of a balloon still showing and restarts its life (4.5 s, longer for longer
// texts, and for as long as the pointer rests on it); a click runs the notice's action and hides it.
//
// Main thread only.
class Toast final : public QWidget {
 public:
  Toast();
  void show(const QString& title, const QString& body, const std::optional<QRect>& anchor,
            std::function<void()> onClick);
  void hide();

  static constexpr int kBodyWidth = 270;
  static constexpr int kMaxLines = 8;
  // How long a balloon with this body stays.
  static int lifeMs(const QString& body);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_;
  QLabel* body_;
  QTimer* hideTimer_;
  QPropertyAnimation* fade_;
  std::function<void()> onClick_;
};

}  // namespace kovela
