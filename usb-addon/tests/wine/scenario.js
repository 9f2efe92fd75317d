'use strict';
// Runs one scenario script (windows/*.js) under Node.js for Windows in a Wine prefix of its own
// and collects its reports. The Windows files come from the cross-built tree.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { WinePrefix, windowsPath, windowsNode } = require('../../../tests/wine/wine');

const addons = {
  product: process.env.QV_USB_WINDOWS_ADDON,
  double: process.env.QV_USB_WINDOWS_DOUBLE_ADDON,
};
const pnpHelper = process.env.QV_USB_PNP_HELPER;

// A scenario that takes longer than this hangs (a Node.js start under Wine takes seconds).
const SCENARIO_TIMEOUT_MS = 150000;

// Runs windows/<script> with the given addon ('product' or 'double') and arguments. With
// `hostName`, Node.js runs from a copy of node.exe under that name. Resolves to
// { code, reports }, reports being the JSON lines the script wrote.
async function runScenario(script, addon, args = [], { hostName } = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-usb-wine-'));
  const prefix = new WinePrefix();
  try {
    const resultFile = path.join(folder, 'result.jsonl');
    const scriptArgs = [windowsPath(resultFile), windowsPath(addons[addon]),
                        windowsPath(pnpHelper), ...args];
    const scriptPath = path.join(__dirname, 'windows', script);
    let child;
    if (hostName) {
      const host = path.join(folder, hostName);
      fs.copyFileSync(windowsNode, host);
      child = prefix.spawn(host, [windowsPath(scriptPath), ...scriptArgs]);
    } else {
      child = prefix.spawnNode(scriptPath, scriptArgs);
    }
    const code = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        child.kill('SIGKILL');
        reject(new Error(`${script} did not end within ${SCENARIO_TIMEOUT_MS} ms`));
      }, SCENARIO_TIMEOUT_MS);
      child.on('error', reject);
      child.on('exit', (exitCode) => {
        clearTimeout(timer);
        resolve(exitCode);
      });
    });
    const text = fs.existsSync(resultFile) ? fs.readFileSync(resultFile, 'utf8') : '';
    const reports = text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
    return { code, reports };
  } finally {
    prefix.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// The one report that has `key`, merged from all reports.
function merged(reports) {
  return Object.assign({}, ...reports);
}

module.exports = { merged, runScenario };
