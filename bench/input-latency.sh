#!/usr/bin/env bash
# Measures QuorvelInputMonitor's latency (key input sent -> line on standard output, 1,000
# presses) and its CPU use while idle (10 s) on both Linux paths, each against a peer measured in
# the same run, each side heard alone, and prints the program's figures as ratios to the peer's:
#   seat path: umockdev input testbed, peer `libinput debug-events`;
#   X server path: Xvfb with XTest input from x_key_latency.c, the program as an unprivileged
#   user, peer `xinput test-xi2 --root`, in alternating blocks.
# Usage: bench/input-latency.sh [BUILD_DIR]   (default: build/, configured and built if needed)
# PRESSES and IDLE_SECONDS in the environment change the amounts, PATHS=seat or PATHS=x11 runs
# one path only. Needs root (the X server path runs the program as another user).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE= >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target QuorvelInputMonitor input_testbed \
  qv_device_number_shim >/dev/null
tests=$build/input-monitor/tests/testbed
if grep -Eq '^QV_SANITIZE:STRING=.+' "$build/CMakeCache.txt"; then
  echo "input-latency: $build is a sanitizer build; measure a plain one" >&2
  exit 1
fi
for tool in libinput xinput Xvfb stdbuf setpriv cc; do
  command -v "$tool" >/dev/null || { echo "input-latency: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done
# The X server path's timer: injects key presses through XTest and times the lines they cause.
mkdir -p "$build/bench"
cc -O2 -Wall -Wextra -Wpedantic -Werror bench/x_key_latency.c -lX11 -lXtst \
  -o "$build/bench/x_key_latency"
QV_X_KEY_LATENCY=$build/bench/x_key_latency \
  QV_INPUT_MONITOR=$build/input-monitor/QuorvelInputMonitor \
  QV_INPUT_TESTBED=$tests/input_testbed \
  QV_DEVICE_SHIM=$tests/libqv_device_number_shim.so \
  exec node bench/input-latency.js
