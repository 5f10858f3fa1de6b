#pragma once

// Waiting on the loop thread for work done on other threads, without holding up the loop.

#include <functional>

namespace fw {

// Returns once `ready()` holds, handling events (timers, sockets, input) meanwhile as the loop
// would; it sleeps until an event comes or another thread calls WakeWaitingLoop. Loop thread
// only; `ready` is called with nothing locked.
// It may unwind its caller: once a quit was asked for, a wait that `yieldsToQuit` throws
// fw::QuitUnwind where the loop yield RuntimeBackgroundTask would, so it must not be called
// where that yield must not be (runtime.h); any other waits on.
void WaitOnLoop(const std::function<bool()>& ready, bool yieldsToQuit = true);

// Tells a WaitOnLoop to look at its condition again. Any thread; a wake that comes before the
// wait sleeps is not lost.
void WakeWaitingLoop();

}  // namespace fw
