'use strict';
// Keyboard mode end to end: simulated and recorded keyboards under umockdev, read by the real
// program through libinput.

const test = require('node:test');
const assert = require('node:assert');
const {Session, click, tapKey, sleep} = require('./session');
const {deviceKinds, EV, KEY, BTN, REL} = require('../testbed/devices');

const MODIFIERS = [
  'LEFTSHIFT', 'RIGHTSHIFT', 'LEFTCTRL', 'RIGHTCTRL', 'LEFTALT', 'RIGHTALT', 'LEFTMETA',
  'RIGHTMETA', 'CAPSLOCK', 'FN'
];

test('keyboard mode: key presses give "true", releases and modifiers nothing', async () => {
  const session = await Session.start('keyboard');
  try {
    const {bed} = session;
    const keyboard = await session.plug(deviceKinds.keyboard(30));
    const mouse = await bed.add(deviceKinds.mouse(31));
    await bed.plug(mouse);

    await tapKey(bed, keyboard, KEY.S);
    await tapKey(bed, keyboard, KEY.ENTER);
    await bed.frame(keyboard, [[EV.KEY, KEY.SPACE, 1]]);
    await bed.frame(keyboard, [[EV.KEY, KEY.SPACE, 0]]);
    assert.deepStrictEqual(await session.fence(keyboard), ['true', 'true', 'true']);

    for (const name of MODIFIERS) await tapKey(bed, keyboard, KEY[name]);
    assert.deepStrictEqual(await session.fence(keyboard), [], 'modifier keys alone');

    // A chord: the modifier says nothing, the key says "true" once.
    await bed.frame(keyboard, [[EV.KEY, KEY.LEFTCTRL, 1]]);
    await bed.frame(keyboard, [[EV.KEY, KEY.LEFTSHIFT, 1]]);
    await tapKey(bed, keyboard, KEY.D);
    await bed.frame(keyboard, [[EV.KEY, KEY.LEFTSHIFT, 0]]);
    await bed.frame(keyboard, [[EV.KEY, KEY.LEFTCTRL, 0]]);
    assert.deepStrictEqual(await session.fence(keyboard), ['true']);

    // Clicks, motion and wheels are not in the keyboard mode's mask.
    await click(bed, mouse, BTN.LEFT);
    await click(bed, mouse, BTN.RIGHT);
    await bed.frame(mouse, [[EV.REL, REL.X, 3], [EV.REL, REL.WHEEL, 1]]);
    assert.deepStrictEqual(await session.fence(keyboard), []);
  } finally {
    await session.close();
  }
});

test(
    'keyboard mode: a held key repeats until it is released, a held modifier does not',
    async () => {
      const session = await Session.start('keyboard');
      try {
        const {bed} = session;
        const keyboard = await session.plug(deviceKinds.keyboard(32));

        await bed.frame(keyboard, [[EV.KEY, KEY.F, 1]]);
        await session.waitForLineCount(
            session.baseline + 4);  // the press and at least three repeats
        const repeating = (timer) => timer.period === 33000000n;  // the keyboard's own period
        assert.ok(session.monitor.armedTimers().some(repeating));
        await bed.frame(keyboard, [[EV.KEY, KEY.F, 0]]);
        const held = await session.fence(keyboard);
        assert.ok(held.length >= 4 && held.every((line) => line === 'true'), JSON.stringify(held));
        assert.ok(!session.monitor.armedTimers().some(repeating));

        // Released: no more repeats, however long one waits.
        await sleep(400);
        assert.deepStrictEqual(await session.fence(keyboard), []);

        await bed.frame(keyboard, [[EV.KEY, KEY.LEFTSHIFT, 1]]);
        await sleep(400);
        await bed.frame(keyboard, [[EV.KEY, KEY.LEFTSHIFT, 0]]);
        assert.deepStrictEqual(await session.fence(keyboard), [], 'held shift');
      } finally {
        await session.close();
      }
    });

test(
    'keyboard mode: unplugging a keyboard with a held key ends its repeats; a new one is heard',
    async () => {
      const session = await Session.start('keyboard');
      try {
        const {bed} = session;
        const first = await session.plug(deviceKinds.keyboard(33));
        await bed.frame(first, [[EV.KEY, KEY.A, 1]]);
        await session.waitForLineCount(session.baseline + 3);
        await session.monitor.unplug(bed, first);
        assert.ok(
            !session.monitor.armedTimers().some((timer) => timer.period > 0n), 'no repeat left');
        const second = await session.plug(deviceKinds.keyboard(34));
        await sleep(400);
        assert.deepStrictEqual(await session.fence(second), []);
        await tapKey(bed, second, KEY.S);
        assert.deepStrictEqual(await session.fence(second), ['true']);
      } finally {
        await session.close();
      }
    });

test('keyboard mode: a recorded USB keyboard is heard', async () => {
  const session = await Session.start('keyboard');
  try {
    const {bed} = session;
    const keyboard = await session.plug(await bed.addRecording('usbKeyboard'));
    await tapKey(bed, keyboard, KEY.ENTER);
    await tapKey(bed, keyboard, KEY.LEFTSHIFT);
    assert.deepStrictEqual(await session.fence(keyboard), ['true']);
  } finally {
    await session.close();
  }
});
