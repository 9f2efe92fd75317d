'use strict';
// Loads a qv_usb addon file with immediate symbol binding: a Node-API function that this Node.js
// does not supply makes the load itself fail, instead of the first call that needs it.

const os = require('os');
const path = require('path');

// One load per file and environment: each load registers its own clean-up hook and functions,
// and a second copy of the exports would only be a second door to the same monitor.
const loaded = new Map();

/**
 * Loads the addon at `file` (absolute, or relative to the current directory).
 * @param {string} file
 * @returns {{ start(callback: Function): void, stop(): void, isRunning(): boolean }}
 */
function loadAddon(file) {
  const resolved = path.resolve(file);
  let addon = loaded.get(resolved);
  if (addon === undefined) {
    const module = { exports: {} };
    process.dlopen(module, resolved, os.constants.dlopen.RTLD_NOW);
    addon = module.exports;
    loaded.set(resolved, addon);
  }
  return addon;
}

module.exports = { loadAddon };
