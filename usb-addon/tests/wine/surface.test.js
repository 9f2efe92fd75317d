'use strict';
// The product addon under Wine with Node.js for Windows, driven by plug-and-play messages of the
// tests' own helper: the same JavaScript surface as on the other systems.
const test = require('node:test');
const assert = require('node:assert/strict');
const { merged, runScenario } = require('./scenario');

const KEYS = ['event', 'deviceName', 'manufacturer'];

test('start, events and stop under Windows', async () => {
  const { code, reports } = await runScenario('surface.js', 'product');
  const result = merged(reports);
  assert.equal(result.failure, undefined, result.failure);
  assert.deepEqual(result.exports, ['start', 'stop', 'isRunning']);
  assert.equal(result.runningAtLoad, false);
  const refusal = 'TypeError: start(callback) requires a function:false';
  assert.deepEqual(result.refusals, [refusal, refusal, refusal]);
  assert.equal(result.runningAfterRefusals, false);
  assert.equal(result.runningAfterStart, true);
  assert.equal(result.secondStart, 'undefined');

  // The device present at start is not reported; its removal is, named from the cache although
  // SetupAPI no longer knows it. The first event's callback threw, and the next ones came all
  // the same; the callback's change to its object reached no later event.
  assert.deepEqual(result.events, [
    { keys: KEYS, event: 'add', deviceName: 'Flash Drive ü 😀', manufacturer: 'Acme Storage' },
    { keys: KEYS, event: 'add', deviceName: 'Keyboard', manufacturer: 'Keys Ltd' },
    { keys: KEYS, event: 'remove', deviceName: 'Present Drive', manufacturer: 'Before Start Inc' },
    { keys: KEYS, event: 'add', deviceName: '', manufacturer: '' },
    { keys: KEYS, event: 'remove', deviceName: 'Flash Drive ü 😀', manufacturer: 'Acme Storage' },
    { keys: KEYS, event: 'add', deviceName: 'Last', manufacturer: 'Stopper' },
  ]);
  assert.deepEqual(result.stoppedInCallback, { result: 'undefined', running: false });
  assert.equal(result.runningAtEnd, false);
  // After stop() nothing keeps the process: it ended by itself, without an uncaught exception.
  assert.equal(result.exit, 0);
  assert.equal(code, 0);
});
