'use strict';
// Inside Node.js for Windows under Wine: what every scenario script shares. Its standard streams
// do not work there, so results go to the file named first on the command line, one JSON line per
// report. Arguments: result file, addon file, plug-and-play helper, then the scenario's own.

const fs = require('fs');
const { spawnSync } = require('child_process');

const [resultFile, addonFile, pnpHelper, ...scenarioArgs] = process.argv.slice(2);

function report(message) {
  fs.appendFileSync(resultFile, JSON.stringify(message) + '\n');
}

// The addon, loaded by the package's own loader.
function loadAddon() {
  return require('../../../load').loadAddon(addonFile);
}

// Runs the helper to its end (it changes SetupAPI's database and sends WM_DEVICECHANGE to the
// addon's window, which returns once the monitor thread has taken the message).
function pnp(...args) {
  const result = spawnSync(pnpHelper, args, { stdio: 'ignore', timeout: 90000 });
  if (result.status !== 0) {
    throw new Error(`qv_pnp ${args.join(' ')}: ${result.error || 'exit ' + result.status}`);
  }
}

// Waits on later turns of the event loop, so that queued events can be delivered meanwhile.
async function waitFor(condition, what, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// The event as the callback saw it: its own keys in order, and its values.
function describe(object) {
  return { keys: Object.keys(object), ...object };
}

// Runs the scenario; a failure is reported instead of thrown, so the test can show it.
function run(scenario) {
  process.on('exit', (code) => report({ exit: code }));
  scenario().catch((error) => {
    report({ failure: String(error && error.stack) });
    process.exitCode = 3;
  });
}

module.exports = { describe, loadAddon, pnp, pnpHelper, report, run, scenarioArgs, waitFor };
