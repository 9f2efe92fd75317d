#!/usr/bin/env bash
# Installs what the demo (scripts/demo.sh) needs and builds what it shows into build/: the input
# monitor, the USB addon and the two testbeds that simulate devices. scripts/setup.sh does this
# and everything else the test suites need. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/setup-steps.sh

install_debian_packages "${demo_packages[@]}"
install_npm_packages
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE= >/dev/null
fi
cmake --build build -j "$(nproc)" --target QuorvelInputMonitor input_testbed qv_device_number_shim \
  qv_usb usb_testbed
