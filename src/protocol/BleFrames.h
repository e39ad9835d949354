#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kovela::ble {

// One framed message written to the message characteristic, frame by frame:
//   marker 0x01 (1) | message id, big-endian (4) | frame index (2) | frame count (2) | payload
// The message is the payloads joined in index order.
constexpr int kFrameHeader = 9;
constexpr int kMaxFramePayload = 171;
constexpr int kMinFramePayload = 11;
constexpr int kMaxFrames = 400;  // the most a receiver reassembles
constexpr char kFrameMarker = 0x01;

// Payload bytes per frame for a link whose one write carries `maximumWriteLength` bytes.
int framePayloadSize(int maximumWriteLength);

// The frames of a message; nothing when the message needs more frames than the 16-bit count holds.
// An empty message has no frames.
std::optional<QList<QByteArray>> makeFrames(QByteArrayView message, quint32 messageId, int payloadSize);

struct Frame {
  quint32 messageId = 0;
  int index = 0;
  int count = 0;
  QByteArray payload;
};
// A valid frame: at least the header, the marker, a count of 1 to 400 and an index below it.
std::optional<Frame> parseFrame(QByteArrayView write);

// Messages being reassembled, per central and message id. Outside input grows this table, so it
// keeps at most kMaxEntries partial messages (the oldest goes first) and drops every entry that
// is 120 seconds old when a later frame is accepted.
class Reassembly {
 public:
  static constexpr double kExpiryMs = 120'000;
  static constexpr int kMaxEntries = 64;

  // Takes one write from a central; the whole message once its last missing frame arrived.
  std::optional<QByteArray> add(const QString& central, QByteArrayView write, double nowMs);
  int size() const { return static_cast<int>(entries_.size()); }

 private:
  struct Entry {
    int count = 0;
    QMap<int, QByteArray> parts;
    double at = 0;
  };
  QHash<QString, Entry> entries_;
};

}  // namespace kovela::ble
