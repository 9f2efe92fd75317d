'use strict';
// Starting and stopping: at awkward moments, with events in flight, after set-up failures, and
// the process being kept alive meanwhile.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const h = require('./helpers');

const addon = h.loadTestAddon();

test.afterEach(() => {
  addon.stop();
  addon.control.reset();
});

test('stop right after start, repeatedly, leaves the monitor ready to start again', async () => {
  for (let round = 0; round < 25; round++) {
    addon.start(() => {});
    addon.stop();
    assert.equal(addon.isRunning(), false);
    assert.equal(addon.stop(), undefined, 'a second stop does nothing');
  }
  assert.equal(addon.control.outstandingObjects(), 0);
  const received = [];
  h.startMonitoring(addon, (change) => received.push(change.deviceName));
  h.attach(addon, 1, 'Works', 'Maker');
  await h.waitFor(() => received.length === 1, 'the event');
  h.stopAndCheckReleased(addon, assert);
});

test('events queued before stop still arrive after it has returned', async () => {
  const received = [];
  h.startMonitoring(addon, (change) => received.push(change.deviceName));
  h.attach(addon, 1, 'One', 'Maker');
  h.attach(addon, 2, 'Two', 'Maker');
  addon.stop();
  assert.deepEqual(received, [], 'nothing ran yet: the JavaScript thread was busy');
  await h.waitFor(() => received.length === 2, 'the queued events');
  assert.deepEqual(received, ['One', 'Two']);
  assert.equal(addon.control.outstandingObjects(), 0);
});

test('stop from inside the callback returns and the queued events still follow', async () => {
  const received = [];
  let stopResult = 'not called';
  h.startMonitoring(addon, (change) => {
    received.push(change.deviceName);
    if (received.length === 1) {
      stopResult = addon.stop();
      received.push(`running: ${addon.isRunning()}`);
    }
  });
  h.attach(addon, 1, 'One', 'Maker');
  h.attach(addon, 2, 'Two', 'Maker');
  h.attach(addon, 3, 'Three', 'Maker');
  await h.waitFor(() => received.length === 4, 'all events');
  assert.equal(stopResult, undefined);
  assert.deepEqual(received, ['One', 'running: false', 'Two', 'Three']);
  assert.equal(addon.control.outstandingObjects(), 0);
});

test('start(g) right after stop: queued events go to f, new ones to g', async () => {
  const toF = [];
  const toG = [];
  h.startMonitoring(addon, (change) => toF.push(change.deviceName));
  h.attach(addon, 1, 'For f', 'Maker');
  addon.stop();
  h.startMonitoring(addon, (change) => toG.push(change.deviceName));
  h.attach(addon, 2, 'For g', 'Maker');
  await h.waitFor(() => toF.length === 1 && toG.length === 1, 'both events');
  assert.deepEqual([toF, toG], [['For f'], ['For g']]);
  h.stopAndCheckReleased(addon, assert);
});

test('a second start keeps the first callback', async () => {
  const toF = [];
  const toG = [];
  h.startMonitoring(addon, (change) => toF.push(change.deviceName));
  assert.equal(addon.start((change) => toG.push(change.deviceName)), undefined);
  h.attach(addon, 1, 'Only f', 'Maker');
  await h.waitFor(() => toF.length === 1, 'the event');
  assert.deepEqual([toF, toG], [['Only f'], []]);
  h.stopAndCheckReleased(addon, assert);
});

const setUpFailures = [
  ['no notification port', 'notificationPortCreate', 0],
  ['no matching dictionary', 'serviceMatching', 0],
  ['the second matching dictionary missing', 'serviceMatching', 1],
  ['the first-match registration refused', 'firstMatchRegistration', 0],
  ['the terminate registration refused', 'terminateRegistration', 0],
];

for (const [what, fault, skipCalls] of setUpFailures) {
  test(`set-up failure (${what}): running until stop, no events, nothing leaked`, async () => {
    const received = [];
    addon.control.setFault(fault, true, skipCalls);
    addon.start((change) => received.push(change));
    assert.equal(addon.isRunning(), true);
    addon.control.addDevice({ id: 1, properties: { 'USB Product Name': 'Unseen' } });
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(addon.isRunning(), true);
    assert.equal(addon.stop(), undefined);
    assert.equal(addon.isRunning(), false);
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(received, []);
    assert.equal(addon.control.outstandingObjects(), 0);
  });
}

// A child that calls start and has nothing else to do: it must stay alive until it stops the
// monitor (on SIGUSR2, whose listener does not keep a process alive by itself).
const keepAliveCases = [
  ['a working monitor', ''],
  ['a monitor whose set-up failed for want of a port', 'notificationPortCreate'],
  ['a monitor whose registration was refused', 'firstMatchRegistration'],
];

for (const [what, fault] of keepAliveCases) {
  test(`a process with ${what} stays alive until stop`, async () => {
    const child = spawn(process.execPath,
                        [path.join(__dirname, 'fixtures', 'keep_alive.js'), h.testAddonFile, fault],
                        { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    let errors = '';
    child.stdout.on('data', (chunk) => { output += chunk; });
    child.stderr.on('data', (chunk) => { errors += chunk; });
    const exited = new Promise((resolve) => {
      child.on('exit', (code, signal) => resolve({ code, signal }));
    });
    try {
      await h.waitFor(() => output.includes('tick\n') || child.exitCode !== null, 'the child');
      // Its timer has fired; only the monitor holds the event loop open now. Give an unheld
      // process ample time to end, then check this one did not.
      const end = Date.now() + 300;
      await h.waitFor(() => Date.now() > end || child.exitCode !== null, 'the window');
      assert.equal(child.exitCode, null, `the child ended: ${output}${errors}`);
      child.kill('SIGUSR2');
      const { code, signal } = await exited;
      assert.deepEqual({ code, signal, errors }, { code: 0, signal: null, errors: '' });
      assert.equal(output, 'started true\ntick\nstopped false\nidle\n');
    } finally {
      if (child.exitCode === null) child.kill('SIGKILL');
    }
  });
}
