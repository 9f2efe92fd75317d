'use strict';
// Device requests that never end by themselves (a device that stalls its control endpoint): each
// is bounded, so the monitor starts, names the device from what SetupAPI knows, keeps the events in
// their order, and stops, whatever the device does. The test double's stall goes through the
// product's own bounded requests.
const test = require('node:test');
const assert = require('node:assert/strict');
const { merged, runScenario } = require('./scenario');

test('stalling devices at start, on arrival and at stop', async () => {
  const { code, reports } = await runScenario('stalls.js', 'double');
  const result = merged(reports);
  assert.equal(result.failure, undefined, result.failure);
  assert.equal(code, 0);
  assert.deepEqual(result.events, [
    { event: 'add', deviceName: 'Staller', manufacturer: 'Fallback Maker' },
    { event: 'add', deviceName: 'Answerer', manufacturer: 'String Maker' },
    { event: 'remove', deviceName: 'Present Staller', manufacturer: 'Present Fallback' },
  ]);
  assert.equal(result.runningAfterStop, false);
});
