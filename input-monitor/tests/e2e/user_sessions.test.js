'use strict';
// Whose input is counted: with logind running, only while seat0's active session belongs to the
// program's own user; without logind, always. The real program with a /run of its own in which
// the test plays logind, switching sessions the way logind records them.

const test = require('node:test');
const assert = require('node:assert');
const {InputTestbed, isRoot, sessionCgroupRoot, startMonitor} = require('../testbed/testbed');
const {Session, click, sleep, DEVICE_GAP_MS} = require('./session');
const {X11Session} = require('./x11_session');
const {VirtualDisplay} = require('../testbed/virtual_display');
const {deviceKinds, EV, KEY, BTN, REL} = require('../testbed/devices');

const asRoot = {
  skip: !isRoot && 'needs root (a private /run, setpriv)'
};
// Running the program in a session of logind's also needs a cgroup hierarchy the test may change.
const inSessions = {
  skip: (!isRoot && 'needs root (a private /run, setpriv, cgroups)') ||
      (!sessionCgroupRoot() && 'no cgroup v2 hierarchy the test may change')
};

const ROOT = 0;
const NOBODY = 65534;
const OTHER_USER = 1000;

async function clicksAndWheel(bed, mouse) {
  await click(bed, mouse, BTN.LEFT);
  await click(bed, mouse, BTN.RIGHT);
  await bed.frame(mouse, [[EV.REL, REL.WHEEL, 1]]);
}
const CLICKS_AND_WHEEL = ['leftclick', 'rightclick', 'scroll'];

// Input that must stay unheard, on a device that is then unplugged: once the program has closed
// it, every bit of that input was either read (and must have been silenced) or is gone.
async function unheardInput(session, mouse) {
  const {bed, monitor} = session;
  await click(bed, mouse, BTN.RIGHT);
  await bed.frame(mouse, [[EV.REL, REL.WHEEL, -3]]);
  await click(bed, mouse, BTN.RIGHT);
  await monitor.unplug(bed, mouse);
}

// Counting again once `mouse` is heard: nothing of the unheard input came out since line `from`
// (the markers that make a mouse heard are left clicks), and clicks and the wheel count.
async function assertCountingAgain(session, mouse, from = 0) {
  await session.waitUntilHeard(mouse);
  assert.deepStrictEqual(session.lines.slice(from).filter((line) => line !== 'leftclick'), []);
  await clicksAndWheel(session.bed, mouse);
  assert.deepStrictEqual(await session.fence(mouse), CLICKS_AND_WHEEL);
}

test('who is counted from the start, by the seat\'s active session', asRoot, async (t) => {
  const cases = [
    {name: 'no logind', counted: true},
    {
      name: 'logind\'s files left without systemd',
      logind: {activeUid: OTHER_USER, systemd: false},
      counted: true
    },
    {name: 'own session active', logind: {activeUid: ROOT}, counted: true},
    {name: 'another user\'s session active', logind: {activeUid: OTHER_USER}, counted: false},
    {name: 'no session active', logind: {activeUid: null}, counted: false},
    {
      name: 'unprivileged, own session active',
      asNobody: true,
      logind: {activeUid: NOBODY},
      counted: true
    },
    {
      name: 'unprivileged, root\'s session active',
      asNobody: true,
      logind: {activeUid: ROOT},
      counted: false
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      // Two mice, there and readable (also unprivileged) from the start: one for input that may
      // be unheard, one to hear from afterwards.
      const bed = await InputTestbed.start();
      const mice = [await bed.add(deviceKinds.mouse(60)), await bed.add(deviceKinds.mouse(61))];
      for (const mouse of mice) bed.shareDevice(mouse);
      bed.shareWithEveryone();
      const options = {logind: c.logind, asNobody: c.asNobody, setUp: mice};
      const session = new Session(bed, startMonitor(bed, ['--mode', 'mouse'], options), 'mouse');
      try {
        await session.monitor.waitUntilListening();
        if (c.counted) {
          await session.waitUntilHeard(mice[0]);
          await clicksAndWheel(bed, mice[0]);
          assert.deepStrictEqual(await session.fence(mice[0]), CLICKS_AND_WHEEL);
          return;
        }
        await unheardInput(session, mice[0]);
        await session.monitor.switchSession(c.asNobody ? NOBODY : ROOT);
        await assertCountingAgain(session, mice[1]);
      } finally {
        await session.close();
      }
    });
  }
});

test(
    'switching to another user\'s session silences the program, switching back resumes it', asRoot,
    async () => {
      const session = await Session.start('mouse', {logind: {activeUid: ROOT}});
      try {
        const mouse = await session.plug(deviceKinds.mouse(62));
        await clicksAndWheel(session.bed, mouse);
        assert.deepStrictEqual(await session.fence(mouse), CLICKS_AND_WHEEL);

        const switchedAt = session.lines.length;
        await session.monitor.switchSession(OTHER_USER);
        await unheardInput(session, mouse);
        await session.monitor.switchSession(ROOT);
        const another = await session.bed.add(deviceKinds.mouse(63));
        await session.bed.plug(another);
        await assertCountingAgain(session, another, switchedAt);
      } finally {
        await session.close();
      }
    });

