#pragma once

#include "engine/Transfers.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kovela {

// One share action whose user waits for the receivers' word: how many of its deliveries are still
// on their way, how far their bytes have come, who confirmed and what went wrong. A delivery ends
// when its receiver answered (a receiver answers a file only once it has it whole and checked) or
// the connection failed; a file that could not be sent at all counts as a failure.
//
// Main thread only.
class ShareWait {
 public:
  ShareWait(QString groupId, QString label, qint64 bytesPerReceiver)
      : group_(std::move(groupId)), label_(std::move(label)), bytesPerReceiver_(bytesPerReceiver) {}

  const QString& group() const { return group_; }
  const QString& label() const { return label_; }
  // More deliveries have started, `receivers` of them (one per receiver of one item).
  void expect(int receivers);
  // One delivery ended: confirmed by `peer`, or failed for `failure`.
  void ended(const QString& peer, const std::optional<QString>& failure);
  // Something of the action will never go out (an unreadable file, nobody to send to).
  void failed(const QString& reason);
  // Every delivery there will be has been started.
  void allStarted() { allStarted_ = true; }
  void track(std::shared_ptr<TransferProgress> progress);

  // Every delivery has ended.
  bool settled() const { return allStarted_ && ended_ >= expected_; }
  bool succeeded() const { return failures_.isEmpty() && ended_ > 0; }
  const QStringList& failures() const { return failures_; }
  const QStringList& confirmedBy() const { return confirmedBy_; }
  // Bytes moved so far and in all (the content of every item to every receiver, as far as known).
  qint64 done() const;
  qint64 total() const { return std::max<qint64>(bytesPerReceiver_ * std::max(receivers_, 1), tracked_); }

 private:
  QString group_;
  QString label_;
  qint64 bytesPerReceiver_;
  int receivers_ = 0;
  int expected_ = 0;
  int ended_ = 0;
  bool allStarted_ = false;
  QStringList failures_;
  QStringList confirmedBy_;
  QList<std::shared_ptr<TransferProgress>> progress_;
  qint64 tracked_ = 0;
};

}  // namespace kovela
