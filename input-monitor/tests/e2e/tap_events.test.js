'use strict';
// The events themselves, as the Linux tap hands them to a callback: types and fields for keys,
// modifiers, repeats, buttons, motion, drags, wheels and touchpad gestures, and switching a tap
// off and on. Read through input_tap_probe, which prints each event it receives.

const test = require('node:test');
const assert = require('node:assert');
const {InputTestbed, startMonitor, sleep} = require('../testbed/testbed');
const {deviceKinds, EV, KEY, BTN, REL} = require('../testbed/devices');
const {tapKey, click, twoFingerScroll} = require('./session');

// Event types and the probe's lines for them.
const T = {
  leftDown: 1,
  leftUp: 2,
  rightDown: 3,
  rightUp: 4,
  moved: 5,
  leftDragged: 6,
  rightDragged: 7,
  otherDown: 25,
  otherUp: 26,
  keyDown: 10,
  keyUp: 11,
  flagsChanged: 12,
  scrollWheel: 22,
};
const line = (type, {autorepeat = 0, continuous = 0, phase = 0} = {}) =>
    `${type} ${autorepeat} ${continuous} ${phase}`;

class Probe {
  static async start(bed) {
    const probe = new Probe();
    probe.bed = bed;
    probe.monitor = startMonitor(bed, [], {program: process.env.QV_INPUT_TAP_PROBE});
    await probe.monitor.waitUntilListening();
    probe.baseline = 0;
    return probe;
  }

  get lines() { return this.monitor.out.lines; }

  waitForCount(count, timeoutMs = 20000) {
    return this.monitor.out.waitFor((lines) => lines.length >= count, timeoutMs, `${count} lines`);
  }

  // Plugs a device and repeats a marker on it until the probe hears it, then once more.
  async plug(device, marker) {
    const files = await this.bed.add(device);
    await this.bed.plug(files);
    const deadline = Date.now() + 20000;
    for (;;) {
      const before = this.lines.length;
      await marker(files);
      try {
        await this.waitForCount(before + 1, 300);
        break;
      } catch (error) {
        if (Date.now() > deadline) throw error;
      }
    }
    await this.settle(files, marker);
    return files;
  }

  // Ends a sequence with a marker (two lines: its press and release) and returns the lines
  // written before it since the last settle.
  async settle(files, marker) {
    await sleep(50);
    const start = this.baseline;
    const before = this.lines.length;
    await marker(files);
    await this.waitForCount(before + 2);
    const lines = this.lines.slice(start, this.lines.length - 2);
    this.baseline = this.lines.length;
    return lines;
  }

  // Switches the tap with CGEventTapEnable, through the probe's standard input.
  async switchTap(state) {
    const acknowledged = this.monitor.err.lines.length;
    this.monitor.child.stdin.write(`${state}\n`);
    await this.monitor.err.waitFor(
        (lines) => lines.slice(acknowledged).includes(`# ${state}`), 20000, `tap ${state}`);
  }

  // Ends the probe by closing its input: it releases its tap and exits, so the sanitizer builds
  // also check that nothing leaked.
  async close() {
    this.monitor.child.stdin.end();
    const {code} = await this.monitor.exited;
    assert.deepStrictEqual(this.monitor.sanitizerReports(), []);
    assert.strictEqual(code, 0, this.monitor.err.lines.join('\n'));
  }
}

async function withProbe(body) {
  const bed = await InputTestbed.start();
  let probe;
  try {
    probe = await Probe.start(bed);
    await body(bed, probe);
  } finally {
    if (probe) await probe.close();
    await bed.close();
  }
}

