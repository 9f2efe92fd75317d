// The test double of a host whose Node-API lives in a library of its own rather than in its main
// executable (as NW.js's node.dll, or libnode embedded in an application): a DLL that exports every
// Node-API function. Each one answers napi_ok and leaves its results alone, except the few that
// loading an addon needs to show what happened: functions are created as distinct values,
// properties set on the exports are recorded by name, and so are environment clean-up hooks.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::string recorded;
uintptr_t nextValue = 0x1000;

// Every Node-API function takes at most six arguments that matter here, each in a 64-bit slot.
int answer(const char* name, void*, void*, void* third, void*, void*, void* sixth) {
  if (std::strcmp(name, "napi_create_function") == 0 && sixth != nullptr) {
    *static_cast<uintptr_t*>(sixth) = nextValue++;
  } else if (std::strcmp(name, "napi_set_named_property") == 0) {
    recorded += std::string("property ") + static_cast<const char*>(third) + "\n";
  } else if (std::strcmp(name, "napi_add_env_cleanup_hook") == 0) {
    recorded += "cleanup hook\n";
  }
  return 0;  // napi_ok
}

}  // namespace

extern "C" {

#define QV_NODE_API_FUNCTION(name)                                                       \
  __declspec(dllexport) int name(void* a, void* b, void* c, void* d, void* e, void* f) { \
    return answer(#name, a, b, c, d, e, f);                                              \
  }
#include "node_api_functions.inc"
#undef QV_NODE_API_FUNCTION

// What the addon did with the library so far, one line per step.
__declspec(dllexport) const char* qvNodeApiLibraryRecord() {
  return recorded.c_str();
}

}  // extern "C"
