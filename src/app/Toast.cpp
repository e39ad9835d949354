/*
 * Shows a short notice in a frameless window that sizes itself to the text, fades in near an
 * anchor, and fades out when its time is up or it is clicked. One animation serves both
 * directions, so show() and hide() each stop it and go on from the current opacity. The widget
 * counts as visible until a fade-out has ended, which lets a new notice take over a half-faded
 * balloon.
 */
#include "app/Toast.h"

#include "app/Placement.h"

#include <QFontMetrics>
#include "platform/linux/X11TrayProbe.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace kovela {

Toast::Toast()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      title_(new QLabel),
      body_(new QLabel),
      hideTimer_(new QTimer(this)),
      fade_(new QPropertyAnimation(this, "windowOpacity", this)) {
  setWindowTitle(QStringLiteral("Kovela Sync"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* icon = new QLabel;
  icon->setPixmap(QIcon(QStringLiteral(":/kovela/icons/app.svg")).pixmap(32, 32));
  icon->setFixedSize(32, 32);

  QFont bold = title_->font();
  bold.setBold(true);
  bold.setPointSizeF(10.5);
  title_->setFont(bold);
  // Plain text keeps QLabel from interpreting markup in a notice, and matches the plain-text
  // measuring in show().
  title_->setTextFormat(Qt::PlainText);
  QFont small = body_->font();
  small.setPointSizeF(10);
  body_->setFont(small);
  body_->setTextFormat(Qt::PlainText);
  body_->setWordWrap(true);
  body_->setFixedWidth(kBodyWidth);
  QPalette secondary = body_->palette();
  secondary.setColor(QPalette::WindowText, QColor(0x55, 0x5b, 0x66));
  body_->setPalette(secondary);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(title_);
  texts->addWidget(body_);
  texts->addStretch();
  // Installed on this widget, the layout makes the icon and both labels its children, so they are
  // deleted with it.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 14, 12);
  row->setSpacing(10);
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addLayout(texts);

  hideTimer_->setSingleShot(true);
  hideTimer_->setTimerType(Qt::PreciseTimer);  // a 4.5 s life, not up to 5 % less
  QObject::connect(hideTimer_, &QTimer::timeout, this, [this] { hide(); });
}

void Toast::show(const QString& title, const QString& body, const std::optional<QRect>& anchor,
                 std::function<void()> onClick) {
  onClick_ = std::move(onClick);
  title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideRight, 280));
  // The balloon grows with its text; past kMaxLines the text ends in "…" and the whole of it is
  // its tooltip (and stays while the pointer rests on the balloon).
  const QFontMetrics metrics = body_->fontMetrics();
  // The rectangle's huge height leaves only the width to limit a candidate, so the result is its
  // full wrapped height.
  const QString shown = fitToLines(body, metrics.lineSpacing() * kMaxLines, [&metrics](const QString& candidate) {
    return metrics.boundingRect(QRect(0, 0, kBodyWidth, 1'000'000), Qt::TextWordWrap, candidate).height();
  });
  body_->setText(shown);
  body_->setVisible(!body.isEmpty());
  setToolTip(shown == body ? QString() : title + QStringLiteral("\n\n") + body);
  adjustSize();
  const QSize natural = sizeHint();
  // With a body the width is 12 + 32 + 10 + 270 + 14 = 338, or up to about 348 for a title at its
  // 280 limit; the lower bound matters for a short title alone.
  const QSize size(std::clamp(natural.width(), 280, 360), natural.height());
  resize(size);
  // Without a compositor the transparent corners would show black: cut them off with a shape.
  if (compositorPresent()) {
    clearMask();
  } else {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 14, 14);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
  }

  // screenAt() gives null when the anchor's centre lies on no screen.
  const QScreen* screen = anchor ? QGuiApplication::screenAt(anchor->center()) : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  const std::optional<QRect> visible = screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
  move(toastPosition(size, anchor, visible));

  fade_->stop();
  // Only a hidden balloon starts from 0; one still showing keeps its opacity and does not flicker.
  if (!isVisible()) {
    setWindowOpacity(0.0);
    QWidget::show();
  }
  fade_->setDuration(180);
  fade_->setStartValue(windowOpacity());
  fade_->setEndValue(1.0);
  fade_->start();
  // Longer texts stay longer: 4.5 s, and 60 ms for each character past the first 80, up to 12 s.
  hideTimer_->start(lifeMs(shown));
}

// 100 characters give 4500 + 60 * 20 = 5700 ms; the upper limit is reached at 205.
int Toast::lifeMs(const QString& body) { return std::clamp(4500 + 60 * (int(body.size()) - 80), 4500, 12'000); }

void Toast::enterEvent(QEnterEvent*) { hideTimer_->stop(); }

// The time left before the pointer came is not resumed: leaving grants a fresh 2 s.
void Toast::leaveEvent(QEvent*) {
  if (isVisible()) hideTimer_->start(2000);
}

void Toast::hide() {
  hideTimer_->stop();
  if (!isVisible()) return;
  fade_->stop();
  fade_->setDuration(250);
  fade_->setStartValue(windowOpacity());
  fade_->setEndValue(0.0);
  QObject::disconnect(fade_, &QPropertyAnimation::finished, nullptr, nullptr);
  QObject::connect(fade_, &QPropertyAnimation::finished, this, [this] {
    QObject::disconnect(fade_, &QPropertyAnimation::finished, nullptr, nullptr);
    // If show() interrupts the fade-out, this handler stays connected and runs when the fade-in
    // ends; the opacity is then 1, so the test keeps the new notice on screen.
    if (windowOpacity() < 0.01) QWidget::hide();
  });
  fade_->start();
}

void Toast::mousePressEvent(QMouseEvent*) {
  // A copy, so the callable stays alive if the action calls show() and replaces onClick_.
  const std::function<void()> action = onClick_;
  if (action) action();
  hide();
}

void Toast::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside the
  // widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  painter.fillPath(shape, QColor(250, 250, 252, 245));
  painter.setPen(QColor(0, 0, 0, 40));
  painter.drawPath(shape);
}

}  // namespace kovela
