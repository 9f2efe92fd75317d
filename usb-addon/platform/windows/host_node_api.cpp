// Node-API comes from the process that loads us, whatever its executable is called and wherever
// it keeps Node-API: node.exe, an Electron application and renamed copies of them export it from
// their main module; NW.js exports it from its node.dll, and applications that embed libnode from
// that library. So the addon has no import of a named file; the compiler calls every Node-API
// function through a pointer (__imp_<name>, as for any function of a DLL), and these pointers are
// filled in here, from the module that exports Node-API, when Windows loads the addon.
#include <windows.h>
#include <psapi.h>

#include <vector>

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

bool exportsNodeApi(HMODULE module) {
  return module != nullptr && GetProcAddress(module, "napi_module_register") != nullptr;
}

// The module that exports Node-API: the main executable first, else the first other module in
// the loader's order; none when no module does. Called while Windows loads us, under the loader's
// lock, so the list of modules cannot change meanwhile.
HMODULE nodeApiModule() {
  HMODULE main = GetModuleHandleW(nullptr);
  if (exportsNodeApi(main)) return main;
  std::vector<HMODULE> modules(256);
  for (;;) {
    DWORD needed = 0;
    const DWORD room = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
    if (!EnumProcessModules(GetCurrentProcess(), modules.data(), room, &needed)) return nullptr;
    if (needed <= room) {
      modules.resize(needed / sizeof(HMODULE));
      break;
    }
    modules.resize(needed / sizeof(HMODULE));
  }
  for (HMODULE module : modules) {
    if (module != main && exportsNodeApi(module)) return module;
  }
  return nullptr;
}

// False when no module of the process exports Node-API: then loading fails instead of a later
// call.
bool resolveFromHost() {
  HMODULE host = nodeApiModule();
  if (host == nullptr) return false;
  for (const Import& import : kImports) {
    FARPROC function = GetProcAddress(host, import.name);
    *import.slot = function != nullptr ? reinterpret_cast<void*>(function)
                                       : reinterpret_cast<void*>(&missingFunction);
  }
  return true;
}

// Never unloaded once loaded (as the Linux build's -z nodelete): the process-wide monitor state,
// the window classes registered under this module and the monitor thread's clean-up at its end
// all refer to this module's code, also after the environment that loaded it (a worker) is gone.
bool pinModule(HINSTANCE module) {
  HMODULE pinned = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR>(module), &pinned) != 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return resolveFromHost() && pinModule(module) ? TRUE : FALSE;
  return TRUE;
}
