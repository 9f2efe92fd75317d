#!/usr/bin/env bash
# Benchmark of the USB addon on Windows, under Wine with Node.js for Windows, against a bare Win32
# listener of its own. Usage: bench/usb-windows-bench.sh [BUILD_DIR]   (default: build, the plain
# Linux tree that scripts/setup.sh configures with the Windows tree and node.exe)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
cache=$build/CMakeCache.txt
windows_build=$(sed -n 's/^QV_WINDOWS_BUILD_DIR:PATH=//p' "$cache")
windows_node=$(sed -n 's/^QV_WINDOWS_NODE:FILEPATH=//p' "$cache")
if [[ -z $windows_build || -z $windows_node ]]; then
  echo "usb-windows-bench: $build has no Windows tree (run scripts/setup.sh)" >&2
  exit 1
fi
cmake --build "$windows_build" -j "$(nproc)" \
  --target qv_usb qv_pnp usb_windows_listener usb_windows_sender >/dev/null
QV_WINDOWS_BUILD_DIR=$windows_build QV_WINDOWS_NODE=$windows_node \
QV_WINE_TEMPLATE=$windows_build/wine-template \
  node bench/usb-windows-bench.js
