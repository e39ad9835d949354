#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;
class QDBusServiceWatcher;
class QTimer;

namespace kovela {

class XEmbedTrayWatch;

// The status item: the clipboard icon in the tray (StatusNotifierItem where the desktop has a
// watcher, else the XEmbed tray). Qt decides once per process which kind of tray it talks to, so
// the icon is made when the StatusNotifierWatcher appears on the session bus or an XEmbed tray
// (tint2, stalonetray, trayer...) starts on the display, or after 10 s without either; nothing
// else waits for it, and nothing waits on the bus: whether a watcher runs already is asked
// asynchronously (kAskTimeoutMs), and a late answer only leaves it to the watcher's arrival, the
// XEmbed tray's or the 10 s.
//
// Main thread only.
class Tray final : public QObject {
 public:
  static constexpr int kWaitMs = 10'000;
  static constexpr int kAskTimeoutMs = 2'000;

  // The session bus to follow (tests hand in their own).
  explicit Tray(QDBusConnection bus);
  Tray();
  ~Tray() override;

  // Callbacks (set before start()): a plain (left) click and a context (right) click, with where
  // the click was.
  std::function<void(const std::optional<QRect>& anchor)> onTrigger;
  std::function<void(const QPoint& at)> onContext;
  // The menu that hosts showing menus themselves (D-Bus menu) display; rebuilt before it opens.
  void setMenu(QMenu* menu) { menu_ = menu; }

  void start();
  bool exists() const { return icon_ != nullptr; }
  void setState(bool filled, bool dimmed);
  void setToolTip(const QString& text);
  // Where the icon is: its geometry when the tray reports one, else a small rectangle at the
  // pointer (where the user just clicked it); nothing when there is no icon.
  std::optional<QRect> anchor() const;
  // The icon's own rectangle when the tray reports one (XEmbed trays do, StatusNotifierItem hosts
  // do not).
  std::optional<QRect> geometry() const;
  // Whether the icon is shown in a tray now (false before it is made and where no tray runs).
  bool shown() const;
  // Made less than 3 s ago: a tray may still be placing it.
  bool justCreated() const;

 private:
  void create();

  const QIcon& icon(bool filled, bool dimmed);

  QDBusConnection bus_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::array<std::optional<QIcon>, 4> icons_;  // plain, dimmed, filled, filled and dimmed
  QDBusServiceWatcher* watcher_ = nullptr;
  std::unique_ptr<XEmbedTrayWatch> xembedWatch_;
  QTimer* giveUp_ = nullptr;
  QMenu* menu_ = nullptr;
  bool filled_ = false;
  bool dimmed_ = false;
  QString toolTip_;
  QElapsedTimer created_;
};

}  // namespace kovela
