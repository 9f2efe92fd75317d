// Test-only LD_PRELOAD library: a machine without some of the desktop libraries. dlopen of a
// soname listed in QV_REFUSED_LIBRARIES (separated by blanks) fails as it fails for a library
// that is not installed; everything else loads as usual.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

bool refused(const char* file) {
  const char* list = std::getenv("QV_REFUSED_LIBRARIES");
  if (file == nullptr || list == nullptr) return false;
  const std::size_t length = std::strlen(file);
  for (const char* at = std::strstr(list, file); at != nullptr; at = std::strstr(at + 1, file)) {
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

using DlopenFunction = void* (*)(const char*, int);

}  // namespace

extern "C" void* dlopen(const char* file, int mode) {
  static const auto real = reinterpret_cast<DlopenFunction>(dlsym(RTLD_NEXT, "dlopen"));
  if (refused(file)) return nullptr;
  return real(file, mode);
}
