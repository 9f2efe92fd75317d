'use strict';
// Ways a host process goes on or ends while the monitor runs and a device has just arrived:
//   plain             stop() after the event, then the process ends by itself (exit 0)
//   exit-in-callback  process.exit(7) inside the callback
//   uncaught          an uncaught exception after the event (exit 1)
//   worker            a worker monitors; once it got the event it is terminated, which stops the
//                     monitor through the worker's clean-up; the process then ends by itself
const { Worker } = require('worker_threads');
const { describe, loadAddon, pnp, report, run, scenarioArgs, waitFor } = require('./harness');

const [how] = scenarioArgs;

function plugOne() {
  pnp('wait');
  pnp('add', 'USB\\VID_4444&PID_0001\\E1', '--desc', 'Ending Drive', '--mfg', 'Enders');
}

const workerCode = `
const { parentPort, workerData } = require('worker_threads');
const module = { exports: {} };
process.dlopen(module, workerData);
module.exports.start((event) => parentPort.postMessage({ ...event, keys: Object.keys(event) }));
parentPort.postMessage('started');
`;

run(async () => {
  if (how === 'worker') {
    const addon = loadAddon();  // the same module, so the same monitor as the worker's
    const received = [];
    const worker = new Worker(workerCode, { eval: true, workerData: process.argv[3] });
    worker.on('message', (message) => received.push(message));
    await waitFor(() => received.includes('started'), 'the worker to start');
    plugOne();
    await waitFor(() => received.length >= 2, 'the event in the worker');
    const runningBefore = addon.isRunning();
    await worker.terminate();
    report({ received, runningBefore, runningAfterTermination: addon.isRunning() });
    return;
  }
  const addon = loadAddon();
  const events = [];
  addon.start((event) => {
    events.push(describe(event));
    report({ event: describe(event) });
    if (how === 'exit-in-callback') process.exit(7);
    if (how === 'uncaught') setImmediate(() => { throw new Error('uncaught on purpose'); });
    if (how === 'plain') addon.stop();
  });
  plugOne();
  await waitFor(() => events.length >= 1, 'the event');
});
