#pragma once

// In-memory stand-ins for the input-sharing platform interfaces and the engine side.

#include "core/Box.h"
#include "input/InputHost.h"
#include "platform/InputCapture.h"
#include "platform/InputInjector.h"
#include "platform/ScreenLayout.h"
#include "platform/ScreenLock.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kovela {

class FakeInputHost final : public InputHost {
 public:
  explicit FakeInputHost(const QString& key, QString deviceId = QStringLiteral("aaaaaaaaaaaa"),
                         QString deviceName = QStringLiteral("Alfa"))
      : id(std::move(deviceId)), name(std::move(deviceName)), cipher(std::make_shared<const Box>(key)) {}
  QString deviceId() const override { return id; }
  QString deviceName() const override { return name; }
  std::shared_ptr<const Box> box() const override { return cipher; }
  QList<InputPeer> peers() const override { return peerList; }

  QString id;
  QString name;
  std::shared_ptr<const Box> cipher;
  QList<InputPeer> peerList;
};

// Local input: tests act as the user with user(); grabs and the pointer are plain fields.
class FakeInputCapture final : public InputCapture {
 public:
  bool trusted() const override { return isTrusted; }
  bool recheck() override { return isTrusted; }
  bool start() override {
    if (!startWorks) return false;
    watching = true;
    return true;
  }
  void stop() override { watching = false; }
  std::optional<QPoint> pointer() const override { return at; }
  bool grab(QPoint park) override {
    if (!grabWorks) return false;
    grabbed = true;
    parkedAt = park;
    return true;
  }
  void ungrab(QPoint to) override {
    grabbed = false;
    at = to;
    releasedAt = to;
  }

  // The user moves the mouse by (dx, dy); the pointer ends at `to`.
  void move(double dx, double dy, QPoint to) {
    at = to;
    Event e;
    e.dx = dx;
    e.dy = dy;
    user(e);
  }
  void user(const Event& event) {
    if (watching && onEvent) onEvent(event);
  }

  bool isTrusted = true;
  bool startWorks = true;
  bool grabWorks = true;
  bool watching = false;
  bool grabbed = false;
  std::optional<QPoint> at = QPoint(100, 100);
  QPoint parkedAt;
  std::optional<QPoint> releasedAt;
};

// Records what would have been posted, one line per event: "move x y", "button b down|up" (with
// " xN" for a click count N above 1), "scroll v h", "smooth up left", "key code down|up".
class FakeInputInjector final : public InputInjector {
 public:
  void moveTo(QPoint at) override { posted.append(QStringLiteral("move %1 %2").arg(at.x()).arg(at.y())); }
  void button(int b, bool down, int clicks) override {
    posted.append(QStringLiteral("button %1 %2").arg(b).arg(down ? "down" : "up") +
                  (clicks > 1 ? QStringLiteral(" x%1").arg(clicks) : QString()));
  }
  double doubleClickMs() const override { return doubleClick; }
  void scroll(int vertical, int horizontal) override { posted.append(QStringLiteral("scroll %1 %2").arg(vertical).arg(horizontal)); }
  void key(int code, bool down) override { posted.append(QStringLiteral("key %1 %2").arg(code).arg(down ? "down" : "up")); }
  bool smoothScroll() const override { return smooth; }
  void scrollSmooth(double up, double left) override { posted.append(QStringLiteral("smooth %1 %2").arg(up).arg(left)); }
  bool standalone() const override { return isStandalone; }

  QStringList take() { return std::exchange(posted, {}); }
  QStringList posted;
  double doubleClick = 400;
  bool smooth = false;         // posts fractions of clicks too ("smooth up left")
  bool isStandalone = false;   // posts without the capture's display
};

class FakeScreenLayout final : public ScreenLayout {
 public:
  QList<QRect> screens() const override { return rects; }
  QList<QRect> rects{QRect(0, 0, 1280, 800)};
};

class FakeScreenLock final : public ScreenLock {
 public:
  State state() const override { return current; }
  void refresh() override { refreshes += 1; }
  // The session reports a new state, as its lock notices do.
  void set(State next) {
    current = next;
    if (onChange) onChange();
  }
  State current = State::unlocked;
  int refreshes = 0;
};

}  // namespace kovela
