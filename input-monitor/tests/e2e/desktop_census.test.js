'use strict';
// The real program on a seat that has what real desktops have: power button, lid switch, video
// bus, webcam button, accelerometer, gamepad, tablet pen, touchscreen and a security key that
// types, beside a keyboard and a mouse. Each device gives the words a user would expect of it,
// or none; and a device that makes no word never decides how the program listens.

const test = require('node:test');
const assert = require('node:assert');
const {InputTestbed, startMonitor, sleep} = require('../testbed/testbed');
const {VirtualDisplay} = require('../testbed/virtual_display');
const {addCensus, shareAsUaccess, CENSUS} = require('../testbed/desktop_census');
const {Session, tapKey, click, BUTTON_GAP_MS} = require('./session');
const {EV, KEY, BTN, REL, ABS, SW} = require('../testbed/devices');

const REFUSED = 'QuorvelInputMonitor: CGEvent.tapCreate failed (Input Monitoring permission?)';

const asRoot = {
  skip: process.getuid() !== 0 && 'needs root (setpriv, unshare)'
};

async function press(bed, device, code) {
  await bed.frame(device, [[EV.KEY, code, 1]]);
  await sleep(BUTTON_GAP_MS);
  await bed.frame(device, [[EV.KEY, code, 0]]);
  await sleep(BUTTON_GAP_MS);
}

// A pen comes near, touches the tablet and lifts; then, hovering, presses its second side
// button; then leaves. In one write: libinput takes a pen of most makers out of proximity when it
// hears nothing of it for a moment.
async function penTapAndSideButton(bed, pen) {
  const at = [[EV.ABS, ABS.X, 7000], [EV.ABS, ABS.Y, 4000], [EV.MSC, 0, 0x802]];
  await bed.frames(pen, [
    [[EV.KEY, BTN.TOOL_PEN, 1], ...at],
    [[EV.KEY, BTN.TOUCH, 1], ...at],
    [[EV.KEY, BTN.TOUCH, 0], ...at],
    [[EV.KEY, BTN.STYLUS2, 1], ...at],
    [[EV.KEY, BTN.STYLUS2, 0], ...at],
    [[EV.KEY, BTN.TOOL_PEN, 0]],
  ]);
}

// A finger taps the screen; then two fingers tap it together, which is still one click.
async function screenTaps(bed, screen) {
  const touch = (slot, id, x) => [
      [EV.ABS, ABS.MT_SLOT, slot], [EV.ABS, ABS.MT_TRACKING_ID, id], [EV.ABS, ABS.MT_POSITION_X, x],
      [EV.ABS, ABS.MT_POSITION_Y, 800]];
  const lift = (slot) => [[EV.ABS, ABS.MT_SLOT, slot], [EV.ABS, ABS.MT_TRACKING_ID, -1]];
  await bed.frame(
      screen,
      [...touch(0, 11, 1000), [EV.KEY, BTN.TOUCH, 1], [EV.ABS, ABS.X, 1000], [EV.ABS, ABS.Y, 800]]);
  await bed.frame(screen, [...lift(0), [EV.KEY, BTN.TOUCH, 0]]);
  await sleep(BUTTON_GAP_MS);
  await bed.frame(screen, [
    ...touch(0, 12, 1000), ...touch(1, 13, 1400), [EV.KEY, BTN.TOUCH, 1], [EV.ABS, ABS.X, 1000],
    [EV.ABS, ABS.Y, 800]
  ]);
  await bed.frame(screen, [...lift(0), ...lift(1), [EV.KEY, BTN.TOUCH, 0]]);
  await sleep(BUTTON_GAP_MS);
}

