#!/usr/bin/env bash
# Builds the prebuilt binaries of both npm packages for this machine into the packages'
# prebuilds/ folders: usb-addon/prebuilds/PLATFORM/qv_usb.node and
# input-monitor/prebuilds/PLATFORM/QuorvelInputMonitor. On macOS each is one universal binary for
# x86_64 and arm64. On Linux both are built inside the Debian 11 root that scripts/old-root.sh
# keeps (glibc 2.31, GCC 10), with the C++ runtime linked in, so that they run on systems as old as
# that root and older, as far as their calls allow (scripts/binary-report.sh prints the floor).
# Without that root (it takes root to make) they are built on this machine and need this
# machine's glibc. On an x86-64 Linux machine the
# linux-arm64 binaries are cross-built too (cmake/toolchains/aarch64-linux-gnu.cmake, with the
# cross toolchain and arm64 libraries that scripts/setup.sh installs, and the root holds).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-prebuild
options=(-DCMAKE_BUILD_TYPE=Release -DQV_SANITIZE= -DQV_BUILD_TESTS=OFF)
case $(uname -s) in
  Linux)
    platform=linux-$(node -p process.arch)
    strip_options=(--strip-unneeded)
    ;;
  Darwin)
    platform=darwin-x64+arm64
    options+=("-DCMAKE_OSX_ARCHITECTURES=x86_64;arm64")
    strip_options=(-x)
    ;;
  *)
    echo "prebuild: no prebuilt binaries for $(uname -s)" >&2
    exit 1
    ;;
esac

cmake -S . -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j "$(getconf _NPROCESSORS_ONLN)" --target qv_usb QuorvelInputMonitor

# place BUILT PACKAGE_DIR [STRIP]: copies one binary into its package, without its debugging
# symbols (STRIP: the strip program for the binary's architecture).
place() {
  local target=$2/prebuilds/$platform/$(basename "$1")
  mkdir -p "$(dirname "$target")"
  cp "$1" "$target"
  "${3:-strip}" "${strip_options[@]}" "$target"
  echo "prebuild: $target"
}
# old_root_build COMPONENT BUILD [TOOLCHAIN]: one component (usb-addon, input-monitor) alone,
# configured as its package configures it, built inside the Debian 11 root with warnings as errors
# and the C++ runtime linked in.
old_root_build() {
  local options=(-DCMAKE_BUILD_TYPE=Release -DQV_STATIC_CXX_RUNTIME=ON
                 "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Werror")
  [[ -n ${3:-} ]] && options+=(-DCMAKE_TOOLCHAIN_FILE=/src/$3)
  bash scripts/old-root.sh run sh -c 'source=$1 build=$2 && shift 2 &&
    cmake -S "$source" -B "$build" "$@" && cmake --build "$build" -j "$(getconf _NPROCESSORS_ONLN)"' \
    sh "$1" "$2" "${options[@]}" >/dev/null
}
old_root=""
if [[ $(uname -s) == Linux ]] && bash scripts/old-root.sh >/dev/null 2>&1; then old_root=yes; fi

if [[ -n $old_root ]]; then
  old_root_build usb-addon build-prebuild-old-root
  place build-prebuild-old-root/qv_usb.node usb-addon
  old_root_build input-monitor build-prebuild-old-root-program
  place build-prebuild-old-root-program/QuorvelInputMonitor input-monitor
else
  place "$build/usb-addon/qv_usb.node" usb-addon
  place "$build/input-monitor/QuorvelInputMonitor" input-monitor
fi

if [[ $(uname -s) == Linux && $(uname -m) == x86_64 ]]; then
  build=build-prebuild-arm64
  platform=linux-arm64
  if ! command -v aarch64-linux-gnu-g++ >/dev/null 2>&1; then
    echo "prebuild: no arm64 cross compiler (aarch64-linux-gnu-g++): run scripts/setup.sh" >&2
    exit 1
  fi
  cmake -S . -B "$build" "${options[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/aarch64-linux-gnu.cmake" >/dev/null
  cmake --build "$build" -j "$(getconf _NPROCESSORS_ONLN)" --target qv_usb QuorvelInputMonitor
  if [[ -n $old_root ]]; then
    old_root_build usb-addon build-prebuild-old-root-arm64 cmake/toolchains/aarch64-linux-gnu.cmake
    place build-prebuild-old-root-arm64/qv_usb.node usb-addon aarch64-linux-gnu-strip
    old_root_build input-monitor build-prebuild-old-root-program-arm64 \
      cmake/toolchains/aarch64-linux-gnu.cmake
    place build-prebuild-old-root-program-arm64/QuorvelInputMonitor input-monitor \
      aarch64-linux-gnu-strip
  else
    place "$build/usb-addon/qv_usb.node" usb-addon aarch64-linux-gnu-strip
    place "$build/input-monitor/QuorvelInputMonitor" input-monitor aarch64-linux-gnu-strip
  fi
fi

# On Linux the Windows forms are cross-built too (cmake/toolchains/mingw-w64-x86_64.cmake, with
# the mingw-w64 that scripts/setup.sh installs), needing no DLL beyond Windows' own:
# usb-addon/prebuilds/win32-x64/qv_usb.node and input-monitor/prebuilds/win32-x64/
# QuorvelInputMonitor.exe.
if [[ $(uname -s) == Linux ]]; then
  build=build-prebuild-win32
  platform=win32-x64
  cmake -S . -B "$build" "${options[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$build" -j "$(getconf _NPROCESSORS_ONLN)" --target qv_usb QuorvelInputMonitor
  place "$build/usb-addon/qv_usb.node" usb-addon x86_64-w64-mingw32-strip
  place "$build/input-monitor/QuorvelInputMonitor.exe" input-monitor x86_64-w64-mingw32-strip
fi
