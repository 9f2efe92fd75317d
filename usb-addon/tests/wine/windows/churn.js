'use strict';
// The monitor started and ended over and over while the plug-and-play helper announces a device
// without pause (arrival, removal, arrival, ...), so that monitors take their windows down while
// notifications are still arriving. Arguments: how each monitor ends, then for how long (ms).
//   stop              start(), then stop() at once or on the first event, whichever comes first;
//                     the process then ends by itself (exit 0)
//   worker            a worker loads the addon, starts the monitor and is terminated once it got
//                     an event; the main thread never loads the addon
//   exit-in-callback  stop() cycles as above, then process.exit(5) inside a callback
const { spawn } = require('child_process');
const { Worker } = require('worker_threads');
const { loadAddon, pnpHelper, report, run, scenarioArgs } = require('./harness');

const [how, durationText] = scenarioArgs;
const duration = Number(durationText);

const workerCode = `
const { parentPort, workerData } = require('worker_threads');
const module = { exports: {} };
process.dlopen(module, workerData);
module.exports.start(() => parentPort.postMessage('event'));
parentPort.postMessage('started');
`;

// Resolves on the next event, or on the next turn of the event loop when `atOnce`, or when the
// churn has ended, whichever comes first.
function eventOr(atOnce, churnEnded, subscribe) {
  return new Promise((resolve) => {
    if (atOnce) setImmediate(resolve);
    churnEnded.then(resolve);
    subscribe(resolve);
  });
}

async function stopCycles(addon, churning, churnEnded) {
  let cycles = 0;
  let events = 0;
  while (churning()) {
    let onEvent = () => {};
    addon.start(() => {
      ++events;
      onEvent();
    });
    await eventOr(true, churnEnded, (callback) => { onEvent = callback; });
    addon.stop();
    ++cycles;
  }
  return { cycles, events };
}

async function workerCycles(churning, churnEnded) {
  let cycles = 0;
  let events = 0;
  while (churning()) {
    const worker = new Worker(workerCode, { eval: true, workerData: process.argv[3] });
    let onEvent = () => {};
    const started = new Promise((resolve) => {
      worker.on('message', (message) => {
        if (message === 'started') resolve();
        if (message === 'event') {
          ++events;
          onEvent();
        }
      });
    });
    await started;
    await eventOr(false, churnEnded, (callback) => { onEvent = callback; });
    await worker.terminate();
    ++cycles;
  }
  return { cycles, events };
}

run(async () => {
  const helper = spawn(pnpHelper, ['churn', 'USB\\VID_6666&PID_0001\\CHURN', String(duration)],
                       { stdio: 'ignore' });
  let helperCode = null;
  const helperDone = new Promise((resolve) => helper.on('exit', (code) => {
    helperCode = code;
    resolve();
  }));
  const churning = () => helperCode === null;

  if (how === 'worker') {
    const result = await workerCycles(churning, helperDone);
    await helperDone;
    report({ ...result, helperCode });
    return;
  }
  const addon = loadAddon();
  const result = await stopCycles(addon, churning, helperDone);
  await helperDone;
  report({ ...result, helperCode, runningAfterCycles: addon.isRunning() });
  if (how === 'exit-in-callback') {
    // One more monitor, ended by the process itself from inside its first callback.
    const helperAgain = spawn(pnpHelper, ['churn', 'USB\\VID_6666&PID_0001\\CHURN', '60000'],
                              { stdio: 'ignore' });
    addon.start(() => {
      report({ exitingInCallback: true });
      helperAgain.kill();
      process.exit(5);
    });
  }
});
