#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace kovela::share {

// A small turning arc that says "working".
class Spinner final : public QWidget {
 public:
  explicit Spinner(QWidget* parent = nullptr);
  void stop();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* timer_;
  int angle_ = 0;
};

// The 300 x 90 window shown while a share is sent: a spinner over a centred label
// ("Gönderiliyor…"), then the outcome; it closes itself 0.7 s after success, 2.5 s after a failure.
class Sheet final : public QWidget {
 public:
  Sheet();
  // "Gönderiliyor… %N" while the receivers are still taking it.
  void progress(int percent);
  // Shows the outcome and closes later; `onClosed` is called with `ok` when it does.
  void finish(const QString& text, bool ok, std::function<void(bool)> onClosed);
  QString labelText() const;

 private:
  Spinner* spinner_;
  QLabel* label_;
};

}  // namespace kovela::share
