'use strict';
// Latency and idle cost of QuorvelInputMonitor on both of its Linux paths, each against a peer
// that hears the same input in the same run:
//   - seat path (libinput on seat0, umockdev testbed): the delay from the moment a key-down is
//     written to a simulated keyboard to the moment its "true" line arrives, PRESSES times
//     (default 1000), interleaved press by press with the same measure for `libinput
//     debug-events` reading a keyboard of its own (a pty has one reader, so each gets its own
//     keyboard, on another seat for the peer) under the same preload and device-number shim;
//   - X server path (XInput2 raw events, Xvfb): the delay from handing xdotool a key-down to the
//     program's line, and to the raw key press line of `xinput test-xi2 --root`, both hearing
//     every one of the same PRESSES events;
//   - for each path, over IDLE_SECONDS (default 10) without input, the CPU time the program and
//     the peer use (utime + stime) and how often they are woken (context switches).
// Prints p50, p99 and maximum of each, the program's figures as ratios to the peer's, and the
// median of the press-by-press ratios.
// Environment as for the end-to-end suites (QV_INPUT_MONITOR, QV_INPUT_TESTBED, QV_DEVICE_SHIM).

const fs = require('fs');
const {spawn, execSync} = require('child_process');
const {Session, tapKey} = require('../input-monitor/tests/e2e/session');
const {X11Session} = require('../input-monitor/tests/e2e/x11_session');
const {startMonitor, LineCollector, sleep} = require('../input-monitor/tests/testbed/testbed');
const {deviceKinds, EV, KEY} = require('../input-monitor/tests/testbed/devices');

const PRESSES = Number(process.env.PRESSES || 1000);
const IDLE_SECONDS = Number(process.env.IDLE_SECONDS || 10);
const DEADLINE_MS = 20000;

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
    return result;
  } finally {
    if (peer) await peer.stop();
    await session.close();
  }
}

async function x11Path() {
  const session = await X11Session.start('keyboard');
  const env = {...process.env, DISPLAY: session.display.name};
  const peer = spawn(
      'stdbuf', ['-oL', 'xinput', 'test-xi2', '--root'],
      {env, stdio: ['ignore', 'pipe', 'ignore']});
  const injector = spawn('xdotool', ['-'], {env, stdio: ['pipe', 'ignore', 'ignore']});
  try {
    const peerOut = new LineCollector(peer.stdout);
    const peerKeys = new Matches(peerOut, /\(RawKeyPress\)/);
    const peerReleases = new Matches(peerOut, /\(RawKeyRelease\)/);
    // The peer listens once its first event arrives.
    for (const deadline = Date.now() + DEADLINE_MS; Date.now() < deadline;) {
      const before = peerKeys.update();
      injector.stdin.write('key a\n');
      try {
        await peerOut.waitFor(() => peerKeys.update() > before, 300, 'the peer');
        break;
      } catch {
        // not listening yet
      }
    }
    await session.fence();
    const programKeys = new Matches(session.monitor.out, /^true$/);
    const result = await measure(
        'X server path (XInput2), peer `xinput test-xi2 --root`', session, peer, async () => {
          const waits = [programKeys.next(programKeys.update()), peerKeys.next(peerKeys.update())];
          const releases = peerReleases.update();
          const written = process.hrtime.bigint();
          injector.stdin.write('keydown --delay 0 a\n');
          const [program, peerAt] = await Promise.all(waits);
          injector.stdin.write('keyup --delay 0 a\n');
          await peerReleases.next(releases);
          return {
            program: Number(program - written) / 1e6,
            peer: Number(peerAt - written) / 1e6,
          };
        });
    await sleep(500);
    result.idle = await idleCost([session.monitor.child.pid, peer.pid]);
    return result;
  } finally {
    injector.stdin.end();
    peer.kill('SIGTERM');
    await session.close();
  }
}

function report({name, latencies, idle}) {
  const fmt = (ms) => `${ms.toFixed(3)} ms`;
  const figures = (list) => ({
    p50: percentile(list, 50),
    p99: percentile(list, 99),
    max: list[list.length - 1],
  });
  const sorted = (list) => [...list].sort((a, b) => a - b);
  const program = figures(sorted(latencies.program));
  const peer = figures(sorted(latencies.peer));
  // Press by press, the program against the peer on the same (or the neighbouring) event: the
  // median is steady where a busy machine makes the tails of both jump.
  const paired = figures(sorted(latencies.program.map((ms, i) => ms / latencies.peer[i])));
  console.log(`input-latency: ${name}, ${PRESSES} key presses, event written -> line read`);
  for (const [who, f] of [['program', program], ['peer   ', peer]]) {
    console.log(`  ${who}  p50 ${fmt(f.p50)}   p99 ${fmt(f.p99)}   max ${fmt(f.max)}`);
  }
  console.log(
      `  ratio program/peer   p50 ${(program.p50 / peer.p50).toFixed(2)}   p99 ${
          (program.p99 / peer.p99).toFixed(2)}   median per press ${paired.p50.toFixed(2)}` +
      `   (goal: program p99 < 5 ms, not slower than the peer)`);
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
