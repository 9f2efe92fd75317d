'use strict';
// The smoke test's host project: both packages packed (tests/packages/project.js) with the
// binaries in their prebuilds/ folders, installed from the tarballs into a fresh project, and the
// smoke test's files copied in beside them, so that they require the packages by name.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const project = require('../packages/project');

const HOST_FILES = ['smoke.test.js', 'usb_host.js', 'input_host.js', 'inject.js'];

// Makes the project under a new temporary folder; resolves {root, host}. With `prebuilt` the
// packages' prebuilds/ are taken as they are (a CI job that downloaded them), else this machine
// builds them first (scripts/prebuild.sh).
function makeHostProject({prebuilt}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-smoke-'));
  if (!prebuilt) project.prebuild();
  const tarballs = Object.values(project.pack(root));
  // Windows has no bare tool folder to offer (no /bin/sh, no symbolic links without privileges):
  // there npm installs with the machine's PATH, which is what a Windows host has anyway.
  const pathFolders = process.platform === 'win32' ? process.env.PATH.split(path.delimiter) :
                                                     [project.bareToolsFolder(root)];
  const host = project.installProject(root, tarballs, pathFolders);
  for (const file of HOST_FILES) fs.copyFileSync(path.join(__dirname, file), path.join(host, file));
  return {root, host};
}

module.exports = {makeHostProject};