test(
    'another user\'s session stops a running key repeat and starts none; back, keys repeat', asRoot,
    async () => {
      const session = await Session.start('keyboard', {logind: {activeUid: ROOT}});
      try {
        const {bed, monitor} = session;
        const keyboard = await session.plug(deviceKinds.keyboard(64));
        const repeating = () => monitor.armedTimers().some((timer) => timer.period > 0n);

        await bed.frame(keyboard, [[EV.KEY, KEY.F, 1]]);
        await session.waitForLineCount(session.baseline + 3);
        assert.ok(repeating());
        await monitor.switchSession(OTHER_USER);
        assert.ok(!repeating(), 'the running repeat stopped');

        await bed.frame(keyboard, [[EV.KEY, KEY.F, 0]]);
        await bed.frame(keyboard, [[EV.KEY, KEY.D, 1]]);
        await monitor.waitUntilListening();
        assert.ok(!repeating(), 'no repeat for a key pressed in the other session');
        await bed.frame(keyboard, [[EV.KEY, KEY.D, 0]]);

        await monitor.switchSession(ROOT);
        const before = session.lines.length;
        await bed.frame(keyboard, [[EV.KEY, KEY.S, 1]]);
        await session.waitForLineCount(before + 3);
        assert.ok(repeating());
        await bed.frame(keyboard, [[EV.KEY, KEY.S, 0]]);
      } finally {
        await session.close();
      }
    });

// The devices heard are those of the user's own seat, and its active session decides; seat0,
// whose active session is another user's, and its devices play no part. (The program is in no
// session here: the user's graphical session counts, as for a host started as a user service.)
test('the devices of the own seat are heard when the own session sits on another seat', asRoot,
     async () => {
       const bed = await InputTestbed.start();
       const own = await bed.add({...deviceKinds.mouse(66), seat: 'seat1'});
       const seat0 = await bed.add(deviceKinds.mouse(67));
       const logind = {
         activeUid: OTHER_USER,
         seats: {seat1: ROOT},
         sessions: {s5: {uid: ROOT, seat: 'seat1'}},
         users: {[ROOT]: 's5'},
       };
       const session = new Session(
           bed, startMonitor(bed, ['--mode', 'mouse'], {logind, setUp: [own, seat0]}), 'mouse');
       try {
         await session.monitor.waitUntilListening();
         assert.strictEqual(session.monitor.openDevices(), 1, 'the own seat\'s mouse alone is open');
         await session.waitUntilHeard(own);
         await clicksAndWheel(bed, own);
         assert.deepStrictEqual(await session.fence(own), CLICKS_AND_WHEEL);
       } finally {
         await session.close();
       }
     });

// A session without a seat (xrdp, VNC) has no devices of its own, even for a user who may read
// seat0's: its own X server is heard, and seat0's devices are not.
test('a session without a seat hears its own X server, not seat0\'s devices', asRoot, async () => {
  const display = await VirtualDisplay.start();
  const bed = await InputTestbed.start();
  try {
    const mouse = await bed.add(deviceKinds.mouse(68));
    const options = {
      logind: {activeUid: OTHER_USER, sessions: {r4: {uid: ROOT}}, users: {[ROOT]: 'r4'}},
      setUp: [mouse],
      env: {DISPLAY: display.name},
    };
    const probe = startMonitor(bed, ['--check'], options);
    assert.strictEqual((await probe.exited).code, 0);
    await probe.out.waitFor(() => true, 1000, 'output');
    assert.deepStrictEqual(probe.out.lines, ['granted']);

    const monitor = startMonitor(bed, ['--mode', 'mouse'], options);
    try {
      await monitor.waitUntilListening();
      assert.strictEqual(monitor.openDevices(), 0, 'no device of seat0 is open');
      // seat0's right clicks go first each round; were they heard, a rightclick would come first.
      for (const deadline = Date.now() + 20000; monitor.out.lines.length === 0;) {
        await click(bed, mouse, BTN.RIGHT);
        await display.xdotool('click', '1');
        await monitor.out.waitFor((lines) => lines.length > 0, 300, 'a click')
            .catch((error) => {
              if (Date.now() > deadline) throw error;
            });
      }
      assert.ok(monitor.out.lines.every((line) => line === 'leftclick'), monitor.out.lines);
    } finally {
      await monitor.stop();
    }
    assert.deepStrictEqual(monitor.sanitizerReports(), []);
  } finally {
    await bed.close();
    await display.stop();
  }
});