// What a user does with each device, and the words each mode writes for it.
const USES = {
  keyboard: {use: (bed, d) => tapKey(bed, d, KEY.S), keyboard: ['true'], mouse: []},
  securityKey: {
    // A one-time code: six digits and Enter, typed by the key itself.
    use: async (bed, d) => {
      for (const key of [2, 3, 4, 5, 6, 7, KEY.ENTER]) await tapKey(bed, d, key);
    },
    keyboard: Array(7).fill('true'),
    mouse: [],
  },
  mouse: {
    use: async (bed, d) => {
      await click(bed, d, BTN.LEFT);
      await click(bed, d, BTN.RIGHT);
      await bed.frame(d, [[EV.REL, REL.WHEEL, -1]]);
    },
    keyboard: [],
    mouse: ['leftclick', 'rightclick', 'scroll'],
  },
  powerButton: {use: (bed, d) => tapKey(bed, d, KEY.POWER), keyboard: [], mouse: []},
  videoBus: {
    use: async (bed, d) => {
      for (const key of [KEY.BRIGHTNESSUP, KEY.BRIGHTNESSDOWN, KEY.SWITCHVIDEOMODE])
        await tapKey(bed, d, key);
    },
    keyboard: [],
    mouse: [],
  },
  cameraButton: {use: (bed, d) => tapKey(bed, d, KEY.CAMERA), keyboard: [], mouse: []},
  lidSwitch: {
    use: async (bed, d) => {
      await bed.frame(d, [[EV.SW, SW.LID, 1]]);
      await bed.frame(d, [[EV.SW, SW.LID, 0]]);
    },
    keyboard: [],
    mouse: [],
  },
  accelerometer: {
    use: async (bed, d) => {
      for (const z of [250, -250, 250])
        await bed.frame(d, [[EV.ABS, ABS.X, 12], [EV.ABS, ABS.Y, -30], [EV.ABS, ABS.Z, z]]);
    },
    keyboard: [],
    mouse: [],
  },
  gamepad: {
    use: async (bed, d) => {
      for (const button of [BTN.SOUTH, BTN.EAST, BTN.START]) await press(bed, d, button);
      await bed.frame(d, [[EV.ABS, ABS.X, 20000], [EV.ABS, ABS.HAT0Y, 1]]);
      await bed.frame(d, [[EV.ABS, ABS.X, 0], [EV.ABS, ABS.HAT0Y, 0]]);
    },
    keyboard: [],
    mouse: [],
  },
  tabletPen: {use: penTapAndSideButton, keyboard: [], mouse: ['leftclick', 'rightclick']},
  touchscreen: {use: screenTaps, keyboard: [], mouse: ['leftclick', 'leftclick']},
};

test(
    'as root, every device of a desktop gives the words a user expects of it, or none', asRoot,
    async (t) => {
      for (const mode of ['keyboard', 'mouse']) {
        await t.test(`${mode} mode`, async () => {
          const bed = await InputTestbed.start();
          let session;
          try {
            const devices = await addCensus(bed, 80);
            const monitor = startMonitor(bed, ['--mode', mode], {setUp: Object.values(devices)});
            session = new Session(bed, monitor, mode);
            await monitor.waitUntilListening();
            const marker = mode === 'keyboard' ? devices.keyboard : devices.mouse;
            await session.waitUntilHeard(marker);
            for (const kind of CENSUS) {
              await USES[kind].use(bed, devices[kind]);
              assert.deepStrictEqual(await session.fence(marker), USES[kind][mode], kind);
            }
          } finally {
            if (session)
              await session.close();
            else
              await bed.close();
          }
        });
      }
    });

// The user of an X desktop outside the input group: uaccess lets them read the gamepad alone.
// Reading it must not pass for hearing the user: without an X server there is nothing to hear,
// with one the X server is heard.
test(
    'as a user whom uaccess lets read only the gamepad, the X server is heard, or nothing', asRoot,
    async (t) => {
      const display = await VirtualDisplay.start();
      try {
        for (const withX of [false, true]) {
          await t.test(withX ? 'with an X server' : 'without an X server', async () => {
            const bed = await InputTestbed.start();
            try {
              const devices = await addCensus(bed, 80);
              shareAsUaccess(bed, devices);
              const options = {
                asNobody: true,
                setUp: Object.values(devices),
                env: withX ? {DISPLAY: display.name} : {},
              };
              const check = startMonitor(bed, ['--check'], options);
              assert.strictEqual((await check.exited).code, 0);
              await check.out.waitFor(() => true, 1000, 'output');
              assert.deepStrictEqual(check.out.lines, [withX ? 'granted' : 'denied']);
              assert.deepStrictEqual(check.sanitizerReports(), []);

              const monitor = startMonitor(bed, ['--mode', 'keyboard'], options);
              if (!withX) {
                assert.strictEqual((await monitor.exited).code, 1);
                await monitor.err.waitFor(() => true, 1000, 'errors');
                assert.deepStrictEqual(monitor.ownErrors(), [REFUSED]);
                assert.deepStrictEqual(monitor.sanitizerReports(), []);
                return;
              }
              try {
                // Three key presses on the X server are three lines, however long the first
                // takes to be heard; the gamepad's buttons are none.
                await USES.gamepad.use(bed, devices.gamepad);
                for (const deadline = Date.now() + 20000; monitor.out.lines.length === 0;) {
                  await display.xdotool('key', 'a');
                  await monitor.out.waitFor((lines) => lines.length > 0, 300, 'a key')
                      .catch((error) => {
                        if (Date.now() > deadline) throw error;
                      });
                }
                const heard = monitor.out.lines.length;
                await display.xdotool('key', 'b', 'c', 'd');
                await monitor.out.waitFor((lines) => lines.length >= heard + 3, 20000, 'keys');
                assert.ok(monitor.out.lines.every((line) => line === 'true'));
              } finally {
                await monitor.stop();
              }
              assert.deepStrictEqual(monitor.sanitizerReports(), []);
            } finally {
              await bed.close();
            }
          });
        }
      } finally {
        await display.stop();
      }
    });
