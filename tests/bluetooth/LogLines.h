#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace kovela::testing {

// The messages of an application log, without their timestamps.
inline QStringList logMessages(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.isEmpty()) lines.append(QString::fromUtf8(line).section(u' ', 1));
  }
  return lines;
}

}  // namespace kovela::testing
