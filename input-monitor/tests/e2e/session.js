'use strict';
// A running QuorvelInputMonitor with simulated devices, and the moves a user makes with them.

const {InputTestbed, startMonitor, sleep} = require('../testbed/testbed');
const {EV, KEY, BTN, ABS} = require('../testbed/devices');

const MARKER_WAIT_MS = 300;  // a marker line arrives within milliseconds once the device is open
const DEADLINE_MS = 20000;
const BUTTON_GAP_MS = 40;  // libinput drops button changes closer than 25 ms as bounces
const DEVICE_GAP_MS = 50;  // events of two devices are ordered only when this far apart

async function tapKey(bed, device, code) {
  await bed.frame(device, [[EV.KEY, code, 1]]);
  await bed.frame(device, [[EV.KEY, code, 0]]);
}

async function click(bed, device, button) {
  await bed.frame(device, [[EV.KEY, button, 1]]);
  await sleep(BUTTON_GAP_MS);
  await bed.frame(device, [[EV.KEY, button, 0]]);
  await sleep(BUTTON_GAP_MS);
}

// Touch positions as fractions of the surface, in the pad's own coordinates.
function at(pad, fx, fy) {
  const {x, y} = pad.geometry;
  return [Math.round(x[0] + fx * (x[1] - x[0])), Math.round(y[0] + fy * (y[1] - y[0]))];
}

// The events of one slot's touch at (px, py): a new touch when id is given, else a move.
function slotEvents(pad, slot, px, py, id) {
  const events = [[EV.ABS, ABS.MT_SLOT, slot]];
  if (id !== undefined) events.push([EV.ABS, ABS.MT_TRACKING_ID, id]);
  events.push([EV.ABS, ABS.MT_POSITION_X, px], [EV.ABS, ABS.MT_POSITION_Y, py]);
  if (pad.geometry.pressure) events.push([EV.ABS, ABS.MT_PRESSURE, 70]);
  return events;
}

function singleTouch(pad, px, py) {
  const events = [[EV.ABS, ABS.X, px], [EV.ABS, ABS.Y, py]];
  if (pad.geometry.pressure) events.push([EV.ABS, ABS.PRESSURE, 70]);
  return events;
}

function liftEvents(pad, slots, tool) {
  const events = [];
  for (const slot of slots)
    events.push([EV.ABS, ABS.MT_SLOT, slot], [EV.ABS, ABS.MT_TRACKING_ID, -1]);
  events.push([EV.KEY, BTN.TOUCH, 0], [EV.KEY, tool, 0]);
  if (pad.geometry.pressure) events.push([EV.ABS, ABS.PRESSURE, 0]);
  return events;
}

async function liftAll(bed, pad, slots, tool) {
  await bed.frame(pad, liftEvents(pad, slots, tool));
}

// A clickpad ignores its button unless a finger rests on it: one finger (left of the middle
// unless told), then a press of the pad.
async function padClick(bed, pad, {fx = 0.4, fy = 0.4} = {}) {
  const [px, py] = at(pad, fx, fy);
  await bed.frame(pad, [
    ...slotEvents(pad, 0, px, py, 9),
    [EV.KEY, BTN.TOUCH, 1],
    [EV.KEY, BTN.TOOL_FINGER, 1],
    ...singleTouch(pad, px, py),
  ]);
  await sleep(BUTTON_GAP_MS);
  await click(bed, pad, BTN.LEFT);
  await liftAll(bed, pad, [0], BTN.TOOL_FINGER);
  await sleep(BUTTON_GAP_MS);
}

// A tap: one or two fingers side by side touch the pad and lift again at once, without moving.
async function padTap(bed, pad, fingers) {
  const tool = fingers === 1 ? BTN.TOOL_FINGER : BTN.TOOL_DOUBLETAP;
  const slots = fingers === 1 ? [0] : [0, 1];
  const events = [];
  for (const slot of slots) {
    const [px, py] = at(pad, 0.35 + 0.25 * slot, 0.5);
    events.push(...slotEvents(pad, slot, px, py, 30 + slot));
  }
  const [px, py] = at(pad, 0.35, 0.5);
  events.push([EV.KEY, BTN.TOUCH, 1], [EV.KEY, tool, 1], ...singleTouch(pad, px, py));
  // Touch and lift in one write: libinput takes a touch held past its tap timeout for a rest.
  await bed.frames(pad, [events, liftEvents(pad, slots, tool)]);
}

