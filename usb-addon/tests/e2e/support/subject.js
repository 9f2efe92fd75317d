'use strict';
// The process under test: loads the product addon (QV_USB_ADDON) inside a umockdev testbed and
// obeys one command per line on stdin, answering with one JSON line each on stdout:
//   start | stop | running         on the main thread
//   worker                         starts a worker thread that loads the addon too
//   w:start | w:stop | w:running   the same calls inside that worker
//   w:terminate                    ends the worker (its environment clean-up runs)
//   timed-start-stop | rss         figures for the benchmark
// Every event a callback receives is printed as a JSON line with `from` ("main" or "worker"),
// the names, the object's own keys and the arrival time (process.hrtime, nanoseconds).
// When stdin closes (the test is done, or its runner went away) the monitor is stopped and the
// worker ended, so the process ends by itself.
const {Worker} = require('node:worker_threads');
const readline = require('node:readline');

const addon = require(process.env.QV_USB_ADDON);
const print = (message) => process.stdout.write(JSON.stringify(message) + '\n');

function describe(from, object) {
  return {
    from,
    keys: Object.keys(object),
    event: object.event,
    deviceName: object.deviceName,
    manufacturer: object.manufacturer,
    t: process.hrtime.bigint().toString(),
  };
}

function call(name, run) {
  try {
    const result = run();
    print({
      reply: name,
      result: result === undefined ? 'undefined' : result,
      running: addon.isRunning()
    });
  } catch (error) {
    print({reply: name, error: `${error.name}: ${error.message}`});
  }
}

const workerCode = `
const { parentPort } = require('node:worker_threads');
const addon = require(process.env.QV_USB_ADDON);
parentPort.on('message', (name) => {
  let reply;
  try {
    const result = name === 'start' ? addon.start((object) =>
      parentPort.postMessage({ event: { ...object, keys: Object.keys(object),
                                        t: process.hrtime.bigint().toString() } }))
      : addon[name === 'running' ? 'isRunning' : name]();
    reply = { reply: 'w:' + name, result: result === undefined ? 'undefined' : result,
              running: addon.isRunning() };
  } catch (error) {
    reply = { reply: 'w:' + name, error: error.name + ': ' + error.message };
  }
  parentPort.postMessage(reply);
});
parentPort.postMessage({ reply: 'worker', running: addon.isRunning() });
`;
let worker;

function toWorker(line) {
  if (line === 'worker') {
    worker = new Worker(workerCode, {eval: true});
    worker.on('message', (message) => {
      if (message.event) {
        const {keys, t, event, deviceName, manufacturer} = message.event;
        print({from: 'worker', keys, event, deviceName, manufacturer, t});
      } else {
        print(message);
      }
    });
    worker.on('error', (error) => print({reply: 'worker', error: String(error)}));
    return;
  }
  if (line === 'w:terminate') {
    worker.terminate().then(() => print({reply: line, running: addon.isRunning()}));
    worker = undefined;
    return;
  }
  worker.postMessage(line.slice(2));
}

// start() and stop() right after it, timed: stop() waits until the monitor has listed the
// devices present, so the two together time the whole set-up (and the tear-down).
// The CPU time of the whole process (every thread) counts too: a busy machine stretches the
// elapsed time by whatever else it runs meanwhile.
function timedStartStop() {
  const cpu = process.cpuUsage();
  const begin = process.hrtime.bigint();
  addon.start(() => {});
  const started = process.hrtime.bigint();
  addon.stop();
  const stopped = process.hrtime.bigint();
  const {user, system} = process.cpuUsage(cpu);
  print({
    reply: 'timed-start-stop',
    startNs: String(started - begin),
    startStopNs: String(stopped - begin),
    startStopCpuNs: String((user + system) * 1000),
  });
}

// The resident set size, after a full garbage collection when node runs with --expose-gc.
function rss() {
  if (global.gc) global.gc();
  print({reply: 'rss', rss: process.memoryUsage().rss});
}

const input = readline.createInterface({input: process.stdin});
input.on('close', () => {
  addon.stop();
  if (worker) worker.terminate();
});
input.on('line', (line) => {
  if (line === 'start')
    call(line, () => addon.start((object) => print(describe('main', object))));
  else if (line === 'stop')
    call(line, () => addon.stop());
  else if (line === 'running')
    call(line, () => addon.isRunning());
  else if (line === 'timed-start-stop')
    timedStartStop();
  else if (line === 'rss')
    rss();
  else if (line === 'worker' || line.startsWith('w:'))
    toWorker(line);
  else
    print({reply: line, error: 'unknown command'});
});
