'use strict';
// The package entry point: where it finds the addon, and loading with immediate binding.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadAddon } = require('../../load');
const h = require('./helpers');

test('a module needing a Node-API function the host lacks fails at load, not later', () => {
  assert.throws(() => loadAddon(h.missingSymbolAddonFile), /undefined symbol: napi_qv_function/);
  // Lazy binding, Node's default, would have let it load and fail only when called.
  const lazily = { exports: {} };
  process.dlopen(lazily, h.missingSymbolAddonFile);
  assert.equal(typeof lazily.exports.callMissing, 'function');
});

test('loading the same file again gives the same exports', () => {
  assert.equal(loadAddon(h.testAddonFile), loadAddon(h.testAddonFile));
  assert.equal(loadAddon(path.relative(process.cwd(), h.testAddonFile)),
               loadAddon(h.testAddonFile));
});

test('index.js loads build/usb-addon/qv_usb.node beside the package directory', (t) => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-usb-package-'));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  const packageCopy = path.join(root, 'usb-addon');
  fs.mkdirSync(packageCopy);
  for (const file of ['index.js', 'load.js', 'package.json']) {
    fs.copyFileSync(path.join(h.packageDir, file), path.join(packageCopy, file));
  }
  const script = `const m = require(${JSON.stringify(packageCopy)});
                  process.stdout.write(JSON.stringify(Object.keys(m)));`;
  // Without the built file the require itself fails.
  assert.throws(() => execFileSync(process.execPath, ['-e', script], { stdio: 'pipe' }),
                /qv_usb\.node/);
  fs.mkdirSync(path.join(root, 'build', 'usb-addon'), { recursive: true });
  fs.symlinkSync(h.productAddonFile, path.join(root, 'build', 'usb-addon', 'qv_usb.node'));
  const keys = execFileSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.deepEqual(JSON.parse(keys), ['start', 'stop', 'isRunning']);
});

test('an environment that loads the addon twice by other means survives its teardown', () => {
  // Each load registers its clean-up hook; two identical registrations would abort the host.
  const script = `
    const first = { exports: {} }; process.dlopen(first, ${JSON.stringify(h.testAddonFile)});
    const second = { exports: {} }; process.dlopen(second, ${JSON.stringify(h.testAddonFile)});
    first.exports.start(() => {});
    process.stdout.write(String(second.exports.isRunning()));
    second.exports.stop();`;
  const output = execFileSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.equal(output, 'true');
});
