// The functions of libXrandr.so.2 that the X server path calls: the names of the server's
// outputs, which tell an Xwayland older than 23.1 from an X server of its own.
#pragma once

#include <X11/extensions/Xrandr.h>

namespace qv::platform {

struct XrandrCalls {
  decltype(&::XRRQueryExtension) XRRQueryExtension = nullptr;
  decltype(&::XRRQueryVersion) XRRQueryVersion = nullptr;
  decltype(&::XRRGetScreenResourcesCurrent) XRRGetScreenResourcesCurrent = nullptr;
  decltype(&::XRRFreeScreenResources) XRRFreeScreenResources = nullptr;
  decltype(&::XRRGetOutputInfo) XRRGetOutputInfo = nullptr;
  decltype(&::XRRFreeOutputInfo) XRRFreeOutputInfo = nullptr;
};

// Loads libXrandr.so.2 and its functions the first time it is asked; false, then and ever after,
// when the library or one of the functions is missing (noted for the message of a refused tap).
bool loadXrandr();

// The functions, for code that runs only after loadXrandr() said true.
const XrandrCalls& xrandrCalls();

}  // namespace qv::platform
