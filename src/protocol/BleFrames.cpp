#include "protocol/BleFrames.h"

#include <QtEndian>

#include <algorithm>

namespace kovela::ble {

int framePayloadSize(int maximumWriteLength) {
  return std::clamp(maximumWriteLength - kFrameHeader, kMinFramePayload, kMaxFramePayload);
}

std::optional<QList<QByteArray>> makeFrames(QByteArrayView message, quint32 messageId, int payloadSize) {
  const qsizetype count = (message.size() + payloadSize - 1) / payloadSize;
  if (count > 0xFFFF) return std::nullopt;
  QList<QByteArray> frames;
  frames.reserve(count);
  for (qsizetype index = 0; index < count; ++index) {
    const qsizetype from = index * payloadSize;
    const qsizetype to = std::min(from + payloadSize, message.size());
    QByteArray frame(kFrameHeader, Qt::Uninitialized);
    auto* header = reinterpret_cast<uchar*>(frame.data());
    header[0] = kFrameMarker;
    qToBigEndian<quint32>(messageId, header + 1);
    qToBigEndian<quint16>(static_cast<quint16>(index), header + 5);
    qToBigEndian<quint16>(static_cast<quint16>(count), header + 7);
    frame.append(message.sliced(from, to - from));
    frames.append(frame);
  }
  return frames;
}

std::optional<Frame> parseFrame(QByteArrayView write) {
  if (write.size() < kFrameHeader || write[0] != kFrameMarker) return std::nullopt;
  const auto* header = reinterpret_cast<const uchar*>(write.data());
  Frame frame;
  frame.messageId = qFromBigEndian<quint32>(header + 1);
  frame.index = qFromBigEndian<quint16>(header + 5);
  frame.count = qFromBigEndian<quint16>(header + 7);
  if (frame.count == 0 || frame.count > kMaxFrames || frame.index >= frame.count) return std::nullopt;
  frame.payload = write.sliced(kFrameHeader).toByteArray();
  return frame;
}

std::optional<QByteArray> Reassembly::add(const QString& central, QByteArrayView write, double nowMs) {
  std::optional<Frame> frame = parseFrame(write);
  if (!frame) return std::nullopt;
  const QString key = central + u'-' + QString::number(frame->messageId);
  entries_.removeIf([nowMs](const auto& entry) { return nowMs - entry.value().at >= kExpiryMs; });

  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (entries_.size() >= kMaxEntries) {
      const auto oldest = std::min_element(entries_.cbegin(), entries_.cend(),
                                           [](const Entry& a, const Entry& b) { return a.at < b.at; });
      entries_.erase(oldest);
    }
    it = entries_.insert(key, Entry{frame->count, {}, nowMs});
  }
  it->parts.insert(frame->index, std::move(frame->payload));
  if (it->parts.size() < it->count) return std::nullopt;

  // Parts were stored under indexes below the count of the frame that stored them; a part whose
  // index the entry's own count does not cover keeps the message from being whole.
  const Entry entry = std::move(*it);
  entries_.erase(it);
  QByteArray message;
  for (int index = 0; index < entry.count; ++index) {
    const auto part = entry.parts.constFind(index);
    if (part == entry.parts.cend()) return std::nullopt;
    message.append(*part);
  }
  return message;
}

}  // namespace kovela::ble
