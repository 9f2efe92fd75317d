'use strict';
// The X server path end to end: the real program, run as a user who may not read the seat's
// devices, hears a virtual X server's XInput2 raw events made with xdotool (XTest).
// Xvfb cannot make smooth scrolling; the unit tests of the X11 translation cover it.

const test = require('node:test');
const assert = require('node:assert');
const {InputTestbed, startMonitor, sleep} = require('../testbed/testbed');
const {VirtualDisplay} = require('../testbed/virtual_display');
const {WaylandDisplay} = require('../testbed/wayland_display');
const {X11Session, unreadableSeat} = require('./x11_session');
const {click, BUTTON_GAP_MS} = require('./session');
const {BTN} = require('../testbed/devices');

const REFUSED = 'QuorvelInputMonitor: CGEvent.tapCreate failed (Input Monitoring permission?)';
// A quick key repeat, so held keys show repeats soon.
const QUICK_REPEAT = ['-ardelay', '100', '-arinterval', '20'];
const HOLD_MS = 400;  // several repeat intervals past the delay

// Another user (setpriv) and a private /run (unshare) need root.
const asRoot = {
  skip: process.getuid() !== 0 && 'needs root (setpriv, unshare)'
};

async function withDisplay(body, serverArgs) {
  const display = await VirtualDisplay.start(serverArgs);
  try {
    await body(display);
  } finally {
    await display.stop();
  }
}

async function holdKey(session, key, ms = HOLD_MS) {
  await session.xdotool('keydown', key);
  await sleep(ms);
  await session.xdotool('keyup', key);
}

test(
    'the seat is read when it can be, else the X server is heard, but never a Wayland one', asRoot,
    () => withDisplay(async (display) => {
      const x11 = {name: 'x11', word: 'leftclick'};
      const seat = {name: 'seat', word: 'rightclick'};
      const cases = [
        {
          name: 'a user who may read the seat',
          asNobody: false,
          env: {},
          check: 'granted',
          hears: seat
        },
        {name: 'a user who may not', asNobody: true, env: {}, check: 'granted', hears: x11},
        {
          name: 'a Wayland display next to the X one',
          asNobody: true,
          env: {WAYLAND_DISPLAY: 'wayland-0'},
          check: 'denied'
        },
        {
          name: 'a Wayland session type',
          asNobody: true,
          env: {XDG_SESSION_TYPE: 'wayland'},
          check: 'denied'
        },
        {
          name: 'a seat without any device',
          asNobody: false,
          noDevices: true,
          env: {},
          check: 'granted',
          hears: x11
        },
        {
          name: 'no X server behind DISPLAY',
          asNobody: true,
          env: {DISPLAY: ':999'},
          check: 'denied'
        },
      ];
      for (const c of cases) {
        const {bed, devices} =
            c.noDevices ? {bed: await InputTestbed.start(), devices: []} : await unreadableSeat();
        const mouse = devices[1];
        try {
          const env = {DISPLAY: display.name, ...c.env};
          const options = {asNobody: c.asNobody, setUp: devices, env};
          const probe = startMonitor(bed, ['--check'], options);
          assert.strictEqual((await probe.exited).code, 0, c.name);
          await probe.out.waitFor(() => true, 1000, 'output');
          assert.deepStrictEqual(probe.out.lines, [c.check], c.name);

          const monitor = startMonitor(bed, ['--mode', 'mouse'], options);
          if (!c.hears) {
            assert.strictEqual((await monitor.exited).code, 1, c.name);
            await monitor.err.waitFor(() => true, 1000, 'errors');
            assert.deepStrictEqual(monitor.ownErrors(), [REFUSED], c.name);
            assert.deepStrictEqual(monitor.out.lines, [], c.name);
            continue;
          }
          try {
            await monitor.waitUntilListening();
            // The source not heard goes first each round: were it heard, its word would come
            // first. Rounds repeat until one is heard (a program waiting for a reply of the X
            // server looks like one listening).
            const other = c.hears === seat ? x11 : seat;
            for (const deadline = Date.now() + 20000; monitor.out.lines.length === 0;) {
              for (const source of [other, c.hears]) {
                if (source === x11)
                  await display.xdotool('click', '1');
                else if (mouse)
                  await click(bed, mouse, BTN.RIGHT);
                await sleep(BUTTON_GAP_MS);
              }
              await monitor.out.waitFor((lines) => lines.length > 0, 300, c.hears.word)
                  .catch((error) => {
                    if (Date.now() > deadline) throw error;
                  });
            }
            assert.strictEqual(monitor.out.lines[0], c.hears.word, c.name);
            assert.ok(monitor.out.lines.every((l) => l === c.hears.word), c.name);
          } finally {
            await monitor.stop();
          }
          assert.deepStrictEqual(monitor.sanitizerReports(), [], c.name);
        } finally {
          await bed.close();
        }
      }
    }));

