'use strict';
// QuorvelInputMonitor for hosts: `path` of the program for this platform (the one built from
// source at install, which exists only because the prebuilt one could not run here, else the
// prebuilt one shipped in the package), and a small wrapper that runs it. Fails here, at
// require, when there is neither.

const fs = require('fs');
const path = require('path');
const { check, monitor } = require('./monitor');

// macOS binaries are universal (x86_64 and arm64 in one file).
const platform = process.platform === 'darwin' ? 'darwin-x64+arm64'
                                               : `${process.platform}-${process.arch}`;
const file = process.platform === 'win32' ? 'QuorvelInputMonitor.exe' : 'QuorvelInputMonitor';
const candidates = [
  path.join(__dirname, 'build', file),
  path.join(__dirname, 'prebuilds', platform, file),
];

function shippedPlatforms() {
  try {
    return fs.readdirSync(path.join(__dirname, 'prebuilds')).join(', ') || 'none';
  } catch (error) {
    return 'none';
  }
}

const program = candidates.find((file) => fs.existsSync(file));
if (program === undefined) {
  throw new Error(
    `quorvel-input-monitor: no program for ${platform} (prebuilt binaries in this package: ` +
    `${shippedPlatforms()}). Not found: ${candidates.join(', ')}.\n` +
    'Build it from source, with CMake and a C++ compiler installed: ' +
    'npm rebuild quorvel-input-monitor --build-from-source');
}

module.exports = {
  path: program,
  check: () => check(program),
  monitor: (mode) => monitor(program, mode),
};
