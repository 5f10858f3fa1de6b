// app/startup.cpp: the whole run from runtime start to exit status, and start-up without a display.

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "app/app.h"
#include "platform/process/application.h"
#include "app/menu.h"
#include "movie/plugin_entrypoints.h"
#include "app/startup.h"
#include "platform/dialogs/dialogs.h"
#include "platform/process/framework.h"
#include "platform/process/process.h"
#include "platform/runtime/runtime.h"
#include "tests/own_process.h"
#include "window/window1.h"

namespace {

// What one run left behind: each trace step in the order it came, the text of each dialog, and the
// value Run returned.
struct ProgramRun {
  std::vector<std::string> steps;
  std::vector<std::string> messages;
  int status = -1;
};

// Runs the whole program; `atLoop` runs once the event loop is running. The run quits itself
// after `quitAfterMs` at the latest.
ProgramRun RunProgram(std::function<void()> atLoop = {}, int quitAfterMs = 50,
               std::string_view throwAt = {}) {
  ProgramRun run;
  // Records every dialog text and answers none of them, so no dialog waits for a user. A clean run
  // therefore leaves `messages` empty.
  fw::SetDialogResponder([&](const fw::DialogRequest& r) -> std::optional<std::string> {
    run.messages.push_back(r.text);
    return std::nullopt;
  });
  // Each trace step passes through here. Throwing from the sink raises the exception inside the
  // step being traced, which is how a failing start-up step is simulated.
  fw::SetTraceSink([&, atLoop, quitAfterMs, throwAt](std::string_view step) {
    run.steps.emplace_back(step);
    if (!throwAt.empty() && step == throwAt) throw fw::IOException("injected at " + std::string(step));
    // Both timers are queued while the "event loop" step is traced, before the loop runs. The zero
    // timer fires on the loop's first turn. The quit timer ends the run after `quitAfterMs` even
    // if `atLoop` leaves work pending.
    if (step == "event loop") {
      QTimer::singleShot(0, [atLoop] {
        if (atLoop) atLoop();
      });
      QTimer::singleShot(quitAfterMs, [] { fw::Quit(); });
    }
  });
  // Run takes main-style arguments: argc 1 and a writable argv whose last entry is null.
  char name[] = "frametide";
  char* argv[] = {name, nullptr};
  run.status = frametide::Run(1, argv);
  // The sink captures `run` by reference, so it is cleared before `run` goes out of this function.
  fw::SetTraceSink({});
  return run;
}

// Gives the position of the first match, or -1. For example, "b" in {"a","b","b"} gives 1, so a
// repeated step counts only where it first appears.
std::ptrdiff_t IndexOf(const std::vector<std::string>& steps, std::string_view step) {
  auto it = std::find(steps.begin(), steps.end(), step);
  return it == steps.end() ? -1 : it - steps.begin();
}

// `expected` appear in this order (other steps may stand between them).
void ExpectInOrder(const std::vector<std::string>& steps, const std::vector<std::string>& expected) {
  // Starting at -1 lets the first expected step sit at index 0. ASSERT_GE leaves the helper at the
  // first missing step rather than comparing against -1.
  std::ptrdiff_t last = -1;
  for (const auto& step : expected) {
    const auto at = IndexOf(steps, step);
    ASSERT_GE(at, 0) << "missing step " << step;
    EXPECT_GT(at, last) << "out of order: " << step;
    last = at;
  }
}

TEST(StartUp, RunsItsStepsInOrderAndShutsDownCleanly) {
  // Returns with nothing checked when InOwnProcess() is false.
  if (!InOwnProcess()) return;
  const ProgramRun run = RunProgram();
  EXPECT_EQ(run.status, 0);
  ExpectInOrder(run.steps, {"runtime init", "initialize", "framework classes", "register Window",
                            "register Window1.Window1", "register Window1.Socket1",
                            "register Window1.Timer1", "register Menu.Menu", "register App",
                            "main", "framework initialisation", "startup", "external classes",
                            "plug-in entry points", "file types", "new application object",
                            "register application object", "menu handlers", "default view",
                            "event loop", "event loop ended", "finalize",
                            "release _mImplicitWindowList", "release mDirtyWindows",
                            "release Windows", "Window1 exit", "release mArrayMap",
                            "release sClassFQNToRefMap", "release sClassRefMap",
                            "release plugin_entrypoints", "release Menu._implicitInstance",
                            "runtime exit"});
  // Framework classes come before the program's own.
  EXPECT_LT(IndexOf(run.steps, "register HTTPSocket"), IndexOf(run.steps, "register Window1.Window1"));
  // No step of a clean run may raise a dialog.
  EXPECT_TRUE(run.messages.empty());
}

std::vector<std::string> RegisteredClassNames() {
  std::vector<std::string> names;
  // Names come in the order RegisteredClasses yields them, which the next test relies on.
  for (const auto* c : fw::RegisteredClasses()) names.push_back(c->Name());
  return names;
}

TEST(StartUp, EveryClassIsSetUpByInitialisationAndNothingOutlivesFinalisation) {
  if (!InOwnProcess()) return;
  std::vector<std::string> afterInitialize;
  fw::SetTraceSink([&](std::string_view step) {
    // The snapshot is taken at "main", which follows "register App" in the first test's order, so
    // it holds every class registered during initialisation.
    if (step == "main") afterInitialize = RegisteredClassNames();
    // Quits on the loop's first turn instead of waiting a fixed time.
    if (step == "event loop") QTimer::singleShot(0, [] { fw::Quit(); });
  });
  char name[] = "frametide";
  char* argv[] = {name, nullptr};
  const int status = frametide::Run(1, argv);
  fw::SetTraceSink({});
  EXPECT_EQ(status, 0);

  // The framework's classes first, the program's own last and in their order.
  const std::vector<std::string> own = {"Window1.Window1", "Window1.Socket1", "Window1.Timer1",
                                        "Menu.Menu", "App"};
  // Guards the `end() - 5` below: with fewer names the iterator would pass `begin()`.
  ASSERT_GT(afterInitialize.size(), own.size());
  // The last five names must be the program's own classes, in this order.
  EXPECT_EQ(std::vector<std::string>(afterInitialize.end() - 5, afterInitialize.end()), own);
  for (const char* framework :
       {"Object", "Window", "StaticText", "EditField", "PushButton", "Canvas", "ProgressBar",
        "Timer", "HTTPSocket", "InternetHeaders", "MenuItem", "QuitMenuItem", "MenuBar",
        "Application", "FolderItem", "Date", "Picture", "Delegate", "PluginEntrypointsTable",
        "PluginHandle"})
    EXPECT_GE(IndexOf(afterInitialize, framework), 0) << framework;
  // Nothing was left to register later, during the run or at its end.
  EXPECT_EQ(RegisteredClassNames(), afterInitialize);

  // After Run returns, every global that a "release" step names must be empty again, and no
  // application object may remain registered.
  EXPECT_FALSE(frametide::plugin_entrypoints);
  EXPECT_FALSE(frametide::Menu::_implicitInstance);
  EXPECT_FALSE(fw::_mImplicitWindowList);
  EXPECT_FALSE(fw::mDirtyWindows);
  EXPECT_FALSE(fw::Windows);
  EXPECT_FALSE(fw::mArrayMap);
  EXPECT_FALSE(fw::sClassFQNToRefMap);
  EXPECT_FALSE(fw::sClassRefMap);
  EXPECT_FALSE(fw::RegisteredApp());
  // Nothing is left for static destruction to release.
  EXPECT_EQ(fw::Object::Live(), 0);
}

TEST(StartUp, OneMenuBarForApplicationAndWindow) {
  if (!InOwnProcess()) return;
  // Held outside the lambda so both bars can still be compared after Run returns.
  fw::Ref<fw::MenuBar> appBar, windowBar;
  bool windowOpen = false;
  const ProgramRun run = RunProgram([&] {
    appBar = fw::RegisteredApp()->MenuBar();
    auto window = fw::GetImplicitWindow("Window1.Window1");
    windowBar = window->MenuBar();
    // Start-up keeps no reference of its own: the window lists and its controls hold it.
    windowOpen = window->PlatformWindow()->isVisible();
  });
  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(appBar);
  // The application and the window must hold the very same bar object, not two equal ones.
  EXPECT_EQ(appBar.Get(), windowBar.Get());
  EXPECT_NE(dynamic_cast<frametide::Menu*>(appBar.Get()), nullptr);
  EXPECT_TRUE(windowOpen);
  EXPECT_EQ(appBar->Count(), 2);  // built once: File and Edit, not four menus
}

TEST(StartUp, AFailingStepEndsStartUpButNotShutdown) {
  if (!InOwnProcess()) return;
  // Throws at "file types". The start-up steps after it never run, but finalisation and runtime
  // exit still do.
  const ProgramRun run = RunProgram({}, 50, "file types");
  EXPECT_NE(run.status, 0);
  EXPECT_GE(IndexOf(run.steps, "unhandled exception: IOException: injected at file types"), 0);
  EXPECT_EQ(IndexOf(run.steps, "new application object"), -1);
  EXPECT_EQ(IndexOf(run.steps, "default view"), -1);
  EXPECT_EQ(IndexOf(run.steps, "event loop"), -1);
  ExpectInOrder(run.steps, {"finalize", "release Windows", "release Menu._implicitInstance",
                            "runtime exit"});
  // The exception is reported exactly once, in a dialog.
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_NE(run.messages[0].find("IOException"), std::string::npos);
}

TEST(StartUp, AHandlerExceptionIsShownAndTheLoopGoesOn) {
  if (!InOwnProcess()) return;
  // Static because the handler is installed by address and must stay valid after the lambda
  // returns.
  static const fw::Operation failing{"Failing", {}, "", "Test",
                                     [](fw::Object&, std::span<const fw::Value>) -> fw::Value {
                                       throw fw::NilObjectException("nothing there");
                                     }};
  bool laterEventRan = false;
  const ProgramRun run = RunProgram(
      [&] {
        auto window = fw::GetImplicitWindow("Window1.Window1");
        auto button = window->ControlAs<fw::PushButton>("PushButton1");
        fw::InstallInstanceEventHandler(*button, "Action", &failing);
        // click() runs the installed handler at once, so the exception is thrown from within event
        // dispatch.
        qobject_cast<QPushButton*>(button->Widget())->click();
        // Queued after the failure; it only runs if the loop kept dispatching events. The 100 ms
        // quit delay leaves time for it.
        QTimer::singleShot(0, [&] { laterEventRan = true; });
      },
      100);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(laterEventRan);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0], "NilObjectException: nothing there");
}

