'use strict';
// Figures of the product addon over libudev, measured through the umockdev testbed:
//   - set-up with 1,000 USB devices present: start() alone, and start() with the stop() right
//     after it, which waits until the monitor has listed every device (the whole set-up);
//   - delay from a uevent leaving the testbed (the device's files laid out before) to the
//     JavaScript callback, against a bare libudev reader of the same names (usb_reader.c) that
//     listens to the very same uevents in the same run: p50, p99, max of both and their ratio,
//     the first events reported apart as warm-up;
//   - resident memory of the monitoring process before and after 10,000 attach/detach cycles,
//     after a warm-up.
// Goals: start under 200 ms with 1,000 devices, p99 under 5 ms, callback p50 at most 1.3 times the
// bare reader's, no growth.
// Run through bench/usb-bench.sh, which sets the paths.
const {spawn} = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');
const {Testbed, Subject, waitUntil, preloadEnv} =
    require('../usb-addon/tests/e2e/support/testbed.js');

const PRESENT_DEVICES = 1000;
const START_RUNS = 5;
const LATENCY_CYCLES = 500;
const WARM_UP_EVENTS = 50;
const WARM_UP_CYCLES = 4000;
const MEMORY_CYCLES = 10000;
const CHECKPOINT = 2000;
const WAVE = 6;  // fewer uevents in flight than the testbed's socket holds

const ms = (ns) => (Number(ns) / 1e6).toFixed(2);
const percentile = (sorted, p) =>
    sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function withTestbed(run) {
  const testbed = await Testbed.create();
  try {
    return await run(testbed);
  } finally {
    await testbed.close();
  }
}

async function finish(subject) {
  await subject.command('stop');
  const code = await subject.close();
  if (code !== 0)
    throw new Error(`the monitoring process ended with ${code}: ${subject.out.stderr}`);
}

function startWithDevicesPresent() {
  return withTestbed(async (testbed) => {
    const root = await testbed.addRootHub();
    for (let i = 0; i < PRESENT_DEVICES; ++i) {
      await testbed.addUsb({parent: root, product: `Device ${i}`, manufacturer: `Maker ${i}`});
    }
    const subject = new Subject(testbed);
    const start = [];
    const setUp = [];
    for (let run = 0; run < START_RUNS; ++run) {
      const reply = await subject.command('timed-start-stop');
      start.push(Number(reply.startNs) / 1e6);
      setUp.push(Number(reply.startStopNs) / 1e6);
    }
    await subject.close();
    console.log(`set-up with ${PRESENT_DEVICES + 1} USB devices present (${START_RUNS} runs):`);
    console.log(`  start() returns after   median ${median(start).toFixed(2)} ms, max ${
        Math.max(...start).toFixed(2)} ms`);
    console.log(
        `  start() + stop()        median ${median(setUp).toFixed(2)} ms, max ${
            Math.max(...setUp).toFixed(2)} ms` +
        '  (stop waits for the listing of every device)');
  });
}

// The bare reader, started like the addon's process: in the testbed, with udev's daemon there.
class Reader {
  constructor(testbed) {
    const {LD_PRELOAD: preload, ...env} = preloadEnv({UMOCKDEV_DIR: testbed.dir});
    const hostView = path.join(__dirname, '..', 'usb-addon', 'tests', 'e2e', 'support',
                               'host_view.sh');
    const unshare = process.getuid() === 0 ? ['--mount'] : ['--mount', '--map-root-user'];
    this.child = spawn(
        'unshare', [...unshare, 'sh', hostView, 'running', '-', preload, process.env.QV_USB_READER],
        {env, stdio: ['ignore', 'pipe', 'inherit']});
    this.ready = false;
    this.events = [];  // {t, event, deviceName}
    readline.createInterface({input: this.child.stdout}).on('line', (line) => {
      if (line === 'ready') {
        this.ready = true;
        return;
      }
      const [head] = line.split('\t');
      const [t, event, ...name] = head.split(' ');
      this.events.push({t: BigInt(t), event, deviceName: name.join(' ')});
    });
  }
  seen(name) { return this.events.some((e) => e.deviceName === name); }
  stop() { this.child.kill(); }
}

const summary = (sorted) => `p50 ${ms(percentile(sorted, 50))} ms, p99 ${
    ms(percentile(sorted, 99))} ms, max ${ms(sorted[sorted.length - 1])} ms`;
const sortBig = (values) => [...values].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));

