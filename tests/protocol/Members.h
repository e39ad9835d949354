#pragma once

#include <QJsonObject>
#include <QJsonValue>

namespace kovela::wire {

// `base` with one member replaced (or removed, for QJsonValue::Undefined): one row of a table of
// messages that differ from a good one in one place.
inline QJsonObject withMember(QJsonObject base, const char* key, const QJsonValue& value) {
  if (value.isUndefined()) {
    base.remove(QLatin1String(key));
  } else {
    base.insert(QLatin1String(key), value);
  }
  return base;
}

}  // namespace kovela::wire
