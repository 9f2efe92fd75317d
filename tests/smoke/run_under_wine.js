#!/usr/bin/env node
'use strict';
// Runs the smoke test in Node.js for Windows under Wine, in a private Wine prefix
// (tests/wine/wine.js) and with no X display: the test itself runs on the Windows side and starts
// the Windows program as a Windows host would. Here Linux only makes the host project (npm
// installs the tarballs, whose prebuilds hold the Windows binaries too) and prints the report,
// which Node.js for Windows writes to a file: its standard streams fail on what Wine hands it.
//   node run_under_wine.js [--service-station]
// --service-station runs the test in a window station of its own, as a service runs, which no
// user's input reaches (input_station_host.exe): there monitoring is refused.
// Exits with the code of the Windows test run.

const fs = require('node:fs');
const path = require('node:path');
const {WinePrefix, windowsPath, windowsBuild, windowsNode} = require('../wine/wine');
const {makeHostProject} = require('./host_project');

const sendInput = path.join(windowsBuild, 'tests', 'smoke', 'windows', 'smoke_send_input.exe');
const stationHost =
    path.join(windowsBuild, 'input-monitor', 'tests', 'windows', 'input_station_host.exe');

async function main() {
  const {root, host} = makeHostProject({prebuilt: false});
  const prefix = new WinePrefix();
  const report = path.join(root, 'report.txt');
  try {
    // No X display: Wine then has none to offer either, and input comes from SendInput alone.
    delete prefix.env.DISPLAY;
    delete prefix.env.WAYLAND_DISPLAY;
    const command = [
      windowsPath(windowsNode),
      '--test-reporter=tap',
      `--test-reporter-destination=${windowsPath(report)}`,
      windowsPath(path.join(host, 'smoke.test.js')),
    ];
    const [program, ...args] = process.argv.includes('--service-station') ?
        [stationHost, command.map((part) => `"${part}"`).join(' ')] :
        command;
    const child = prefix.spawn(
        program, args, {cwd: host, env: {QV_SMOKE_SEND_INPUT: windowsPath(sendInput)}});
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
