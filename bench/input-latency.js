'use strict';
// Latency and idle cost of QuorvelInputMonitor on both of its Linux paths, each against a peer
// in the same run, each side heard alone:
//   - seat path (libinput on seat0, umockdev testbed): the delay from the moment a key-down is
//     written to a simulated keyboard to the moment its "true" line arrives, PRESSES times
//     (default 1000), interleaved press by press with the same measure for `libinput
//     debug-events` reading a keyboard of its own (a pty has one reader, so each gets its own
//     keyboard, on another seat for the peer) under the same preload and device-number shim: each
//     press reaches one of them only, the other sleeps meanwhile;
//   - X server path (XInput2 raw events, Xvfb): the delay from right before a key press is sent
//     through XTest to the moment the program's line, or the raw key press line of `xinput
//     test-xi2 --root`, has been read (x_key_latency.c), PRESSES presses each, in blocks that
//     alternate between the program alone and the peer alone on the display; the program runs
//     as an unprivileged user without readable input devices, as on a desktop;
//   - for each path, over IDLE_SECONDS (default 10) without input, the CPU time the program and
//     the peer use (utime + stime) and how often they are woken (context switches).
// Prints p50, p99 and maximum of each and the program's figures as ratios to the peer's, on the
// seat path also the median of the press-by-press ratios.
// Environment as for the end-to-end suites (QV_INPUT_MONITOR, QV_INPUT_TESTBED, QV_DEVICE_SHIM),
// and QV_X_KEY_LATENCY.

const fs = require('fs');
const os = require('os');
const path = require('path');
const {promisify} = require('util');
const {spawn, execSync, execFile} = require('child_process');
const {Session, tapKey} = require('../input-monitor/tests/e2e/session');
const {VirtualDisplay} = require('../input-monitor/tests/testbed/virtual_display');
const {startMonitor, sleep} = require('../input-monitor/tests/testbed/testbed');
const {deviceKinds, EV, KEY} = require('../input-monitor/tests/testbed/devices');

const PRESSES = Number(process.env.PRESSES || 1000);
const BLOCKS = 20;  // per side, on the X server path
const IDLE_SECONDS = Number(process.env.IDLE_SECONDS || 10);
const DEADLINE_MS = 20000;

const run = promisify(execFile);

function withoutDisplay(env) {
  const clean = {...env};
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'XDG_SESSION_TYPE']) delete clean[name];
  return clean;
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function cpuTicks(pid) {
  // Fields after the command name, which is in parentheses and may hold blanks.
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);  // utime, stime
}

function contextSwitches(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const count = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status)[1]);
  return count('voluntary_ctxt_switches') + count('nonvoluntary_ctxt_switches');
}

// Counts the lines of a collector that match, and waits for the next ones.
class Matches {
  constructor(collector, pattern) {
    this.collector = collector;
    this.pattern = pattern;
    this.seen = 0;
    this.count = 0;
  }

  update() {
    const {lines} = this.collector;
    for (; this.seen < lines.length; this.seen++) {
      if (this.pattern.test(lines[this.seen])) this.count++;
    }
    return this.count;
  }

  // Resolves with the arrival time (CLOCK_MONOTONIC ns) of the match after `count`.
  async next(count) {
    await this.collector.waitFor(() => this.update() > count, DEADLINE_MS, `${this.pattern}`);
    return process.hrtime.bigint();
  }
}

// The time of each key-down's line, program and peer alike, as measured by `press`.
async function measure(name, program, peer, press) {
  const latencies = {program: [], peer: []};
  for (let i = 0; i < PRESSES; i++) {
    const result = await press(i);
    latencies.program.push(result.program);
    latencies.peer.push(result.peer);
  }
  return {name, latencies};
}

async function idleCost(pids) {
  const ticksPerSecond = Number(execSync('getconf CLK_TCK').toString());
  const before = pids.map((pid) => ({ticks: cpuTicks(pid), switches: contextSwitches(pid)}));
  await sleep(IDLE_SECONDS * 1000);
  return pids.map((pid, i) => ({
                    cpuMs: ((cpuTicks(pid) - before[i].ticks) * 1000) / ticksPerSecond,
                    wakeUps: contextSwitches(pid) - before[i].switches,
                  }));
}

async function seatPath() {
  const session = await Session.start('keyboard');
  let peer;
  try {
    const {bed} = session;
    const keyboard = await session.plug(deviceKinds.keyboard(60));
    peer = startMonitor(
        bed, ['-oL', 'libinput', 'debug-events', '--udev', 'seat1'], {program: 'stdbuf'});
    const peerKeys = new Matches(peer.out, /KEYBOARD_KEY.*pressed/);
    // It says so when its seat has no devices yet: from then on it hears devices announced.
    await peer.err.waitFor(
        (lines) => lines.some((l) => /Expected device added/.test(l)), DEADLINE_MS,
        'the peer to start');
    const peerKeyboard = await bed.add({...deviceKinds.keyboard(61), seat: 'seat1'});
    await bed.plug(peerKeyboard);
    // libinput drops what a device sent before it was opened: tap until the peer hears one.
    for (const deadline = Date.now() + DEADLINE_MS; Date.now() < deadline;) {
      const before = peerKeys.update();
      await tapKey(bed, peerKeyboard, KEY.A);
      try {
        await peer.out.waitFor(() => peerKeys.update() > before, 300, 'the peer');
        break;
      } catch {
        // not open yet
      }
    }
    await sleep(100);
    const programKeys = new Matches(session.monitor.out, /^true$/);
    const keyDown = async (files, matches) => {
      const count = matches.update();
      const waiting = matches.next(count);
      const written = await bed.frame(files, [[EV.KEY, KEY.A, 1]]);
      const latency = Number((await waiting) - written) / 1e6;
      await bed.frame(files, [[EV.KEY, KEY.A, 0]]);
      return latency;
    };
    const result = await measure(
        'seat path (libinput), peer `libinput debug-events`', session, peer, async (i) => {
          // Interleaved, and which goes first alternates.
          const r = {};
          for (const who of i % 2 ? ['peer', 'program'] : ['program', 'peer']) {
            r[who] = who === 'program' ? await keyDown(keyboard, programKeys) :
                                         await keyDown(peerKeyboard, peerKeys);
          }
          return r;
        });
    await sleep(500);
    result.idle = await idleCost([session.monitor.child.pid, peer.child.pid]);
    return {...result, paired: true, goal: 'at most 1.0x'};
  } finally {
    if (peer) await peer.stop();
    await session.close();
  }
}

