'use strict';
// A process that monitors and then ends, while devices keep arriving, in the way its arguments
// name: node ending.js <how> <code> <events>. It prints every event as subject.js does, and a
// reply once it has started the monitor. After <events> events of plugged devices (probes aside)
// it ends:
//   callback      process.exit(code) inside the callback
//   timer         process.exit(code) from a timer
//   exit-handler  process.exit(code + 1), whose 'exit' handler calls process.exit(code)
//   uncaught      an exception nobody catches, thrown from a timer (node exits with 1)
//   signal        SIGTERM to itself, whose handler calls process.exit(code)
//   worker        the monitor runs in a worker, whose callback calls process.exit(code); the
//                 main thread takes the worker's code over and has nothing else to keep it alive
const {Worker, isMainThread, parentPort, workerData} = require('node:worker_threads');

const PROBE_PREFIX = 'qv-probe-';

const endings = {
  callback: (code) => process.exit(code),
  worker: (code) => process.exit(code),
  timer: (code) => setTimeout(() => process.exit(code), 0),
  'exit-handler': (code) => {
    process.on('exit', () => process.exit(code));
    process.exit(code + 1);
  },
  uncaught: () => setTimeout(() => {
    throw new Error('qv-test: nobody catches this');
  }, 0),
  signal: (code) => {
    process.on('SIGTERM', () => process.exit(code));
    process.kill(process.pid, 'SIGTERM');
  },
};

// Starts the monitor; `report` receives each event object, then a reply once it is started.
function monitor({how, code, events}, report) {
  const addon = require(process.env.QV_USB_ADDON);
  let seen = 0;
  addon.start((object) => {
    report({...object});
    if (!object.deviceName.startsWith(PROBE_PREFIX) && ++seen === events) {
      endings[how](code);
    }
  });
  report({reply: 'started'});
}

const print = (message) => process.stdout.write(JSON.stringify(message) + '\n');

if (!isMainThread) {
  monitor(workerData, (object) => parentPort.postMessage(object));
} else {
  const [how, code, events] = process.argv.slice(2);
  const ending = {how, code: Number(code), events: Number(events)};
  if (ending.how === 'worker') {
    const worker = new Worker(__filename, {workerData: ending});
    worker.on('message', print);
    worker.on('exit', (workerCode) => (process.exitCode = workerCode));
  } else {
    monitor(ending, print);
  }
}