// Two fingers side by side swiping down the pad, as the kernel reports it.
async function twoFingerScroll(bed, pad) {
  const steps = 20;
  let fy = 0.25;
  const frame = (first) => {
    const [x1, y] = at(pad, 0.35, fy);
    const [x2] = at(pad, 0.6, fy);
    return [
      ...slotEvents(pad, 0, x1, y, first ? 1 : undefined),
      ...slotEvents(pad, 1, x2, y, first ? 2 : undefined),
      ...(first ? [[EV.KEY, BTN.TOUCH, 1], [EV.KEY, BTN.TOOL_DOUBLETAP, 1]] : []),
      ...singleTouch(pad, x1, y),
    ];
  };
  await bed.frame(pad, frame(true));
  for (let step = 0; step < steps; step++) {
    await sleep(10);
    fy += 0.4 / steps;
    await bed.frame(pad, frame(false));
  }
  await sleep(10);
  await liftAll(bed, pad, [0, 1], BTN.TOOL_DOUBLETAP);
}

// The activity each mode hears from a marker, and how to make it on a device.
const markers = {
  keyboard: {word: 'true', make: (bed, device) => tapKey(bed, device, KEY.A)},
  mouse: {
    word: 'leftclick',
    make: (bed, device) =>
        (device.kind === 'touchpad' ? padClick(bed, device) : click(bed, device, BTN.LEFT)),
  },
};

class Session {
  constructor(bed, monitor, mode) {
    this.bed = bed;
    this.monitor = monitor;
    this.mode = mode;
    this.baseline = 0;
  }

  static async start(mode, options = {}) {
    const bed = await InputTestbed.start();
    try {
      const monitor = startMonitor(bed, ['--mode', mode], options);
      await monitor.waitUntilListening();
      return new Session(bed, monitor, mode);
    } catch (error) {
      await bed.close();
      throw error;
    }
  }

  get lines() { return this.monitor.out.lines; }

  // The lines written since the devices were known to be open.
  get newLines() { return this.lines.slice(this.baseline); }

  async waitForLineCount(count, timeoutMs = DEADLINE_MS) {
    return this.monitor.out.waitFor((lines) => lines.length >= count, timeoutMs, `${count} lines`);
  }

  // Adds a device, announces it and waits until the program reads it: libinput drops what a
  // device sent before it was opened, so markers are repeated until one is heard.
  // Takes a device description (devices.js) or a device already added to the testbed.
  async plug(deviceOrFiles) {
    const files = deviceOrFiles.syspath ? deviceOrFiles : await this.bed.add(deviceOrFiles);
    await this.bed.plug(files);
    await this.waitUntilHeard(files);
    return files;
  }

  async waitUntilHeard(files) {
    const marker = markers[this.mode];
    const deadline = Date.now() + DEADLINE_MS;
    for (;;) {
      const before = this.lines.length;
      await marker.make(this.bed, files);
      try {
        await this.waitForLineCount(before + 1, MARKER_WAIT_MS);
        break;
      } catch (error) {
        if (Date.now() > deadline) throw error;
      }
    }
    // One more marker, now surely read, puts every earlier line behind us.
    const before = this.lines.length;
    await marker.make(this.bed, files);
    await this.waitForLineCount(before + 1);
    this.baseline = this.lines.length;
  }

  // Closes a sequence on the given devices with one marker each, and resolves with the lines
  // written since the last baseline, markers removed from the end. A keyboard's marker says
  // "true" as every key does, so the words of the sequence must all be in before the marker is
  // counted: the program has handled the sequence once it sleeps again, and the pause lets its
  // last words through the pipe.
  async fence(...devices) {
    const marker = markers[this.mode];
    await this.monitor.waitUntilListening();
    await sleep(DEVICE_GAP_MS);
    const start = this.baseline;
    for (const files of devices) {
      const before = this.lines.length;
      await marker.make(this.bed, files);
      await this.waitForLineCount(before + 1);
      await sleep(DEVICE_GAP_MS);
    }
    const lines = this.lines.slice(start);
    this.baseline = this.lines.length;
    const tail = lines.slice(lines.length - devices.length);
    if (!tail.every((line) => line === marker.word)) {
      throw new Error(`fence markers missing at the end: ${JSON.stringify(lines)}`);
    }
    return lines.slice(0, lines.length - devices.length);
  }

  async close() {
    try {
      await this.monitor.stop();
    } finally {
      await this.bed.close();
    }
    const reports = this.monitor.sanitizerReports();
    if (reports.length > 0)
      throw new Error(`sanitizer reports:\n${this.monitor.err.lines.join('\n')}`);
  }
}

module.exports = {
  Session,
  tapKey,
  click,
  padClick,
  padTap,
  twoFingerScroll,
  sleep,
  BUTTON_GAP_MS,
  DEVICE_GAP_MS
};
