/*
 * Works out whether the running program can be replaced where it sits. The probe gathers facts
 * from the file system and the environment into an InstallPlace, and installTarget then judges
 * those facts alone, without looking at the disk again, so its answer is as old as the probe. The
 * dpkg lookup is separate and does not feed into that answer.
 */
#include "updater/InstallPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kovela {

bool isBundle(const QString& folder) {
  QFile marker(folder + u'/' + QLatin1String(kBundleMarker));
  if (!marker.open(QIODevice::ReadOnly)) return false;
  // Both sides are trimmed, so a marker without its final newline still matches; at most 256 bytes
  // of the first line are read.
  return marker.readLine(256).trimmed() == QByteArrayView(kBundleMarkerContent).trimmed();
}

InstallPlace probeInstallPlace(const QString& executablePath, const QProcessEnvironment& environment) {
  InstallPlace place;
  const QFileInfo program(executablePath);
  const QString binDir = program.absolutePath();
  // The real folder: a bundle reached through a symbolic link is replaced where it really is.
  const QString bundle = QDir::cleanPath(binDir + QStringLiteral("/.."));
  // canonicalFilePath is empty for a path that does not exist; the cleaned path then stands in.
  const QString real = QFileInfo(bundle).canonicalFilePath();
  place.bundle = real.isEmpty() ? bundle : real;
  place.hasMarker = QFileInfo(binDir).fileName() == QStringLiteral("bin") && isBundle(place.bundle);

  const QByteArray parent = QFile::encodeName(QFileInfo(place.bundle).absolutePath());
  // Renaming entries in a folder takes both write and search permission on it.
  place.parentWritable = ::access(parent.constData(), W_OK | X_OK) == 0;
  struct stat folder {};
  // A folder that cannot be examined counts as shared, which makes installTarget refuse. Mode 0775
  // is shared; 0755 and, thanks to the sticky bit, 1777 are not.
  place.parentShared = ::stat(parent.constData(), &folder) != 0 ||
                       ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0);
  struct statvfs fs {};
  place.readOnlyMount = ::statvfs(QFile::encodeName(place.bundle).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;

  const QString path = program.absoluteFilePath();
  const bool flatpak = environment.contains(QStringLiteral("FLATPAK_ID")) || QFile::exists(QStringLiteral("/.flatpak-info"));
  const bool snap = environment.contains(QStringLiteral("SNAP")) || path.startsWith(QStringLiteral("/snap/"));
  const bool appImage = environment.contains(QStringLiteral("APPIMAGE")) || path.startsWith(QStringLiteral("/tmp/.mount_"));
  place.sandboxed = flatpak || snap || appImage;
  return place;
}

std::optional<QString> installTarget(const InstallPlace& place) {
  if (!place.hasMarker || place.sandboxed || place.readOnlyMount || !place.parentWritable || place.parentShared) return std::nullopt;
  // The slash in the prefix matters: "/usr/lib/x" is refused, "/usr2/x" is not.
  if (place.bundle == QStringLiteral("/usr") || place.bundle.startsWith(QStringLiteral("/usr/"))) return std::nullopt;
  return place.bundle;
}

bool installedByPackage(const QString& executablePath, const QString& dpkgInfoDir, const QString& package) {
  QFile list(dpkgInfoDir + u'/' + package + QStringLiteral(".list"));
  if (!list.open(QIODevice::ReadOnly)) return false;
  // dpkg lists paths as the package ships them; /usr/bin and /bin are one folder on merged-/usr
  // systems, so compare the real locations.
  const QString running = QFileInfo(executablePath).canonicalFilePath();
  // An empty path must not reach the comparison below, where a listed path that no longer exists
  // also resolves to empty.
  if (running.isEmpty()) return false;
  while (!list.atEnd()) {
    const QString listed = QString::fromUtf8(list.readLine(4096)).trimmed();
    // The file name is compared first, so that only likely lines cost a file system lookup.
    if (listed.endsWith(u'/' + QFileInfo(running).fileName()) && QFileInfo(listed).canonicalFilePath() == running) return true;
  }
  return false;
}

}  // namespace kovela
