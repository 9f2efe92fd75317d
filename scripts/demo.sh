#!/usr/bin/env bash
# Sets up what the demo needs (scripts/setup-demo.sh), then shows both observers at work: the input
# monitor's activity words and the USB addon's attach/detach events. Each part uses this machine's
# real devices when it has them and says so, and otherwise simulated devices.
# Usage: scripts/demo.sh [SECONDS] [--simulated]
#   SECONDS      how long to watch real devices (default 15)
#   --simulated  simulated devices even where the machine has real ones
# With QV_DEMO_BUILD set to a build tree that holds the demo's programs, it uses those and sets up
# nothing (the test suite runs the demo that way).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${QV_DEMO_BUILD:-} ]]; then
  source scripts/setup-demo.sh
  export QV_DEMO_BUILD=$PWD/build
fi

echo
echo "== QuorvelInputMonitor =="
bash scripts/demo-input.sh "$@"
echo
echo "== qv_usb =="
bash scripts/demo-usb.sh "$@"
