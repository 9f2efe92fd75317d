#!/usr/bin/env node
'use strict';
// Runs the smoke test in Node.js for Windows under Wine, in a private Wine prefix
// (tests/wine/wine.js) and with no X display: the test itself runs on the Windows side and starts
// the Windows program as a Windows host would. Here Linux only makes the host project (npm
// installs the tarballs, whose prebuilds hold the Windows binaries too) and prints the report,
// which Node.js for Windows writes to a file: its standard streams fail on what Wine hands it.
// Exits with the code of the Windows test run.

const fs = require('node:fs');
const path = require('node:path');
const {WinePrefix, windowsPath, windowsBuild, windowsNode} = require('../wine/wine');
const {makeHostProject} = require('./host_project');

async function main() {
  const {root, host} = makeHostProject({prebuilt: false});
  const prefix = new WinePrefix();
  const report = path.join(root, 'report.txt');
  const sendKey = path.join(windowsBuild, 'tests', 'smoke', 'windows', 'smoke_send_key.exe');
  try {
    // No X display: Wine then has none to offer either, as a console session on Windows.
    delete prefix.env.DISPLAY;
    delete prefix.env.WAYLAND_DISPLAY;
    const child = prefix.spawn(
        windowsNode,
        [
          '--test-reporter=spec',
          `--test-reporter-destination=${windowsPath(report)}`,
          windowsPath(path.join(host, 'smoke.test.js')),
        ],
        {cwd: host, env: {QV_SMOKE_SEND_KEY: windowsPath(sendKey)}});
    const code = await new Promise((resolve) => child.on('exit', (status) => resolve(status)));
    process.stdout.write(fs.existsSync(report) ? fs.readFileSync(report, 'utf8') : 'no report\n');
    return code;
  } finally {
    prefix.close();
    fs.rmSync(root, {recursive: true, force: true});
  }
}

main().then((code) => {
  process.exitCode = code ?? 1;
});
