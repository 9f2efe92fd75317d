// libXrandr.so.2, looked up once.
#include "xrandr_library.h"

#include "library_loader.h"

namespace qv::platform {
namespace {

XrandrCalls calls;

bool bindXrandr() {
  LibraryBinding library("libXrandr.so.2");
  QV_BIND(library, required, calls, XRRQueryExtension);
  QV_BIND(library, required, calls, XRRQueryVersion);
  QV_BIND(library, required, calls, XRRGetScreenResourcesCurrent);
  QV_BIND(library, required, calls, XRRFreeScreenResources);
  QV_BIND(library, required, calls, XRRGetOutputInfo);
  QV_BIND(library, required, calls, XRRFreeOutputInfo);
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
