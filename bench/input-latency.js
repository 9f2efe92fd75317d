'use strict';
// Latency and idle cost of QuorvelInputMonitor, through the umockdev input testbed:
//   - for PRESSES key presses (default 1000), the delay from the moment a key-down event is
//     written to the simulated keyboard to the moment its "true" line arrives on the program's
//     standard output (both CLOCK_MONOTONIC), as p50, p99 and maximum;
//   - over IDLE_SECONDS (default 10) without input, the CPU time the program uses
//     (utime + stime from /proc/PID/stat) and how often it was woken (context switches).
// Environment as for the end-to-end suites (QV_INPUT_MONITOR, QV_INPUT_TESTBED, QV_DEVICE_SHIM).

const fs = require('fs');
const {execSync} = require('child_process');
const {Session} = require('../input-monitor/tests/e2e/session');
const {deviceKinds, EV, KEY} = require('../input-monitor/tests/testbed/devices');

const PRESSES = Number(process.env.PRESSES || 1000);
const IDLE_SECONDS = Number(process.env.IDLE_SECONDS || 10);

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

async function main() {
  const session = await Session.start('keyboard');
  try {
    const {bed, monitor} = session;
    const keyboard = await session.plug(deviceKinds.keyboard(60));

    const latenciesMs = [];
    for (let i = 0; i < PRESSES; i++) {
      const before = session.lines.length;
      let arrived = 0n;
      const waiting = session.waitForLineCount(before + 1).then(() => {
        arrived = process.hrtime.bigint();
      });
      const written = await bed.frame(keyboard, [[EV.KEY, KEY.A, 1]]);
      await waiting;
      latenciesMs.push(Number(arrived - written) / 1e6);
      await bed.frame(keyboard, [[EV.KEY, KEY.A, 0]]);
    }
    latenciesMs.sort((a, b) => a - b);

    await new Promise((resolve) => setTimeout(resolve, 500));  // let the last release settle
    const pid = monitor.child.pid;
    const ticksPerSecond = Number(execSync('getconf CLK_TCK').toString());
    const ticksBefore = cpuTicks(pid);
    const switchesBefore = contextSwitches(pid);
    await new Promise((resolve) => setTimeout(resolve, IDLE_SECONDS * 1000));
    const idleCpuMs = ((cpuTicks(pid) - ticksBefore) * 1000) / ticksPerSecond;
    const idleWakeUps = contextSwitches(pid) - switchesBefore;

    const fmt = (ms) => `${ms.toFixed(3)} ms`;
    console.log(`input-latency: ${PRESSES} key presses, event written -> line read`);
    console.log(
        `  p50 ${fmt(percentile(latenciesMs, 50))}   p99 ${fmt(percentile(latenciesMs, 99))}` +
        `   max ${fmt(latenciesMs[latenciesMs.length - 1])}   (goal: p99 < 5 ms)`);
    console.log(`input-latency: ${IDLE_SECONDS} s without input`);
    console.log(
        `  CPU time ${idleCpuMs.toFixed(0)} ms, woken ${idleWakeUps} times   (goal: no CPU time)`);
  } finally {
    await session.close();
  }
}

main().catch((error) => {
  console.error(`input-latency: ${error.message}`);
  process.exit(1);
});
