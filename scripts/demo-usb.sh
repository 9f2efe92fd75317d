#!/usr/bin/env bash
# Shows the USB addon at work: node loads qv_usb, calls start(callback) and prints every event
# object the callback receives, as it comes.
#   - With USB devices on this machine it watches them for SECONDS (default 15): plug or unplug
#     something meanwhile.
#   - Without a USB bus (a VM, a container), or with --simulated, it says so and runs against
#     simulated devices under umockdev: a few devices are plugged and unplugged, each event shown
#     as soon as the callback has it.
# Usage: scripts/demo-usb.sh [SECONDS] [--simulated]
# QV_DEMO_BUILD: a build tree that holds the addon and the testbed already (else they are built
# into build/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=15
simulated=no
for arg in "$@"; do
  case $arg in
    --simulated) simulated=yes ;;
    *[!0-9]* | '') ;;
    *) seconds=$arg ;;
  esac
done

build=${QV_DEMO_BUILD:-}
if [[ -z $build ]]; then
  build=$root/build
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE= >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)" --target qv_usb usb_testbed >/dev/null
fi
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

if [[ $simulated == no ]] && compgen -G "/sys/bus/usb/devices/*" >/dev/null; then
  echo "This machine has USB devices. Watching them for $seconds s: plug or unplug one now."
  sleep "$seconds" | QV_USB_ADDON=$addon node -e "$watcher"
  exit 0
fi

if [[ $simulated == yes ]]; then
  echo "Simulated devices, as asked (--simulated)."
else
  echo "This machine has no USB bus (no /sys/bus/usb/devices entries: a VM or a container)."
fi
echo "Running against simulated devices under umockdev instead."
if ! command -v umockdev-wrapper >/dev/null; then
  echo "demo-usb: umockdev is not installed (apt-get install umockdev libumockdev-dev)" >&2
  exit 1
fi

export QV_USB_TESTBED=$testbed QV_USB_ADDON=$addon QV_DEMO_WATCHER=$watcher QV_ROOT=$root
exec node - <<'EOF'
'use strict';
// Plugs and unplugs simulated devices for the watcher above, which runs under umockdev's preload
// in the testbed, and shows each of its lines. Every step waits for the callback it causes, so
// the events appear in step however slow the machine.
const {spawn} = require('node:child_process');
const readline = require('node:readline');
const {Testbed, preloadEnv} = require(`${process.env.QV_ROOT}/usb-addon/tests/e2e/support/testbed`);

const DEADLINE_MS = 20000;
// Devices plugged only to learn when the monitor listens: their events are not shown.
const PROBE = 'Listening probe';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The watcher's lines as they come; waitFor resolves once one matches or the deadline passed.
class Watcher {
  constructor(dir) {
    this.lines = [];
    this.waiters = new Set();
    this.child = spawn(process.execPath, ['-e', process.env.QV_DEMO_WATCHER],
                       {env: preloadEnv({UMOCKDEV_DIR: dir}), stdio: ['pipe', 'pipe', 'inherit']});
    this.ended = new Promise((resolve) => this.child.on('exit', resolve));
    readline.createInterface({input: this.child.stdout}).on('line', (line) => {
      if (!line.includes(PROBE)) console.log(line);
      this.lines.push(line);
      for (const waiter of this.waiters) waiter();
    });
  }

  // Resolves with whether a line from `from` on matches `pattern` within `deadlineMs`.
  async waitFor(pattern, from, deadlineMs = DEADLINE_MS) {
    const found = () => this.lines.slice(from).some((line) => pattern.test(line));
    let wake = () => {};
    const waiter = () => wake();
    this.waiters.add(waiter);
    try {
      const until = Date.now() + deadlineMs;
      while (!found() && Date.now() < until) {
        await Promise.race([new Promise((resolve) => (wake = resolve)), sleep(until - Date.now())]);
      }
      return found();
    } finally {
      this.waiters.delete(waiter);
    }
  }

  // Runs `step` and waits for the callback it causes.
  async expectCallback(step) {
    const from = this.lines.length;
    await step();
    if (!(await this.waitFor(/callback:/, from))) console.log('  (no callback within 20 s)');
    await sleep(700);  // a pause to read it
  }
}

async function demo(testbed) {
  const hub = await testbed.addUsb({name: 'usb3', product: 'xHCI Host Controller',
                                    manufacturer: 'Linux Foundation'});
  const keyboard = await testbed.addUsb({parent: hub, product: 'Ergo Keyboard',
                                         manufacturer: 'Key Tronic'});
  console.log('Already plugged before start: a root hub and a keyboard (not reported as "add").');
  const watcher = new Watcher(testbed.dir);
  await watcher.waitFor(/start\(callback\) called/, 0);
  // A device plugged before the monitor has set itself up counts as present, not as added: probe
  // until one is reported.
  for (let heard = false; !heard;) {
    const from = watcher.lines.length;
    await testbed.addUsb({parent: hub, product: PROBE});
    heard = await watcher.waitFor(new RegExp(PROBE), from, 500);
  }

  console.log('Plugging a USB stick...');
  let stick;
  await watcher.expectCallback(async () => {
    stick = await testbed.addUsb({parent: hub, product: 'Flash Drive',
                                  manufacturer: 'Acme Storage'});
  });
  console.log('Plugging a mouse...');
  let mouse;
  await watcher.expectCallback(async () => {
    mouse = await testbed.addUsb({parent: hub, product: 'USB Optical Mouse',
                                  manufacturer: 'Logitech', model: 'M-UAE96 Mouse',
                                  vendor: 'Logitech, Inc.'});
  });
  console.log('Unplugging the USB stick...');
  await watcher.expectCallback(() => testbed.remove(stick));
  console.log('Unplugging the mouse...');
  await watcher.expectCallback(() => testbed.remove(mouse));
  console.log('Unplugging the keyboard that was there before start (named from the cache)...');
  await watcher.expectCallback(() => testbed.remove(keyboard));

  watcher.child.stdin.end();
  await watcher.ended;
  console.log('Done.');
}

(async () => {
  const testbed = await Testbed.create();
  try {
    await demo(testbed);
  } finally {
    await testbed.close();
  }
})().catch((error) => {
  console.error(`demo-usb: ${error.message}`);
  process.exit(1);
});
EOF
