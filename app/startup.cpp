/*
 * Starts and stops the program around the framework's event loop. Run sets up the runtime,
 * registers the classes, runs the loop through Main and releases the framework's globals before it
 * exits. Main hands Startup to the framework's initialization, and Startup then makes the
 * application object with the shared Menu as its menu bar and opens the default window. An
 * exception out of initialization or the loop goes to the framework's unhandled-exception handler
 * rather than out of Main.
 */
#include "app/startup.h"

#include "app/app.h"
#include "app/menu.h"
#include "movie/plugin_entrypoints.h"
#include "platform/object/delegate.h"
#include "platform/process/framework.h"
#include "platform/process/process.h"
#include "platform/runtime/runtime.h"
#include "window/window1.h"

namespace frametide {

int Run(int argc, char** argv) {
  // When the runtime cannot start, neither initialize nor finalize runs.
  if (!fw::RuntimeInit(argc, argv)) return 1;
  initialize();
  Main();
  finalize();
  return fw::RuntimeExit();
}

void initialize() {
  fw::Trace("initialize");
  fw::RegisterFrameworkClasses();
  // The results are discarded: the calls are made only for their effect, before any object exists.
  Window1::ClassHandle();
  Window1Socket1::ClassHandle();
  Window1Timer1::ClassHandle();
  Menu::ClassHandle();
  App::ClassHandle();
}

void Main() {
  fw::Trace("main");
  auto startup = fw::RuntimeCreateDelegate(&fw::Delegate::Invoke, &Startup, "(  )");
  try {
    fw::RunFrameworkInitialization(startup->Callable());
    // Released once initialization is over; the second reset after the try also covers the path
    // where initialization threw.
    startup.Reset();
    fw::RuntimeRun();
  } catch (...) {
    fw::UnhandledException(std::current_exception());
  }
  startup.Reset();
}

void Startup() {
  fw::Trace("startup");
  fw::RuntimeInitExternalClasses();
  fw::Trace("plug-in entry points");
  InitPluginEntrypoints();
  InitFileTypes();
  NewAppInstance();
  ApplicationAddMenuHandlers();
  MakeDefaultView();
}

void InitFileTypes() { fw::Trace("file types"); }

void NewAppInstance() {
  fw::Trace("new application object");
  auto app = fw::Cast<App>(fw::RuntimeNewObject(App::ClassHandle()));
  // A null cast means the object was not made or is not an App; the exception leaves Startup.
  if (!app) throw fw::NilObjectException("the application object could not be made");
  auto bar = Menu::Instance();
  app->SetMenuBar(bar);
  // Only the local reference is dropped; the application keeps the bar it was given.
  bar.Reset();
  fw::RuntimeRegisterAppObject(app);
}

void ApplicationAddMenuHandlers() { fw::Trace("menu handlers"); }

void MakeDefaultView() {
  fw::Trace("default view");
  // The window asks for its bar through this function, which hands back the same shared Menu each
  // time.
  Window1::SetMenuBarSource([] { return fw::Ref<fw::MenuBar>(Menu::Instance()); });
  // The framework keeps the window alive in its window lists.
  Window1::Instance().Reset();
}

void finalize() {
  fw::Trace("finalize");
  fw::ReleaseGlobal(fw::_mImplicitWindowList, "_mImplicitWindowList");
  fw::ReleaseGlobal(fw::mDirtyWindows, "mDirtyWindows");
  fw::ReleaseGlobal(fw::Windows, "Windows");
  fw::ReleaseGlobal(fw::mArrayMap, "mArrayMap");
  fw::ReleaseGlobal(fw::sClassFQNToRefMap, "sClassFQNToRefMap");
  fw::ReleaseGlobal(fw::sClassRefMap, "sClassRefMap");
  fw::ReleaseGlobal(plugin_entrypoints, "plugin_entrypoints");
  Menu::ImplicitInstanceExit();
}

}  // namespace frametide
