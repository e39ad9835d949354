// The Wayland injector against a small compositor fixture that offers the wlroots virtual pointer
// and keyboard, xdg-output and outputs, and writes down every request it gets. The end-to-end
// test on sway and KWin shows what applications receive; this one pins the requests themselves,
// the keymap handed over, and what happens when the compositor goes away or lacks a protocol.
#include "platform/linux/WaylandInputInjector.h"

#include "fakes/RealServices.h"
#include "platform/CompositorLoop.h"
#include "input/Keymap.h"

#include "virtual-keyboard-unstable-v1-server.h"
#include "wlr-virtual-pointer-unstable-v1-server.h"
#include "xdg-output-unstable-v1-server.h"

#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>

#include <QTemporaryDir>

#include <linux/input-event-codes.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kovela {
namespace {

using namespace kovela::testing;

// A compositor with one seat, the globals asked for, and outputs at the given logical
// rectangles. Runs its event loop on a thread of its own; requests() is what it was asked.
class InputCompositor {
 public:
  struct Options {
    bool keyboard = true;
    std::vector<QRect> outputs{QRect(0, 0, 1280, 800)};
  };

  InputCompositor(const QString& runtimeDir, Options options) : options_(std::move(options)), loop_(runtimeDir) {
    wl_display* display = loop_.display();
    wl_global_create(display, &wl_seat_interface, 1, this, &bindSeat);
    wl_global_create(display, &zwlr_virtual_pointer_manager_v1_interface, 1, this, &bindPointerManager);
    if (options_.keyboard) wl_global_create(display, &zwp_virtual_keyboard_manager_v1_interface, 1, this, &bindKeyboardManager);
    wl_global_create(display, &zxdg_output_manager_v1_interface, 2, this, &bindOutputManager);
    for (QRect& rect : options_.outputs) wl_global_create(display, &wl_output_interface, 2, &rect, &bindOutput);
    loop_.run();
  }
  ~InputCompositor() { loop_.stop(); }
  QString socket() const { return loop_.socket(); }

  QStringList requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  QStringList take() {
    std::lock_guard lock(mutex_);
    return std::exchange(requests_, {});
  }
  QByteArray keymap() const {
    std::lock_guard lock(mutex_);
    return keymap_;
  }
  // The compositor drops every client, as when it ends.
  void dropClients() {
    loop_.post([this] { wl_display_destroy_clients(loop_.display()); });
  }

 private:
  void note(const QString& line) {
    std::lock_guard lock(mutex_);
    requests_.append(line);
  }
  static InputCompositor* of(wl_resource* r) { return static_cast<InputCompositor*>(wl_resource_get_user_data(r)); }
  static void destroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

  static void bindSeat(wl_client* client, void*, uint32_t version, uint32_t id) {
    static const struct wl_seat_interface kSeat{nullptr, nullptr, nullptr, nullptr};
    wl_resource* seat = wl_resource_create(client, &wl_seat_interface, int(version), id);
    wl_resource_set_implementation(seat, &kSeat, nullptr, nullptr);
  }
  static void bindOutput(wl_client* client, void* data, uint32_t version, uint32_t id) {
    static const struct wl_output_interface kOutput{nullptr};
    wl_resource* output = wl_resource_create(client, &wl_output_interface, int(version), id);
    wl_resource_set_implementation(output, &kOutput, data, nullptr);
  }
  static void bindOutputManager(wl_client* client, void*, uint32_t version, uint32_t id) {
    static const struct zxdg_output_manager_v1_interface kManager{&destroyResource, &getXdgOutput};
    wl_resource* manager = wl_resource_create(client, &zxdg_output_manager_v1_interface, int(version), id);
    wl_resource_set_implementation(manager, &kManager, nullptr, nullptr);
  }
  static void getXdgOutput(wl_client* client, wl_resource* manager, uint32_t id, wl_resource* output) {
    static const struct zxdg_output_v1_interface kLogical{&destroyResource};
    wl_resource* logical = wl_resource_create(client, &zxdg_output_v1_interface, wl_resource_get_version(manager), id);
    wl_resource_set_implementation(logical, &kLogical, nullptr, nullptr);
    const QRect& rect = *static_cast<QRect*>(wl_resource_get_user_data(output));
    zxdg_output_v1_send_logical_position(logical, rect.x(), rect.y());
    zxdg_output_v1_send_logical_size(logical, rect.width(), rect.height());
    zxdg_output_v1_send_done(logical);
  }