// A host started without the Wayland session's variables (a user service, DISPLAY=:0 in a
// launcher) reaches the compositor's X server, which hears only its own windows' input. Debian's
// Xwayland (22.1) has no extension that names it: its RandR outputs do.
test(
    'Xwayland is not heard even where nothing says the session is a Wayland one', asRoot,
    async () => {
      const NOBODY = 65534;
      const wayland = await WaylandDisplay.start(NOBODY);
      const {bed, devices} = await unreadableSeat();
      try {
        const options = {asNobody: true, setUp: devices, env: {DISPLAY: wayland.name}};
        const probe = startMonitor(bed, ['--check'], options);
        assert.strictEqual((await probe.exited).code, 0);
        await probe.out.waitFor(() => true, 1000, 'output');
        assert.deepStrictEqual(probe.out.lines, ['denied']);
        for (const mode of ['keyboard', 'mouse']) {
          const monitor = startMonitor(bed, ['--mode', mode], options);
          assert.strictEqual((await monitor.exited).code, 1, mode);
          await monitor.err.waitFor(() => true, 1000, 'errors');
          assert.deepStrictEqual(monitor.ownErrors(), [REFUSED], mode);
          assert.deepStrictEqual(monitor.sanitizerReports(), [], mode);
        }
      } finally {
        await bed.close();
        await wayland.stop();
      }
    });

test(
    'X server, keyboard mode: key presses give "true", releases and modifiers nothing', asRoot,
    async () => {
      const session = await X11Session.start('keyboard');
      try {
        await session.xdotool('key', 'a', 'Return', 'space', 'F1');
        assert.deepStrictEqual(await session.fence(), ['true', 'true', 'true', 'true']);

        await session.xdotool(
            'key', 'Shift_L', 'Shift_R', 'Control_L', 'Control_R', 'Alt_L', 'Super_L', 'Caps_Lock');
        assert.deepStrictEqual(await session.fence(), [], 'modifier keys alone');

        await session.xdotool('key', 'ctrl+shift+d');
        assert.deepStrictEqual(await session.fence(), ['true'], 'a chord');

        await session.xdotool('click', '1', 'click', '3', 'click', '4', 'mousemove', '20', '30');
        assert.deepStrictEqual(await session.fence(), [], 'pointer input');
      } finally {
        await session.close();
      }
    });

test(
    'X server, keyboard mode: held keys repeat as the server\'s controls say', asRoot, async () => {
      const session = await X11Session.start('keyboard', {serverArgs: QUICK_REPEAT});
      try {
        await session.xdotool('keydown', 'f');
        await session.waitForLineCount(session.baseline + 4);  // the press and three repeats
        // Devices coming (here a new master with its XTest devices) leave the repeat alone.
        await session.display.client('xinput', ['create-master', 'extra']);
        await session.waitForLineCount(session.lines.length + 3);
        await session.xdotool('keyup', 'f');
        const held = await session.fence();
        assert.ok(held.length >= 7 && held.every((l) => l === 'true'), JSON.stringify(held));
        await sleep(HOLD_MS);
        assert.deepStrictEqual(await session.fence(), [], 'released: no more repeats');

        await holdKey(session, 'Num_Lock');  // the server does not repeat this key
        assert.deepStrictEqual(await session.fence(), ['true'], 'Num_Lock');
        await holdKey(session, 'Shift_L');
        assert.deepStrictEqual(await session.fence(), [], 'a held modifier');

        await session.display.xset('-r', '41');  // the key f, by its keycode
        await holdKey(session, 'f');
        assert.deepStrictEqual(await session.fence(), ['true'], 'f no longer repeats');
        await session.display.xset('r', '41');

        // Repeat switched off while a key repeats: the repeat stops as the program learns of it,
        // before the key is released.
        await session.xdotool('keydown', 'g');
        await session.waitForLineCount(session.baseline + 3);
        await session.display.xset('r', 'off');
        await session.monitor.waitUntilTimersDone();
        await session.fence();
        await sleep(HOLD_MS);
        await session.xdotool('keyup', 'g');
        assert.deepStrictEqual(await session.fence(), [], 'held after repeat was switched off');
        await holdKey(session, 'h');
        assert.deepStrictEqual(await session.fence(), ['true'], 'repeat off');
      } finally {
        await session.close();
      }
    });

