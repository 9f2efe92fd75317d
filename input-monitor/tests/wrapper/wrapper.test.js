'use strict';
// The wrapper a host uses to run QuorvelInputMonitor (monitor.js): what it reports and that the
// program never outlives a stop() or its host. The real program where it can produce the case,
// a stand-in (stand_in.sh) where it cannot.

const test = require('node:test');
const assert = require('node:assert/strict');
const {spawn} = require('node:child_process');
const {once} = require('node:events');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const {check, monitor} = require('../../monitor');
const {unrunnableCopy} = require('./unrunnable');

const program = process.env.QV_INPUT_MONITOR;
if (!program) throw new Error('QV_INPUT_MONITOR is not set (run the suites through ctest)');
const standIn = path.join(__dirname, 'stand_in.sh');
const BAD_MODE = 'QuorvelInputMonitor: missing or invalid --mode (expected: keyboard|mouse)';
const REFUSED = 'QuorvelInputMonitor: CGEvent.tapCreate failed (Input Monitoring permission?)';

// Runs monitor() until the program ends; resolves with the words and the exit report.
function runToEnd(binary, mode) {
  return new Promise((resolve) => {
    const words = [];
    const activity = monitor(binary, mode);
    activity.on('activity', (word) => words.push(word));
    activity.on('exit', (exit) => resolve({words, exit}));
  });
}

