'use strict';
// The qv_usb addon: the prebuilt binary for this platform shipped in the package, else the one
// built from source when the package was installed. Fails here, at require, when neither loads.

const fs = require('fs');
const path = require('path');
const { loadAddon } = require('./load');

// macOS binaries are universal (x86_64 and arm64 in one file).
const platform = process.platform === 'darwin' ? 'darwin-x64+arm64'
                                               : `${process.platform}-${process.arch}`;
const candidates = [
  path.join(__dirname, 'prebuilds', platform, 'qv_usb.node'),
  path.join(__dirname, 'build', 'qv_usb.node'),
];

function shippedPlatforms() {
  try {
    return fs.readdirSync(path.join(__dirname, 'prebuilds')).join(', ') || 'none';
  } catch (error) {
    return 'none';
  }
}

function load() {
  const failures = [];
  for (const file of candidates) {
    if (!fs.existsSync(file)) {
      failures.push(`${file}: not there`);
      continue;
    }
    try {
      return loadAddon(file);
    } catch (error) {
      failures.push(`${file}: ${error.message}`);
    }
  }
  throw new Error(
    `qv-usb: no usable addon for ${platform} (prebuilt binaries in this package: ` +
    `${shippedPlatforms()}). Tried:\n  ${failures.join('\n  ')}\n` +
    'Build it from source, with CMake and a C++ compiler installed: ' +
    'npm rebuild qv-usb --build-from-source');
}

module.exports = load();
