#pragma once

// Helpers for tests that use the real desktop services started by scripts/with-test-session.sh
// (an X display, a D-Bus session bus with an unlocked Secret Service).

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace kovela::testing {

// With KOVELA_REQUIRE_SERVICES=1 (the test script sets it) a missing service fails the test;
// otherwise the test is skipped, so that a developer without the services still runs the rest.
#define KOVELA_REQUIRE(condition, what)                                              \
  do {                                                                               \
    if (!(condition)) {                                                              \
      if (qgetenv("KOVELA_REQUIRE_SERVICES") == "1") FAIL() << "missing: " << what; \
      GTEST_SKIP() << "missing: " << what;                                           \
    }                                                                                \
  } while (0)

inline bool haveX11() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }
inline bool haveSessionBus() { return !qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty(); }

// Spins the event loop until the condition holds or the time is up; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Keeps the event loop running for a while (lets late notifications arrive).
inline void settle(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The next whole line the process prints, trimmed; empty if none comes in time. A line may arrive
// in pieces (an unbuffered writer puts the text and its newline in two writes).
inline QByteArray readLineWithin(QProcess& process, int timeoutMs = 10'000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!process.canReadLine()) {
    if (deadline.hasExpired() || !process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) return {};
  }
  return process.readLine().trimmed();
}

struct Run {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Runs a program while this process keeps serving its event loop (it may be the clipboard
// owner that the program talks to).
inline Run runProgram(const QString& program, const QStringList& args, const QByteArray& input = {},
                      bool detachOutput = false, int timeoutMs = 15000) {
  QProcess process;
  if (detachOutput) {
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
  }
  process.start(program, args);
  Run run;
  if (!process.waitForStarted(5000)) return run;
  process.write(input);
  process.closeWriteChannel();
  if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
    process.kill();
    process.waitForFinished(1000);
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  if (!detachOutput) {
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
  }
  return run;
}

}  // namespace kovela::testing
