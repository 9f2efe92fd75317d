'use strict';
// Several environments in one process (worker threads) share the one monitor.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const h = require('./helpers');

// Loaded in the main thread too: leak reports then name the addon's frames.
const addon = h.loadTestAddon();

function startWorker() {
  const worker = new Worker(path.join(__dirname, 'fixtures', 'monitor_worker.js'),
                            { workerData: { addonFile: h.testAddonFile } });
  const replies = [];
  const events = [];
  worker.on('message', (message) => (message.event ? events : replies).push(message));
  const online = new Promise((resolve) => worker.once('online', resolve));
  const call = async (op, extra = {}) => {
    const before = replies.length;
    worker.postMessage({ op, ...extra });
    await h.waitFor(() => replies.length > before, `the worker's ${op}`);
    return replies[before].result;
  };
  return { worker, events, call, online };
}

test.afterEach(() => {
  addon.stop();
  addon.control.reset();
});

test('a second environment shares the monitor and can stop it', async () => {
  const first = startWorker();
  const second = startWorker();
  try {
    await first.call('start');
    assert.ok(addon.control.waitForArmedNotifications(2, h.deadlineMs));
    assert.equal(await second.call('isRunning'), true);
    assert.equal(await second.call('start'), undefined, 'no effect while running');
    h.attach(addon, 1, 'Shared', 'Maker');
    await h.waitFor(() => first.events.length === 1, 'the event in the first worker');
    assert.deepEqual(first.events[0].event,
                     { event: 'add', deviceName: 'Shared', manufacturer: 'Maker' });

    await second.call('stop');
    assert.equal(addon.isRunning(), false);
    assert.equal(await first.call('isRunning'), false);
    assert.equal(addon.control.outstandingObjects(), 0);
    assert.deepEqual(second.events, []);
  } finally {
    await Promise.all([first.worker.terminate(), second.worker.terminate()]);
  }
});

test("a terminated worker's clean-up hook stops the monitor it started", async () => {
  const { worker, call } = startWorker();
  await call('start');
  assert.ok(addon.control.waitForArmedNotifications(2, h.deadlineMs));
  assert.equal(addon.isRunning(), true);
  await worker.terminate();
  assert.equal(addon.isRunning(), false);
  assert.equal(addon.control.outstandingObjects(), 0);
});

test('a worker that ends with events still queued for it drops them', async () => {
  const { worker, call, events } = startWorker();
  await call('start');
  assert.ok(addon.control.waitForArmedNotifications(2, h.deadlineMs));
  const shared = new SharedArrayBuffer(8);
  const flag = new Int32Array(shared);
  const exited = new Promise((resolve) => worker.once('exit', resolve));
  worker.postMessage({ op: 'blockThenExit', shared });
  await h.waitFor(() => Atomics.load(flag, 1) === 1, 'the worker to block');
  for (let id = 1; id <= 5; id++) h.attach(addon, id, `Queued ${id}`, 'Maker');
  Atomics.store(flag, 0, 1);
  Atomics.notify(flag, 0);
  await exited;
  assert.equal(addon.isRunning(), false);
  assert.deepEqual(events, []);
  assert.equal(addon.control.outstandingObjects(), 0);
});

test('events still queued when a worker is torn down are dropped and freed', async () => {
  const { worker, call, events } = startWorker();
  await call('start');
  assert.ok(addon.control.waitForArmedNotifications(2, h.deadlineMs));
  // The worker's own teardown queues these after its event loop has stopped for good.
  await call('queueAtTeardown', { firstId: 100, count: 5 });
  await worker.terminate();
  assert.equal(addon.isRunning(), false);
  assert.deepEqual(events, []);
  assert.equal(addon.control.outstandingObjects(), 0);
  // Under AddressSanitizer a DeviceEvent that the dropped calls did not free is a leak.
});

test("an environment's end stops the monitor only if that environment started it", async () => {
  const events = [];
  const toMain = (change) => events.push(change);
  const cases = [
    {
      title: 'a worker that only loaded the addon',
      before: async () => h.startMonitoring(addon, toMain),
    },
    {
      title: 'a worker whose monitor the main thread stopped and started anew',
      before: async (worker) => {
        await worker.call('start');
        assert.ok(addon.control.waitForArmedNotifications(2, h.deadlineMs));
        addon.stop();
        h.startMonitoring(addon, toMain);
      },
    },
  ];
  for (const [index, { title, before }] of cases.entries()) {
    const bystander = startWorker();
    await bystander.online;
    await before(bystander);
    await bystander.worker.terminate();
    assert.equal(addon.isRunning(), true, title);
    // The main thread's callback still hears its devices.
    h.attach(addon, index + 1, `After ${index}`, 'Maker');
    await h.waitFor(() => events.length === index + 1, `the event after: ${title}`);
    assert.equal(events[index].deviceName, `After ${index}`, title);
    addon.stop();
  }
  assert.equal(addon.control.outstandingObjects(), 0);
});

test('start and stop racing from several environments stay consistent', async () => {
  const workers = [startWorker(), startWorker()];
  try {
    await Promise.all(workers.map((w) => w.online));
    // The workers churn on their threads while this thread does the same.
    const churning = workers.map((w) => w.call('churn', { rounds: 40 }));
    for (let i = 0; i < 40; i++) {
      addon.start(() => {});
      addon.stop();
    }
    await Promise.all(churning);
    assert.equal(addon.isRunning(), false);
    assert.equal(addon.control.outstandingObjects(), 0);
  } finally {
    await Promise.all(workers.map((w) => w.worker.terminate()));
  }
});
