/*
 * Counts started against ended deliveries, gathers distinct failures and confirming peers, and
 * sums progress from shared counters.
 */
#include "engine/ShareWait.h"

#include <algorithm>

namespace kovela {

void ShareWait::expect(int receivers) {
  expected_ += receivers;
  // The maximum, not the sum: items for 2 and then 3 receivers expect 5 deliveries from 3
  // receivers.
  receivers_ = std::max(receivers_, receivers);
}

void ShareWait::ended(const QString& peer, const std::optional<QString>& failure) {
  ++ended_;
  if (failure) {
    const QString line = peer + QStringLiteral(": ") + *failure;
    if (!failures_.contains(line)) failures_.append(line);
  } else if (!confirmedBy_.contains(peer)) {
    confirmedBy_.append(peer);
  }
}

void ShareWait::failed(const QString& reason) {
  if (!failures_.contains(reason)) failures_.append(reason);
}

void ShareWait::track(std::shared_ptr<TransferProgress> progress) {
  tracked_ += progress->total;
  progress_.append(std::move(progress));
}

qint64 ShareWait::done() const {
  qint64 sum = 0;
  // Clamped per transfer, so one counter past its total cannot hide another's shortfall.
  for (const auto& progress : progress_) sum += std::clamp<qint64>(progress->done.load(), 0, progress->total);
  return sum;
}

}  // namespace kovela