// The program and the peer, each alone on the display: blocks of presses timed by
// x_key_latency, which starts the one it times, alternating program and peer.
async function x11Latencies(display, program) {
  const env = {...withoutDisplay(process.env), DISPLAY: display.name};
  const perBlock = Math.ceil(PRESSES / BLOCKS);
  const timed = async (text, command) => {
    const {stdout} = await run(
        process.env.QV_X_KEY_LATENCY, [text, String(perBlock), ...command],
        {env, maxBuffer: 1 << 24});
    return stdout.trim().split('\n').map((ns) => Number(ns) / 1e6);
  };
  const latencies = {program: [], peer: []};
  for (let block = 0; block < BLOCKS; block++) {
    latencies.program.push(...await timed('true', asNobody(program, ['--mode', 'keyboard'])));
    latencies.peer.push(
        ...await timed('(RawKeyPress)', ['stdbuf', '-oL', 'xinput', 'test-xi2', '--root']));
  }
  return latencies;
}

// The program as an ordinary user of the display runs it: unprivileged, no input device of the
// seat readable, so it hears the X server.
function asNobody(program, args) {
  return ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups', program, ...args];
}

async function x11Path() {
  const display = await VirtualDisplay.start();
  // A copy that everyone may run: the build tree may sit in a private folder.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-input-latency-'));
  let idlers = [];
  try {
    fs.chmodSync(dir, 0o755);
    const program = path.join(dir, 'QuorvelInputMonitor');
    fs.copyFileSync(process.env.QV_INPUT_MONITOR, program);
    fs.chmodSync(program, 0o755);
    const result = {
      name: 'X server path (XInput2), peer `xinput test-xi2 --root`, each alone, alternating',
      latencies: await x11Latencies(display, program),
      goal: 'at most 1.05x',
    };
    // Idle, both at once: neither does anything.
    const env = {...withoutDisplay(process.env), DISPLAY: display.name};
    const [command, ...args] = asNobody(program, ['--mode', 'keyboard']);
    idlers = [
      spawn(command, args, {env, stdio: 'ignore'}),
      spawn('xinput', ['test-xi2', '--root'], {env, stdio: 'ignore'}),
    ];
    await sleep(1000);
    result.idle = await idleCost(idlers.map((child) => child.pid));
    return result;
  } finally {
    for (const child of idlers) child.kill('SIGTERM');
    await display.stop();
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

function report({name, latencies, idle, paired, goal}) {
  const fmt = (ms) => `${ms.toFixed(3)} ms`;
  const figures = (list) => ({
    p50: percentile(list, 50),
    p99: percentile(list, 99),
    max: list[list.length - 1],
  });
  const sorted = (list) => [...list].sort((a, b) => a - b);
  const program = figures(sorted(latencies.program));
  const peer = figures(sorted(latencies.peer));
  console.log(`input-latency: ${name}, ${latencies.program.length} key presses each, ` +
              'input sent -> line read');
  for (const [who, f] of [['program', program], ['peer   ', peer]]) {
    console.log(`  ${who}  p50 ${fmt(f.p50)}   p99 ${fmt(f.p99)}   max ${fmt(f.max)}`);
  }
  // Press by press, the program against the peer on the neighbouring event: the median is
  // steady where a busy machine makes the tails of both jump.
  const byPress = paired ?
      `   median per press ${
          figures(sorted(latencies.program.map((ms, i) => ms / latencies.peer[i]))).p50.toFixed(2)}` :
      '';
  console.log(
      `  ratio program/peer   p50 ${(program.p50 / peer.p50).toFixed(2)}   p99 ${
          (program.p99 / peer.p99).toFixed(2)}${byPress}   (goal: ${goal}, program p99 < 5 ms)`);
  console.log(`  ${IDLE_SECONDS} s without input: program CPU ${
      idle[0].cpuMs.toFixed(0)} ms, woken ${idle[0].wakeUps} times; peer CPU ${
      idle[1].cpuMs.toFixed(0)} ms, woken ${idle[1].wakeUps} times`);
}

async function main() {
  const paths = (process.env.PATHS || 'seat,x11').split(',');
  if (paths.includes('seat')) report(await seatPath());
  if (paths.includes('x11')) report(await x11Path());
}

main().catch((error) => {
  console.error(`input-latency: ${error.message}`);
  process.exit(1);
});
