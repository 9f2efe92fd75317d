'use strict';
// Mouse mode end to end: simulated mice and a touchpad under umockdev, read by the real program
// through libinput.

const test = require('node:test');
const assert = require('node:assert');
const {Session, click, padClick, padTap, twoFingerScroll, tapKey, sleep} = require('./session');
const {deviceKinds, EV, KEY, BTN, REL} = require('../testbed/devices');

async function wheel(bed, device, events) {
  await bed.frame(device, events.map(([code, value]) => [EV.REL, code, value]));
}

test('mouse mode: clicks and wheel notches give their words, nothing else does', async () => {
  const session = await Session.start('mouse');
  try {
    const {bed} = session;
    const mouse = await session.plug(deviceKinds.mouse(20));
    const keyboard = await session.bed.add(deviceKinds.keyboard(21));
    await bed.plug(keyboard);

    await click(bed, mouse, BTN.LEFT);
    await click(bed, mouse, BTN.RIGHT);
    await click(bed, mouse, BTN.MIDDLE);  // other buttons: nothing
    await click(bed, mouse, BTN.SIDE);
    await click(bed, mouse, BTN.EXTRA);
    await wheel(bed, mouse, [[REL.X, 5], [REL.Y, -3]]);  // motion: nothing
    await bed.frame(mouse, [[EV.KEY, BTN.LEFT, 1]]);     // a drag: one click
    for (let i = 0; i < 3; i++) {
      await sleep(10);
      await wheel(bed, mouse, [[REL.X, 4]]);
    }
    await sleep(30);
    await bed.frame(mouse, [[EV.KEY, BTN.LEFT, 0]]);
    await sleep(40);
    await wheel(bed, mouse, [[REL.WHEEL, 1]]);
    await wheel(bed, mouse, [[REL.WHEEL, -1]]);
    await wheel(bed, mouse, [[REL.HWHEEL, 1]]);
    await click(bed, mouse, BTN.LEFT);  // a double click: two clicks
    await click(bed, mouse, BTN.LEFT);
    const rightBefore = await session.fence(mouse);
    assert.deepStrictEqual(rightBefore, [
      'leftclick',
      'rightclick',
      'leftclick',
      'scroll',
      'scroll',
      'scroll',
      'leftclick',
      'leftclick',
    ]);

    // Keys are not in the mouse mode's mask.
    await tapKey(bed, keyboard, KEY.A);
    await tapKey(bed, keyboard, KEY.ENTER);
    assert.deepStrictEqual(await session.fence(mouse), []);

    // Nor is a held key any work: no repeat is timed for it.
    await bed.frame(keyboard, [[EV.KEY, KEY.A, 1]]);
    assert.deepStrictEqual(await session.fence(mouse), []);
    assert.deepStrictEqual(session.monitor.armedTimers().filter((timer) => timer.period > 0n), []);
    await bed.frame(keyboard, [[EV.KEY, KEY.A, 0]]);
  } finally {
    await session.close();
  }
});

test('mouse mode: a hi-res wheel counts whole notches', async () => {
  const session = await Session.start('mouse');
  try {
    const {bed} = session;
    const mouse = await session.plug(deviceKinds.hiResMouse(22));
    // Three quarter notches: nothing yet; the fourth completes a notch (the kernel adds REL_WHEEL).
    for (let i = 0; i < 3; i++) await wheel(bed, mouse, [[REL.WHEEL_HI_RES, 30]]);
    assert.deepStrictEqual(await session.fence(mouse), []);
    await wheel(bed, mouse, [[REL.WHEEL_HI_RES, 30], [REL.WHEEL, 1]]);
    await wheel(bed, mouse, [[REL.WHEEL_HI_RES, -120], [REL.WHEEL, -1]]);
    await wheel(bed, mouse, [[REL.HWHEEL_HI_RES, 120], [REL.HWHEEL, 1]]);
    assert.deepStrictEqual(await session.fence(mouse), ['scroll', 'scroll', 'scroll']);

    // A fast spin reports many notches at once: every one counts.
    await wheel(bed, mouse, [[REL.WHEEL_HI_RES, -2400], [REL.WHEEL, -20]]);
    await wheel(bed, mouse, [[REL.HWHEEL_HI_RES, 2040], [REL.HWHEEL, 17]]);
    assert.deepStrictEqual(await session.fence(mouse), Array(37).fill('scroll'));
  } finally {
    await session.close();
  }
});

async function touchpadGesturesAndClicks(addPad) {
  const session = await Session.start('mouse');
  try {
    const {bed} = session;
    const pad = await session.plug(await addPad(bed));
    await twoFingerScroll(bed, pad);
    await sleep(100);
    await twoFingerScroll(bed, pad);
    assert.deepStrictEqual(await session.fence(pad), ['scroll', 'scroll']);

    // Pressing the pad with a finger in its bottom right corner is a right click.
    await padClick(bed, pad, {fx: 0.95, fy: 0.97});
    await padClick(bed, pad);
    assert.deepStrictEqual(await session.fence(pad), ['rightclick', 'leftclick']);

    // Tapping is clicking, as with tap to click on a Mac: one finger left, two fingers right.
    // libinput releases a tapped button only after a timeout; the next touch waits for it.
    for (const fingers of [1, 2, 1]) {
      await padTap(bed, pad, fingers);
      await session.monitor.waitUntilTimersDone();
    }
    assert.deepStrictEqual(await session.fence(pad), ['leftclick', 'rightclick', 'leftclick']);
  } finally {
    await session.close();
  }
}

test(
    'mouse mode: a touchpad scroll gesture gives one word, its clicks and taps count',
    () => touchpadGesturesAndClicks((bed) => bed.add(deviceKinds.touchpad(23))));

test(
    'mouse mode: the same on a recorded Synaptics touchpad',
    () => touchpadGesturesAndClicks((bed) => bed.addRecording('synapticsTouchpad')));
