#!/usr/bin/env bash
# Shows QuorvelInputMonitor at work: the activity words it writes, one per line.
#   - On a machine with input devices that this user may read, it runs the program live on them
#     for SECONDS (default 15), in keyboard and mouse mode side by side (or only in MODE): type,
#     click and scroll meanwhile.
#   - Otherwise (or with --simulated) it says why and runs the program against simulated devices
#     under umockdev: a keyboard, a mouse and a touchpad act out a short script (about 15 s).
# Usage: scripts/demo-input.sh [SECONDS] [keyboard|mouse] [--simulated]
# QV_DEMO_BUILD: a build tree that holds the programs already (else they are built into build/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=15
modes=(keyboard mouse)
simulated=no
for arg in "$@"; do
  case $arg in
    keyboard | mouse) modes=("$arg") ;;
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
  cmake --build "$build" -j "$(nproc)" --target QuorvelInputMonitor input_testbed \
    qv_device_number_shim >/dev/null
fi
program=$build/input-monitor/QuorvelInputMonitor
testbed_dir=$build/input-monitor/tests/testbed

# The user id of seat0's active session, as logind records it; empty where logind does not run or
# no session is active (a login screen).
seat_user() {
  [[ -d /run/systemd/seats ]] && command -v loginctl >/dev/null || return 0
  local session
  session=$(loginctl show-seat seat0 --property=ActiveSession --value 2>/dev/null) || return 0
  [[ -n $session ]] || return 0
  loginctl show-session "$session" --property=User --value 2>/dev/null || true
}

access=$("$program" --check)
if [[ $simulated == no ]] && compgen -G "/dev/input/event*" >/dev/null && [[ $access == granted ]]
then
  echo "This machine has input devices and --check says \"$access\"."
  # The program counts only its own user's input: only while seat0's active session is that
  # user's (on the X server path, its own session's). Root at a user's desktop runs it with that
  # user's real id and keeps root's access to the devices.
  as_seat_user=()
  active=$(seat_user)
  if [[ $(id -u) -eq 0 && -n $active && $active != 0 ]]; then
    as_seat_user=(setpriv "--ruid=$active")
    echo "Running it as $(id -nu "$active" 2>/dev/null || echo "user $active"), whose session" \
      "is active on this seat, with root's access to the devices."
  elif [[ -d /run/systemd/seats && $active != "$(id -u)" ]]; then
    whose="no user's session"
    [[ -n $active ]] && whose="another user's session (uid $active)"
    echo "Note: $whose is active on seat0. The program counts only its own" \
      "user's input: what it reads from seat0's devices is held back until this user's session" \
      "is active there."
  fi
  echo "Running ${modes[*]} mode for $seconds s: type, click and scroll now."
  pids=()
  for mode in "${modes[@]}"; do
    timeout "$seconds" "${as_seat_user[@]}" "$program" --mode "$mode" | sed -u "s/^/  [$mode] /" &
    pids+=($!)
  done
  wait "${pids[@]}" || true
  exit 0
fi

if [[ $simulated == yes ]]; then
  echo "Simulated devices, as asked (--simulated)."
elif ! compgen -G "/dev/input/event*" >/dev/null; then
  echo "This machine has no input devices (no /dev/input/event* nodes: a VM or a container)."
else
  echo "This user may not read this machine's input devices (--check says \"$access\");"
  echo "run as root or as a member of the input group to watch them live."
fi
echo "Running against simulated devices under umockdev instead."
if ! command -v umockdev-wrapper >/dev/null; then
  echo "demo-input: umockdev is not installed (apt-get install umockdev libumockdev-dev)" >&2
  exit 1
fi

export QV_INPUT_MONITOR=$program QV_INPUT_TESTBED=$testbed_dir/input_testbed
export QV_DEVICE_SHIM=$testbed_dir/libqv_device_number_shim.so QV_ROOT=$root
exec node - <<'EOF'
'use strict';
const root = process.env.QV_ROOT;
const { Session, tapKey, click, padClick, twoFingerScroll, sleep } = require(`${root}/input-monitor/tests/e2e/session`);
const { deviceKinds, EV, KEY, BTN, REL } = require(`${root}/input-monitor/tests/testbed/devices`);

// Runs one scripted action and prints the lines the program wrote for it: all of them, however
// slow the machine, since a marker made on `fenceDevice` after the action (and not shown) comes
// back only after them.
async function act(session, fenceDevice, what, action) {
  console.log(`  you:     ${what}`);
  await action();
  const words = await session.fence(fenceDevice);
  const same = words.length > 3 && words.every((word) => word === words[0]);
  const shown = same ? `${words[0]} (${words.length} times)` : words.join(', ');
  console.log(`  program: ${words.length ? shown : '(nothing)'}`);
}

async function keyboardPart() {
  console.log('\nQuorvelInputMonitor --mode keyboard, with a simulated keyboard plugged in:');
  const session = await Session.start('keyboard');
  try {
    const { bed } = session;
    const keyboard = await session.plug(deviceKinds.keyboard(70));
    await act(session, keyboard, 'type "d", "a", "s"', async () => {
      for (const key of [KEY.D, KEY.A, KEY.S]) await tapKey(bed, keyboard, key);
    });
    await act(session, keyboard, 'press and release shift alone', () => tapKey(bed, keyboard, KEY.LEFTSHIFT));
    await act(session, keyboard, 'hold "f" for a second (the key repeats)', async () => {
      await bed.frame(keyboard, [[EV.KEY, KEY.F, 1]]);
      await sleep(1000);
      await bed.frame(keyboard, [[EV.KEY, KEY.F, 0]]);
    });
    await act(session, keyboard, 'click the mouse button (not a keyboard activity)', async () => {
      const mouse = await bed.add(deviceKinds.mouse(71));
      await bed.plug(mouse);
      await sleep(300);
      await click(bed, mouse, BTN.LEFT);
    });
  } finally {
    await session.close();
  }
}

async function mousePart() {
  console.log('\nQuorvelInputMonitor --mode mouse, with a simulated mouse and touchpad:');
  const session = await Session.start('mouse');
  try {
    const { bed } = session;
    const mouse = await session.plug(deviceKinds.mouse(72));
    const pad = await session.plug(deviceKinds.touchpad(73));
    await act(session, mouse, 'left click', () => click(bed, mouse, BTN.LEFT));
    await act(session, mouse, 'right click', () => click(bed, mouse, BTN.RIGHT));
    await act(session, mouse, 'middle click', () => click(bed, mouse, BTN.MIDDLE));
    await act(session, mouse, 'move the mouse', () => bed.frame(mouse, [[EV.REL, REL.X, 20], [EV.REL, REL.Y, 5]]));
    await act(session, mouse, 'turn the wheel three notches', async () => {
      for (let i = 0; i < 3; i++) {
        await bed.frame(mouse, [[EV.REL, REL.WHEEL, -1]]);
        await sleep(30);
      }
    });
    await act(session, mouse, 'scroll with two fingers on the touchpad', () => twoFingerScroll(bed, pad));
    await act(session, mouse, 'click the touchpad', () => padClick(bed, pad));
  } finally {
    await session.close();
  }
}

(async () => {
  await keyboardPart();
  await mousePart();
})().catch((error) => {
  console.error(`demo-input: ${error.message}`);
  process.exit(1);
});
EOF
