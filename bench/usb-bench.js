'use strict';
// Figures of the product addon over libudev, measured through the umockdev testbed, each against
// a peer measured in the same run, one side at a time (the other not listening, its turns
// alternating with the addon's), so that neither slows the other down on a small machine:
//   - set-up with 1,000 and with 5,000 USB devices present: start() with the stop() right after
//     it, which waits until the monitor has listed every device (the whole set-up), against a
//     program that lists the bus directory the way the addon does (usb_bus_lister.c), turn by
//     turn, in elapsed time and in CPU time; start() alone besides;
//   - delay from a uevent's first send to a listener's socket to the event in JavaScript,
//     attaches and detaches apart, against two peers: the benchmark's bare addon
//     (usb_bare_addon.c: a libudev monitor thread that hands each event to JavaScript through a
//     thread-safe function, the least this design can do) and a bare libudev reader of the same
//     names (usb_reader.c); each side alone in turns (product, bare addon, reader, again), the
//     first cycles of each turn apart as warm-up, with 1,000 devices present;
//   - resident memory of the monitoring process before and after 10,000 attach/detach cycles,
//     after a warm-up.
// Each figure at p50 and p99, with the addon's ratio to its peer.
// Goals: set-up at most 1.05 times the lister's; attach at most 1.1 times the bare addon's at p50
// and p99; detach unchanged; no growth.
// Run through bench/usb-bench.sh, which sets the paths.
const {spawn} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const {Testbed, Subject, waitUntil, preloadEnv} =
    require('../usb-addon/tests/e2e/support/testbed.js');

// Devices present, and how many turns each side takes with them.
const PRESENT_DEVICES =
    process.env.PRESENT ? JSON.parse(process.env.PRESENT) : [[1000, 15], [5000, 5]];
const START_RUNS = process.env.START_RUNS && Number(process.env.START_RUNS);
const BLOCKS = Number(process.env.BLOCKS || 10);  // turns per side
const BLOCK_CYCLES = 40;
const WARM_UP_CYCLES_PER_BLOCK = 5;
const CALLBACK_PRESENT = Number(process.env.CALLBACK_PRESENT || 1000);
const WARM_UP_CYCLES = 4000;
const MEMORY_CYCLES = Number(process.env.MEMORY_CYCLES || 10000);
const CHECKPOINT = 2000;
const WAVE = 6;  // fewer uevents in flight than the testbed's socket holds

const ms = (ns) => (Number(ns) / 1e6).toFixed(3);
const percentile = (sorted, p) =>
    sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
const sortBig = (values) => [...values].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
const summary = (sorted) => `p50 ${ms(percentile(sorted, 50))} ms, p99 ${
    ms(percentile(sorted, 99))} ms, max ${ms(sorted[sorted.length - 1])} ms`;
const ratios = (sorted, peerSorted) =>
    [50, 99].map((p) => `p${p} ${
                     (Number(percentile(sorted, p)) / Number(percentile(peerSorted, p)))
                         .toFixed(2)}x`)
        .join(', ');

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

// A peer program started like the addon's process: in the testbed, with udev's daemon there, in a
// mount namespace of its own. Its lines are collected as they come.
class Peer {
  constructor(testbed, program) {
    const {LD_PRELOAD: preload, ...env} = preloadEnv({UMOCKDEV_DIR: testbed.dir});
    const hostView = path.join(__dirname, '..', 'usb-addon', 'tests', 'e2e', 'support',
                               'host_view.sh');
    const unshare = process.getuid() === 0 ? ['--mount'] : ['--mount', '--map-root-user'];
    this.child = spawn('unshare', [...unshare, 'sh', hostView, 'running', '-', preload, program],
                       {env, stdio: ['pipe', 'pipe', 'inherit']});
    this.lines = [];
    this.exited = new Promise((resolve) => this.child.on('exit', resolve));
    readline.createInterface({input: this.child.stdout}).on('line', (line) => {
      this.lines.push({line, t: process.hrtime.bigint()});
    });
  }
  async ready() {
    await waitUntil(() => this.lines.length > 0 && this.lines[0].line === 'ready', 'ready');
  }
  async end() {
    this.child.stdin.end();
    this.child.kill();
    await this.exited;
  }
}

