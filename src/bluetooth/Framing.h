#pragma once

#include "platform/BleRadio.h"

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <utility>

namespace kovela::ble {

// One batch of write requests gathered into one buffer per characteristic, in the order the
// characteristics first appear: requests sorted by offset (stable), each buffer cut or padded
// with zero bytes to the request's offset before its value is appended.
QList<std::pair<QUuid, QByteArray>> assembleWrites(const QList<WriteRequest>& batch);

}  // namespace kovela::ble
