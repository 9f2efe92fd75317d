'use strict';
// Figures of the product addon over libudev, measured through the umockdev testbed:
//   - set-up with 1,000 USB devices present: start() alone, and start() with the stop() right
//     after it, which waits until the monitor has listed every device (the whole set-up);
//   - delay from a uevent leaving the testbed to the JavaScript callback (p50, p99, max);
//   - resident memory of the monitoring process before and after 10,000 attach/detach cycles,
//     after a warm-up.
// Goals: start under 200 ms with 1,000 devices, p99 under 5 ms, no growth.
// Run through bench/usb-bench.sh, which sets the paths.
const {Testbed, Subject} = require('../usb-addon/tests/e2e/support/testbed.js');

const PRESENT_DEVICES = 1000;
const START_RUNS = 5;
const LATENCY_CYCLES = 500;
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

function callbackDelay() {
  return withTestbed(async (testbed) => {
    const root = await testbed.addRootHub();
    const subject = new Subject(testbed);
    await subject.command('start');
    await subject.monitoring(testbed);
    const delays = [];
    for (let i = 0; i < LATENCY_CYCLES; ++i) {
      const syspath =
          await testbed.addUsb({parent: root, product: `Stick ${i}`, manufacturer: 'Acme'});
      const added = testbed.lastSentNs;
      await subject.waitForEvents(2 * i + 1);
      delays.push(BigInt(subject.deviceEvents[2 * i].t) - added);
      await testbed.remove(syspath);
      const removed = testbed.lastSentNs;
      await subject.waitForEvents(2 * i + 2);
      delays.push(BigInt(subject.deviceEvents[2 * i + 1].t) - removed);
    }
    await finish(subject);
    delays.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    console.log(`uevent to JavaScript callback (${delays.length} events, add and remove):`);
    console.log(
        `  p50 ${ms(percentile(delays, 50))} ms, p99 ${ms(percentile(delays, 99))} ms, ` +
        `max ${ms(delays[delays.length - 1])} ms`);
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
