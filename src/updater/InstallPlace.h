#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace kovela {

// A bundle is a self-contained folder of the program: "<bundle>/bin/kovela-sync",
// "<bundle>/bin/kovela-share" and, to tell it from any other folder with a bin/ inside, the
// marker file "<bundle>/.kovela-bundle" whose first line is the application id io.kovela.sync.
// scripts/bundle.sh makes bundles; the update archive holds one.
inline constexpr char kBundleMarker[] = ".kovela-bundle";
inline constexpr char kBundleMarkerContent[] = "io.kovela.sync\n";

// Whether `folder` is a bundle: it holds the marker file naming this application.
bool isBundle(const QString& folder);

// Where the running program sits, as far as replacing it is concerned.
struct InstallPlace {
  QString bundle;               // the folder above the program's bin/ (absolute)
  bool hasMarker = false;       // that folder is a bundle
  bool parentWritable = false;  // the user may create and remove entries beside the bundle
  // Others may too: the folder is group- or world-writable without the sticky bit (another user
  // could swap the bundle between the copy and the start).
  bool parentShared = false;
  bool readOnlyMount = false;   // the bundle sits on a file system mounted read-only
  bool sandboxed = false;       // run by Flatpak, Snap or as an AppImage
};

// Looks at the file system and the environment (a few stat calls; any thread).
InstallPlace probeInstallPlace(const QString& executablePath, const QProcessEnvironment& environment);

// Where the running program may replace itself: its bundle folder, when it is a bundle, not under
// /usr (the package manager's), not on a read-only mount, not inside a Flatpak, Snap or AppImage,
// and the folder that holds it is writable by the user and by no one else (not group- or
// world-writable, unless sticky). Otherwise nothing.
std::optional<QString> installTarget(const InstallPlace& place);

// Whether the package manager installed the running program: dpkg's file list of the package
// (`<dpkgInfoDir>/<package>.list`) names the executable. Such a program never updates itself.
bool installedByPackage(const QString& executablePath, const QString& dpkgInfoDir, const QString& package);

}  // namespace kovela
