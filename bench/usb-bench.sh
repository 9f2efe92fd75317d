#!/usr/bin/env bash
# Benchmark of the USB addon over libudev, through simulated devices under umockdev.
# Usage: bench/usb-bench.sh [BUILD_DIR]   (default: build, built first if needed)
# PARTS=start,callback,memory picks the parts (all by default); START_RUNS, BLOCKS,
# CALLBACK_PRESENT and MEMORY_CYCLES in the environment change the amounts, and
# PRESENT='[[devices, runs], ...]' the set-ups measured (default [[1000,15],[5000,5]]).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
if [[ ! -d $build ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE= >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target qv_usb usb_testbed >/dev/null
# The peers: a bare libudev reader of the same events (usb_reader.c), a bare addon that hands
# them to JavaScript (usb_bare_addon.c) and a program that lists the bus directory the way the
# addon does (usb_bus_lister.c).
reader="$build/bench/usb_reader"
bare_addon="$build/bench/usb_bare_addon.node"
lister="$build/bench/usb_bus_lister"
mkdir -p "$build/bench"
napi_headers=$(node -p "require('path').join(require('path').dirname(require.resolve('node-api-headers/package.json')), 'include')")
cc -O2 -Wall -Wextra -Wpedantic -Werror bench/usb_reader.c -ludev -o "$reader"
cc -O2 -Wall -Wextra -Werror -shared -fPIC -pthread -I"$napi_headers" -DNAPI_VERSION=8 \
  bench/usb_bare_addon.c -ludev -o "$bare_addon"
cc -O2 -Wall -Wextra -Wpedantic -Werror bench/usb_bus_lister.c -ludev -o "$lister"
# A sanitized build's addon needs the sanitizer runtime preloaded into node (figures are then
# the sanitizer's, not the product's).
runtime=""
case $(sed -n 's/^QV_SANITIZE:STRING=//p' "$build/CMakeCache.txt") in
  address) runtime=$(g++ -print-file-name=libasan.so) ;;
  thread) runtime=$(g++ -print-file-name=libtsan.so) ;;
esac
QV_USB_ADDON="$build/usb-addon/qv_usb.node" \
QV_USB_TESTBED="$build/usb-addon/tests/testbed/usb_testbed" \
QV_USB_READER="$reader" \
QV_USB_BARE_ADDON="$bare_addon" \
QV_USB_LISTER="$lister" \
QV_SANITIZER_RUNTIME="$runtime" \
  node bench/usb-bench.js
