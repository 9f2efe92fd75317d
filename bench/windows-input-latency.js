'use strict';
// The Windows program's latency and idle wake-ups under Wine against a bare Win32 reader; see
// windows-input-latency.sh. Each side runs alone, in alternating turns (ROUNDS turns each, the
// order swapped every round), each turn in a Wine desktop (and prefix) of its own: Wine stops
// giving later hooks input at times once a program that held hooks has ended. x_click_latency
// clicks through XTest from its own process and times each click to its line.

const {execFile, execFileSync} = require('child_process');
const fs = require('fs');
const {WindowsDesktop, program, sleep} = require('../input-monitor/tests/wine/windows_desktop');

const ROUNDS = Number(process.env.ROUNDS || 8);
const PRESSES = Number(process.env.PRESSES || 60);
const IDLE_SECONDS = Number(process.env.IDLE_SECONDS || 10);
const clicker = process.env.QV_X_CLICK_LATENCY;
const sides = [
  {name: 'QuorvelInputMonitor.exe', command: [program, '--mode', 'mouse']},
  {name: 'bare WH_MOUSE_LL reader', command: [process.env.QV_WIN_MOUSE_READER]},
];
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}));

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// Runs `body(desktop)` in a fresh desktop.
async function inDesktop(body) {
  const desktop = await WindowsDesktop.start();
  try {
    return await body(desktop);
  } finally {
    await desktop.stop();
  }
}

// One turn of a side: PRESSES delays in ms.
function turn(desktop, side) {
  const env = {...desktop.prefix.env, DISPLAY: desktop.display.name};
  return new Promise((resolve, reject) => {
    execFile(
        clicker, [String(PRESSES), 'wine', ...side.command], {env}, (error, stdout, stderr) => {
          if (error) return reject(new Error(`${side.name}: ${stderr || error.message}`));
          resolve(stdout.trim().split('\n').map((ns) => Number(ns) / 1e6));
        });
  });
}

// CPU time (ms) and wake-ups (context switches) of all threads of a Linux process.
function usage(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  let wakes = 0;
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    const status = fs.readFileSync(`/proc/${pid}/task/${task}/status`, 'utf8');
    for (const match of status.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)/gm)) {
      wakes += Number(match[1]);
    }
  }
  return {cpuMs: ((Number(fields[11]) + Number(fields[12])) * 1000) / CLOCK_TICKS, wakes};
}

// One side alone, idle for IDLE_SECONDS once it hears clicks.
async function idle(desktop, side) {
  const running = desktop.spawn(side.command.slice(1), side.command[0]);
  await desktop.warmUp(running, ['click', '1']);
  const before = usage(running.child.pid);
  await sleep(IDLE_SECONDS * 1000);
  const after = usage(running.child.pid);
  running.child.stdout.destroy();
  while (running.child.exitCode === null) {
    await desktop.xdotool('click', '1');
    await Promise.race([running.exited, sleep(500)]);
  }
  return {cpuMs: after.cpuMs - before.cpuMs, wakes: after.wakes - before.wakes};
}

async function main() {
  const delays = sides.map(() => []);
  const roundRatios = [];
  for (let round = 0; round < ROUNDS; ++round) {
    const order = round % 2 === 0 ? [0, 1] : [1, 0];
    const p50 = [];
    for (const index of order) {
      const measured = await inDesktop((desktop) => turn(desktop, sides[index]));
      delays[index].push(...measured);
      p50[index] = percentile(measured, 50);
    }
    roundRatios.push(p50[0] / p50[1]);
  }
  const idleUse = [];
  for (const side of sides) idleUse.push(await inDesktop((desktop) => idle(desktop, side)));
  const f = (ms) => ms.toFixed(2);
  console.log(
      `Windows program under Wine: left click (XTest, no process per click) to its line, ` +
      `${ROUNDS} alternating turns of ${PRESSES} clicks per side, each side alone:`);
  sides.forEach((side, i) => {
    console.log(
        `  ${side.name.padEnd(24)} p50 ${f(percentile(delays[i], 50))} ms  ` +
        `p99 ${f(percentile(delays[i], 99))} ms`);
  });
  const ratio = (p) => percentile(delays[0], p) / percentile(delays[1], p);
  console.log(
      `  ratio program/reader: p50 ${ratio(50).toFixed(2)}x, p99 ${ratio(99).toFixed(2)}x; ` +
      `per turn at p50 ${Math.min(...roundRatios).toFixed(2)}-` +
      `${Math.max(...roundRatios).toFixed(2)}x`);
  console.log(`Idle over ${IDLE_SECONDS} s, each side alone (all threads of its process):`);
  sides.forEach((side, i) => {
    console.log(
        `  ${side.name.padEnd(24)} CPU ${f(idleUse[i].cpuMs)} ms, ` +
        `${(idleUse[i].wakes / IDLE_SECONDS).toFixed(1)} wake-ups per second`);
  });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
