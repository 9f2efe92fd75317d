// Node-API comes from the process that loads us, whatever its executable is called (node.exe, an
// Electron application, a renamed copy): the host exports the functions from its main module. So
// the addon has no import of a file named node.exe; the compiler calls every Node-API function
// through a pointer (__imp_<name>, as for any function of a DLL), and these pointers are filled in
// here, from the main module, when Windows loads the addon.
#include <windows.h>

extern "C" {

#define QV_NODE_API_FUNCTION(name) void* __imp_##name = nullptr;
#include "node_api_functions.inc"
#undef QV_NODE_API_FUNCTION

}  // extern "C"

namespace {

struct Import {
  const char* name;
  void** slot;
};

const Import kImports[] = {
#define QV_NODE_API_FUNCTION(name) {#name, &__imp_##name},
#include "node_api_functions.inc"
#undef QV_NODE_API_FUNCTION
};

constexpr int kGenericFailure = 9;  // napi_generic_failure

// Stands in for a function that an older host lacks: every Node-API function returns a status
// (the caller cleans up the arguments in the Windows x64 convention), so a call fails cleanly and
// node-addon-api turns it into a JavaScript error.
int missingFunction() {
  return kGenericFailure;
}

// False when the host exports no Node-API at all: then loading fails instead of a later call.
bool resolveFromHost() {
  HMODULE host = GetModuleHandleW(nullptr);
  if (host == nullptr || GetProcAddress(host, "napi_module_register") == nullptr) return false;
  for (const Import& import : kImports) {
    FARPROC function = GetProcAddress(host, import.name);
    *import.slot = function != nullptr ? reinterpret_cast<void*>(function)
                                       : reinterpret_cast<void*>(&missingFunction);
  }
  return true;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return resolveFromHost() ? TRUE : FALSE;
  return TRUE;
}