// The bare reader (usb_reader.c): one line per event, its time first.
class Reader extends Peer {
  constructor(testbed) { super(testbed, process.env.QV_USB_READER); }
  get events() {
    return this.lines.slice(1).map(({line}) => {
      const [head] = line.split('\t');
      const [t, event, ...name] = head.split(' ');
      return {t: BigInt(t), event, deviceName: name.join(' ')};
    });
  }
  seen(name) { return this.events.some((e) => e.deviceName === name); }
}

// The bus-directory lister (usb_bus_lister.c): one listing per request.
class Lister extends Peer {
  constructor(testbed) { super(testbed, process.env.QV_USB_LISTER); }
  async list() {
    const before = this.lines.length;
    this.child.stdin.write('list\n');
    await waitUntil(() => this.lines.length > before, 'a listing');
    const [count, took, cpu] = this.lines[before].line.split(' ');
    return {count: Number(count), ns: BigInt(took), cpuNs: BigInt(cpu)};
  }
}

async function startWithDevicesPresent(present, runs) {
  await withTestbed(async (testbed) => {
    const root = await testbed.addRootHub();
    for (let i = 0; i < present; ++i) {
      await testbed.addUsb({parent: root, product: `Device ${i}`, manufacturer: `Maker ${i}`});
    }
    const subject = new Subject(testbed);
    const lister = new Lister(testbed);
    await lister.ready();
    const start = [];
    const setUp = [];
    const listing = [];
    const setUpCpu = [];
    const listingCpu = [];
    // Turn by turn, the first of each apart as warm-up.
    for (let run = 0; run <= runs; ++run) {
      const reply = await subject.command('timed-start-stop');
      const listed = await lister.list();
      if (listed.count !== present + 1) {
        throw new Error(`the lister found ${listed.count} devices of ${present + 1}`);
      }
      if (run === 0) continue;
      start.push(BigInt(reply.startNs));
      setUp.push(BigInt(reply.startStopNs));
      listing.push(listed.ns);
      setUpCpu.push(BigInt(reply.startStopCpuNs));
      listingCpu.push(listed.cpuNs);
    }
    await lister.end();
    await subject.close();
    const [setUpSorted, listingSorted] = [sortBig(setUp), sortBig(listing)];
    console.log(`set-up with ${present + 1} USB devices present (${runs} runs each, ` +
                'alternating):');
    console.log(`  start() + stop()        ${summary(setUpSorted)}` +
                '  (stop waits for the listing of every device)');
    console.log(`  bus-directory lister    ${summary(listingSorted)}`);
    console.log(`  addon / lister: ${ratios(setUpSorted, listingSorted)}   (goal: at most 1.05x)`);
    // CPU time, which the machine's other work stretches far less than elapsed time.
    const [setUpCpuSorted, listingCpuSorted] = [sortBig(setUpCpu), sortBig(listingCpu)];
    console.log(`  CPU time: addon ${summary(setUpCpuSorted)}`);
    console.log(`            lister ${summary(listingCpuSorted)}`);
    console.log(`            addon / lister: ${ratios(setUpCpuSorted, listingCpuSorted)}`);
    console.log(`  start() returns after   ${summary(sortBig(start))}`);
  });
}

// With nobody listening, the listener sockets left behind by those that listened before go:
// otherwise each uevent would try them first.
function removeListenerSockets(testbed) {
  for (const name of fs.readdirSync(testbed.dir)) {
    if (/^event[0-9]+$/.test(name)) fs.rmSync(path.join(testbed.dir, name), {force: true});
  }
}

// One attach/detach cycle, the device laid out unannounced, then its "add" sent; its "remove"
// follows once the add was heard. The clock starts at the first send of each uevent to a
// listener's socket (the testbed takes it there). `heard(k)` resolves with the arrival time of
// the k-th event since the block began.
async function cycle(testbed, root, i, heard, delays) {
  const syspath = await testbed.addUsb(
      {parent: root, product: `Stick ${i}`, manufacturer: 'Acme', announced: false});
  const [addedNs] = await testbed.command(['uevent', syspath, 'add']);
  delays.attach.push((await heard(0)) - BigInt(addedNs));
  await testbed.remove(syspath);
  delays.detach.push((await heard(1)) - testbed.lastSentNs);
}

