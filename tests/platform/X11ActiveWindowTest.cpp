#include "platform/linux/X11ActiveWindow.h"

#include "fakes/RealServices.h"

#include <QWindow>
#include <QtGui/private/qtx11extras_p.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using namespace kovela::testing;

xcb_atom_t atom(const char* name) {
  xcb_connection_t* c = QX11Info::connection();
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t value = reply->atom;
  std::free(reply);
  return value;
}

// What a window manager does: name the active window on the root window.
void setActiveWindow(xcb_window_t window) {
  xcb_connection_t* c = QX11Info::connection();
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, QX11Info::appRootWindow(), atom("_NET_ACTIVE_WINDOW"),
                      XCB_ATOM_WINDOW, 32, 1, &window);
  xcb_flush(c);
}

void setWmClass(xcb_window_t window, const QByteArray& instanceAndClass) {
  xcb_connection_t* c = QX11Info::connection();
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(instanceAndClass.size()), instanceAndClass.constData());
  xcb_flush(c);
}

TEST(X11ActiveWindow, ReadsBothPartsOfTheActiveWindowsClass) {
  KOVELA_REQUIRE(haveX11(), "an X display");
  X11ActiveWindow activeWindow;
  xcb_connection_t* c = QX11Info::connection();
  xcb_delete_property(c, QX11Info::appRootWindow(), atom("_NET_ACTIVE_WINDOW"));
  xcb_flush(c);
  EXPECT_TRUE(activeWindow.applicationIds().isEmpty()) << "no window manager, no active window";

  QWindow window;
  window.create();
  const auto id = static_cast<xcb_window_t>(window.winId());
  setWmClass(id, QByteArray("keepassxc\0KeePassXC\0", 20));
  setActiveWindow(id);
  EXPECT_EQ(activeWindow.applicationIds(), (QStringList{QStringLiteral("keepassxc"), QStringLiteral("KeePassXC")}));

  setActiveWindow(XCB_WINDOW_NONE);
  EXPECT_TRUE(activeWindow.applicationIds().isEmpty());
  xcb_delete_property(c, QX11Info::appRootWindow(), atom("_NET_ACTIVE_WINDOW"));
  xcb_flush(c);
}

}  // namespace
}  // namespace kovela
