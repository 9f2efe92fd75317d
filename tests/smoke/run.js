#!/usr/bin/env node
'use strict';
// Runs the smoke test with this Node.js, in a fresh host project (host_project.js):
//   node tests/smoke/run.js [--prebuilt]
// --prebuilt packs the binaries already in the packages' prebuilds/ instead of building them.
// Exits with the test run's code.

const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {makeHostProject} = require('./host_project');

const {root, host} = makeHostProject({prebuilt: process.argv.includes('--prebuilt')});
const run = spawnSync(
    process.execPath, ['--test', path.join(host, 'smoke.test.js')], {cwd: host, stdio: 'inherit'});
fs.rmSync(root, {recursive: true, force: true});
process.exitCode = run.status ?? 1;