// A locked screen takes the user's password: logind's LockedHint of the session that decides holds
// every word back, as another user's session does, and a key held across the lock stops repeating.
test('while the own session is locked, keys and clicks are not counted', asRoot, async () => {
  const session = await Session.start('keyboard', {logind: {activeUid: ROOT}});
  try {
    const {bed, monitor} = session;
    const keyboard = await session.plug(deviceKinds.keyboard(65));
    const repeating = () => monitor.armedTimers().some((timer) => timer.period > 0n);

    await bed.frame(keyboard, [[EV.KEY, KEY.F, 1]]);
    await session.waitForLineCount(session.baseline + 3);
    await monitor.lockSession(`c${ROOT}`, true);
    assert.ok(!repeating(), 'the running repeat stopped');
    await bed.frame(keyboard, [[EV.KEY, KEY.F, 0]]);
    await sleep(DEVICE_GAP_MS);  // the last repeats written before the lock come through the pipe
    const lockedAt = session.lines.length;
    for (const key of [KEY.S, KEY.D, KEY.A, KEY.ENTER]) {
      await bed.frame(keyboard, [[EV.KEY, key, 1]]);
      await bed.frame(keyboard, [[EV.KEY, key, 0]]);
    }
    await monitor.waitUntilListening();
    await monitor.lockSession(`c${ROOT}`, false);
    const beforeLock = session.lines.slice(session.baseline, lockedAt);
    assert.deepStrictEqual(await session.fence(keyboard), beforeLock, 'nothing typed while locked');
    await bed.frame(keyboard, [[EV.KEY, KEY.S, 1]]);
    await bed.frame(keyboard, [[EV.KEY, KEY.S, 0]]);
    assert.deepStrictEqual(await session.fence(keyboard), ['true']);
  } finally {
    await session.close();
  }
});

// On the X server path, the program started with `options`: clicks and the wheel while
// `away(monitor)` holds stay unheard, and count again after `back(monitor)`. X11Session runs the
// program unprivileged, so that it hears the X server.
async function heardOnlyInOwnSession(options, away, back) {
  const session = await X11Session.start('mouse', options);
  try {
    await away(session.monitor);
    await session.xdotool('click', '1', 'click', '3', 'click', '5');
    // A round trip through the server: the clicks have reached the program's connection.
    await session.xdotool('getmouselocation');
    await back(session.monitor);
    assert.deepStrictEqual(await session.fence(), []);
    await session.xdotool('click', '3', 'click', '5');
    assert.deepStrictEqual(await session.fence(), ['rightclick', 'scroll']);
  } finally {
    await session.close();
  }
}

test(
    'the X server path keeps to the own session as well', asRoot,
    () => heardOnlyInOwnSession(
        {logind: {activeUid: NOBODY}}, (monitor) => monitor.switchSession(OTHER_USER),
        (monitor) => monitor.switchSession(NOBODY)));

// The X server path follows the session the program runs in: its seat, or, without a seat, the
// session itself. The other seats and seat0 belong to another user throughout. sd-login cannot
// find a process's session under umockdev: the program meets this machine's own seat, whose
// devices nobody may read.
test(
    'on the X server path, the own session\'s seat decides', inSessions,
    () => heardOnlyInOwnSession(
        {
          logind: {
            activeUid: OTHER_USER,
            seats: {seat1: NOBODY},
            sessions: {s1: {uid: NOBODY, seat: 'seat1'}},
            inSession: 's1'
          },
          umockdev: false
        },
        (monitor) => monitor.switchSession(OTHER_USER, 'seat1'),
        (monitor) => monitor.switchSession(NOBODY, 'seat1')));

test(
    'on the X server path, a session without a seat (remote desktop, ssh -X) counts while it ' +
        'lives',
    inSessions,
    () => heardOnlyInOwnSession(
        {
          logind: {activeUid: OTHER_USER, sessions: {r2: {uid: NOBODY}}, inSession: 'r2'},
          umockdev: false
        },
        (monitor) => monitor.changeSession('r2', {uid: NOBODY, state: 'closing'}),
        (monitor) => monitor.changeSession('r2', {uid: NOBODY, state: 'active'})));

test(
    'on the X server path, a locked session is not counted either', asRoot,
    () => heardOnlyInOwnSession(
        {logind: {activeUid: NOBODY}}, (monitor) => monitor.lockSession(`c${NOBODY}`, true),
        (monitor) => monitor.lockSession(`c${NOBODY}`, false)));

test(
    'on the X server path, a session without a seat is not counted while it is locked',
    inSessions,
    () => heardOnlyInOwnSession(
        {
          logind: {activeUid: OTHER_USER, sessions: {r2: {uid: NOBODY}}, inSession: 'r2'},
          umockdev: false
        },
        (monitor) => monitor.lockSession('r2', true),
        (monitor) => monitor.lockSession('r2', false)));

// The demo, started by root at a user's desktop, runs the program with root's rights and the real
// user id of the seat's active user. The loader then ignores preloaded libraries (umockdev's
// too): this machine's own seat, and the X server, stand for the desktop.
test(
    'root with the real id of the seat\'s active user counts as that user', asRoot,
    () => heardOnlyInOwnSession(
        {logind: {activeUid: NOBODY}, realUid: NOBODY, umockdev: false},
        (monitor) => monitor.switchSession(OTHER_USER), (monitor) => monitor.switchSession(NOBODY)));
