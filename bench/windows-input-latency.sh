#!/usr/bin/env bash
# Measures QuorvelInputMonitor.exe under Wine against the benchmark's own bare Win32 reader
# (win_mouse_reader.c, one WH_MOUSE_LL hook that writes from its callback): the delay from a left
# click, sent through XTest by x_click_latency.c without a process per click, to its line on
# standard output, each side alone in alternating turns (ROUNDS, default 8, of PRESSES clicks,
# default 60); then each side's CPU time and wake-ups while idle (IDLE_SECONDS, default 10).
# Prints p50 and p99 of both and their ratios.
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
cc -O2 -Wall -Wextra -Wpedantic -Werror bench/x_click_latency.c -lX11 -lXtst \
  -o "$build/bench/x_click_latency"
QV_WINDOWS_BUILD_DIR=$build QV_WINE_TEMPLATE=$build/wine-template \
  QV_WIN_MOUSE_READER=$build/bench/win_mouse_reader.exe \
  QV_X_CLICK_LATENCY=$build/bench/x_click_latency \
  exec node bench/windows-input-latency.js
