#pragma once

// For the tests that need a process of their own: start-up and shutdown, the event loop, a
// quit (which lasts for the process), signals, exit.

// True when the calling test is the only one this process runs: it goes ahead here. Otherwise
// the test is run alone in a new process of its test program, its verdict becomes the test's
// own, and the result is false, on which the caller returns at once:
//
//   if (!InOwnProcess()) return;
bool InOwnProcess();

// Whether the test running now went ahead in a process of its own.
bool RunsInOwnProcess();
