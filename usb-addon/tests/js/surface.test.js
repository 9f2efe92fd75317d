'use strict';
// What JavaScript sees of the addon: the exports, argument checks and the error shapes.

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { loadAddon } = require('../../load');
const h = require('./helpers');

const addon = h.loadTestAddon();

test.afterEach(() => {
  addon.stop();
  addon.control.reset();
});

test('both builds export start, stop and isRunning in that order, as nameless functions', () => {
  for (const file of [h.productAddonFile, h.testAddonFile]) {
    const exports = loadAddon(file);
    assert.deepEqual(Object.keys(exports), ['start', 'stop', 'isRunning'], file);
    for (const key of Object.keys(exports)) {
      assert.equal(typeof exports[key], 'function');
      assert.equal(exports[key].name, '', `${key} is created without a name`);
    }
  }
});

test('the product module exports exactly the two Node-API entry points', () => {
  const listing = execFileSync('nm', ['-D', '--defined-only', h.productAddonFile], {
    encoding: 'utf8',
  });
  const symbols = listing.trim().split('\n').map((line) => line.trim().split(/\s+/).pop());
  assert.deepEqual(symbols.sort(),
                   ['napi_register_module_v1', 'node_api_module_get_api_version_v1']);
});

test('start rejects anything but a function as its first argument', () => {
  const cases = [
    ['no argument', []],
    ['a number', [42]],
    ['a string', ['x']],
    ['undefined', [undefined]],
    ['null', [null]],
    ['an object', [{ call() {} }]],
    ['a function in second place', [1, () => {}]],
  ];
  for (const [what, args] of cases) {
    let thrown;
    assert.throws(() => addon.start(...args), (error) => {
      thrown = error;
      return true;
    }, what);
    assert.ok(thrown instanceof TypeError, `${what}: a TypeError`);
    assert.equal(thrown.message, 'start(callback) requires a function', what);
    assert.equal('code' in thrown, false, `${what}: no code`);
    assert.equal(addon.isRunning(), false, `${what}: not started`);
  }
});

test('start returns undefined and isRunning is true at once; extra arguments are ignored', () => {
  assert.equal(addon.start(() => {}, 1, 2), undefined);
  assert.equal(addon.isRunning(), true);
  assert.equal(addon.stop(), undefined);
  assert.equal(addon.isRunning(), false);
});

test('start while running ignores its argument, even an invalid one', () => {
  addon.start(() => {});
  assert.equal(addon.start(42), undefined);
  assert.equal(addon.start(), undefined);
  assert.equal(addon.isRunning(), true);
});

test('stop and isRunning take no arguments and are safe without a start', () => {
  assert.equal(addon.stop(), undefined);
  assert.equal(addon.stop('ignored', 1), undefined);
  assert.equal(addon.isRunning('ignored'), false);
  assert.equal(typeof addon.isRunning(), 'boolean');
});

test('a thread that cannot be created fails start and leaves the monitor stopped', async () => {
  const received = [];
  addon.control.failNextThreadStart();
  let thrown;
  assert.throws(() => addon.start(() => received.push('old')), (error) => {
    thrown = error;
    return true;
  });
  assert.equal(Object.getPrototypeOf(thrown), Error.prototype);
  assert.equal(thrown.message, 'qv-usb: failed to start USB monitor thread');
  assert.equal('code' in thrown, false);
  assert.equal(addon.isRunning(), false);
  assert.equal(addon.stop(), undefined);

  // A later start begins from scratch, and the failed start's callback never hears anything.
  h.startMonitoring(addon, (change) => received.push(change.deviceName));
  h.attach(addon, 5, 'After failure', 'Maker');
  await h.waitFor(() => received.length === 1, 'the event');
  assert.deepEqual(received, ['After failure']);
  h.stopAndCheckReleased(addon, assert);
});
