// The run loop's one periodic wake on Windows: once a second it runs every check added here, all
// in the same wake (whether the reader of standard output is gone, whether the hooks were
// removed), so an idle program wakes once a second and no more.
#pragma once

namespace qv::platform {

constexpr unsigned kCheckPeriodMs = 1000;

// Run loop thread: `check(context)` runs once a second while the loop runs, until it is removed.
void addPeriodicCheck(void (*check)(void* context), void* context);
void removePeriodicCheck(void (*check)(void* context), void* context);

}  // namespace qv::platform
