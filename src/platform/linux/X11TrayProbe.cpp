#include "platform/linux/X11TrayProbe.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtGui/private/qtx11extras_p.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace kovela {
namespace {

QByteArray traySelectionName() { return "_NET_SYSTEM_TRAY_S" + QByteArray::number(QX11Info::appScreen()); }

xcb_intern_atom_cookie_t askAtom(xcb_connection_t* connection, const QByteArray& name) {
  return xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData());
}

// The atom asked for, or none on error.
xcb_atom_t atom(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t out = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return out;
}

}  // namespace

bool compositorPresent() {
  if (!QX11Info::isPlatformX11()) return true;
  return QX11Info::isCompositingManagerRunning(QX11Info::appScreen());
}

XEmbedTrayWatch::XEmbedTrayWatch(std::function<void()> onTray) : onTray_(std::move(onTray)) {
  if (!QX11Info::isPlatformX11() || !QX11Info::connection()) return;
  xcb_connection_t* connection = QX11Info::connection();
  const xcb_intern_atom_cookie_t manager = askAtom(connection, "MANAGER");
  const xcb_intern_atom_cookie_t selection = askAtom(connection, traySelectionName());
  manager_ = atom(connection, manager);
  selection_ = atom(connection, selection);
  if (manager_ == XCB_ATOM_NONE || selection_ == XCB_ATOM_NONE) return;
  // Watching before asking: a tray that starts between the two is told by its MANAGER message.
  QCoreApplication::instance()->installNativeEventFilter(this);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection_), nullptr);
  present_ = owner && owner->owner != XCB_NONE;
  std::free(owner);
}

XEmbedTrayWatch::~XEmbedTrayWatch() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool XEmbedTrayWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE) return false;
  const auto* client = static_cast<const xcb_client_message_event_t*>(message);
  // MANAGER: data32[1] is the selection just taken, data32[2] its owner.
  if (client->type == manager_ && client->format == 32 && client->data.data32[1] == selection_ && onTray_) onTray_();
  return false;  // Qt's own tray tracker needs the message too
}

}  // namespace kovela
