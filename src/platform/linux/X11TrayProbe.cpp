#include "platform/linux/X11TrayProbe.h"

#include <QByteArray>
#include <QtGui/private/qtx11extras_p.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace kovela {

bool xembedTrayPresent() {
  if (!QX11Info::isPlatformX11()) return false;
  xcb_connection_t* connection = QX11Info::connection();
  if (!connection) return false;
  const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(QX11Info::appScreen());
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
  if (!atom) return false;
  const bool known = atom->atom != XCB_ATOM_NONE;
  xcb_get_selection_owner_reply_t* owner =
      known ? xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr) : nullptr;
  const bool present = owner && owner->owner != XCB_NONE;
  std::free(owner);
  std::free(atom);
  return present;
}

bool compositorPresent() {
  if (!QX11Info::isPlatformX11()) return true;
  return QX11Info::isCompositingManagerRunning(QX11Info::appScreen());
}

}  // namespace kovela