  static void bindPointerManager(wl_client* client, void* data, uint32_t version, uint32_t id) {
    static const struct zwlr_virtual_pointer_manager_v1_interface kManager{&createPointer};
    wl_resource* manager = wl_resource_create(client, &zwlr_virtual_pointer_manager_v1_interface, int(version), id);
    wl_resource_set_implementation(manager, &kManager, data, nullptr);
  }
  static void createPointer(wl_client* client, wl_resource* manager, wl_resource*, uint32_t id) {
    static const struct zwlr_virtual_pointer_v1_interface kPointer{
        [](wl_client*, wl_resource* r, uint32_t, wl_fixed_t dx, wl_fixed_t dy) {
          of(r)->note(QStringLiteral("motion %1 %2").arg(wl_fixed_to_double(dx)).arg(wl_fixed_to_double(dy)));
        },
        [](wl_client*, wl_resource* r, uint32_t, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
          of(r)->note(QStringLiteral("absolute %1 %2 of %3 %4").arg(x).arg(y).arg(w).arg(h));
        },
        [](wl_client*, wl_resource* r, uint32_t, uint32_t button, uint32_t state) {
          of(r)->note(QStringLiteral("button %1 %2").arg(button).arg(state));
        },
        [](wl_client*, wl_resource* r, uint32_t, uint32_t axis, wl_fixed_t value) {
          of(r)->note(QStringLiteral("axis %1 %2").arg(axis).arg(wl_fixed_to_double(value)));
        },
        [](wl_client*, wl_resource* r) { of(r)->note(QStringLiteral("frame")); },
        [](wl_client*, wl_resource* r, uint32_t source) { of(r)->note(QStringLiteral("source %1").arg(source)); },
        [](wl_client*, wl_resource*, uint32_t, uint32_t) {},
        [](wl_client*, wl_resource* r, uint32_t, uint32_t axis, wl_fixed_t value, int32_t discrete) {
          of(r)->note(QStringLiteral("steps %1 %2 %3").arg(axis).arg(wl_fixed_to_double(value)).arg(discrete));
        },
        &destroyResource};
    wl_resource* pointer = wl_resource_create(client, &zwlr_virtual_pointer_v1_interface, 1, id);
    wl_resource_set_implementation(pointer, &kPointer, wl_resource_get_user_data(manager), nullptr);
  }

  static void bindKeyboardManager(wl_client* client, void* data, uint32_t version, uint32_t id) {
    static const struct zwp_virtual_keyboard_manager_v1_interface kManager{&createKeyboard};
    wl_resource* manager = wl_resource_create(client, &zwp_virtual_keyboard_manager_v1_interface, int(version), id);
    wl_resource_set_implementation(manager, &kManager, data, nullptr);
  }
  static void createKeyboard(wl_client* client, wl_resource* manager, wl_resource*, uint32_t id) {
    static const struct zwp_virtual_keyboard_v1_interface kKeyboard{
        [](wl_client*, wl_resource* r, uint32_t format, int32_t fd, uint32_t size) {
          void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
          ::close(fd);
          InputCompositor* self = of(r);
          self->note(QStringLiteral("keymap %1").arg(format));
          if (mapped == MAP_FAILED) return;
          std::lock_guard lock(self->mutex_);
          self->keymap_ = QByteArray(static_cast<const char*>(mapped), qsizetype(size));
          munmap(mapped, size);
        },
        [](wl_client*, wl_resource* r, uint32_t, uint32_t key, uint32_t state) {
          of(r)->note(QStringLiteral("key %1 %2").arg(key).arg(state));
        },
        [](wl_client*, wl_resource* r, uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
          of(r)->note(QStringLiteral("modifiers %1 %2 %3 %4").arg(depressed).arg(latched).arg(locked).arg(group));
        },
        &destroyResource};
    wl_resource* keyboard = wl_resource_create(client, &zwp_virtual_keyboard_v1_interface, 1, id);
    wl_resource_set_implementation(keyboard, &kKeyboard, wl_resource_get_user_data(manager), nullptr);
  }

