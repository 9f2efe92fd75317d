// Whether an X server is a Wayland compositor's (Xwayland), which hears only the input that the
// compositor hands to X11 windows: its raw events would miss most of what the user does.
#pragma once

typedef struct _XDisplay Display;

namespace qv::platform {

// Xwayland names itself by an extension of its own since 23.1; before that, every client sees
// its RandR outputs named XWAYLAND0, XWAYLAND1 and so on.
bool isXwayland(Display* display);

}  // namespace qv::platform
