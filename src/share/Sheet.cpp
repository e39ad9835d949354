/*
 * Draws the small share window: a turning arc above a label. The label starts with the sending
 * text, progress replaces it with percentages, and finish stops the arc, shows the outcome and
 * schedules the close. A progress call after finish would overwrite the outcome, so finish comes
 * last.
 */
#include "share/Sheet.h"

#include "share/ShareRun.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace kovela::share {

Spinner::Spinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setFixedSize(18, 18);
  QObject::connect(timer_, &QTimer::timeout, this, [this] {
    // Twelve steps of 30 degrees at 80 ms each make a full turn in about a second.
    angle_ = (angle_ + 30) % 360;
    update();
  });
  timer_->start(80);
}

void Spinner::stop() {
  timer_->stop();
  hide();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(palette().color(QPalette::WindowText), 2.0);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // Angles are in sixteenths of a degree and positive ones run counter-clockwise: the minus turns
  // the arc clockwise, and 270 * 16 spans three quarters of a circle.
  painter.drawArc(QRectF(2, 2, 14, 14), -angle_ * 16, 270 * 16);
}

Sheet::Sheet() : spinner_(new Spinner), label_(new QLabel(text::kSending)) {
  setWindowTitle(QStringLiteral("Kovela Sync"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
  setFixedSize(300, 90);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  label_->setFixedWidth(300 - 24);
  label_->setMaximumHeight(label_->fontMetrics().lineSpacing() * 3);  // at most three lines

  auto* stack = new QVBoxLayout(this);
  stack->setSpacing(10);
  stack->addStretch();
  // Adding the two widgets to the layout makes the sheet their parent, and so their owner.
  stack->addWidget(spinner_, 0, Qt::AlignHCenter);
  stack->addWidget(label_);
  stack->addStretch();

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void Sheet::progress(int percent) { label_->setText(text::kSendingPercent.arg(percent)); }

// The timer is bound to the sheet: if the sheet is destroyed first, neither the close nor onClosed
// runs.
void Sheet::finish(const QString& text, bool ok, std::function<void(bool)> onClosed) {
  spinner_->stop();
  label_->setText(ok ? QStringLiteral("✓ ") + text : text);
  label_->setToolTip(text);  // the label shows three lines; the whole text is here
  // A precise timer: the user reads the outcome for exactly this long (coarse ones may fire 5 % early).
  QTimer::singleShot(ok ? 700 : 2500, Qt::PreciseTimer, this, [this, ok, onClosed = std::move(onClosed)] {
    close();
    if (onClosed) onClosed(ok);
  });
}

QString Sheet::labelText() const { return label_->text(); }

}  // namespace kovela::share
