// A host that keeps Node-API in a library (qv_node_api_library.dll) and none in its executable:
// it loads the library, then the addon named on the command line, registers the addon as Node.js
// would, and writes what the addon asked of the library. With --without-library it loads the
// addon alone, in a process where no module exports Node-API.
//
//   qv_node_api_library_host ADDON [--without-library]
//
// Writes "loaded" or "load failed <error code>", then the library's record. Exit code 0 when the
// addon loaded and registered, 1 when it did not load, 2 on a bad command line.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

using RegisterModule = void* (*)(void* env, void* exports);
using Record = const char* (*)();

// A function of a module by name, as the type it has there.
template <typename Function>
Function exported(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) return 2;
  const bool withLibrary = argc == 2;
  if (argc == 3 && std::wstring(argv[2]) != L"--without-library") return 2;
  HMODULE library = nullptr;
  if (withLibrary) {
    library = LoadLibraryW(L"qv_node_api_library.dll");
    if (library == nullptr) return 2;
  }
  HMODULE addon = LoadLibraryW(argv[1]);
  if (addon == nullptr) {
    std::printf("load failed %lu\n", GetLastError());
    return 1;
  }
  std::printf("loaded\n");
  auto registerModule = exported<RegisterModule>(addon, "napi_register_module_v1");
  if (registerModule == nullptr) return 1;
  int exports = 0;  // any address stands for the exports object
  if (registerModule(reinterpret_cast<void*>(0x10), &exports) == nullptr) {
    std::printf("registration gave no exports\n");
  }
  if (library == nullptr) return 0;
  auto record = exported<Record>(library, "qvNodeApiLibraryRecord");
  std::printf("%s", record());
  return 0;
}
