'use strict';
// Benchmark of the addon on Windows, under Wine with Node.js for Windows (see usb-windows-bench.sh).
// Prints, for the addon and for a bare Win32 listener of the benchmark's own (measured in the same
// run, interleaved): the delay from WM_DEVICECHANGE sent to names received, and the time to start
// with many devices present; then the ratios. Figures under Wine are Wine's, not Windows'.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { WinePrefix, windowsPath } = require('../tests/wine/wine');

const ARRIVALS = Number(process.env.QV_BENCH_ARRIVALS || 100);
const PRESENT = Number(process.env.QV_BENCH_PRESENT || 1000);
const ROUNDS = Number(process.env.QV_BENCH_ROUNDS || 5);
const build = process.env.QV_WINDOWS_BUILD_DIR;
const files = {
  addon: `${build}/usb-addon/qv_usb.node`,
  pnp: `${build}/usb-addon/tests/wine/qv_pnp.exe`,
  listener: `${build}/bench/usb_windows_listener.exe`,
  sender: `${build}/bench/usb_windows_sender.exe`,
};

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
};
const ms = (ns) => (ns / 1e6).toFixed(3);

function exited(child) {
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('exit', (code) => resolve(code));
  });
}

// Delay per arrival: received minus sent, joined by the names.
function delays(sent, received) {
  const sentAt = new Map(sent.map(([name, ns]) => [name, BigInt(ns)]));
  return received.filter(([name]) => sentAt.has(name))
    .map(([name, ns]) => Number(BigInt(ns) - sentAt.get(name)));
}

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-usb-wine-bench-'));
  const prefix = new WinePrefix();
  try {
    const present = await prefix.run(files.pnp, ['add-many', String(PRESENT),
                                                 'USB\\VID_9999&PID_0001']);
    if (present.code !== 0) throw new Error('the devices present could not be registered');
    const result = path.join(folder, 'result.json');
    const code = await exited(prefix.spawnNode(path.join(__dirname, 'windows', 'usb-bench-host.js'), [
      windowsPath(result), windowsPath(files.addon), windowsPath(files.listener),
      windowsPath(files.sender), String(ARRIVALS), String(ROUNDS)]));
    const report = JSON.parse(fs.readFileSync(result, 'utf8'));
    if (code !== 0 || report.failure || report.sendCode !== 0 || report.listenCode !== 0) {
      throw new Error(`benchmark run failed: ${code} ${report.failure || ''} ` +
                      `sender ${report.sendCode} listener ${report.listenCode}`);
    }
    const addon = delays(report.sent, report.addon);
    const bare = delays(report.sent, report.listener);
    if (addon.length !== ARRIVALS || bare.length !== ARRIVALS) {
      throw new Error(`arrivals received: addon ${addon.length}, listener ${bare.length} ` +
                      `of ${ARRIVALS}`);
    }
    console.log(`USB on Windows under Wine: ${ARRIVALS} arrivals each, interleaved`);
    console.log(`  WM_DEVICECHANGE sent -> names received, median / 90th percentile:`);
    console.log(`    addon (callback)       ${ms(median(addon))} ms / ${ms(percentile(addon, 0.9))} ms`);
    console.log(`    bare Win32 listener    ${ms(median(bare))} ms / ${ms(percentile(bare, 0.9))} ms`);
    console.log(`    ratio addon / listener ${(median(addon) / median(bare)).toFixed(2)}`);
    const { startUp } = report;
    console.log(`  start with ${startUp.devices} devices present (first pass with names), ` +
                `median of ${ROUNDS}:`);
    console.log(`    addon start()+stop()   ${ms(median(startUp.addon))} ms`);
    console.log(`    bare listing + names   ${ms(median(startUp.listener))} ms`);
    console.log(`    ratio addon / listing  ` +
                `${(median(startUp.addon) / median(startUp.listener)).toFixed(2)}`);
  } finally {
    prefix.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`usb-windows-bench: ${error.message}`);
  process.exitCode = 1;
});
