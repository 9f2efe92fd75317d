'use strict';
// Drives the usb_testbed harness (simulated USB devices under umockdev) and the process under test:
// a node child that loads the product addon with the umockdev preload and the testbed's directory,
// so that libudev inside the addon sees the simulated devices. The child runs in a mount namespace
// of its own (host_view.sh), where udev's daemon runs or not and the hardware database is the
// test's.
const assert = require('node:assert/strict');
const {spawn} = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');

const harnessPath = requiredEnv('QV_USB_TESTBED');
const hostView = path.join(__dirname, 'host_view.sh');
const addonPath = requiredEnv('QV_USB_ADDON');
const sanitizerRuntime = process.env.QV_SANITIZER_RUNTIME || '';
const fixturesDir = process.env.QV_USB_FIXTURES ||
    path.join(__dirname, '..', '..', '..', '..', 'fixtures', 'umockdev');

function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the suites through ctest)`);
  return value;
}

// Environment of a process that talks to the testbed: sanitizer runtime first (it must come
// before every other library), then umockdev's preload.
function preloadEnv(extra = {}) {
  const preload = [sanitizerRuntime, 'libumockdev-preload.so.0'].filter(Boolean).join(':');
  return {
    ...process.env,
    LD_PRELOAD: preload,
    ASAN_OPTIONS: 'verify_asan_link_order=0',
    TSAN_OPTIONS: 'ignore_noninstrumented_modules=1',
    ...extra,
  };
}

// Settled whenever a child process writes a line or ends, so that waiting costs no polling.
let outputArrived;
let newOutput = new Promise((resolve) => (outputArrived = resolve));
function noteOutput() {
  outputArrived();
  newOutput = new Promise((resolve) => (outputArrived = resolve));
}

// Resolves when predicate() is truthy, checked whenever a child wrote something (and every 50 ms
// in case the condition depends on something else); rejects with `what` after the deadline.
async function waitUntil(predicate, what, deadlineMs = 20000) {
  const until = Date.now() + deadlineMs;
  for (;;) {
    const value = predicate();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    let timer;
    await Promise.race([newOutput, new Promise((resolve) => (timer = setTimeout(resolve, 50)))]);
    clearTimeout(timer);
  }
}

// Lines of a child's stdout, collected as they come; `exited` resolves with the exit code.
class LineReader {
  constructor(child) {
    this.lines = [];
    this.stderr = '';
    this.exitCode = undefined;
    readline.createInterface({input: child.stdout}).on('line', (line) => {
      this.lines.push(line);
      noteOutput();
    });
    child.stderr.on('data', (chunk) => (this.stderr += chunk));
    this.exited = new Promise((resolve) => {
      child.on('exit', (code, signal) => {
        this.exitCode = code === null ? signal : code;
        noteOutput();
        resolve(this.exitCode);
      });
    });
  }
}

// Devices the helpers plug for synchronisation carry this name prefix.
const PROBE_PREFIX = 'qv-probe-';

const encode = (text) => encodeURIComponent(String(text));

const pad = (n) => String(n).padStart(3, '0');

// The properties by which the kernel numbers a USB device: BUSNUM and DEVNUM, and its node's
// numbers, made of the same two.
const kernelNumbers = (busnum, devnum) => ({
  BUSNUM: pad(busnum),
  DEVNUM: pad(devnum),
  MAJOR: 189,
  MINOR: (busnum - 1) * 128 + (devnum - 1),
});

class Testbed {
  // `format`: "udev" (uevents as udev's daemon sends them) or "kernel" (as the kernel does).
  static async create({format = 'udev'} = {}) {
    const testbed = new Testbed();
    const first = await testbed.reply('the harness to start');
    if (!first.startsWith('ready ')) throw new Error(`harness: ${first}\n${testbed.out.stderr}`);
    testbed.dir = first.slice('ready '.length);
    if (format !== 'udev') await testbed.command(['format', format]);
    return testbed;
  }

  constructor() {
    this.child = spawn(harnessPath, [], {env: preloadEnv(), stdio: ['pipe', 'pipe', 'pipe']});
    this.out = new LineReader(this.child);
    this.read = 0;
    this.nextDevice = 2;
    this.subjects = [];
  }

  async reply(what) {
    await waitUntil(
        () => this.out.lines.length > this.read || this.out.exitCode !== undefined,
        what,
    );
    if (this.out.lines.length <= this.read) {
      throw new Error(`harness ended (${this.out.exitCode}) during ${what}: ${this.out.stderr}`);
    }
    return this.out.lines[this.read++];
  }

  async command(words) {
    const line = words.map(encode).join(' ');
    this.child.stdin.write(line + '\n');
    const answer = await this.reply(line);
    if (!answer.startsWith('ok')) throw new Error(`harness: ${line}: ${answer}`);
    return answer.split(' ').slice(1);
  }

  // Adds a device; attributes and properties are objects of name -> value. Returns its syspath.
  // Unannounced, no uevent tells of it: a device the kernel is still setting up.
  async add(subsystem, name, parent, attributes = {}, properties = {}, {announced = true} = {}) {
    const words = [announced ? 'add' : 'add-unannounced', subsystem, name, parent || '-'];
    for (const [key, value] of Object.entries(attributes)) words.push(`A:${key}=${value}`);
    for (const [key, value] of Object.entries(properties)) words.push(`P:${key}=${value}`);
    const [syspath, sentNs] = await this.command(words);
    this.lastSentNs = BigInt(sentNs);
    return syspath;
  }

  // A usb_device with the attributes and properties the kernel gives one. `product` and
  // `manufacturer` become sysfs attributes, `model` and `vendor` the database properties; any
  // left out is absent. Returns the syspath; `lastDevnum` is then its device number.
  // `idProduct` defaults to the device's count in hex; `announced` as for add(). Not `numbered`,
  // its uevents do not tell its numbers yet (setNumbers), as while the kernel writes them.
  async addUsb({
    name,
    parent,
    product,
    manufacturer,
    model,
    vendor,
    idProduct,
    announced,
    numbered = true,
  } = {}) {
    const count = this.nextDevice++;
    const busnum = 3;  // the recordings use bus 1
    // The kernel numbers devices 1 to 127 on a bus, the root hub 1.
    const devnum = 2 + ((count - 2) % 126);
    const attributes = {
      busnum,
      devnum,
      idVendor: '1d6b',
      idProduct: idProduct || (count % 0xffff).toString(16).padStart(4, '0'),
    };
    if (product !== undefined) attributes.product = product;
    if (manufacturer !== undefined) attributes.manufacturer = manufacturer;
    const properties = {
      DEVTYPE: 'usb_device',
      ...(numbered ? kernelNumbers(busnum, devnum) : {}),
      DEVNAME: `/dev/bus/usb/${pad(busnum)}/${pad(devnum)}`,
      PRODUCT: `1d6b/${parseInt(attributes.idProduct, 16).toString(16)}/100`,
      TYPE: '0/0/0',
    };
    if (model !== undefined) properties.ID_MODEL_FROM_DATABASE = model;
    if (vendor !== undefined) properties.ID_VENDOR_FROM_DATABASE = vendor;
    this.lastDevnum = devnum;
    return this.add('usb', name || `3-${count}`, parent, attributes, properties, {announced});
  }

  // Gives the device's uevents the numbers of another attachment, with no uevent.
  async setNumbers(syspath, busnum, devnum) {
    for (const [key, value] of Object.entries(kernelNumbers(busnum, devnum))) {
      await this.setProperty(syspath, key, value);
    }
  }

  // Sets a sysfs attribute, with no uevent.
  async setAttribute(syspath, name, value) {
    await this.command(['attribute', syspath, name, value]);
  }

  // Sets a property that the device's uevents carry, with no uevent.
  async setProperty(syspath, name, value) {
    await this.command(['property', syspath, name, value]);
  }

  // Deletes the device's attributes, as the kernel does first when a device goes.
  async strip(syspath) { await this.command(['strip', syspath]); }

  async uevent(syspath, action) { await this.command(['uevent', syspath, action]); }

  // A root hub as the kernel names it.
  addRootHub(name = 'usb3') {
    return this.addUsb({name, ...ROOT_HUB_NAMES});
  }

  // Unplugs like real hardware: attributes gone, "remove" sent, device deleted.
  async remove(syspath) {
    const [sentNs] = await this.command(['remove', syspath]);
    this.lastSentNs = BigInt(sentNs);
  }

  async load(fixtureName) { await this.command(['load', path.join(fixturesDir, fixtureName)]); }

  // Ends the harness (its testbed directory goes with it) and any subject still running, which
  // only happens when a test failed half-way.
  async close() {
    for (const subject of this.subjects) {
      if (subject.out.exitCode === undefined) subject.child.kill('SIGKILL');
      await subject.out.exited;
    }
    if (this.out.exitCode === undefined) {
      this.child.stdin.end('quit\n');
      await this.out.exited;
    }
  }
}

// A root hub's names as the kernel gives them.
const ROOT_HUB_NAMES = {product: 'xHCI Host Controller', manufacturer: 'Linux Foundation'};

// How the subject's host looks (host_view.sh): `udev` "running" or "stopped", `hwdb` a database
// file (writeHwdb) or none; `launcher`, a command that runs node (default: this node).
const UDEV_RUNNING = {
  udev: 'running'
};

// The two kinds of host: with udev running both channels speak (and the testbed's devices carry
// udev's records); without it, only the kernel's.
const udevSettings = [
  {title: 'udev running', host: {udev: 'running'}, format: 'udev'},
  {title: 'no udev', host: {udev: 'stopped'}, format: 'kernel'},
];

// Environment for a subject whose netlink channels hear what real ones would (silent_channel.cpp):
// a channel bound to no group hears nothing, nor does `silent` ("udev" or "kernel"), if given.
function channelsEnv(silent) {
  const shim = requiredEnv('QV_SILENT_CHANNEL_PRELOAD');
  const preload = [sanitizerRuntime, shim, 'libumockdev-preload.so.0'].filter(Boolean).join(':');
  return silent ? {LD_PRELOAD: preload, QV_SILENT_CHANNEL: silent} : {LD_PRELOAD: preload};
}

// A node process that loads the product addon inside the testbed (see subject.js for its
// commands). `events` holds every event its callbacks received, in order.
class Subject {
  // `script` is a file of this folder or an absolute path; `nodeOptions` go to node itself (before
  // the script), `args` to the script, `host` as above; `extraEnv` adds to or overrides the
  // environment (LD_PRELOAD included).
  constructor(
      testbed, script = 'subject.js', args = [], nodeOptions = [], host = UDEV_RUNNING,
      extraEnv = {}) {
    const {LD_PRELOAD: preload, ...env} =
        preloadEnv({UMOCKDEV_DIR: testbed.dir, QV_USB_ADDON: addonPath, ...extraEnv});
    // Root makes the namespace itself; anyone else through a user namespace of their own.
    const unshare = process.getuid() === 0 ? ['--mount'] : ['--mount', '--map-root-user'];
    const node = host.launcher || [process.execPath];
    const command = [...node, ...nodeOptions, path.resolve(__dirname, script), ...args];
    this.child = spawn(
        'unshare',
        [...unshare, 'sh', hostView, host.udev, host.hwdb || '-', preload, ...command],
        {env, stdio: ['pipe', 'pipe', 'pipe']},
    );
    this.out = new LineReader(this.child);
    this.parsedLines = 0;
    this.allEvents = [];
    this.plugged = [];  // events of devices a test plugged: probes and markers left out
    this.replies = [];
    this.names = new Set();
    testbed.subjects.push(this);
  }

  // Takes in the lines that arrived since the last call.
  refresh() {
    for (; this.parsedLines < this.out.lines.length; ++this.parsedLines) {
      const message = JSON.parse(this.out.lines[this.parsedLines]);
      if (message.reply !== undefined) {
        this.replies.push(message);
      } else if (message.event !== undefined) {
        this.allEvents.push(message);
        this.names.add(message.deviceName);
        if (!message.deviceName.startsWith(PROBE_PREFIX)) this.plugged.push(message);
      }
    }
  }

  get events() {
    this.refresh();
    return this.allEvents;
  }

  // The events of the devices a test plugged, without probes and markers.
  get deviceEvents() {
    this.refresh();
    return this.plugged;
  }

  // Sends one command and resolves with its reply message.
  async command(line) {
    this.refresh();
    const before = this.replies.length;
    this.child.stdin.write(line + '\n');
    await waitUntil(() => {
      this.refresh();
      return this.replies.length > before || this.out.exitCode !== undefined;
    }, `reply to ${line}`);
    this.refresh();
    const reply = this.replies[before];
    if (!reply) throw new Error(`subject ended (${this.out.exitCode}): ${this.out.stderr}`);
    if (reply.error) throw new Error(`subject: ${line}: ${reply.error}`);
    return reply;
  }

  // Resolves once `count` events of plugged devices (probes and markers aside) have arrived.
  waitForEvents(count, what = `${count} device events`) {
    return waitUntil(() => {
      if (this.out.exitCode !== undefined) {
        throw new Error(
            `subject ended (${this.out.exitCode}) waiting for ${what}: ${this.out.stderr}`);
      }
      return this.deviceEvents.length >= count;
    }, what);
  }

  // Resolves once the monitor inside the subject reports changes: `start` returns before the
  // monitor has listed the devices present, and a device plugged before that counts as present.
  // Plugs probe devices, one at a time, until the add of one arrives. Probes stay plugged.
  async monitoring(testbed) {
    for (let attempt = 0; attempt < 60; ++attempt) {
      const name = `${PROBE_PREFIX}${testbed.nextDevice}`;
      await testbed.addUsb({product: name});
      try {
        await waitUntil(() => this.seen(name), `probe ${name}`, 500);
        return;
      } catch (error) {
        if (this.out.exitCode !== undefined) throw error;
      }
    }
    throw new Error(`the monitor never reported a probe: ${this.out.stderr}`);
  }

  // Resolves once every event caused before this call has arrived: events keep their order, so a
  // marker device plugged now arrives after all of them.
  async settled(testbed) {
    const name = `${PROBE_PREFIX}marker-${testbed.nextDevice}`;
    const syspath = await testbed.addUsb({product: name});
    await waitUntil(() => this.seen(name), `marker ${name}`);
    return syspath;
  }

  seen(name) {
    if (this.out.exitCode !== undefined) {
      throw new Error(`subject ended (${this.out.exitCode}): ${this.out.stderr}`);
    }
    this.refresh();
    return this.names.has(name);
  }

  // Closes the process's input and resolves with its exit code once it has ended by itself.
  async close() {
    if (this.out.exitCode === undefined) this.child.stdin.end();
    try {
      await waitUntil(() => this.out.exitCode !== undefined, 'the subject to end');
    } catch (error) {
      this.child.kill('SIGKILL');
      throw error;
    }
    return this.out.exitCode;
  }
}

// A testbed with a root hub, and a subject whose monitor is running, for tests whose devices hang
// off that hub. The hub has no names unless `rootNames` ({product, manufacturer}) gives them.
// `beforeStart(testbed, root)` sets up what is there before the monitor starts; what it returns
// comes back as `present`. `env` adds to the subject's environment. The testbed goes away with
// the test.
async function monitoringBehindRootHub(
    t, {host = UDEV_RUNNING, format = 'udev', beforeStart, env = {}, rootNames = {}} = {}) {
  const testbed = await Testbed.create({format});
  t.after(() => testbed.close());
  const root = await testbed.addUsb({name: 'usb3', ...rootNames});
  const present = beforeStart ? await beforeStart(testbed, root) : undefined;
  const subject = new Subject(testbed, 'subject.js', [], [], host, env);
  await subject.command('start');
  await subject.monitoring(testbed);
  return {testbed, root, subject, present};
}

// The part of an event that the addon decides: the kind and the two names.
const named = ({event, deviceName, manufacturer}) => ({event, deviceName, manufacturer});

// Unplugs a device and resolves with the events that follow (named), once all have arrived.
async function eventsOfRemoval(testbed, subject, syspath) {
  const before = subject.deviceEvents.length;
  await testbed.remove(syspath);
  await subject.waitForEvents(before + 1);
  await subject.settled(testbed);
  return subject.deviceEvents.slice(before).map(named);
}

// Plugs each described device behind `root` and unplugs it again; both events must carry the
// case's names. cases: [{title, device (as for addUsb), names: [deviceName, manufacturer]}].
async function plugAndUnplug(testbed, root, subject, cases) {
  for (const {title, device, names} of cases) {
    const before = subject.deviceEvents.length;
    const syspath = await testbed.addUsb({parent: root, ...device});
    await subject.waitForEvents(before + 1, `add: ${title}`);
    await testbed.remove(syspath);
    await subject.waitForEvents(before + 2, `remove: ${title}`);
    const [deviceName, manufacturer] = names;
    assert.deepEqual(
        subject.deviceEvents.slice(before).map(named),
        [{event: 'add', deviceName, manufacturer}, {event: 'remove', deviceName, manufacturer}],
        title);
  }
}

// Stops the subject's monitor; the subject must then end by itself, with 0.
async function stopAndEnd(subject) {
  await subject.command('stop');
  assert.equal(await subject.close(), 0);
}

module.exports = {
  Testbed,
  ROOT_HUB_NAMES,
  channelsEnv,
  udevSettings,
  Subject,
  monitoringBehindRootHub,
  eventsOfRemoval,
  plugAndUnplug,
  stopAndEnd,
  waitUntil,
  named,
  preloadEnv,
  addonPath,
  fixturesDir
};
