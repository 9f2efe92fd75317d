'use strict';
// The real program on a machine without some of the desktop libraries it loads when a path needs
// them: a preload refuses their sonames as the loader refuses a library that is not installed.
// A path without its libraries cannot be heard; --check answers as for any such path, a refused
// tap's one message names what is missing, and the paths whose libraries are there still hear.

const test = require('node:test');
const assert = require('node:assert');
const {execFileSync} = require('child_process');
const {InputTestbed, isRoot, startMonitor} = require('../testbed/testbed');
const {VirtualDisplay} = require('../testbed/virtual_display');
const {Session, tapKey} = require('./session');
const {deviceKinds, KEY} = require('../testbed/devices');

const REFUSED = 'QuorvelInputMonitor: CGEvent.tapCreate failed (Input Monitoring permission?)';
const DESKTOP_LIBRARIES = [
  'libinput.so.10', 'libudev.so.1', 'libsystemd.so.0', 'libX11.so.6', 'libXi.so.6', 'libXrandr.so.2'
];
const ROOT = 0;

// Devices set up at start and a private /run (logind's records) need root.
const asRoot = {
  skip: !isRoot && 'needs root (a private /run, setpriv)'
};

function refusing(libraries, options) {
  return {
    ...options,
    preload: [process.env.QV_LIBRARY_REFUSAL_SHIM],
    env: {...options.env, QV_REFUSED_LIBRARIES: libraries.join(' ')},
  };
}

async function finished(monitor) {
  const {code} = await monitor.exited;
  await monitor.out.waitFor(() => true, 1000, 'output');  // let the last data event land
  await monitor.err.waitFor(() => true, 1000, 'errors');
  assert.deepStrictEqual(monitor.sanitizerReports(), []);
  return {code, out: monitor.out.lines, errors: monitor.ownErrors()};
}

test('the program needs none of the desktop libraries to start', () => {
  const dynamic = execFileSync('readelf', ['-d', process.env.QV_INPUT_MONITOR], {encoding: 'utf8'});
  const needed = [...dynamic.matchAll(/\(NEEDED\)\s+Shared library: \[(.+)\]/g)].map((m) => m[1]);
  assert.ok(needed.includes('libc.so.6'), needed.join(' '));
  assert.deepStrictEqual(needed.filter((name) => DESKTOP_LIBRARIES.includes(name)), []);
});

test(
    'a path without its libraries is not heard: --check and the refused tap say so', asRoot,
    async (t) => {
      const display = await VirtualDisplay.start();
      try {
        const cases = [
          {name: 'no libinput, no X server', refused: ['libinput.so.10'], check: 'unknown'},
          {name: 'no libudev, no X server', refused: ['libudev.so.1'], check: 'unknown'},
          {
            name: 'no libinput nor libX11, with an X server',
            refused: ['libinput.so.10', 'libX11.so.6'],
            display: true,
            check: 'unknown'
          },
          ...['libX11.so.6', 'libXi.so.6', 'libXrandr.so.2'].map(
              (library) => ({
                name: `unreadable devices, an X server, no ${library}`,
                refused: [library],
                display: true,
                asNobody: true,
                check: 'denied'
              })),
          {
            // A library of the right name that lacks the functions the program calls.
            name: 'no libinput, an X server, a libXi without its functions',
            refused: ['libinput.so.10'],
            functionless: true,
            display: true,
            check: 'unknown',
            missing: 'libinput.so.10, libXi.so.6 (no XIQueryVersion)'
          },
          {
            name: 'logind running, no libsystemd',
            refused: ['libsystemd.so.0'],
            logind: {activeUid: ROOT},
            display: true,
            check: 'unknown'
          },
        ];
        for (const c of cases) {
          await t.test(c.name, async () => {
            const bed = await InputTestbed.start();
            try {
              const devices =
                  [await bed.add(deviceKinds.keyboard(80)), await bed.add(deviceKinds.mouse(81))];
              if (c.asNobody) bed.shareWithEveryone();
              const options = refusing(c.refused, {
                asNobody: c.asNobody,
                setUp: devices,
                logind: c.logind,
                env: {
                  ...(c.display ? {DISPLAY: display.name} : {}),
                  ...(c.functionless ? {LD_LIBRARY_PATH: process.env.QV_FUNCTIONLESS_LIBRARIES} :
                                       {}),
                },
              });
              const probe = await finished(startMonitor(bed, ['--check'], options));
              assert.deepStrictEqual(probe, {code: 0, out: [c.check], errors: []});
              const refusal = `${REFUSED}; missing: ${c.missing || c.refused.join(', ')}`;
              for (const mode of ['keyboard', 'mouse']) {
                const result = await finished(startMonitor(bed, ['--mode', mode], options));
                assert.deepStrictEqual(result, {code: 1, out: [], errors: [refusal]}, mode);
              }
            } finally {
              await bed.close();
            }
          });
        }
      } finally {
        await display.stop();
      }
    });

test('without libinput the X server is heard instead', asRoot, async () => {
  const display = await VirtualDisplay.start();
  const bed = await InputTestbed.start();
  try {
    const devices = [await bed.add(deviceKinds.mouse(82))];
    const options = refusing(['libinput.so.10'], {setUp: devices, env: {DISPLAY: display.name}});
    const probe = await finished(startMonitor(bed, ['--check'], options));
    assert.deepStrictEqual(probe, {code: 0, out: ['granted'], errors: []});
    const monitor = startMonitor(bed, ['--mode', 'mouse'], options);
    try {
      await monitor.waitUntilListening();
      // A click made before the program asked for raw events is lost: click until one is heard.
      for (const deadline = Date.now() + 20000; monitor.out.lines.length === 0;) {
        await display.xdotool('click', '3');
        await monitor.out.waitFor((lines) => lines.length > 0, 300, 'rightclick').catch((error) => {
          if (Date.now() > deadline) throw error;
        });
      }
      assert.ok(monitor.out.lines.every((line) => line === 'rightclick'), monitor.out.lines);
    } finally {
      await monitor.stop();
    }
    assert.deepStrictEqual(monitor.ownErrors(), []);
    assert.deepStrictEqual(monitor.sanitizerReports(), []);
  } finally {
    await bed.close();
    await display.stop();
  }
});

test(
    'without libsystemd or the X libraries, the devices are heard where logind does not run',
    asRoot, async () => {
      const display = await VirtualDisplay.start();
      const bed = await InputTestbed.start();
      const keyboard = await bed.add(deviceKinds.keyboard(83));
      const options = refusing(
          ['libsystemd.so.0', 'libX11.so.6', 'libXi.so.6', 'libXrandr.so.2'],
          {setUp: [keyboard], env: {DISPLAY: display.name}});
      const session =
          new Session(bed, startMonitor(bed, ['--mode', 'keyboard'], options), 'keyboard');
      try {
        await session.monitor.waitUntilListening();
        await session.waitUntilHeard(keyboard);
        await tapKey(bed, keyboard, KEY.S);
        assert.deepStrictEqual(await session.fence(keyboard), ['true']);
      } finally {
        await session.close();
        await display.stop();
      }
      assert.deepStrictEqual(session.monitor.ownErrors(), []);
    });
