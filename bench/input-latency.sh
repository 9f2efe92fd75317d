#!/usr/bin/env bash
# Measures QuorvelInputMonitor's latency (key event written -> line on standard output, 1,000
# presses) and its CPU use while idle (10 s), through the umockdev input testbed.
# Usage: bench/input-latency.sh [BUILD_DIR]   (default: build/, configured and built if needed)
# PRESSES and IDLE_SECONDS in the environment change the amounts.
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
QV_INPUT_MONITOR=$build/input-monitor/QuorvelInputMonitor \
  QV_INPUT_TESTBED=$tests/input_testbed \
  QV_DEVICE_SHIM=$tests/libqv_device_number_shim.so \
  exec node bench/input-latency.js
