#pragma once

#include "app/StateTexts.h"

#include <QList>
#include <QString>

#include <optional>

namespace kovela {

// The checklist of what the program needs from the system and the user.
namespace Permissions {

enum class State { ok, waiting, action };

enum class Fix {
  None,
  MoveToApplications,   // copy the program to ~/Applications/Kovela Sync and start it from there
  NetworkSettings,      // the desktop's network settings
  BluetoothSettings,    // the desktop's Bluetooth settings
  RecheckInput,         // look at the display's input extensions again (XTEST, XInput2)
  NotificationSettings, // the desktop's notification settings
  ToggleLogin,          // start at login
  PairNearby,           // open the panel with the nearby list
  KeepKeyInFile,        // keep the pairing key in the private file instead of the keyring
};

// Where the pairing key is kept.
enum class KeyStorage { pending, keyring, file, memoryOnly };

struct Step {
  QString id;
  QString icon;
  QString title;
  QString detail;
  State state = State::ok;
  QString button;  // empty: no button
  Fix fix = Fix::None;
};

// Where the running program is installed.
enum class Install {
  applications,     // the bundle folder at ~/Applications/Kovela Sync
  bundleElsewhere,  // a bundle folder (with its marker file) anywhere else: it can be moved
  package,          // the package manager's (dpkg lists the program)
  other,            // a plain program file (a build folder, ~/.local/bin): nothing to move
};

// What the steps look at.
struct Inputs {
  Install install = Install::other;
  bool anyActivePeer = false;
  std::optional<QString> serverError;  // the HTTP port could not be opened
  std::optional<BluetoothState> bluetoothState;  // none without the Bluetooth object
  bool inputExists = false;
  bool shareInput = false;
  bool trusted = false;  // may post input events (X11 with XTEST and XInput2)
  bool drivable = false;  // may be driven only: posts input but cannot watch it (Wayland)
  bool systemNotifications = false;
  bool loginEnabled = false;
  bool blePeersKnown = false;
  bool clipboardFollows = true;  // a clipboard backend follows this session's clipboard
  QString clipboardRoute;        // which one, or why none does
  QString key;
  KeyStorage keyStorage = KeyStorage::keyring;
  bool keyReplaced = false;  // the key this program had could not be read: this run made a new one
  QString keyFile;           // where the private key file is (or would be)
};

QList<Step> steps(const Inputs& inputs);

struct Summary {
  int ok = 0;
  int total = 0;
};
Summary summary(const QList<Step>& steps);

}  // namespace Permissions
}  // namespace kovela
