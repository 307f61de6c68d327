#pragma once

#include <functional>

// SIGINT, SIGTERM and SIGHUP end a run cleanly: the first stops new files
// from starting and wakes the waiting main thread, which reports and then
// dies by the same signal, so that a calling shell sees 130 or 143 and stops
// its loop. A second one ends the process at once. Either way no temporary
// file is left and no destination is half written.
namespace Interrupts {
// Before any other thread starts: from here on the signals are taken by a
// thread of their own.
void Start();
// The signal that arrived first, or 0.
int Received();
// Blocks until `finished()` holds (checked again after every Wake) or a
// signal arrives; returns Received().
int WaitFor(const std::function<bool()>& finished);
void Wake();
// Removes the temporary files and ends the process by `signal`.
[[noreturn]] void DieBy(int signal);
}  // namespace Interrupts
