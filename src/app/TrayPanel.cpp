#include "app/TrayPanel.h"

#include "app/IconProvider.h"
#include "app/PanelModel.h"
#include "app/Placement.h"
#include "app/QuickLayout.h"
#include "platform/linux/X11TrayProbe.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QDeadlineTimer>

#include <functional>

namespace kovela {

// The window: a popup that takes the pointer and keyboard while open.
class PanelWindow final : public QQuickView {
 public:
  std::function<void()> onOutsideClick;
  std::function<void()> onEscape;
  std::function<void(int)> onCtrlDigit;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (!QRect(QPoint(0, 0), size()).contains(event->position().toPoint())) {
      event->accept();
      if (onOutsideClick) onOutsideClick();
      return;
    }
    QQuickView::mousePressEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      event->accept();
      if (onEscape) onEscape();
      return;
    }
    // Ctrl+1 ... Ctrl+9 copy the rows that show the hint (the popup takes the keyboard by a grab,
    // so window shortcuts never see these keys).
    if (event->modifiers() == Qt::ControlModifier && event->key() >= Qt::Key_1 && event->key() <= Qt::Key_9) {
      event->accept();
      if (onCtrlDigit) onCtrlDigit(event->key() - Qt::Key_0);
      return;
    }
    QQuickView::keyPressEvent(event);
  }
};

namespace {

// Qt Quick's text fields follow the clipboard to keep their "can paste" flag: on every change of
// owner they ask the new owner for its formats, in X11 round trips on the main thread that a
// slow or hostile owner (or a flooded display) stretches to hundreds of milliseconds. The flag
// only greys out a paste command this panel does not show; Ctrl+V reads the clipboard when
// pressed either way.
void stopFollowingClipboard(QQuickItem* root) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!root || !clipboard) return;
  for (QObject* child : root->findChildren<QObject*>()) {
    if (child->inherits("QQuickTextInput")) QObject::disconnect(clipboard, nullptr, child, nullptr);
  }
}

}  // namespace

TrayPanel::TrayPanel(PanelModel& model) : model_(model) {}

TrayPanel::~TrayPanel() = default;

void TrayPanel::make() {
  window_ = std::make_unique<PanelWindow>();
  window_->setFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | Qt::WindowStaysOnTopHint);
  window_->setColor(Qt::transparent);
  window_->setTitle(QStringLiteral("Kovela Sync"));
  window_->engine()->addImageProvider(QStringLiteral("icon"), new IconProvider);
  window_->rootContext()->setContextProperty(QStringLiteral("panel"), &model_);
  window_->setResizeMode(QQuickView::SizeRootObjectToView);
  window_->setSource(QUrl(QStringLiteral("qrc:/kovela/qml/PanelView.qml")));
  stopFollowingClipboard(window_->rootObject());
  window_->onOutsideClick = [this] { close(); };
  window_->onEscape = [this] { close(); };
  window_->onCtrlDigit = [this](int digit) { model_.copyShortcut(digit); };
  fade_ = std::make_unique<QPropertyAnimation>(window_.get(), "opacity");
  // Layouts settle their sizes a frame or two after a change; while the panel has just opened or
  // was asked to fit, follow its content's height until it settles.
  if (QQuickItem* root = window_->rootObject()) {
    QObject::connect(root, &QQuickItem::implicitHeightChanged, window_.get(), [this] {
      if (!settling_.hasExpired()) fit();
    });
  }
}

bool TrayPanel::isVisible() const { return window_ && window_->isVisible() && open_; }

void TrayPanel::show(const std::optional<QRect>& anchor) {
  if (!window_) make();
  anchor_ = anchor;
  QQuickItem* root = window_->rootObject();
  const QScreen* screen = anchor ? QGuiApplication::screenAt(anchor->center()) : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  // The natural size at the panel's width, before anything is shown.
  window_->resize(340, window_->height() > 0 ? window_->height() : 300);
  settleLayout(root);
  const QSize natural = root ? QSize(qCeil(root->implicitWidth()), qCeil(root->implicitHeight())) : QSize(340, 300);
  window_->setGeometry(panelGeometry(natural, anchor, visible));
  shapeCorners();
  fade_->stop();
  QObject::disconnect(fade_.get(), &QPropertyAnimation::finished, nullptr, nullptr);
  window_->setOpacity(0.0);
  open_ = true;
  window_->show();
  window_->raise();
  window_->requestActivate();
  window_->setKeyboardGrabEnabled(true);
  window_->setMouseGrabEnabled(true);
  fade_->setDuration(140);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  fade_->start();
  resizeToFit();
}

void TrayPanel::shapeCorners() {
  if (compositorPresent()) {
    window_->setMask(QRegion());
    return;
  }
  QPainterPath shape;
  shape.addRoundedRect(QRectF(QPoint(0, 0), window_->size()), 20, 20);
  window_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void TrayPanel::hideNow() {
  if (!window_ || !window_->isVisible()) return;
  open_ = false;
  fade_->stop();
  QObject::disconnect(fade_.get(), &QPropertyAnimation::finished, nullptr, nullptr);
  window_->setMouseGrabEnabled(false);
  window_->setKeyboardGrabEnabled(false);
  window_->hide();
}

void TrayPanel::raise() {
  if (!window_) return;
  window_->raise();
  window_->requestActivate();
}

void TrayPanel::close() {
  if (!window_ || !window_->isVisible()) return;
  open_ = false;
  window_->setMouseGrabEnabled(false);
  window_->setKeyboardGrabEnabled(false);
  fade_->stop();
  fade_->setDuration(120);
  fade_->setStartValue(window_->opacity());
  fade_->setEndValue(0.0);
  QObject::disconnect(fade_.get(), &QPropertyAnimation::finished, nullptr, nullptr);
  QObject::connect(fade_.get(), &QPropertyAnimation::finished, window_.get(), [this] {
    QObject::disconnect(fade_.get(), &QPropertyAnimation::finished, nullptr, nullptr);
    window_->hide();
  });
  fade_->start();
}

void TrayPanel::resizeToFit() {
  settling_ = QDeadlineTimer(300);
  fit();
}

void TrayPanel::fit() {
  if (!isVisible()) return;
  QQuickItem* root = window_->rootObject();
  if (!root) return;
  const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  // Placed as when it opened, with the new height: the edge that faces the tray stays, and the
  // panel never grows over the icon or past the screen (it scrolls instead).
  const QRect old = window_->geometry();
  const QRect placed = panelGeometry(QSize(old.width(), qCeil(root->implicitHeight())), anchor_, visible);
  window_->setGeometry(old.x(), placed.y(), old.width(), placed.height());
  shapeCorners();
}

}  // namespace kovela
