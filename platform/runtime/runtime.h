#pragma once

// The runtime every room of the framework relies on: the lifecycle trace, the framework's module
// globals, the quit, the loop yield, running handlers, and what happens to exceptions that reach
// the framework. The program's start and end are platform/process/.

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/classes.h"
#include "platform/object/object.h"

namespace fw {

// A lifecycle trace: every step of start-up and shutdown is reported to the sink, if one is set.
using TraceSink = std::function<void(std::string_view step)>;
void SetTraceSink(TraceSink sink);
void Trace(std::string_view step);

// Containers behind the framework's module globals.
class ObjectList : public Object {
  FW_CLASS_HANDLE()
  std::vector<Ref<Object>> items;
};
class ObjectMap : public Object {
  FW_CLASS_HANDLE()
  std::map<std::string, Ref<Object>, std::less<>> entries;
};

// The framework's module globals, in the order the program's finalisation releases them.
extern Ref<ObjectMap> _mImplicitWindowList;  // class name -> the implicit window of that class
extern Ref<ObjectList> mDirtyWindows;        // windows with a refresh pending
extern Ref<ObjectList> Windows;              // every open window
extern Ref<ObjectMap> mArrayMap;
extern Ref<ObjectMap> sClassFQNToRefMap;
extern Ref<ObjectMap> sClassRefMap;

// Drops the global's reference and leaves it absent, tracing "release <name>".
template <class T>
void ReleaseGlobal(Ref<T>& global, std::string_view name) {
  Trace("release " + std::string(name));
  global.Reset();
}

// Asks the application to quit (File > Quit, closing the last window, SIGTERM, SIGINT, SIGHUP):
// the loop is told to end, the quit listeners run (the dialogs close the modal dialogs and
// message boxes open now), the handler running now is unwound at its next yield, and the loop
// ends. Loop thread only.
void Quit();
// True from the moment a quit was asked for on, on any thread (a signal sets it at once, before
// the loop thread gets to it).
bool QuitRequested();
bool LoopRunning();

// What the rooms above lend the runtime, without it knowing them. Each quit listener runs at
// every Quit(), in the order added. The message box shows the exceptions that RunHandler and
// UnhandledException report; without one they reach stderr alone.
void AddQuitListener(std::function<void()> listener);
void SetMessageBox(std::function<void(const std::string& text)> show);

// For the program's start and end alone. Runs the event loop until the application quits;
// SIGTERM, SIGINT and SIGHUP quit as Quit() does from then on, until RemoveQuitSignals.
void RunEventLoop();
void RemoveQuitSignals();

// Thrown by RuntimeBackgroundTask once a quit was asked for, so that a long handler's stack
// unwinds; RunHandler takes it silently. Deliberately outside every exception hierarchy: a
// handler's catch of RuntimeException or std::exception must not stop it.
struct QuitUnwind {};

// The longest the process goes on after a quit was asked for: then it ends with the quit's exit
// status, whatever is still running or waited on. Zero (the default) sets no limit. For the
// program's own process only: it ends the process, not just the run.
void SetQuitDeadline(std::chrono::milliseconds limit);
// The framework's routine for exceptions that escape initialisation or the loop.
void UnhandledException(std::exception_ptr exception);
// The process exit status: 0 unless an exception went unhandled.
int ExitStatus();

// The loop yield for long loops: handles pending events (timers, sockets, input) and returns.
// It may unwind its caller: once a quit was asked for while the loop runs, it throws
// fw::QuitUnwind instead of returning, when called (on the loop thread) from inside a handler
// that RunHandler runs and while no other exception is in flight. So it must not be called,
// directly or through anything that yields, from a destructor or a noexcept function outside
// unwinding, unless that catches QuitUnwind.
void RuntimeBackgroundTask();

// Runs an event handler; an exception escaping it is shown in a modal message box naming its
// class and message, and the loop goes on. QuitUnwind ends the handler silently.
void RunHandler(const std::function<void()>& handler);
std::string DescribeException(std::exception_ptr exception);

}  // namespace fw
