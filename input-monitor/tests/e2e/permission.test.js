'use strict';
// The permission probe and the refused tap end to end: the real program run as root and as an
// unprivileged user against simulated devices.

const test = require('node:test');
const assert = require('node:assert');
const {InputTestbed, startMonitor} = require('../testbed/testbed');
const {deviceKinds} = require('../testbed/devices');
const {Session, tapKey} = require('./session');
const {KEY} = require('../testbed/devices');

const REFUSED = 'QuorvelInputMonitor: CGEvent.tapCreate failed (Input Monitoring permission?)';

// Running as another user (setpriv) and a private /run (unshare) need root.
const asRoot = {
  skip: process.getuid() !== 0 && 'needs root (setpriv, unshare)'
};

async function withTestbed(body) {
  const bed = await InputTestbed.start();
  try {
    await body(bed);
  } finally {
    await bed.close();
  }
}

async function run(bed, args, options) {
  const monitor = startMonitor(bed, args, options);
  const {code} = await monitor.exited;
  await monitor.out.waitFor(() => true, 1000, 'output');  // let the last data event land
  assert.deepStrictEqual(monitor.sanitizerReports(), []);
  return {code, out: monitor.out.lines, errors: monitor.ownErrors()};
}

test(
    '--check answers granted, denied or unknown from what the seat lets it open', asRoot,
    async (t) => {
      const cases = [
        {
          name: 'root with devices',
          devices: ['keyboard', 'mouse'],
          asNobody: false,
          word: 'granted'
        },
        {
          name: 'unprivileged with devices',
          devices: ['keyboard', 'mouse'],
          asNobody: true,
          word: 'denied'
        },
        {name: 'root without devices', devices: [], asNobody: false, word: 'unknown'},
        {name: 'unprivileged without devices', devices: [], asNobody: true, word: 'unknown'},
      ];
      for (const c of cases) {
        await t.test(c.name, () => withTestbed(async (bed) => {
                               let number = 40;
                               for (const kind of c.devices)
                                 await bed.add(deviceKinds[kind](number++));
                               if (c.asNobody) bed.shareWithEveryone();
                               const result = await run(bed, ['--check'], {asNobody: c.asNobody});
                               assert.deepStrictEqual(result, {code: 0, out: [c.word], errors: []});
                             }));
      }
    });

test(
    'a tap is refused when the seat has devices and none will open', asRoot,
    () => withTestbed(async (bed) => {
      const devices =
          [await bed.add(deviceKinds.keyboard(44)), await bed.add(deviceKinds.mouse(45))];
      bed.shareWithEveryone();
      for (const mode of ['keyboard', 'mouse']) {
        const result = await run(bed, ['--mode', mode], {asNobody: true, setUp: devices});
        assert.deepStrictEqual(result, {code: 1, out: [], errors: [REFUSED]}, mode);
      }
    }));

test(
    'a seat without devices keeps its tap and waits for devices, also unprivileged', asRoot,
    () => withTestbed(async (bed) => {
      bed.shareWithEveryone();
      for (const asNobody of [false, true]) {
        const monitor = startMonitor(bed, ['--mode', 'mouse'], {asNobody});
        try {
          await monitor.waitUntilListening();
        } finally {
          await monitor.stop();
        }
        assert.deepStrictEqual(monitor.ownErrors(), []);
        assert.deepStrictEqual(monitor.sanitizerReports(), []);
      }
    }));

test('devices already set up when the program starts are heard', asRoot, async () => {
  const bed = await InputTestbed.start();
  const keyboard = await bed.add(deviceKinds.keyboard(46));
  const session =
      new Session(bed, startMonitor(bed, ['--mode', 'keyboard'], {setUp: [keyboard]}), 'keyboard');
  try {
    await session.monitor.waitUntilListening();
    await session.waitUntilHeard(keyboard);
    await tapKey(bed, keyboard, KEY.A);
    assert.deepStrictEqual(await session.fence(keyboard), ['true']);
  } finally {
    await session.close();
  }
});
