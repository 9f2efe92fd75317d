// Loading a desktop library at run time, when the path that needs it is chosen: the program has
// no link-time tie to libinput, libudev, libsystemd or the X libraries, so a system without one
// of them still runs it, and only the path that needs the library is unavailable there.
#pragma once

#include <dlfcn.h>

#include <string>

namespace qv::platform {

// One library opened by its versioned soname and the functions looked up in it. The library is
// never closed: its functions serve the rest of the process's life.
class LibraryBinding {
 public:
  explicit LibraryBinding(const char* soname);

  bool opened() const { return handle_ != nullptr; }

  // A function the program cannot do without: when it is absent the library counts as missing.
  template <typename Function>
  void required(const char* name, Function& slot) {
    slot = reinterpret_cast<Function>(lookup(name));
    if (slot == nullptr && firstAbsent_ == nullptr) firstAbsent_ = name;
  }

  // A function of newer versions only: null where the library is older.
  template <typename Function>
  void optional(const char* name, Function& slot) {
    slot = reinterpret_cast<Function>(lookup(name));
  }

  // True when the library opened with every required function; otherwise notes what is missing
  // (see missingLibraries).
  bool complete() const;

 private:
  void* lookup(const char* name) const;

  const char* soname_;
  void* handle_;
  const char* firstAbsent_ = nullptr;
};

// Binds the table's slot for `function` to the function of that very name, so that a name and its
// slot can never part: `QV_BIND(library, required, calls, udev_new);`.
#define QV_BIND(library, kind, calls, function) (library).kind(#function, (calls).function)

// What could not be loaded so far, in the order it was tried, such as
// "libinput.so.10, libXi.so.6 (no XIQueryDevice)"; empty when nothing was missing.
std::string missingLibraries();

}  // namespace qv::platform
