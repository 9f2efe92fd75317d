'use strict';
// A host process of the smoke test (smoke.test.js) that uses qv-usb and must end by itself:
//   usb_host.js SCENARIO
// It counts the events its callbacks receive and prints {scenario, events} as it exits.
//   stop                   start(), then stop(): nothing keeps the process alive any more, and
//                          the devices already attached were never reported
//   exit-while-monitoring  start(), then process.exit() while the monitor runs
//   worker-terminated      a worker starts the monitor and is terminated while it runs; then this
//                          thread starts and stops the monitor itself
const {Worker, isMainThread, parentPort} = require('node:worker_threads');
const usb = require('qv-usb');

let events = 0;
const count = () => ++events;

if (!isMainThread) {
  usb.start(count);
  parentPort.postMessage(usb.isRunning());
} else {
  const scenario = process.argv[2];
  process.on('exit', (code) => {
    if (code === 0) process.stdout.write(JSON.stringify({scenario, events}));
  });
  if (scenario === 'stop') {
    usb.start(count);
    setImmediate(() => usb.stop());
  } else if (scenario === 'exit-while-monitoring') {
    usb.start(count);
    setImmediate(() => process.exit(0));
  } else if (scenario === 'worker-terminated') {
    const worker = new Worker(__filename);
    worker.once('message', async (running) => {
      if (!running) throw new Error('the worker\'s monitor did not start');
      await worker.terminate();
      // The worker's environment went away and took the monitor it started with it.
      if (usb.isRunning()) throw new Error('the monitor still runs after the worker ended');
      usb.start(count);
      if (!usb.isRunning()) throw new Error('the monitor did not start again');
      usb.stop();
    });
  } else {
    throw new Error(`unknown scenario ${scenario}`);
  }
}
