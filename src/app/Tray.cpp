#include "app/Tray.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/linux/X11TrayProbe.h"

namespace kovela {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The tray icon: a white clipboard glyph on the blue application tile, so it reads on light and
// dark panels alike; drawn faded while sync is off.
QIcon drawTrayIcon(bool filled, bool dimmed) {
  QIcon icon;
  QSvgRenderer renderer(filled ? QStringLiteral(":/kovela/icons/clipboard-filled.svg")
                               : QStringLiteral(":/kovela/icons/clipboard.svg"));
  for (int side : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(dimmed ? 0.45 : 1.0);
    const qreal radius = side * 0.22;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2f, 0x5b, 0xe3));
    painter.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
    // The glyph is black on transparent: paint it white through its own alpha.
    QImage glyph(side, side, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
      QPainter glyphPainter(&glyph);
      renderer.render(&glyphPainter, QRectF(side * 0.14, side * 0.14, side * 0.72, side * 0.72));
      glyphPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      glyphPainter.fillRect(glyph.rect(), Qt::white);
    }
    painter.drawImage(0, 0, glyph);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

Tray::Tray(QDBusConnection bus) : bus_(std::move(bus)) {}
Tray::Tray() : Tray(QDBusConnection::sessionBus()) {}
Tray::~Tray() = default;

void Tray::start() {
  // An XEmbed tray already running decides at once; otherwise a StatusNotifierWatcher decides,
  // whether it runs now (the bus is asked without waiting) or comes later, or an XEmbed tray that
  // starts later, as the desktop may still be starting its tray: give it up to 10 s.
  if (!bus_.isConnected()) {
    create();
    return;
  }
  // Made on the next turn of the event loop: the watch calls back from inside Qt's event filter.
  xembedWatch_ = std::make_unique<XEmbedTrayWatch>([this] { QTimer::singleShot(0, this, [this] { create(); }); });
  if (xembedWatch_->present()) {
    create();
    return;
  }
  watcher_ = new QDBusServiceWatcher(kWatcher, bus_, QDBusServiceWatcher::WatchForRegistration, this);
  QObject::connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { create(); });
  giveUp_ = new QTimer(this);
  giveUp_->setSingleShot(true);
  QObject::connect(giveUp_, &QTimer::timeout, this, [this] { create(); });
  giveUp_->start(kWaitMs);
  const QString bus = QStringLiteral("org.freedesktop.DBus");
  QDBusMessage ask = QDBusMessage::createMethodCall(bus, QStringLiteral("/org/freedesktop/DBus"), bus, QStringLiteral("NameHasOwner"));
  ask << kWatcher;
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(ask, kAskTimeoutMs), this);
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    const QDBusPendingReply<bool> reply = *done;
    if (reply.isValid() && reply.value()) create();
  });
}

void Tray::create() {
  if (icon_) return;
  if (giveUp_) giveUp_->stop();
  if (watcher_) watcher_->setWatchedServices({});
  xembedWatch_.reset();
  created_.start();
  icon_ = std::make_unique<QSystemTrayIcon>(icon(filled_, dimmed_));
  icon_->setToolTip(toolTip_);
  if (menu_) icon_->setContextMenu(menu_);
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Context) {
      if (onContext) onContext(QCursor::pos());
    } else if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
      if (onTrigger) onTrigger(anchor());
    }
  });
  icon_->show();
}

// Each variant is drawn once: the icon flips to "filled" on every received item.
const QIcon& Tray::icon(bool filled, bool dimmed) {
  std::optional<QIcon>& drawn = icons_[(filled ? 2 : 0) + (dimmed ? 1 : 0)];
  if (!drawn) drawn = drawTrayIcon(filled, dimmed);
  return *drawn;
}

void Tray::setState(bool filled, bool dimmed) {
  if (filled == filled_ && dimmed == dimmed_ && icon_) return;
  filled_ = filled;
  dimmed_ = dimmed;
  if (icon_) icon_->setIcon(icon(filled, dimmed));
}

void Tray::setToolTip(const QString& text) {
  toolTip_ = text;
  if (icon_) icon_->setToolTip(text);
}

std::optional<QRect> Tray::geometry() const {
  if (!icon_) return std::nullopt;
  const QRect rect = icon_->geometry();
  // An icon that has just docked reports its own origin until the tray has placed it.
  if (rect.isValid() && !rect.isEmpty() && rect.topLeft() != QPoint(0, 0)) return rect;
  return std::nullopt;
}

std::optional<QRect> Tray::anchor() const {
  if (!icon_) return std::nullopt;
  if (const std::optional<QRect> rect = geometry()) return rect;
  return QRect(QCursor::pos() - QPoint(4, 4), QSize(8, 8));
}

bool Tray::justCreated() const { return icon_ && created_.isValid() && created_.elapsed() < 3000; }

bool Tray::shown() const { return icon_ && QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace kovela
