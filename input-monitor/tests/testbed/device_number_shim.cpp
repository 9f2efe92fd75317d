// Test-only LD_PRELOAD library for processes that open umockdev's simulated input devices.
//
// umockdev backs a simulated device node with a pseudo-terminal and fakes stat() of the node's
// path, but fstat() of an open fd still reports the terminal's device number. libinput compares
// that number with the udev device and rejects the device. This library corrects fstat() for
// terminal fds that stand for a testbed device, using the testbed's dev/.ptymap/ links (named
// after the terminal's path with '/' as '_', pointing at "major:minor").
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned int kPseudoTerminalMajor = 136;

// Rewrites st_rdev when fd is a testbed device's terminal.
void correctDeviceNumber(int fd, struct stat* info) {
  if (!S_ISCHR(info->st_mode) || major(info->st_rdev) != kPseudoTerminalMajor) return;
  const char* testbed = std::getenv("UMOCKDEV_DIR");
  if (testbed == nullptr) return;
  char fdPath[64];
  std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", fd);
  char terminal[256];
  const ssize_t length = readlink(fdPath, terminal, sizeof terminal - 1);
  if (length <= 0) return;
  terminal[length] = '\0';
  for (char* c = terminal; *c != '\0'; ++c) {
    if (*c == '/') *c = '_';
  }
  char mapPath[512];
  std::snprintf(mapPath, sizeof mapPath, "%s/dev/.ptymap/%s", testbed, terminal);
  char number[64];
  const ssize_t numberLength = readlink(mapPath, number, sizeof number - 1);
  if (numberLength <= 0) return;
  number[numberLength] = '\0';
  unsigned int deviceMajor = 0;
  unsigned int deviceMinor = 0;
  if (std::sscanf(number, "%u:%u", &deviceMajor, &deviceMinor) != 2) return;
  info->st_rdev = makedev(deviceMajor, deviceMinor);
}

using FstatFunction = int (*)(int, struct stat*);
using Fstat64Function = int (*)(int, struct stat64*);
using FxstatFunction = int (*)(int, int, struct stat*);

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fstat(int fd, struct stat* info) {
  static const auto real = next<FstatFunction>("fstat");
  const int result = real(fd, info);
  if (result == 0) correctDeviceNumber(fd, info);
  return result;
}

// On 64-bit systems struct stat64 has the layout of struct stat.
int fstat64(int fd, struct stat64* info) {
  static const auto real = next<Fstat64Function>("fstat64");
  const int result = real(fd, info);
  if (result == 0) correctDeviceNumber(fd, reinterpret_cast<struct stat*>(info));
  return result;
}

// The versioned entry points older binaries, and ThreadSanitizer's own fstat, go through.
int __fxstat(int version, int fd, struct stat* info) {
  static const auto real = next<FxstatFunction>("__fxstat");
  const int result = real(version, fd, info);
  if (result == 0) correctDeviceNumber(fd, info);
  return result;
}

int __fxstat64(int version, int fd, struct stat64* info) {
  static const auto real = next<FxstatFunction>("__fxstat64");
  const int result = real(version, fd, reinterpret_cast<struct stat*>(info));
  if (result == 0) correctDeviceNumber(fd, reinterpret_cast<struct stat*>(info));
  return result;
}

}  // extern "C"