test(
    'keys: key-downs and key-ups, flag changes for modifiers, repeats marked as such',
    () => withProbe(async (bed, probe) => {
      const marker = (files) => tapKey(bed, files, KEY.ESC);
      const keyboard = await probe.plug(deviceKinds.keyboard(50), marker);
      await tapKey(bed, keyboard, KEY.LEFTSHIFT);
      await tapKey(bed, keyboard, KEY.CAPSLOCK);
      await tapKey(bed, keyboard, KEY.S);
      assert.deepStrictEqual(await probe.settle(keyboard, marker), [
        line(T.flagsChanged),
        line(T.flagsChanged),
        line(T.flagsChanged),
        line(T.flagsChanged),
        line(T.keyDown),
        line(T.keyUp),
      ]);

      await bed.frame(keyboard, [[EV.KEY, KEY.D, 1]]);
      await probe.waitForCount(probe.baseline + 3);
      await bed.frame(keyboard, [[EV.KEY, KEY.D, 0]]);
      const held = await probe.settle(keyboard, marker);
      assert.strictEqual(held[0], line(T.keyDown));
      assert.strictEqual(held[held.length - 1], line(T.keyUp));
      const repeats = held.slice(1, -1);
      assert.ok(repeats.length >= 2, JSON.stringify(held));
      assert.ok(repeats.every((l) => l === line(T.keyDown, {autorepeat: 1})), JSON.stringify(held));

      // Unplugged while a key is held: the repeats stop with the device (and, in the sanitizer
      // builds, the device's state is freed when the probe ends).
      await bed.frame(keyboard, [[EV.KEY, KEY.D, 1]]);
      await probe.waitForCount(probe.baseline + 2);
      await probe.monitor.unplug(bed, keyboard);
      assert.ok(!probe.monitor.armedTimers().some((timer) => timer.period > 0n), 'no repeat left');
      const afterUnplug = probe.lines.length;
      await sleep(400);
      assert.strictEqual(
          probe.lines.length, afterUnplug, JSON.stringify(probe.lines.slice(afterUnplug)));
    }));

test(
    'pointer: buttons, moves, drags and wheel notches',
    () => withProbe(async (bed, probe) => {
      const marker = (files) => click(bed, files, BTN.LEFT);
      const mouse = await probe.plug(deviceKinds.mouse(51), marker);
      const move = () => bed.frame(mouse, [[EV.REL, REL.X, 4]]);
      await move();
      await bed.frame(mouse, [[EV.KEY, BTN.RIGHT, 1]]);
      await sleep(40);
      await move();
      await sleep(40);
      await bed.frame(mouse, [[EV.KEY, BTN.RIGHT, 0]]);
      await sleep(40);
      await bed.frame(mouse, [[EV.KEY, BTN.LEFT, 1]]);
      await sleep(40);
      await move();
      await sleep(40);
      await bed.frame(mouse, [[EV.KEY, BTN.LEFT, 0]]);
      await sleep(40);
      await bed.frame(mouse, [[EV.REL, REL.WHEEL, 2]]);
      await click(bed, mouse, BTN.MIDDLE);
      assert.deepStrictEqual(await probe.settle(mouse, marker), [
        line(T.moved),
        line(T.rightDown),
        line(T.rightDragged),
        line(T.rightUp),
        line(T.leftDown),
        line(T.leftDragged),
        line(T.leftUp),
        line(T.scrollWheel),
        line(T.scrollWheel),
        line(T.otherDown),
        line(T.otherUp),
      ]);
    }));

test(
    'touchpad: a two-finger scroll is one gesture that begins, changes and ends',
    () => withProbe(async (bed, probe) => {
      const marker = (files) => click(bed, files, BTN.LEFT);
      const mouse = await probe.plug(deviceKinds.mouse(52), marker);
      const pad = await bed.add(deviceKinds.touchpad(53));
      await bed.plug(pad);
      // The pad has no marker of its own here: scroll until a gesture is heard whole.
      const deadline = Date.now() + 20000;
      let gesture = [];
      while (!gesture.some((l) => l.endsWith(' 1 4'))) {
        if (Date.now() > deadline) throw new Error('no touchpad gesture heard');
        await twoFingerScroll(bed, pad);
        gesture =
            (await probe.settle(mouse, marker)).filter((l) => l.startsWith(`${T.scrollWheel} `));
      }
      const phases = gesture.map((l) => Number(l.split(' ')[3]));
      assert.ok(gesture.every((l) => l.split(' ')[2] === '1'), JSON.stringify(gesture));
      assert.strictEqual(phases[0], 1, JSON.stringify(phases));
      assert.strictEqual(phases[phases.length - 1], 4, JSON.stringify(phases));
      assert.ok(phases.slice(1, -1).every((p) => p === 2), JSON.stringify(phases));
    }));

test(
    'a disabled tap delivers nothing until it is enabled again',
    () => withProbe(async (bed, probe) => {
      const marker = (files) => click(bed, files, BTN.LEFT);
      const mouse = await probe.plug(deviceKinds.mouse(54), marker);
      await probe.switchTap('off');
      await click(bed, mouse, BTN.RIGHT);
      await bed.frame(mouse, [[EV.REL, REL.WHEEL, 1]]);
      await sleep(50);
      await probe.switchTap('on');
      await click(bed, mouse, BTN.RIGHT);
      assert.deepStrictEqual(
          await probe.settle(mouse, marker), [line(T.rightDown), line(T.rightUp)]);
    }));
