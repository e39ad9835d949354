#include "core/AppLog.h"

#include <QDateTime>
#include <QFile>

namespace kovela {

AppLog::AppLog(QString path) : path_(std::move(path)) {}

void AppLog::operator()(const QString& message) const {
  const QByteArray line = (QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + u' ' + message +
                           u'\n').toUtf8();
  std::lock_guard lock(mutex_);
  QFile file(path_);
  // Unbuffered append: the line reaches the file in one write, so lines from other
  // processes appending to the same file never interleave with it either.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    return;
  }
  if (file.size() > kMaxBytes) {
    file.resize(0);
  }
  file.write(line);
}

}  // namespace kovela
