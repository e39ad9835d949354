#include "platform/linux/XdgAutostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kovela {

XdgAutostart::XdgAutostart(QString entryPath, QString programPath, QByteArray menuEntry)
    : entryPath_(std::move(entryPath)), programPath_(std::move(programPath)), menuEntry_(std::move(menuEntry)) {}

QString XdgAutostart::execValue(const QString& programPath) {
  QString quoted;
  for (const QChar c : programPath) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  // Inside a desktop entry's string value a backslash itself is escaped once more.
  quoted.replace(u'\\', QStringLiteral("\\\\"));
  return u'"' + quoted + u'"';
}

bool XdgAutostart::enabled() const {
  QFile file(entryPath_);
  if (!file.open(QIODevice::ReadOnly)) return false;
  bool runsUs = false;
  bool hidden = false;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line == QStringLiteral("Exec=") + execValue(programPath_) || line == QStringLiteral("Exec=") + programPath_) runsUs = true;
    if (line.startsWith(QStringLiteral("Hidden=")) && line.mid(7).trimmed() == QStringLiteral("true")) hidden = true;
  }
  return runsUs && !hidden;
}

std::optional<QString> XdgAutostart::setEnabled(bool on) {
  if (!on) {
    if (QFile::exists(entryPath_) && !QFile::remove(entryPath_)) return QFile(entryPath_).errorString();
    return std::nullopt;
  }
  if (!QDir().mkpath(QFileInfo(entryPath_).absolutePath())) return QCoreApplication::translate("Platform", "Klasör oluşturulamadı");
  QSaveFile file(entryPath_);
  QByteArray entry;
  for (const QByteArray& line : menuEntry_.trimmed().split('\n')) {
    if (line.startsWith("X-GNOME-Autostart-enabled=")) continue;
    entry += line.startsWith("Exec=") ? "Exec=" + execValue(programPath_).toUtf8() : line;
    entry += '\n';
  }
  entry += "X-GNOME-Autostart-enabled=true\n";
  if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size() || !file.commit()) return file.errorString();
  return std::nullopt;
}

}  // namespace kovela
