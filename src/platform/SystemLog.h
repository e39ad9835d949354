#pragma once

#include <QString>

namespace kovela {

// The system's diagnostic log (journald through syslog on Linux). Used for transport errors of
// pushes and for update failures, which do not belong in the application log.
// Thread-safe.
class SystemLog {
 public:
  virtual ~SystemLog() = default;
  virtual void write(const QString& message) = 0;
};

}  // namespace kovela
