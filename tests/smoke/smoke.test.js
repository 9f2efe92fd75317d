'use strict';
// What a host gets from both packages on the machine it runs on, with nothing but Node.js and the
// system: this file is copied into a host project that installed the packed tarballs, requires
// them by name, and meets only the machine's own devices, input and processes. It runs the same
// on Linux, macOS and Windows (natively, and here also under Wine and qemu-user).

const {test} = require('node:test');
const assert = require('node:assert/strict');
const {execFile, spawn} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const usb = require('qv-usb');
const inputMonitor = require('quorvel-input-monitor');
const {injector} = require('./inject');

const MODE_MESSAGE = 'QuorvelInputMonitor: missing or invalid --mode (expected: keyboard|mouse)';
const REFUSED = 'QuorvelInputMonitor: CGEvent.tapCreate failed (Input Monitoring permission?)';
const START_ERROR = 'start(callback) requires a function';
// Emulated and Wine-hosted runs are slow; nothing here waits this long unless it is broken.
const DEADLINE_MS = 120000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs a file of this host project in a Node.js child process; resolves how it ended and its
// output once it has ended by itself.
function runNode(file, args) {
  return new Promise((resolve, reject) => {
    execFile(
        process.execPath, [path.join(__dirname, file), ...args], {timeout: DEADLINE_MS},
        (error, stdout, stderr) => {
          if (error && error.code === undefined && error.signal === undefined) {
            reject(error);  // not started
            return;
          }
          const child = error ? {code: error.code, signal: error.signal} : {code: 0, signal: null};
          resolve({...child, stdout, stderr});
        });
  });
}

// Runs the installed program with `args` to its end.
function runProgram(args) {
  return new Promise((resolve) => {
    // A program that does not end is killed at the deadline, and its exit then tells.
    const options = {encoding: 'latin1', timeout: DEADLINE_MS};
    execFile(inputMonitor.path, args, options, (error, stdout, stderr) => {
      resolve({code: error ? (error.code ?? error.signal) : 0, stdout, stderr});
    });
  });
}

