#!/usr/bin/env bash
# Sets up, then shows both observers at work: the input monitor's activity words and the USB
# addon's attach/detach events. Each part uses this machine's real devices when it has them and
# says so, and otherwise simulated devices.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

echo
echo "== QuorvelInputMonitor =="
bash scripts/demo-input.sh "$@"
echo
echo "== qv_usb =="
bash scripts/demo-usb.sh "$@"