TEST(StartUp, ClosingTheMainWindowEndsTheProgram) {
  if (!InOwnProcess()) return;
  const ProgramRun run = RunProgram(
      [] { fw::GetImplicitWindow("Window1.Window1")->PlatformWindow()->close(); }, 5000);
  EXPECT_EQ(run.status, 0);
  ExpectInOrder(run.steps, {"event loop ended", "finalize", "runtime exit"});
}

}  // namespace

namespace {

// The child's exit code and its standard error. The defaults, -1 and empty, are returned when it
// timed out or did not exit normally.
struct Said {
  int status = -1;
  QString text;
};

// Runs the application with the display variables replaced by `display`.
Said RunWithDisplay(const std::vector<std::pair<QString, QString>>& display) {
  QProcess program;
  // Starts from this process's environment with all four display variables removed, so only
  // `display` decides what the child sees. For example, {} leaves it with no display at all.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
    environment.remove(name);
  for (const auto& [name, value] : display) environment.insert(name, value);
  program.setProcessEnvironment(environment);
  // Runs the program binary that sits in the same directory as the test executable.
  program.start(QCoreApplication::applicationDirPath() + "/frametide", {});
  // After 10 s the child is killed and then waited for, so none is left running.
  if (!program.waitForFinished(10000)) {
    program.kill();
    program.waitForFinished();
    return {};
  }
  if (program.exitStatus() != QProcess::NormalExit) return {};  // crashed or aborted
  return {program.exitCode(), QString::fromUtf8(program.readAllStandardError())};
}

void ExpectOneLineAboutTheDisplay(const Said& said) {
  EXPECT_EQ(said.status, 1);
  // Exactly one newline, and that at the end: a single line of text.
  EXPECT_EQ(said.text.count('\n'), 1) << said.text.toStdString();
  EXPECT_TRUE(said.text.endsWith('\n'));
  EXPECT_TRUE(said.text.contains("display")) << said.text.toStdString();
}

TEST(StartUp, WithoutADisplayItSaysSoInOneLineAndFails) {
  ExpectOneLineAboutTheDisplay(RunWithDisplay({}));
}

TEST(StartUp, WithAnUnreachableX11DisplayItSaysSoInOneLineAndFails) {
  // Starts at display 97 and skips each number whose X socket exists. For example, if X97 and X98
  // exist, ":99" is used.
  int number = 97;
  while (QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(number))) ++number;
  const QString display = QString(":%1").arg(number);
  const Said x11 = RunWithDisplay({{"DISPLAY", display}});
  ExpectOneLineAboutTheDisplay(x11);
  EXPECT_TRUE(x11.text.contains("DISPLAY=" + display)) << x11.text.toStdString();
}

TEST(StartUp, WithAnUnreachableWaylandDisplayItSaysSoInOneLineAndFails) {
  // An empty temporary runtime directory, so no socket named wayland-none can exist in it. It is
  // removed when `runtime` goes out of scope.
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  const Said wayland = RunWithDisplay({{"WAYLAND_DISPLAY", "wayland-none"},
                                       {"XDG_RUNTIME_DIR", runtime.path()},
                                       {"XDG_SESSION_TYPE", "wayland"}});
  ExpectOneLineAboutTheDisplay(wayland);
  EXPECT_TRUE(wayland.text.contains("WAYLAND_DISPLAY=wayland-none")) << wayland.text.toStdString();
}

}  // namespace
