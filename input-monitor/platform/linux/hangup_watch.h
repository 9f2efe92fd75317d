// A watch the run loop keeps besides its sources: a descriptor that matters only once it reports
// an error or a hang-up.
#pragma once

namespace qv::platform {

// Has the calling thread's run loop call `onHangup` when `fd` reports an error or a hang-up, as
// the write end of a pipe does once its reader is gone and a socket once its peer is. A watch
// alone gives the run loop nothing to wait for.
void addHangupWatch(int fd, void (*onHangup)(void));

}  // namespace qv::platform
