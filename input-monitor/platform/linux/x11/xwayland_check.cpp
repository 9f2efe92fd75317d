// The program's only use of RandR: the names of the server's outputs.
#include "xwayland_check.h"

#include <cstring>

#include "xlib_library.h"
#include "xrandr_library.h"

namespace qv::platform {
namespace {

constexpr const char* kXwaylandOutput = "XWAYLAND";

bool namesXwaylandOutputs(Display* display) {
  int unused = 0;
  int major = 0;
  int minor = 0;
  // Output names came with RandR 1.2; reading them without probing the hardware with 1.3.
  if (!xrandrCalls().XRRQueryExtension(display, &unused, &unused) ||
      xrandrCalls().XRRQueryVersion(display, &major, &minor) == 0 || major < 1 ||
      (major == 1 && minor < 3)) {
    return false;
  }
  XRRScreenResources* resources =
      xrandrCalls().XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
  if (resources == nullptr) return false;
  bool xwayland = false;
  for (int i = 0; i < resources->noutput && !xwayland; ++i) {
    XRROutputInfo* output =
        xrandrCalls().XRRGetOutputInfo(display, resources, resources->outputs[i]);
    if (output == nullptr) continue;
    xwayland = output->name != nullptr &&
               std::strncmp(output->name, kXwaylandOutput, std::strlen(kXwaylandOutput)) == 0;
    xrandrCalls().XRRFreeOutputInfo(output);
  }
  xrandrCalls().XRRFreeScreenResources(resources);
  return xwayland;
}

}  // namespace

bool isXwayland(Display* display) {
  int unused = 0;
  return xlibCalls().XQueryExtension(display, "XWAYLAND", &unused, &unused, &unused) ||
         namesXwaylandOutputs(display);
}

}  // namespace qv::platform
