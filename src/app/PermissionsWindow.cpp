/*
 * Owns the QQuickView that shows the checklist and keeps its size equal to what the QML content
 * asks for. The constructor loads the view and ties the content's height to fitContent();
 * showCentered() sizes, places and shows it, and a hidden window is reported through onClosed.
 */
#include "app/PermissionsWindow.h"

#include "app/IconProvider.h"
#include "app/PanelModel.h"
#include "app/QuickLayout.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace kovela {

PermissionsWindow::PermissionsWindow(PanelModel& model) : view_(std::make_unique<QQuickView>()) {
  view_->setTitle(QStringLiteral("Kovela Sync"));
  view_->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The engine takes ownership of the provider. Provider and "panel" must both be in place before
  // setSource(), since the QML may use them while it loads. The model is only borrowed and must
  // outlive the window.
  view_->engine()->addImageProvider(QStringLiteral("icon"), new IconProvider);
  view_->rootContext()->setContextProperty(QStringLiteral("panel"), &model);
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  view_->setSource(QUrl(QStringLiteral("qrc:/kovela/qml/PermissionsView.qml")));
  // Runs on every hide, whether by the user or by close(). onClosed is read at that moment, so it
  // may be set after construction.
  QObject::connect(view_.get(), &QWindow::visibleChanged, view_.get(), [this](bool visible) {
    if (!visible && onClosed) onClosed();
  });
  // The window is as tall as its steps: it follows the content whenever a text wraps anew.
  if (QQuickItem* root = view_->rootObject()) {
    // rootObject() is null when the QML failed to load; the null checks here and below cover that.
    QObject::connect(root, &QQuickItem::implicitHeightChanged, view_.get(), [this] { fitContent(); });
  }
}

PermissionsWindow::~PermissionsWindow() = default;

// Rounds up so that a fractional size is not cut off: a height of 611.2 gives 612. The position is
// left alone.
void PermissionsWindow::fitContent() {
  if (QQuickItem* root = view_->rootObject()) {
    view_->resize(qCeil(root->implicitWidth()), qCeil(root->implicitHeight()));
  }
}

void PermissionsWindow::showCentered() {
  // Its natural height from the first frame on: laid out at its width before it shows.
  if (QQuickItem* root = view_->rootObject()) {
    // The width comes first because wrapped texts get their height from it. The height is
    // provisional, 560 when there is none yet, until fitContent() sets the settled one.
    view_->resize(qCeil(root->implicitWidth()), view_->height() > 0 ? view_->height() : 560);
    settleLayout(root);
  }
  fitContent();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Needs the final size, so it follows fitContent(). A 1920x1040 area at the origin has its
    // centre at (959, 519), which puts a 480x600 window at (719, 219).
    view_->setPosition(area.center() - QPoint(view_->width() / 2, view_->height() / 2));
  }
  view_->show();
  raiseToFront();
}

void PermissionsWindow::raiseToFront() {
  view_->raise();
  view_->requestActivate();
}

void PermissionsWindow::close() { view_->close(); }

bool PermissionsWindow::isVisible() const { return view_->isVisible(); }

}  // namespace kovela
