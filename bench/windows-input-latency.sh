#!/usr/bin/env bash
# Measures QuorvelInputMonitor.exe under Wine: latency from a left click sent with xdotool into a
# Wine virtual desktop to its line on standard output (PRESSES clicks, default 200), and CPU use
# while idle (IDLE_SECONDS, default 10), against the benchmark's own bare Win32 reader
# (win_mouse_reader.c) that hears the same clicks in the same run; prints both and the ratios.
# Usage: bench/windows-input-latency.sh [WINDOWS_BUILD_DIR]   (default: build-win/, as
# scripts/setup.sh builds it, with its Wine template prefix)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-win}")
if [[ ! -f $build/wine-template/system.reg ]]; then
  echo "windows-input-latency: no Windows build with a Wine template in $build (scripts/setup.sh)" >&2
  exit 1
fi
cmake --build "$build" -j "$(nproc)" --target QuorvelInputMonitor >/dev/null
mkdir -p "$build/bench"
x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -Wpedantic -Werror -static bench/win_mouse_reader.c \
  -o "$build/bench/win_mouse_reader.exe"
QV_WINDOWS_BUILD_DIR=$build QV_WINE_TEMPLATE=$build/wine-template \
  QV_WIN_MOUSE_READER=$build/bench/win_mouse_reader.exe \
  exec node bench/windows-input-latency.js
