#!/usr/bin/env bash
# Shows the USB addon at work: node loads qv_usb, calls start(callback) and prints every event
# object the callback receives, as it comes.
#   - With USB devices on this machine it watches them for SECONDS (default 15): plug or unplug
#     something meanwhile.
#   - Without a USB bus (a VM, a container) it says so and runs against simulated devices under
#     umockdev: a few devices are plugged and unplugged (about 10 s).
# Usage: scripts/demo-usb.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=15
[[ ${1:-} =~ ^[0-9]+$ ]] && seconds=$1

build=$root/build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE= >/dev/null
cmake --build "$build" -j "$(nproc)" --target qv_usb usb_testbed >/dev/null
addon=$build/usb-addon/qv_usb.node
testbed=$build/usb-addon/tests/testbed/usb_testbed

# The host side: what an application does with the addon. Runs until its standard input closes,
# then calls stop(), after which nothing keeps node alive and it ends.
watcher=$(cat <<'EOF'
const util = require('node:util');
const usb = require(process.env.QV_USB_ADDON);
usb.start((change) => console.log('  callback:', util.inspect(change, {breakLength: Infinity})));
console.log(`  node: start(callback) called, isRunning() = ${usb.isRunning()}`);
process.stdin.on('data', () => {});
process.stdin.on('end', () => {
  usb.stop();
  console.log(`  node: stop() called, isRunning() = ${usb.isRunning()}`);
});
EOF
)

if compgen -G "/sys/bus/usb/devices/*" >/dev/null; then
  echo "This machine has USB devices. Watching them for $seconds s: plug or unplug one now."
  sleep "$seconds" | QV_USB_ADDON=$addon node -e "$watcher"
  exit 0
fi

echo "This machine has no USB bus (no /sys/bus/usb/devices entries: a VM or a container)."
echo "Running against simulated devices under umockdev instead."
if ! command -v umockdev-wrapper >/dev/null; then
  echo "demo-usb: umockdev is not installed (apt-get install umockdev libumockdev-dev)" >&2
  exit 1
fi

coproc HARNESS { LD_PRELOAD=libumockdev-preload.so.0 exec "$testbed"; }
harness_in=${HARNESS[1]}
harness_out=${HARNESS[0]}
read -r ready dir <&"$harness_out"
[[ $ready == ready ]] || { echo "demo-usb: the testbed did not start" >&2; exit 1; }

pipe=$(mktemp -u)
mkfifo "$pipe"
watcher_pid=""
cleanup() {
  [[ -n $watcher_pid ]] && kill "$watcher_pid" 2>/dev/null
  echo quit >&"$harness_in" 2>/dev/null || true
  rm -f "$pipe"
}
trap cleanup EXIT

# One command to the testbed harness; words are percent-encoded (%20 is a blank).
harness() {
  local reply
  echo "$*" >&"$harness_in"
  read -r reply <&"$harness_out"
  [[ $reply == ok* ]] || { echo "demo-usb: testbed: $reply" >&2; exit 1; }
  reply=${reply#ok}
  echo "${reply# }"
}
kernel_like() {  # properties of a usb_device as the kernel gives them: busnum devnum
  printf 'P:DEVTYPE=usb_device P:BUSNUM=%03d P:DEVNUM=%03d P:MAJOR=189 P:MINOR=%d P:TYPE=0/0/0' \
    "$1" "$2" "$(( ($1 - 1) * 128 + $2 - 1 ))"
}
say() { echo "$*"; }

hub=$(harness add usb usb3 - A:product=xHCI%20Host%20Controller \
  A:manufacturer=Linux%20Foundation "$(kernel_like 3 1)")
hub=${hub%% *}
keyboard=$(harness add usb 3-1 "$hub" A:product=Ergo%20Keyboard A:manufacturer=Key%20Tronic \
  "$(kernel_like 3 2)")
keyboard=${keyboard%% *}
say "Already plugged before start: a root hub and a keyboard (not reported as \"add\")."

UMOCKDEV_DIR=$dir LD_PRELOAD=libumockdev-preload.so.0 QV_USB_ADDON=$addon \
  node -e "$watcher" <"$pipe" &
watcher_pid=$!
exec {keep_open}>"$pipe"
sleep 1.5

say "Plugging a USB stick..."
stick=$(harness add usb 3-2 "$hub" A:product=Flash%20Drive A:manufacturer=Acme%20Storage \
  "$(kernel_like 3 3)")
stick=${stick%% *}
sleep 1.5
say "Plugging a mouse..."
mouse=$(harness add usb 3-3 "$hub" A:product=USB%20Optical%20Mouse A:manufacturer=Logitech \
  P:ID_MODEL_FROM_DATABASE=M-UAE96%20Mouse P:ID_VENDOR_FROM_DATABASE=Logitech%2C%20Inc. \
  "$(kernel_like 3 4)")
mouse=${mouse%% *}
sleep 1.5
say "Unplugging the USB stick..."
harness remove "$stick" >/dev/null
sleep 1.5
say "Unplugging the mouse..."
harness remove "$mouse" >/dev/null
sleep 1.5
say "Unplugging the keyboard that was there before start (named from the cache)..."
harness remove "$keyboard" >/dev/null
sleep 1.5

exec {keep_open}>&-
wait "$watcher_pid"
watcher_pid=""
say "Done."
