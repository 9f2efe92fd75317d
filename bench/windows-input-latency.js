'use strict';
// The Windows program's latency and idle CPU under Wine against a bare Win32 reader; see
// windows-input-latency.sh. Each click is heard by both at once, so every press gives one pair
// of delays, and the ratio is taken press by press.

const {execFile, execFileSync} = require('child_process');
const fs = require('fs');
const {WindowsDesktop, sleep} = require('../input-monitor/tests/wine/windows_desktop');

const PRESSES = Number(process.env.PRESSES || 200);
const IDLE_SECONDS = Number(process.env.IDLE_SECONDS || 10);
const reader = process.env.QV_WIN_MOUSE_READER;
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}));

// Resolves when `running` has more than `count` lines, with the time it happened.
function nextLine(running, count, timeoutMs = 10000) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const poll = () => {
      if (running.lines.length > count) return resolve(process.hrtime.bigint());
      if (Date.now() - started > timeoutMs) return reject(new Error('no line'));
      setImmediate(poll);
    };
    poll();
  });
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// CPU time (ms) of the Linux process that runs a Windows program (`wine` becomes it).
function cpuMs(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / CLOCK_TICKS;  // utime, stime
}

const click = (display) => new Promise((resolve) => {
  execFile('xdotool', ['click', '1'], {env: {...process.env, DISPLAY: display}}, resolve);
});

async function main() {
  const desktop = await WindowsDesktop.start();
  try {
    const monitored = desktop.spawn(['--mode', 'mouse']);
    const bare = desktop.spawn([], reader);
    // Warm-up: both hear clicks.
    while (monitored.lines.length === 0 || bare.lines.length === 0) {
      await desktop.xdotool('click', '1');
      await sleep(300);
    }
    await sleep(1000);
    const delays = {program: [], reader: []};
    const ratios = [];
    for (let i = 0; i < PRESSES; ++i) {
      const counts = [monitored.lines.length, bare.lines.length];
      const sent = process.hrtime.bigint();
      const arrived = Promise.all([nextLine(monitored, counts[0]), nextLine(bare, counts[1])]);
      await click(desktop.display.name);
      const [programAt, readerAt] = await arrived;
      const programMs = Number(programAt - sent) / 1e6;
      const readerMs = Number(readerAt - sent) / 1e6;
      delays.program.push(programMs);
      delays.reader.push(readerMs);
      ratios.push(programMs / readerMs);
      await sleep(20);
    }
    await sleep(1000);
    const pids = [monitored.child.pid, bare.child.pid];
    const before = pids.map(cpuMs);
    await sleep(IDLE_SECONDS * 1000);
    const after = pids.map(cpuMs);
    const idle = [after[0] - before[0], after[1] - before[1]];
    const f = (ms) => ms.toFixed(2);
    console.log(
        `Windows program under Wine, ${PRESSES} left clicks (xdotool -> line), ` +
        `both hearing each click:`);
    for (const side of ['program', 'reader']) {
      console.log(
          `  ${side === 'program' ? 'QuorvelInputMonitor.exe' : 'bare Win32 reader  '}  ` +
          `p50 ${f(percentile(delays[side], 50))} ms  p99 ${f(percentile(delays[side], 99))} ms`);
    }
    console.log(
        `  ratio program/reader, median of the press-by-press ratios: ` +
        `${percentile(ratios, 50).toFixed(3)} (p99 ${percentile(ratios, 99).toFixed(3)})`);
    console.log(
        `Idle CPU over ${IDLE_SECONDS} s: program ${f(idle[0])} ms, reader ${f(idle[1])} ms` +
        (idle[1] > 0 ? `, ratio ${(idle[0] / idle[1]).toFixed(2)}` : ''));
    monitored.child.kill();
    bare.child.kill();
  } finally {
    await desktop.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
