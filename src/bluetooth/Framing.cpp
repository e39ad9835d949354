/*
 * Works in two passes: sorting lets each value land on its characteristic's earlier bytes, and a
 * second walk over the batch restores the arrival order that sorting lost.
 */
#include "bluetooth/Framing.h"

#include <algorithm>

namespace kovela::ble {

QList<std::pair<QUuid, QByteArray>> assembleWrites(const QList<WriteRequest>& batch) {
  QList<const WriteRequest*> sorted;
  sorted.reserve(batch.size());
  for (const WriteRequest& request : batch) sorted.append(&request);
  // Stability matters for equal offsets: of two requests at 0, the later arrival cuts the buffer
  // to nothing and replaces the earlier.
  std::stable_sort(sorted.begin(), sorted.end(), [](const WriteRequest* a, const WriteRequest* b) { return a->offset < b->offset; });

  QList<std::pair<QUuid, QByteArray>> buffers;
  for (const WriteRequest* request : sorted) {
    auto buffer = std::find_if(buffers.begin(), buffers.end(), [&](const auto& b) { return b.first == request->characteristic; });
    if (buffer == buffers.end()) buffer = buffers.insert(buffers.end(), {request->characteristic, QByteArray()});
    const int offset = std::max(0, request->offset);
    // With "abcd" at 0 and "XY" at 2, the buffer is cut to "ab" and becomes "abXY".
    if (buffer->second.size() != offset) buffer->second.resize(offset, '\0');
    buffer->second.append(request->value);
  }
  // Buffers in the order their characteristic first appears in the batch as received.
  QList<std::pair<QUuid, QByteArray>> ordered;
  for (const WriteRequest& request : batch) {
    if (std::any_of(ordered.cbegin(), ordered.cend(), [&](const auto& b) { return b.first == request.characteristic; })) continue;
    // The search can't miss, as both passes cover the same requests.
    ordered.append(*std::find_if(buffers.cbegin(), buffers.cend(), [&](const auto& b) { return b.first == request.characteristic; }));
  }
  return ordered;
}

}  // namespace kovela::ble
