// The module (DLL) this code is linked into: window classes are registered under it, so that two
// copies of the addon in one process keep their classes apart.
#pragma once

#include <windows.h>

namespace qv::windows {

HINSTANCE moduleInstance();

}  // namespace qv::windows
