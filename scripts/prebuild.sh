#!/usr/bin/env bash
# Builds the prebuilt binaries of both npm packages for this machine into the packages'
# prebuilds/ folders: usb-addon/prebuilds/PLATFORM/qv_usb.node and
# input-monitor/prebuilds/PLATFORM/QuorvelInputMonitor. On macOS each is one universal binary for
# x86_64 and arm64. On Linux they link the C and C++ runtimes dynamically: a static libstdc++
# (GCC 12) would call arc4random and _dl_find_object and so need glibc 2.36 instead of 2.34
# (scripts/binary-report.sh prints what they need).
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

# place BUILT PACKAGE_DIR: copies one binary into its package, without its debugging symbols.
place() {
  local target=$2/prebuilds/$platform/$(basename "$1")
  mkdir -p "$(dirname "$target")"
  cp "$1" "$target"
  strip "${strip_options[@]}" "$target"
  echo "prebuild: $target"
}
place "$build/usb-addon/qv_usb.node" usb-addon
place "$build/input-monitor/QuorvelInputMonitor" input-monitor