// Ended, or ended and not yet reaped by its new parent.
function isAlive(pid) {
  try {
    return !/^\S+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

// `promise`, or a rejection naming `what` if it has not settled in 20 s.
function within(promise, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), 20000);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

async function waitUntilEnded(pid) {
  const deadline = Date.now() + 20000;
  while (isAlive(pid)) {
    if (Date.now() > deadline) throw new Error(`process ${pid} is still running`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

test('check() resolves with the program\'s word and rejects anything else', async () => {
  assert.ok(['granted', 'denied', 'unknown'].includes(await check(program)));
  await assert.rejects(check(standIn), /unexpected answer "maybe\\n"/);
  await assert.rejects(check(path.join(os.tmpdir(), 'qv-no-such-program')), /ENOENT/);
});

test('the program\'s end is reported once, in plain terms', async (t) => {
  const notAProgram = path.join(__dirname, 'host.js');  // not executable
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-unrunnable-'));
  t.after(() => fs.rmSync(folder, {recursive: true, force: true}));
  const unrunnable = unrunnableCopy(program, folder);
  const cases = [
    {
      binary: program,
      mode: 'Keyboard',
      exit: {reason: 'bad-mode', code: 2, message: `bad mode: ${BAD_MODE}`},
    },
    {
      binary: program,
      mode: undefined,
      exit: {reason: 'bad-mode', code: 2, message: `bad mode: ${BAD_MODE}`},
    },
    {
      binary: standIn,
      mode: 'refused',
      exit: {
        reason: 'not-permitted',
        code: 1,
        message: `input monitoring is not permitted: ${REFUSED}`,
      },
    },
    {
      binary: standIn,
      mode: 'killed',
      exit: {reason: 'signal', signal: 'SIGKILL', message: 'the program was killed by SIGKILL'},
    },
    {
      binary: standIn,
      mode: 'exits',
      exit: {reason: 'exited', code: 3, message: 'the program ended with exit code 3'},
    },
    {
      binary: unrunnable.file,
      mode: 'keyboard',
      // The loader's own message, quoted.
      exit: {reason: 'exited', code: 127},
      message: new RegExp(
          '^the program ended with exit code 127: .*error while loading shared libraries: ' +
          `${unrunnable.missing.replace(/\./g, '\\.')}`),
    },
    {binary: path.join(os.tmpdir(), 'qv-no-such-program'), mode: 'keyboard', spawnError: 'ENOENT'},
    {binary: notAProgram, mode: 'keyboard', spawnError: 'EACCES'},
  ];
  for (const c of cases) {
    const {words, exit} = await runToEnd(c.binary, c.mode);
    assert.deepEqual(words, [], `${c.binary} ${c.mode}`);
    if (c.spawnError) {
      assert.equal(exit.reason, 'spawn-failed');
      assert.match(
          exit.message, new RegExp(`^the program could not be started: .*${c.spawnError}`));
    } else if (c.message) {
      const {message, ...rest} = exit;
      assert.deepEqual(rest, c.exit, `${c.binary} ${c.mode}`);
      assert.match(message, c.message);
    } else {
      assert.deepEqual(exit, c.exit, `${c.binary} ${c.mode}`);
    }
  }
});

test('words pass through as the program writes them; stop() ends the program', async () => {
  const activity = monitor(standIn, 'words');
  const words = [];
  activity.on('activity', (word) => {
    words.push(word);
    if (words.length === 4) activity.stop();
  });
  const exit = await new Promise((resolve) => activity.on('exit', resolve));
  assert.deepEqual(words, ['true', 'leftclick', 'scroll', 'rightclick']);
  assert.deepEqual(exit, {reason: 'stopped', message: 'stopped by the host'});
  assert.equal(isAlive(activity.pid), false);
  activity.stop();  // again, after the end: nothing happens
});

test('stop() ends the real program while it waits for input', async () => {
  const activity = monitor(program, 'mouse');
  const ended = new Promise((resolve) => activity.on('exit', resolve));
  activity.stop();
  assert.deepEqual(await ended, {reason: 'stopped', message: 'stopped by the host'});
  assert.equal(isAlive(activity.pid), false);
});

test('the program ends with its host, however the host ends', async (t) => {
  const cases = [
    {how: 'exit', end: {code: 0, signal: null}},
    {how: 'throw', end: {code: 1, signal: null}},
    {how: 'signal', signal: 'SIGTERM', end: {code: null, signal: 'SIGTERM'}},
    {how: 'signal', signal: 'SIGINT', end: {code: null, signal: 'SIGINT'}},
    {how: 'signal', signal: 'SIGHUP', end: {code: null, signal: 'SIGHUP'}},
    {how: 'handled', signal: 'SIGTERM', end: {code: 3, signal: null}},
    // Killed outright: nothing of the host runs; the program sees its reader gone.
    {how: 'signal', signal: 'SIGKILL', end: {code: null, signal: 'SIGKILL'}},
  ];
  for (const c of cases) {
    await t.test(`${c.how} ${c.signal || ''}`, async () => {
      const host = spawn(
          process.execPath, [path.join(__dirname, 'host.js'), program, c.how],
          {stdio: ['ignore', 'pipe', 'pipe']});
      const ended =
          new Promise((resolve) => host.on('exit', (code, signal) => resolve({code, signal})));
      const [line] = await once(readline.createInterface({input: host.stdout}), 'line');
      const pid = Number(line);
      assert.ok(pid > 0, line);
      t.after(() => isAlive(pid) && process.kill(pid, 'SIGKILL'));
      t.after(() => host.kill('SIGKILL'));
      if (c.signal) host.kill(c.signal);
      assert.deepEqual(await within(ended, 'the host to end'), c.end);
      await waitUntilEnded(pid);
    });
  }
});

test('a Ctrl-C in the host\'s terminal reaches the host alone, which decides', async (t) => {
  // The terminal sends SIGINT to its foreground process group: the host's, here.
  const host = spawn(
      process.execPath, [path.join(__dirname, 'host.js'), program, 'ctrl-c'],
      {stdio: ['ignore', 'pipe', 'pipe'], detached: true});
  t.after(() => host.kill('SIGKILL'));
  const ended =
      new Promise((resolve) => host.on('exit', (code, signal) => resolve({code, signal})));
  const lines = readline.createInterface({input: host.stdout})[Symbol.asyncIterator]();
  const pid = Number((await lines.next()).value);
  process.kill(-host.pid, 'SIGINT');
  assert.deepEqual(
      JSON.parse((await within(lines.next(), 'the exit report')).value),
      {reason: 'stopped', message: 'stopped by the host'});
  assert.deepEqual(await within(ended, 'the host to end'), {code: 0, signal: null});
  assert.equal(isAlive(pid), false);
});

test(
    'index.js gives the program built from source (made where the prebuilt one cannot run), ' +
        'else the prebuilt program for this platform',
    (t) => {
      const platform = `${process.platform}-${process.arch}`;
      const packageDir = path.join(__dirname, '..', '..');
      // A copy of the package with the given programs; resolves its `path` or its error.
      const requireCopy = (files) => {
        const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-input-package-'));
        t.after(() => fs.rmSync(copy, {recursive: true, force: true}));
        for (const file of ['index.js', 'monitor.js', 'package.json']) {
          fs.copyFileSync(path.join(packageDir, file), path.join(copy, file));
        }
        for (const file of files) {
          fs.mkdirSync(path.dirname(path.join(copy, file)), {recursive: true});
          fs.symlinkSync(program, path.join(copy, file));
        }
        try {
          const found = require(copy).path;
          return path.relative(copy, found);
        } catch (error) {
          return error.message;
        }
      };
      const prebuilt = `prebuilds/${platform}/QuorvelInputMonitor`;
      assert.equal(
          requireCopy([prebuilt, 'build/QuorvelInputMonitor']), 'build/QuorvelInputMonitor');
      assert.equal(requireCopy(['build/QuorvelInputMonitor']), 'build/QuorvelInputMonitor');
      assert.equal(requireCopy([prebuilt]), prebuilt);
      const failure = requireCopy(['prebuilds/sunos-sparc/QuorvelInputMonitor']);
      assert.match(
          failure,
          new RegExp(
              `no program for ${platform} \\(prebuilt binaries in this ` +
              'package: sunos-sparc\\)'));
      assert.match(failure, /npm rebuild quorvel-input-monitor/);
    });
