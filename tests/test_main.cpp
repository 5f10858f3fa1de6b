// The main of the test programs: the toolkit once per process, start-up released after every
// test.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

#include "app/startup.h"
#include "platform/dialogs/dialogs.h"
#include "platform/process/application.h"
#include "platform/process/process.h"
#include "platform/runtime/runtime.h"
#include "tests/own_process.h"

namespace {

// What start-up builds (the module globals with the windows, the application object, the menu
// bar, the plug-in table) goes after every test as finalisation releases it: a test that needs
// it builds it afresh, and none finds what another left.
class FreshStartForEachTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    // Called before the verdict is printed: a failure here is the test's.
    if (fw::QuitRequested() && !RunsInOwnProcess() && !quitReported_) {
      quitReported_ = true;
      ADD_FAILURE() << "a quit lasts for the process, so every later test runs quitting: a test "
                       "that asks for one begins with `if (!InOwnProcess()) return;`";
    }
    fw::SetDialogResponder({});
    fw::SetTraceSink({});
    frametide::finalize();
    fw::RuntimeRegisterAppObject(nullptr);
    if (QCoreApplication::instance())
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  bool quitReported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Tests never need a screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!fw::RuntimeInit(argc, argv)) return 1;
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStartForEachTest);
  const int result = RUN_ALL_TESTS();
  // The toolkit must go before static destruction begins.
  fw::RuntimeExit();
  return result;
}
