'use strict';
// Hosts that keep Node-API somewhere other than in their executable: the addon finds the module
// that exports it among those loaded in the process (here a library of a host of our own, as
// NW.js's node.dll or an embedded libnode), and refuses to load where no module exports it.
// node.exe under another name is covered by the endings suite.
const test = require('node:test');
const assert = require('node:assert/strict');
const { WinePrefix, windowsPath } = require('../../../tests/wine/wine');

const host = process.env.QV_USB_NODE_API_LIBRARY_HOST;
const addon = process.env.QV_USB_WINDOWS_ADDON;
const ERROR_DLL_INIT_FAILED = 1114;

async function runHost(args) {
  const prefix = new WinePrefix();
  try {
    return await prefix.run(host, [windowsPath(addon), ...args]);
  } finally {
    prefix.close();
  }
}

test('Node-API in a library of the host: the addon loads and registers through it', async () => {
  const { code, stdout } = await runHost([]);
  assert.equal(code, 0, stdout);
  assert.deepEqual(stdout.split(/\r?\n/).filter(Boolean), [
    'loaded', 'property start', 'property stop', 'property isRunning', 'cleanup hook',
  ]);
});

test('no module of the host exports Node-API: loading fails', async () => {
  const { code, stdout } = await runHost(['--without-library']);
  assert.equal(code, 1, stdout);
  assert.equal(stdout.trim(), `load failed ${ERROR_DLL_INIT_FAILED}`);
});
