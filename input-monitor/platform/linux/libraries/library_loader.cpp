// dlopen of the versioned sonames, and the note of what was missing.
#include "library_loader.h"

namespace qv::platform {
namespace {

std::string& missingNote() {
  static std::string note;
  return note;
}

void noteMissing(const std::string& what) {
  std::string& note = missingNote();
  if (!note.empty()) note += ", ";
  note += what;
}

}  // namespace

// RTLD_LOCAL: the library's symbols serve our lookups only, never another library's.
LibraryBinding::LibraryBinding(const char* soname)
    : soname_(soname), handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

void* LibraryBinding::lookup(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

bool LibraryBinding::complete() const {
  if (handle_ == nullptr) {
    noteMissing(soname_);
    return false;
  }
  if (firstAbsent_ != nullptr) {
    noteMissing(std::string(soname_) + " (no " + firstAbsent_ + ")");
    return false;
  }
  return true;
}

std::string missingLibraries() {
  return missingNote();
}

}  // namespace qv::platform
