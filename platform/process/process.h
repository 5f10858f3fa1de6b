#pragma once

// The program's start and end: the runtime and the toolkit come up, the framework initialises,
// the event loop runs, and the runtime shuts down. Uses every room; no room uses it.

#include <functional>

#include "platform/object/object.h"

namespace fw {

class Application;

// Starts the runtime and the toolkit. Without a display it says so in one line on stderr and
// returns false.
bool RuntimeInit(int argc, char** argv);
// Framework initialisation; calls `startup` back once from inside.
void RunFrameworkInitialization(const std::function<void()>& startup);
void RuntimeInitExternalClasses();
void RuntimeRegisterAppObject(const Ref<Application>& app);
Ref<Application> RegisteredApp();
// The event loop; returns when the application quits.
void RuntimeRun();
// Shuts the runtime down; the result is the process exit status (0 unless an exception went
// unhandled).
int RuntimeExit();

}  // namespace fw