test(
    'X server, mouse mode: left and right clicks, one "scroll" per wheel click', asRoot,
    async () => {
      const session = await X11Session.start('mouse');
      try {
        const cases = [
          {input: ['click', '1'], lines: ['leftclick']},
          {input: ['click', '3'], lines: ['rightclick']},
          {input: ['click', '--repeat', '2', '1'], lines: ['leftclick', 'leftclick']},
          {input: ['click', '4', 'click', '5'], lines: ['scroll', 'scroll']},
          {input: ['click', '6', 'click', '7'], lines: ['scroll', 'scroll']},
          {input: ['click', '--repeat', '3', '5'], lines: ['scroll', 'scroll', 'scroll']},
          {input: ['click', '2', 'click', '8', 'click', '9'], lines: []},
          {input: ['mousemove_relative', '40', '40', 'mousedown', '1'], lines: ['leftclick']},
          {input: ['mousemove_relative', '8', '9', 'mouseup', '1'], lines: []},
          {input: ['key', 'a', 'key', 'Return'], lines: []},
        ];
        for (const c of cases) {
          await session.xdotool(...c.input);
          assert.deepStrictEqual(await session.fence(), c.lines, c.input.join(' '));
        }
      } finally {
        await session.close();
      }
    });

test('X server: when the display goes away the program ends as if refused', asRoot, async () => {
  for (const mode of ['keyboard', 'mouse']) {
    const session = await X11Session.start(mode);
    try {
      await session.fence();
      await session.display.stop();
      const {code} = await session.monitor.exited;
      await session.monitor.err.waitFor(() => true, 1000, 'errors');
      assert.strictEqual(code, 1, mode);
      assert.deepStrictEqual(session.monitor.ownErrors(), [REFUSED], mode);
      assert.deepStrictEqual(session.lines.slice(session.baseline), [], mode);
    } finally {
      await session.close();
    }
  }
});

test(
    'X server: the tap delivers key-ups, flag changes, marked repeats, drags and wheel events',
    asRoot, async () => {
      const session = await X11Session.start('probe', {
        serverArgs: QUICK_REPEAT,
        args: [],
        program: process.env.QV_INPUT_TAP_PROBE,
      });
      // input_tap_probe prints "<type> <autorepeat> <continuous> <phase>" per event; the
      // session's marker for it is a click of button 9 (an other button).
      try {
        // xdotool releases a modifier twice: flag changes, however many, then the key.
        await session.xdotool('key', 'Shift_L', 'a');
        const keys = await session.fence();
        assert.deepStrictEqual(keys.slice(-2), ['10 0 0 0', '11 0 0 0'], JSON.stringify(keys));
        assert.ok(
            keys.length >= 4 && keys.slice(0, -2).every((l) => l === '12 0 0 0'),
            JSON.stringify(keys));

        await session.xdotool('keydown', 'd');
        await session.waitForLineCount(session.baseline + 3);
        await session.xdotool('keyup', 'd');
        const held = await session.fence();
        assert.strictEqual(held[0], '10 0 0 0', JSON.stringify(held));
        assert.strictEqual(held[held.length - 1], '11 0 0 0', JSON.stringify(held));
        assert.ok(
            held.length >= 4 && held.slice(1, -1).every((l) => l === '10 1 0 0'),
            JSON.stringify(held));

        // Only relative moves go through XTest's device (absolute ones warp the pointer).
        await session.xdotool(
            'mousemove_relative', '10', '10', 'mousedown', '3', 'mousemove_relative', '20', '20',
            'mouseup', '3', 'click', '5');
        assert.deepStrictEqual(
            await session.fence(), ['5 0 0 0', '3 0 0 0', '7 0 0 0', '4 0 0 0', '22 0 0 0']);
      } finally {
        session.monitor.child.stdin.end();  // the probe releases its tap and ends by itself
        await session.close();
      }
    });