// Whether a process is still there; a Linux process that ended but was not reaped (its parent
// was killed) counts as ended.
function isAlive(pid) {
  try {
    process.kill(pid, 0);
  } catch (error) {
    if (error.code === 'ESRCH') return false;
    throw error;
  }
  if (process.platform !== 'linux') return true;
  try {
    return !/^\S+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

async function waitUntil(condition, what) {
  for (const deadline = Date.now() + DEADLINE_MS; !condition();) {
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await sleep(50);
  }
}

test('the addon loads with its three functions, and start() wants a function', () => {
  assert.deepEqual(
      Object.fromEntries(Object.entries(usb).map(([name, value]) => [name, typeof value])),
      {start: 'function', stop: 'function', isRunning: 'function'});
  assert.equal(usb.isRunning(), false);
  for (const args of [[], [42], ['x']]) {
    assert.throws(() => usb.start(...args), (error) => {
      assert.ok(error instanceof TypeError, `start(${args}) threw ${error}`);
      assert.equal(error.message, START_ERROR);
      assert.equal('code' in error, false);
      return true;
    });
    assert.equal(usb.isRunning(), false);
  }
  assert.equal(usb.stop(), undefined);  // nothing runs: returns at once
});

test('start(), isRunning() and stop() in a host process', () => {
  const first = () => {};
  assert.equal(usb.start(first, 1, 2), undefined);
  assert.equal(usb.isRunning(), true);  // before the monitor has finished its set-up
  assert.equal(usb.start(() => {}), undefined);
  assert.equal(usb.start(42), undefined);  // running: the argument is not looked at
  assert.equal(usb.isRunning(), true);
  assert.equal(usb.stop(), undefined);
  assert.equal(usb.isRunning(), false);
  assert.equal(usb.stop(), undefined);
});

// Each case runs usb_host.js in a process of its own, which must end by itself.
const hostCases = [
  {
    title: 'the process ends by itself after stop(), devices present at start unreported',
    scenario: 'stop',
  },
  {title: 'the process exits cleanly while monitoring', scenario: 'exit-while-monitoring'},
  {
    title: 'a worker that starts the monitor and is terminated leaves the process sound',
    scenario: 'worker-terminated',
  },
];
for (const {title, scenario} of hostCases) {
  test(title, async () => {
    const run = await runNode('usb_host.js', [scenario]);
    assert.deepEqual(
        {code: run.code, signal: run.signal, stderr: run.stderr},
        {code: 0, signal: null, stderr: ''}, run.stdout);
    assert.deepEqual(JSON.parse(run.stdout), {scenario, events: 0});
  });
}

test('the program\'s argument errors give their message and code 2', async () => {
  for (const args of [[], ['--mode', 'Keyboard'], ['--mode=mouse'], ['--mode'], ['--mode', '']]) {
    assert.deepEqual(
        await runProgram(args), {code: 2, stdout: '', stderr: `${MODE_MESSAGE}\n`},
        JSON.stringify(args));
  }
  const exit = await new Promise((resolve) => inputMonitor.monitor('trackpad').on('exit', resolve));
  assert.deepEqual(exit, {reason: 'bad-mode', code: 2, message: `bad mode: ${MODE_MESSAGE}`});
});

test('--check answers one of its three words, and check() the same', async () => {
  const answers = [];
  for (const args of [['--check'], ['--mode', 'mouse', '--check']]) {
    const run = await runProgram(args);
    assert.match(run.stdout, /^(granted|denied|unknown)\n$/, JSON.stringify(args));
    assert.deepEqual({code: run.code, stderr: run.stderr}, {code: 0, stderr: ''});
    answers.push(run.stdout.trim());
  }
  answers.push(await inputMonitor.check());
  assert.deepEqual(new Set(answers).size, 1, answers.join(', '));
});

// A host that uses monitor(): input_host.js writes one JSON line per thing it learns.
function startInputHost(mode) {
  const child = spawn(process.execPath, [path.join(__dirname, 'input_host.js'), mode], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const entries = [];
  let pending = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    const lines = (pending + chunk).split('\n');
    pending = lines.pop();
    entries.push(...lines.map((line) => JSON.parse(line)));
  });
  const ended = new Promise((resolve) => child.on('close', resolve));
  const find = (key) => entries.find((entry) => key in entry);
  return {child, entries, ended, find};
}

// Whether monitoring starts after `answer` to --check: where granted; and on Linux also where the
// seat has no input device yet ("unknown"), since the program then keeps its tap and waits for
// devices to be plugged in. Elsewhere it is refused.
const monitoringStarts = (answer) =>
    answer === 'granted' || (answer === 'unknown' && process.platform === 'linux');

// Per mode: the input made until the program's first word shows its tap in place, then each
// further input with the word it must give, and every word the mode may write.
const modeCases = [
  {mode: 'keyboard', warmUp: 'key', then: [], words: ['true']},
  {
    mode: 'mouse',
    warmUp: 'leftclick',
    then: [['rightclick', 'rightclick'], ['wheel', 'scroll']],
    words: ['leftclick', 'rightclick', 'scroll'],
  },
];

test(
    'where monitoring starts, it hears injected input, and a killed host ends the program',
    async (t) => {
      const answer = await inputMonitor.check();
      if (!monitoringStarts(answer)) {
        t.skip(`--check answers "${answer}" here: monitoring is refused`);
        return;
      }
      const inject = answer === 'granted' ? await injector() : {skip: 'no input device here'};
      for (const {mode, warmUp, then, words} of modeCases) {
        await t.test(`monitor('${mode}')`, async (t) => {
          const host = startInputHost(mode);
          t.after(() => host.child.kill('SIGKILL'));
          await waitUntil(() => host.find('pid') || host.find('exit'), 'the program to start');
          assert.equal(host.find('exit'), undefined);
          const {pid} = host.find('pid');
          const heard = () =>
              host.entries.filter((entry) => 'activity' in entry).map((entry) => entry.activity);

          const kinds = [warmUp, ...then.map(([kind]) => kind)];
          const missing = inject.skip ? [] : kinds.filter((kind) => !inject.kinds.includes(kind));
          const skip = inject.skip || (missing.length > 0 && `no ${missing.join(', ')} made here`);
          await t.test('injected input gives its words', {skip}, async () => {
            // The program hears nothing until its tap is in place: repeat until a word comes.
            for (const deadline = Date.now() + DEADLINE_MS; heard().length === 0;) {
              assert.equal(host.find('exit'), undefined, JSON.stringify(host.entries));
              if (Date.now() > deadline) throw new Error(`no word for ${warmUp}`);
              await inject.make(warmUp);
              await sleep(500);
            }
            for (const [kind, word] of then) {
              await inject.make(kind);
              await waitUntil(() => heard().includes(word), `"${word}" for ${kind}`);
            }
            assert.deepEqual(heard().filter((word) => !words.includes(word)), []);
          });

          assert.equal(isAlive(pid), true, `program ${pid} ended: ${JSON.stringify(host.entries)}`);
          host.child.kill('SIGKILL');  // no code of the host runs: the program sees its reader gone
          await host.ended;
          await waitUntil(() => !isAlive(pid), `program ${pid} to end after its host was killed`);
        });
      }
    });

test('where monitoring is refused, it exits with the refused tap\'s message', async (t) => {
  const answer = await inputMonitor.check();
  if (monitoringStarts(answer)) {
    t.skip(`--check answers "${answer}" here: monitoring starts`);
    return;
  }
  // Input Monitoring guards a Mac's keyboard events; a listen-only tap of mouse events macOS may
  // grant regardless, so there only keyboard mode is certain to be refused.
  const modes = process.platform === 'darwin' ? ['keyboard'] : ['keyboard', 'mouse'];
  for (const mode of modes) {
    assert.deepEqual(
        await runProgram(['--mode', mode]), {code: 1, stdout: '', stderr: `${REFUSED}\n`}, mode);
  }
  const exit = await new Promise((resolve) => inputMonitor.monitor('keyboard').on('exit', resolve));
  assert.deepEqual(exit, {
    reason: 'not-permitted',
    code: 1,
    message: `input monitoring is not permitted: ${REFUSED}`,
  });
});