  Options options_;
  mutable std::mutex mutex_;
  QStringList requests_;
  QByteArray keymap_;
  // Last: its clients go before the state their resources point at.
  CompositorLoop loop_;
};

struct Fixture {
  explicit Fixture(InputCompositor::Options options = {}) {
    compositor = std::make_unique<InputCompositor>(runtime.path(), std::move(options));
    qputenv("WAYLAND_DISPLAY", compositor->socket().toUtf8());
    qputenv("XKB_DEFAULT_LAYOUT", "us");
  }
  // Waits until the compositor has got `count` requests and takes them.
  QStringList settle(int count) {
    waitUntil([&] { return compositor->requests().size() >= count; }, 3000);
    return compositor->take();
  }
  QTemporaryDir runtime;
  std::unique_ptr<InputCompositor> compositor;
};

TEST(WaylandInput, EachEventBecomesTheCompositorsRequests) {
  Fixture f({true, {QRect(0, 0, 1280, 800), QRect(1280, -100, 1920, 1080)}});
  QString why;
  std::unique_ptr<WaylandInputInjector> injector = WaylandInputInjector::open(&why);
  ASSERT_TRUE(injector) << why.toStdString();
  EXPECT_TRUE(injector->standalone());
  EXPECT_EQ(injector->screens(), QList<QRect>({QRect(0, 0, 1280, 800), QRect(1280, -100, 1920, 1080)}));
  EXPECT_TRUE(f.settle(1).contains(QStringLiteral("keymap 1")));

  struct Case {
    const char* what;
    std::function<void(WaylandInputInjector&)> act;
    QStringList requests;
  } cases[] = {
      // The box of both outputs runs from (0, -100) to (3200, 980).
      {"a move, within the box of all outputs", [](auto& i) { i.moveTo(QPoint(1300, 10)); }, {"absolute 1300 110 of 3200 1080", "frame"}},
      {"a move outside is held at the box's edge", [](auto& i) { i.moveTo(QPoint(-50, 5000)); }, {"absolute 0 1079 of 3200 1080", "frame"}},
      {"left, right, middle, back, forward",
       [](auto& i) {
         for (int b = 0; b < 5; ++b) i.button(b, true, 1);
       },
       {QStringLiteral("button %1 1").arg(BTN_LEFT), "frame", QStringLiteral("button %1 1").arg(BTN_RIGHT), "frame",
        QStringLiteral("button %1 1").arg(BTN_MIDDLE), "frame", QStringLiteral("button %1 1").arg(BTN_SIDE), "frame",
        QStringLiteral("button %1 1").arg(BTN_EXTRA), "frame"}},
      {"a release, with any click count", [](auto& i) { i.button(0, false, 3); }, {QStringLiteral("button %1 0").arg(BTN_LEFT), "frame"}},
      {"wheel: two clicks up are two steps towards negative", [](auto& i) { i.scroll(2, 0); }, {"source 0", "steps 0 -30 -2", "frame"}},
      {"wheel: one click left", [](auto& i) { i.scroll(0, 1); }, {"source 0", "steps 1 -15 -1", "frame"}},
      {"smooth: fractions of a click, 10 units a click, continuous", [](auto& i) { i.scrollSmooth(-0.25, 0.4); },
       {"source 2", "axis 0 2.5", "axis 1 -4", "frame"}},
      {"smooth: nothing to post", [](auto& i) { i.scrollSmooth(0, 0); }, {}},
      {"Shift down: the key, then the modifier state", [](auto& i) { i.key(KEY_LEFTSHIFT, true); },
       {QStringLiteral("key %1 1").arg(KEY_LEFTSHIFT), "modifiers 1 0 0 0"}},
      {"a letter under Shift changes no modifier", [](auto& i) { i.key(KEY_A, true); }, {QStringLiteral("key %1 1").arg(KEY_A)}},
      {"Shift up", [](auto& i) { i.key(KEY_LEFTSHIFT, false); }, {QStringLiteral("key %1 0").arg(KEY_LEFTSHIFT), "modifiers 0 0 0 0"}},
      {"Caps Lock locks", [](auto& i) {
         i.key(KEY_CAPSLOCK, true);
         i.key(KEY_CAPSLOCK, false);
       },
       {QStringLiteral("key %1 1").arg(KEY_CAPSLOCK), "modifiers 2 0 2 0", QStringLiteral("key %1 0").arg(KEY_CAPSLOCK), "modifiers 0 0 2 0"}},
      {"keys beyond the X keycode range are not posted", [](auto& i) { i.key(248, true); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act(*injector);
    if (c.requests.isEmpty()) {
      // Something posted later arrives alone: nothing came before it.
      injector->key(KEY_A, false);
      EXPECT_EQ(f.settle(1), QStringList({QStringLiteral("key %1 0").arg(KEY_A)}));
      continue;
    }
    EXPECT_EQ(f.settle(int(c.requests.size())), c.requests);
  }
}

TEST(WaylandInput, TheKeymapNamesEveryKeyTheLinkCarries) {
  for (const char* layout : {"us", "tr"}) {
    SCOPED_TRACE(layout);
    Fixture f;
    qputenv("XKB_DEFAULT_LAYOUT", layout);
    std::unique_ptr<WaylandInputInjector> injector = WaylandInputInjector::open();
    ASSERT_TRUE(injector);
    ASSERT_TRUE(waitUntil([&] { return !f.compositor->keymap().isEmpty(); }, 3000));
    const QByteArray handed = f.compositor->keymap();
    EXPECT_EQ(handed.back(), '\0') << "the size counts the terminating zero";
    EXPECT_EQ(handed.chopped(1), injector->keymap());
    EXPECT_TRUE(injector->route().contains(layout == QByteArray("tr") ? QStringLiteral("Turkish") : QStringLiteral("English")))
        << injector->route().toStdString();

    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = xkb_keymap_new_from_string(context, handed.constData(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ASSERT_TRUE(keymap) << "the compositor can compile what it was handed";
    xkb_state* state = xkb_state_new(keymap);
    for (const auto& [usage, code] : Keymap::pairs) {
      EXPECT_NE(xkb_state_key_get_one_sym(state, xkb_keycode_t(code + 8)), xkb_keysym_t(XKB_KEY_NoSymbol)) << "usage " << usage;
    }
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
  }
}

TEST(WaylandInput, AMoveNotYetSentIsReplacedByTheNext) {
  Fixture f;
  std::unique_ptr<WaylandInputInjector> injector = WaylandInputInjector::open();
  ASSERT_TRUE(injector);
  f.settle(1);
  // A burst of moves queued faster than the thread posts: the last position is always sent, and
  // never more requests than moves.
  for (int x = 0; x < 2000; ++x) injector->moveTo(QPoint(x % 1280, 10));
  injector->button(0, true, 1);
  ASSERT_TRUE(waitUntil([&] { return f.compositor->requests().contains(QStringLiteral("button %1 1").arg(BTN_LEFT)); }, 3000));
  const QStringList got = f.compositor->take();
  const qsizetype button = got.indexOf(QStringLiteral("button %1 1").arg(BTN_LEFT));
  ASSERT_GE(button, 2);
  EXPECT_EQ(got[button - 2], QStringLiteral("absolute %1 10 of 1280 800").arg(1999 % 1280));
  EXPECT_LE(got.count(QStringLiteral("frame")), 2001);
}

TEST(WaylandInput, ACompositorThatGoesAwayEndsPostingAndSaysSo) {
  Fixture f;
  std::unique_ptr<WaylandInputInjector> injector = WaylandInputInjector::open();
  ASSERT_TRUE(injector);
  QString lost;
  injector->onLost = [&lost](const QString& why) { lost = why; };
  f.compositor->dropClients();
  ASSERT_TRUE(waitUntil([&] { return !lost.isEmpty(); }, 3000));
  EXPECT_FALSE(injector->standalone());
  EXPECT_TRUE(lost.contains(QStringLiteral("Wayland bağlantısı kesildi"))) << lost.toStdString();
  injector->moveTo(QPoint(5, 5));  // nothing to post to; no crash, no queue growing
}

TEST(WaylandInput, SaysWhatIsMissing) {
  {
    Fixture f({false, {QRect(0, 0, 1280, 800)}});
    QString why;
    EXPECT_FALSE(WaylandInputInjector::open(&why));
    EXPECT_TRUE(why.contains(QStringLiteral("zwp_virtual_keyboard_manager_v1"))) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("zwlr_virtual_pointer_manager_v1"))) << why.toStdString();
  }
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  qputenv("WAYLAND_DISPLAY", "wayland-none");
  QString why;
  EXPECT_FALSE(WaylandInputInjector::open(&why));
  EXPECT_TRUE(why.contains(QStringLiteral("WAYLAND_DISPLAY=wayland-none"))) << why.toStdString();
}

}  // namespace
}  // namespace kovela
