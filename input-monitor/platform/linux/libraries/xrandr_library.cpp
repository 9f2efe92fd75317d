// libXrandr.so.2, looked up once.
#include "xrandr_library.h"

#include "library_loader.h"

namespace qv::platform {
namespace {

XrandrCalls calls;

bool bindXrandr() {
  LibraryBinding library("libXrandr.so.2");
  library.required("XRRQueryExtension", calls.XRRQueryExtension);
  library.required("XRRQueryVersion", calls.XRRQueryVersion);
  library.required("XRRGetScreenResourcesCurrent", calls.XRRGetScreenResourcesCurrent);
  library.required("XRRFreeScreenResources", calls.XRRFreeScreenResources);
  library.required("XRRGetOutputInfo", calls.XRRGetOutputInfo);
  library.required("XRRFreeOutputInfo", calls.XRRFreeOutputInfo);
  return library.complete();
}

}  // namespace

bool loadXrandr() {
  static const bool loaded = bindXrandr();
  return loaded;
}

const XrandrCalls& xrandrCalls() {
  return calls;
}

}  // namespace qv::platform
