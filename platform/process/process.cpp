#include "platform/process/process.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/process/application.h"
#include "platform/runtime/runtime.h"

namespace fw {

namespace {

struct ProcessState {
  std::unique_ptr<QApplication> application;
  int argc = 0;
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  Ref<Application> app;
  bool loopEntered = false;
};

ProcessState& State() {
  static ProcessState state;
  return state;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool HasDisplay() {
  // The caller chose a platform, offscreen included.
  if (!Environment("QT_QPA_PLATFORM").empty()) return true;
  return !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty();
}

// What to tell the user when the toolkit cannot reach the window system.
std::string DisplayFailure() {
  const std::string platform = Environment("QT_QPA_PLATFORM");
  if (!platform.empty())
    return "the window system \"" + platform + "\" named by QT_QPA_PLATFORM cannot be started";
  std::string where;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const std::string value = Environment(name);
    if (value.empty()) continue;
    where += (where.empty() ? "" : ", ") + std::string(name) + "=" + value;
  }
  return "no display server answers at " + where + "; run it in a desktop session";
}

// The toolkit's messages while it connects to the window system. They are held back: when it
// cannot connect, the toolkit would print a page of them and abort; the user gets one line and
// status 1 instead. When it connects they are handed on as usual.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  std::string text;
};
std::vector<HeldMessage>* heldMessages = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "frametide: %s\n", DisplayFailure().c_str());
    // Nothing of the program exists yet; the toolkit is half made and must not be unwound.
    std::_Exit(1);
  }
  if (heldMessages)
    heldMessages->push_back({type, context.category ? context.category : "", text.toStdString()});
}

void HandOn(const HeldMessage& m) {
  const QMessageLogger logger(nullptr, 0, nullptr, m.category.empty() ? "default" : m.category.c_str());
  switch (m.type) {
    case QtDebugMsg: logger.debug("%s", m.text.c_str()); break;
    case QtInfoMsg: logger.info("%s", m.text.c_str()); break;
    case QtWarningMsg: logger.warning("%s", m.text.c_str()); break;
    default: logger.critical("%s", m.text.c_str()); break;
  }
}

// Drops whatever globals finalisation has not released (a run that never got that far).
void ReleaseRemainingGlobals() {
  _mImplicitWindowList.Reset();
  mDirtyWindows.Reset();
  Windows.Reset();
  mArrayMap.Reset();
  sClassFQNToRefMap.Reset();
  sClassRefMap.Reset();
}

}  // namespace

bool RuntimeInit(int argc, char** argv) {
  auto& state = State();
  Trace("runtime init");
  ConnectDialogsToRuntime();
  if (QCoreApplication::instance()) return true;
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "frametide: no display to open a window on (DISPLAY is not set); "
                 "run it in a desktop session\n");
    return false;
  }
  // QApplication keeps argc and argv for its lifetime.
  for (int i = 0; i < argc; ++i) state.arguments.emplace_back(argv[i]);
  if (state.arguments.empty()) state.arguments.emplace_back("frametide");
  for (auto& a : state.arguments) state.argv.push_back(a.data());
  state.argv.push_back(nullptr);
  state.argc = static_cast<int>(state.arguments.size());
  std::vector<HeldMessage> held;
  heldMessages = &held;
  const QtMessageHandler previous = qInstallMessageHandler(&HoldMessage);
  state.application = std::make_unique<QApplication>(state.argc, state.argv.data());
  qInstallMessageHandler(previous);
  heldMessages = nullptr;
  for (const auto& m : held) HandOn(m);
  QApplication::setQuitOnLastWindowClosed(true);
  return true;
}

void RunFrameworkInitialization(const std::function<void()>& startup) {
  Trace("framework initialisation");
  if (!mArrayMap) mArrayMap = MakeRef<ObjectMap>();
  if (!sClassFQNToRefMap) sClassFQNToRefMap = MakeRef<ObjectMap>();
  if (!sClassRefMap) sClassRefMap = MakeRef<ObjectMap>();
  if (!_mImplicitWindowList) _mImplicitWindowList = MakeRef<ObjectMap>();
  if (!mDirtyWindows) mDirtyWindows = MakeRef<ObjectList>();
  if (!Windows) Windows = MakeRef<ObjectList>();
  if (startup) startup();
}

void RuntimeInitExternalClasses() { Trace("external classes"); }

void RuntimeRegisterAppObject(const Ref<Application>& app) {
  Trace("register application object");
  State().app = app;
}

Ref<Application> RegisteredApp() { return State().app; }

void RuntimeRun() {
  auto& state = State();
  if (state.loopEntered) throw RuntimeException("the event loop runs only once");
  state.loopEntered = true;
  Trace("event loop");
  if (QuitRequested() || !QCoreApplication::instance()) return;
  RunEventLoop();
  Trace("event loop ended");
}

int RuntimeExit() {
  auto& state = State();
  Trace("runtime exit");
  RemoveQuitSignals();
  // Widgets must go while the toolkit is still there.
  ReleaseRemainingGlobals();
  state.app.Reset();
  if (state.application) {
    // Windows released by finalisation may have left their widgets to deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.application.reset();
  }
  return ExitStatus();
}

}  // namespace fw
