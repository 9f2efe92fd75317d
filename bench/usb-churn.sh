#!/usr/bin/env bash
# Counts of what the USB addon reports while simulated devices churn under umockdev
# (bench/usb-churn.js). Usage: bench/usb-churn.sh [BUILD_DIR] (default: build); CYCLES in the
# environment sets the start/stop cycles of each setting. A sanitized build counts as it runs
# there (slower, so its monitor lags more).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
cmake --build "$build" -j 2 --target qv_usb usb_testbed qv_silent_channel >/dev/null
runtime=""
case $(sed -n 's/^QV_SANITIZE:STRING=//p' "$build/CMakeCache.txt") in
  address) runtime=$(g++ -print-file-name=libasan.so) ;;
  thread) runtime=$(g++ -print-file-name=libtsan.so) ;;
esac
QV_USB_ADDON="${QV_USB_ADDON:-$build/usb-addon/qv_usb.node}" \
QV_USB_TESTBED="$build/usb-addon/tests/testbed/usb_testbed" \
QV_SILENT_CHANNEL_PRELOAD="$build/usb-addon/tests/e2e/libqv_silent_channel.so" \
QV_SANITIZER_RUNTIME="$runtime" \
  node bench/usb-churn.js
