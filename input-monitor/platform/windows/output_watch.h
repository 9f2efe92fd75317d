// The end of the program once the reader of standard output is gone. Windows has no broken-pipe
// signal and a failed write ends nothing, so the run loop looks at standard output itself: in its
// periodic checks (periodic_checks.h), and after every round of words it wrote.
#pragma once

namespace qv::platform {

// After the tap's callbacks ran: a write that failed because the reader is gone ends the process
// through the function given to QVWatchOutputReader.
void noticeFailedOutput();

}  // namespace qv::platform