// Each device is laid out unannounced, then its "add" sent: the time is taken right before that
// uevent, as for its "remove". The addon and the reader both hear every uevent, one at a time.
function callbackDelay() {
  return withTestbed(async (testbed) => {
    const root = await testbed.addRootHub();
    const subject = new Subject(testbed);
    const reader = new Reader(testbed);
    await subject.command('start');
    await subject.monitoring(testbed);
    await waitUntil(() => reader.ready, 'the reader to listen');
    const sync = 'qv-probe-reader';
    await testbed.addUsb({parent: root, product: sync});
    await waitUntil(() => subject.seen(sync) && reader.seen(sync), 'both to hear the same device');
    const readerBase = reader.events.length;
    const addon = [];
    const bare = [];
    // The k-th event of each since then, for a uevent sent at `sentNs`.
    const both = async (k, sentNs) => {
      await subject.waitForEvents(k + 1);
      await waitUntil(() => reader.events.length > readerBase + k, `the reader's event ${k}`);
      addon.push(BigInt(subject.deviceEvents[k].t) - sentNs);
      bare.push(reader.events[readerBase + k].t - sentNs);
    };
    for (let i = 0; i < LATENCY_CYCLES; ++i) {
      const syspath = await testbed.addUsb(
          {parent: root, product: `Stick ${i}`, manufacturer: 'Acme', announced: false});
      const [addedNs] = await testbed.command(['uevent', syspath, 'add']);
      await both(2 * i, BigInt(addedNs));
      await testbed.remove(syspath);
      await both(2 * i + 1, testbed.lastSentNs);
    }
    reader.stop();
    await finish(subject);
    const kinds = subject.deviceEvents.map((e) => e.event).join();
    const readerKinds = reader.events.slice(readerBase).map((e) => e.event).join();
    if (kinds !== readerKinds) throw new Error('the addon and the reader heard different events');

    const measured = (delays) => sortBig(delays.slice(WARM_UP_EVENTS));
    const warmUp = (delays) => sortBig(delays.slice(0, WARM_UP_EVENTS));
    const [addonSorted, bareSorted] = [measured(addon), measured(bare)];
    console.log(`uevent to JavaScript callback, against a bare libudev reader of the same ` +
                `uevents (${addonSorted.length} events, add and remove, after ${
                    WARM_UP_EVENTS} to warm up):`);
    console.log(`  addon        ${summary(addonSorted)}`);
    console.log(`  bare reader  ${summary(bareSorted)}`);
    const ratio = (p) => Number(percentile(addonSorted, p)) / Number(percentile(bareSorted, p));
    console.log(
        `  addon / bare reader: p50 ${ratio(50).toFixed(2)}x, p99 ${ratio(99).toFixed(2)}x`);
    console.log(`  warm-up: addon ${summary(warmUp(addon))}`);
    console.log(`           bare reader ${summary(warmUp(bare))}`);
  });
}

async function cycles(testbed, subject, root, count) {
  for (let done = 0; done < count; done += WAVE) {
    const wave = Math.min(WAVE, count - done);
    const before = subject.deviceEvents.length;
    const paths = [];
    for (let i = 0; i < wave; ++i)
      paths.push(await testbed.addUsb({parent: root, product: 'Cycle', manufacturer: 'Acme'}));
    await subject.waitForEvents(before + wave);
    for (const syspath of paths) await testbed.remove(syspath);
    await subject.waitForEvents(before + 2 * wave);
  }
}

function memoryGrowth() {
  return withTestbed(async (testbed) => {
    const root = await testbed.addRootHub();
    const subject = new Subject(testbed, 'subject.js', [], ['--expose-gc']);
    await subject.command('start');
    await subject.monitoring(testbed);
    await cycles(testbed, subject, root, WARM_UP_CYCLES);
    const before = (await subject.command('rss')).rss;
    const begin = process.hrtime.bigint();
    const series = [];
    for (let done = 0; done < MEMORY_CYCLES; done += CHECKPOINT) {
      await cycles(testbed, subject, root, CHECKPOINT);
      series.push((await subject.command('rss')).rss);
    }
    const seconds = Number(process.hrtime.bigint() - begin) / 1e9;
    const after = series[series.length - 1];
    const events = subject.deviceEvents.length;
    await finish(subject);
    const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
    console.log(`resident memory over ${MEMORY_CYCLES} attach/detach cycles (after ${
        WARM_UP_CYCLES} to warm up):`);
    console.log(
        `  before ${kib(before)}, after ${kib(after)}, growth ${kib(after - before)}` +
        ` (${events} events in ${seconds.toFixed(1)} s)`);
    console.log(`  every ${CHECKPOINT} cycles: ${series.map(kib).join(', ')}`);
  });
}

(async () => {
  await startWithDevicesPresent();
  await callbackDelay();
  await memoryGrowth();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
