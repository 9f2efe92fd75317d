// The end of the program once the reader of standard output is gone. Windows has no broken-pipe
// signal and a failed write ends nothing, so the run loop looks at standard output itself: once
// a second while it waits, and after every round of words it wrote.
#pragma once

namespace qv::platform {

// How often the run loop asks whether the reader is still there.
constexpr unsigned kOutputCheckMs = 1000;

// After the tap's callbacks ran: a write that failed because the reader is gone ends the process
// through the function given to QVWatchOutputReader.
void noticeFailedOutput();

// Run loop (run_loop.cpp): calls `check` every `periodMs` on the loop's thread while it runs.
bool addPeriodicCheck(unsigned periodMs, void (*check)(void));

}  // namespace qv::platform
