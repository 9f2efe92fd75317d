'use strict';
// Monitors that start and end while a device is plugged and unplugged without pause: each ending
// takes the monitor's window down while announcements are still on their way to it. The host
// must neither crash nor hang, run its exit handlers, and end with the code it asked for.
const test = require('node:test');
const assert = require('node:assert/strict');
const { merged, runScenario } = require('./scenario');

// How long the helper plugs and unplugs in each case; the cycles run for as long.
const CHURN_MS = 15000;

// [how each monitor ends, exit code]
const ENDINGS = [
  ['stop', 0],
  ['worker', 0],
  ['exit-in-callback', 5],
];

for (const [how, expectedCode] of ENDINGS) {
  test(`monitors ended by ${how} during announcements`, async () => {
    const { code, reports } = await runScenario('churn.js', 'product', [how, String(CHURN_MS)]);
    const result = merged(reports);
    assert.equal(result.failure, undefined, result.failure);
    assert.equal(result.helperCode, 0, 'the helper plugged and unplugged to the end');
    assert.ok(result.cycles > 0 && result.events > 0,
              `monitors ran and heard the device: ${JSON.stringify(result)}`);
    if (how === 'exit-in-callback') assert.equal(result.exitingInCallback, true);
    assert.equal(result.exit, expectedCode, 'the exit handlers ran');
    assert.equal(code, expectedCode);
  });
}
