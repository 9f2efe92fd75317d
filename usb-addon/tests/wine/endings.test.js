'use strict';
// The host process going on and ending while the monitor runs: no hang, no crash, the exit code
// the process asked for; also in a host executable that is not called node.exe, since the addon
// takes Node-API from whatever process loads it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { merged, runScenario } = require('./scenario');

const EVENT = {
  keys: ['event', 'deviceName', 'manufacturer'],
  event: 'add', deviceName: 'Ending Drive', manufacturer: 'Enders',
};

// [how, exit code, host executable name or none]
const ENDINGS = [
  ['plain', 0, 'Quorvel Host.exe'],
  ['exit-in-callback', 7],
  ['uncaught', 1],
  ['worker', 0],
];

for (const [how, expectedCode, hostName] of ENDINGS) {
  test(`${how}${hostName ? ` in "${hostName}"` : ''}`, async () => {
    const { code, reports } = await runScenario('ending.js', 'product', [how], { hostName });
    const result = merged(reports);
    assert.equal(result.failure, undefined, result.failure);
    assert.equal(code, expectedCode);
    if (how === 'worker') {
      assert.deepEqual(result.received, ['started', EVENT]);
      assert.equal(result.runningBefore, true);
      // The worker's environment clean-up stopped the monitor that it had started.
      assert.equal(result.runningAfterTermination, false);
    } else {
      assert.deepEqual(result.event, EVENT);
    }
  });
}
