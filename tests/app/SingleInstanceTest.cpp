// Handing the session over to a moved copy: the copy starts only once the old process has ended
// (and so let go of the one-instance lock), however long that takes, up to a bound.
#include "app/SingleInstance.h"

#include "fakes/RealServices.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kovela {
namespace {

using testing::waitUntil;

struct HandOverFixture : ::testing::Test {
  QTemporaryDir dir;
  QString program;
  QString started;
  QProcess old;  // stands in for the running copy that is quitting

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    program = dir.filePath(QStringLiteral("kovela-sync"));
    started = dir.filePath(QStringLiteral("started"));
    // The "moved copy": notes that it ran and whether the old process was still there.
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nif kill -0 \"$KOVELA_OLD\" 2>/dev/null; then echo early; else echo after; fi > \"$KOVELA_MARK.tmp\"\n"
                 "mv \"$KOVELA_MARK.tmp\" \"$KOVELA_MARK\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    old.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(old.waitForStarted());
    qputenv("KOVELA_OLD", QByteArray::number(old.processId()));
    qputenv("KOVELA_MARK", started.toLocal8Bit());
  }
  void TearDown() override {
    old.kill();
    old.waitForFinished();
  }
  bool ran() const { return QFile::exists(started); }
  QByteArray how() const {
    QFile f(started);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
  }
};

TEST_F(HandOverFixture, TheMovedCopyStartsOnlyAfterTheOldProcessHasEnded) {
  ASSERT_TRUE(SingleInstance::startWhenGone(program, old.processId()));
  // The old process takes longer than a second to quit: the copy keeps waiting for it.
  EXPECT_FALSE(waitUntil([&] { return ran(); }, 2500)) << "started while the old process still ran";
  old.kill();
  ASSERT_TRUE(old.waitForFinished());
  ASSERT_TRUE(waitUntil([&] { return ran(); }, 5000)) << "the copy starts once the old process is gone";
  EXPECT_EQ(how(), "after");
}

TEST_F(HandOverFixture, AnOldProcessThatNeverEndsHoldsTheCopyBackOnlyForTheBound) {
  ASSERT_TRUE(SingleInstance::startWhenGone(program, old.processId(), 500));
  ASSERT_TRUE(waitUntil([&] { return ran(); }, 5000));
  EXPECT_EQ(how(), "early");
}

}  // namespace
}  // namespace kovela
