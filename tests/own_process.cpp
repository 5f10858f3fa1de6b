/*
 * Runs a test alone in a new copy of this test program unless this process runs only that test,
 * and only once. The child is filtered to the current test and given kLimitMs; a timeout or a
 * failing exit becomes the caller's failure, shown with the child's output. ownProcess records the
 * go-ahead for RunsInOwnProcess.
 */
#include "tests/own_process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

namespace {

bool ownProcess = false;

// Far longer than any test takes, under the sanitizers too.
constexpr int kLimitMs = 100000;

}  // namespace

bool InOwnProcess() {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  if (unit.test_to_run_count() == 1 && GTEST_FLAG_GET(repeat) == 1) return ownProcess = true;
  const ::testing::TestInfo& test = *unit.current_test_info();
  const QString name = QString("%1.%2").arg(test.test_suite_name(), test.name());
  QProcess child;
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + name});
  // On timeout the child is killed and reaped before its output is read.
  const bool ended = child.waitForFinished(kLimitMs);
  if (!ended) {
    child.kill();
    child.waitForFinished();
  }
  const std::string output = child.readAll().toStdString();
  if (!ended)
    ADD_FAILURE() << "still running after " << kLimitMs / 1000 << " s in a process of its own:\n"
                  << output;
  else if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
    ADD_FAILURE() << "failed in a process of its own:\n" << output;
  return false;
}

bool RunsInOwnProcess() { return ownProcess; }