// A monitoring process with the product addon or the benchmark's bare addon (subject.js).
function addonSide(testbed, addonPath) {
  const subject = new Subject(testbed, 'subject.js', [], [], undefined,
                              addonPath ? {QV_USB_ADDON: addonPath} : {});
  return {
    subject,
    async listen() {
      await subject.command('start');
      await subject.monitoring(testbed);
      const base = subject.deviceEvents.length;
      return async (k) => {
        await subject.waitForEvents(base + k + 1);
        return BigInt(subject.deviceEvents[base + k].t);
      };
    },
    async quiet() { await subject.command('stop'); },
    async end() { await subject.close(); },
  };
}

// The bare reader, started for each block and ended after it.
function readerSide(testbed, root) {
  let reader;
  let round = 0;
  return {
    async listen() {
      reader = new Reader(testbed);
      await reader.ready();
      // Listening from the moment it says so; a probe proves it hears the testbed.
      const probe = `qv-probe-reader-${round++}`;
      await testbed.addUsb({parent: root, product: probe});
      await waitUntil(() => reader.seen(probe), 'the reader to hear a probe');
      const base = reader.events.length;
      return async (k) => {
        await waitUntil(() => reader.events.length > base + k, `the reader's event ${k}`);
        return reader.events[base + k].t;
      };
    },
    async quiet() { await reader.end(); },
    async end() {},
  };
}

// Blocks of cycles heard by one side alone, the sides taking turns: the product addon, the bare
// addon, the bare reader, and again. Attaches and detaches are counted apart.
function callbackDelay() {
  return withTestbed(async (testbed) => {
    const root = await testbed.addRootHub();
    for (let i = 0; i < CALLBACK_PRESENT; ++i) {
      await testbed.addUsb({parent: root, product: `Present ${i}`, manufacturer: 'Maker'});
    }
    const sides = [
      {label: 'addon', side: addonSide(testbed)},
      {label: 'bare addon', side: addonSide(testbed, process.env.QV_USB_BARE_ADDON)},
      {label: 'bare reader', side: readerSide(testbed, root)},
    ];
    for (const entry of sides) entry.delays = {attach: [], detach: []};
    let device = 0;
    for (let round = 0; round < BLOCKS; ++round) {
      for (const {side, delays} of sides) {
        removeListenerSockets(testbed);
        const heardAt = await side.listen();
        const block = {attach: [], detach: []};
        for (let i = 0; i < BLOCK_CYCLES; ++i) {
          await cycle(testbed, root, device++, (k) => heardAt(2 * i + k), block);
        }
        // The first cycles of each block warm up.
        delays.attach.push(...block.attach.slice(WARM_UP_CYCLES_PER_BLOCK));
        delays.detach.push(...block.detach.slice(WARM_UP_CYCLES_PER_BLOCK));
        await side.quiet();
      }
    }
    for (const {side} of sides) await side.end();
    const [addon, bareAddon, reader] = sides;
    for (const kind of ['attach', 'detach']) {
      const sorted = sides.map(({delays}) => sortBig(delays[kind]));
      console.log(`${kind}: uevent (first send) to the event in JavaScript, each side alone in ` +
                  `${BLOCKS} turns of ${BLOCK_CYCLES} cycles (${sorted[0].length} events each, ` +
                  `the first ${WARM_UP_CYCLES_PER_BLOCK} of each turn apart), ${
                      CALLBACK_PRESENT} devices present:`);
      sides.forEach(({label}, i) => console.log(`  ${label.padEnd(12)} ${summary(sorted[i])}`));
      const goal = kind === 'attach' ? '(goal: at most 1.1x)' : '(goal: unchanged)';
      console.log(`  ${addon.label} / ${bareAddon.label}: ${ratios(sorted[0], sorted[1])}   ${goal}`);
      console.log(`  ${addon.label} / ${reader.label}: ${ratios(sorted[0], sorted[2])}`);
      console.log(`  ${bareAddon.label} / ${reader.label}: ${ratios(sorted[1], sorted[2])}`);
    }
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
  const parts = (process.env.PARTS || 'start,callback,memory').split(',');
  if (parts.includes('start')) {
    for (const [present, runs] of PRESENT_DEVICES) {
      await startWithDevicesPresent(present, START_RUNS || runs);
    }
  }
  if (parts.includes('callback')) await callbackDelay();
  if (parts.includes('memory')) await memoryGrowth();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
