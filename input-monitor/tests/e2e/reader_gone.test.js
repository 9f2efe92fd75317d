'use strict';
// The program ends on its own once the reader of its standard output is gone (a host killed
// outright, a crash), even while no input arrives or the session rule holds words back, and it
// ends the way a write to the closed pipe would end it: by SIGPIPE. Standard output as a pipe
// (a FIFO here) and as a socket (Node.js's pipes to a child), on both paths; a closed standard
// output ends it at once; a file changes nothing.

const test = require('node:test');
const assert = require('node:assert');
const {execFileSync, spawn} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {InputTestbed, isRoot, startMonitor, sleep} = require('../testbed/testbed');
const {Session, click} = require('./session');
const {X11Session} = require('./x11_session');
const {deviceKinds, BTN} = require('../testbed/devices');

const asRoot = {skip: !isRoot && 'needs root (a private /run, setpriv)'};
const DEADLINE_MS = 20000;
const BROKEN_PIPE = {code: null, signal: 'SIGPIPE'};
const OTHER_USER = 1000;

function within(promise, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), DEADLINE_MS);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// A FIFO whose reading end the test holds: the program's standard output is a plain pipe.
function fifo(t) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-reader-'));
  t.after(() => fs.rmSync(folder, {recursive: true, force: true}));
  const file = path.join(folder, 'words');
  execFileSync('mkfifo', [file]);
  const reader = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
  const writer = fs.openSync(file, fs.constants.O_WRONLY);
  return {reader, writer};
}

// The program with a mouse it holds open, its words going to `stdout` (a pipe when not given).
async function monitorWithMouse(bed, {logind, stdout} = {}) {
  const mouse = await bed.add(deviceKinds.mouse(80));
  const monitor = startMonitor(bed, ['--mode', 'mouse'], {logind, stdout});
  await monitor.waitUntilListening();
  await bed.plug(mouse);
  const deadline = Date.now() + DEADLINE_MS;
  while (monitor.openDevices() === 0) {
    if (Date.now() > deadline) throw new Error('the program never opened the mouse');
    await sleep(10);
  }
  await monitor.waitUntilListening();
  return {monitor, mouse};
}

test('the device path ends by SIGPIPE once its reader is gone, input or not', asRoot, async (t) => {
  const cases = [
    {name: 'a socket whose reader closes it', output: 'socket'},
    {name: 'a pipe whose reader closes it', output: 'pipe'},
    {
      name: 'a socket, while another user\'s session holds the words back',
      output: 'socket',
      logind: {activeUid: OTHER_USER}
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const bed = await InputTestbed.start();
      t.after(() => bed.close());
      const pipe = c.output === 'pipe' ? fifo(t) : null;
      const {monitor} =
          await monitorWithMouse(bed, {logind: c.logind, stdout: pipe ? pipe.writer : 'pipe'});
      t.after(() => monitor.stop());
      if (pipe) {
        fs.closeSync(pipe.writer);
        fs.closeSync(pipe.reader);
      } else {
        monitor.child.stdout.destroy();
      }
      assert.deepStrictEqual(await within(monitor.exited, 'the program to end'), BROKEN_PIPE);
      assert.deepStrictEqual(monitor.sanitizerReports(), []);
    });
  }
});

test('the X server path ends by SIGPIPE once its reader is gone', asRoot, async (t) => {
  const session = await X11Session.start('mouse');
  t.after(() => session.close());
  session.monitor.child.stdout.destroy();
  assert.deepStrictEqual(await within(session.monitor.exited, 'the program to end'), BROKEN_PIPE);
});

test('a closed standard output ends the program at once', async () => {
  const program = process.env.QV_INPUT_MONITOR;
  const child = spawn('sh', ['-c', 'exec "$0" --mode mouse >&-', program], {stdio: 'ignore'});
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({code, signal})));
  assert.deepStrictEqual(await within(exited, 'the program to end'), BROKEN_PIPE);
});

test('a file as standard output changes nothing: the words keep coming', asRoot, async (t) => {
  const bed = await InputTestbed.start();
  t.after(() => bed.close());
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-words-'));
  t.after(() => fs.rmSync(folder, {recursive: true, force: true}));
  const file = path.join(folder, 'words');
  const writer = fs.openSync(file, 'w');
  const {monitor, mouse} = await monitorWithMouse(bed, {stdout: writer});
  t.after(() => monitor.stop());
  fs.closeSync(writer);  // nobody holds the file open but the program
  const deadline = Date.now() + DEADLINE_MS;
  while (!fs.readFileSync(file, 'utf8').includes('leftclick\n')) {
    if (Date.now() > deadline) throw new Error('no word reached the file');
    await click(bed, mouse, BTN.LEFT);
    await sleep(100);
  }
  assert.strictEqual(monitor.child.exitCode, null);
  assert.strictEqual(monitor.child.signalCode, null);
});
