#pragma once

#include <QString>

#include <mutex>

namespace kovela {

// The application log: one line per call, "<ISO 8601 UTC time> <message>\n", appended to one file.
// A file that has grown beyond 1,000,000 bytes is emptied by the next call before its line is
// written. The folder is never created here (the application makes it once at start-up); when it
// is missing, or the file cannot be written, the line is silently lost.
//
// Thread-safe: calls from any thread append whole lines (one write each, under a lock).
class AppLog {
 public:
  static constexpr qint64 kMaxBytes = 1'000'000;

  explicit AppLog(QString path);

  void operator()(const QString& message) const;
  const QString& path() const { return path_; }

 private:
  QString path_;
  mutable std::mutex mutex_;
};

}  // namespace kovela
