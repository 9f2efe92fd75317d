'use strict';
// Device changes as the callback receives them: the event objects, their strings, and callbacks
// that misbehave.

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./helpers');

const addon = h.loadTestAddon();

test.afterEach(() => {
  addon.stop();
  addon.control.reset();
});

test('attach and detach arrive as fresh objects with exactly these three properties', async () => {
  const received = [];
  h.startMonitoring(addon, (change) => {
    received.push({ keys: Object.keys(change), copy: { ...change }, object: change });
    change.event = 'tampered';
    change.extra = true;
  });
  h.attach(addon, 10, 'Stick', 'Maker');
  h.attach(addon, 11, 'Mouse', 'Rodent Ltd');
  // The registry forgets the names at removal: they come back from the device cache.
  h.detach(addon, 10);
  await h.waitFor(() => received.length === 3, 'three events');
  for (const { keys } of received) assert.deepEqual(keys, ['event', 'deviceName', 'manufacturer']);
  assert.deepEqual(received.map((r) => r.copy), [
    { event: 'add', deviceName: 'Stick', manufacturer: 'Maker' },
    { event: 'add', deviceName: 'Mouse', manufacturer: 'Rodent Ltd' },
    { event: 'remove', deviceName: 'Stick', manufacturer: 'Maker' },
  ]);
  assert.notEqual(received[0].object, received[1].object);
  assert.equal(Object.getPrototypeOf(received[0].object), Object.prototype);
  h.stopAndCheckReleased(addon, assert);
});

test('names that cannot be read arrive as empty strings', async () => {
  const received = [];
  h.startMonitoring(addon, (change) => received.push(change));
  h.attach(addon, 20, undefined, undefined);
  h.attach(addon, 21, 'Only a name', undefined);
  h.attach(addon, 22, undefined, 'Only a maker');
  h.attach(addon, 23, { string: 'Unconvertible', noDirectPointer: true, conversionFails: true },
           'Maker');
  await h.waitFor(() => received.length === 4, 'four events');
  assert.deepEqual(received.map((c) => [c.deviceName, c.manufacturer]), [
    ['', ''],
    ['Only a name', ''],
    ['', 'Only a maker'],
    ['', 'Maker'],
  ]);
  h.stopAndCheckReleased(addon, assert);
});

test('non-ASCII names arrive as the same text', async () => {
  const names = [
    ['Clé USB – Ünïcödé', 'Ñandú GmbH'],
    ['日本語のデバイス', '株式会社'],
    ['Rocket 🚀 Drive', 'Ελληνικά'],
  ];
  const received = [];
  h.startMonitoring(addon, (change) => received.push([change.deviceName, change.manufacturer]));
  names.forEach(([name, vendor], i) => h.attach(addon, 30 + i, name, vendor));
  // Conversion through a buffer, not the direct pointer, must keep every byte too.
  h.attach(addon, 40, { string: 'Tëst ✓', noDirectPointer: true }, 'Über');
  await h.waitFor(() => received.length === names.length + 1, 'all events');
  assert.deepEqual(received, [...names, ['Tëst ✓', 'Über']]);
  h.stopAndCheckReleased(addon, assert);
});

test('a throwing callback gets the next event and nothing surfaces as uncaught', async () => {
  const problems = [];
  const onProblem = (what) => problems.push(what);
  process.on('uncaughtException', onProblem);
  process.on('warning', onProblem);
  try {
    const received = [];
    h.startMonitoring(addon, (change) => {
      received.push(change.deviceName);
      if (change.deviceName === 'First') throw new Error('callback failure');
      // A thrown value that is not an Error object.
      if (change.deviceName === 'Second') throw 'not even an Error';
    });
    h.attach(addon, 50, 'First', 'Maker');
    h.attach(addon, 51, 'Second', 'Maker');
    h.attach(addon, 52, 'Third', 'Maker');
    await h.waitFor(() => received.length === 3, 'three events');
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(received, ['First', 'Second', 'Third']);
    assert.deepEqual(problems, []);
    assert.equal(addon.isRunning(), true);
  } finally {
    process.off('uncaughtException', onProblem);
    process.off('warning', onProblem);
  }
  h.stopAndCheckReleased(addon, assert);
});

test('changes while the monitor is stopped reach no callback', async () => {
  const received = [];
  addon.control.addDevice({ id: 60, properties: { 'USB Product Name': 'Before start' } });
  h.startMonitoring(addon, (change) => received.push(change));
  addon.stop();
  addon.control.addDevice({ id: 61, properties: { 'USB Product Name': 'After stop' } });
  addon.control.terminateDevice(60);
  h.startMonitoring(addon, (change) => received.push(change));
  h.attach(addon, 62, 'Marker', '');
  await h.waitFor(() => received.length >= 1, 'the marker event');
  assert.deepEqual(received.map((c) => c.deviceName), ['Marker']);
  h.stopAndCheckReleased(addon, assert);
});
