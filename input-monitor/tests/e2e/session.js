'use strict';
// A running QuorvelInputMonitor with simulated devices, and the moves a user makes with them.

const { InputTestbed, startMonitor, sleep } = require('../testbed/testbed');
const { EV, KEY, BTN, ABS } = require('../testbed/devices');

const MARKER_WAIT_MS = 300; // a marker line arrives within milliseconds once the device is open
const DEADLINE_MS = 20000;
const BUTTON_GAP_MS = 40; // libinput drops button changes closer than 25 ms as bounces
const DEVICE_GAP_MS = 50; // events of two devices are ordered only when this far apart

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

// A clickpad ignores its button unless a finger rests on it: one finger (in the middle unless
// told), then a press of the pad.
async function padClick(bed, pad, { x = 500, y = 300 } = {}) {
  await bed.frame(pad, [
    [EV.ABS, ABS.MT_SLOT, 0], [EV.ABS, ABS.MT_TRACKING_ID, 9],
    [EV.ABS, ABS.MT_POSITION_X, x], [EV.ABS, ABS.MT_POSITION_Y, y],
    [EV.KEY, BTN.TOUCH, 1], [EV.KEY, BTN.TOOL_FINGER, 1], [EV.ABS, ABS.X, x], [EV.ABS, ABS.Y, y],
  ]);
  await sleep(BUTTON_GAP_MS);
  await click(bed, pad, BTN.LEFT);
  await bed.frame(pad, [
    [EV.ABS, ABS.MT_SLOT, 0], [EV.ABS, ABS.MT_TRACKING_ID, -1],
    [EV.KEY, BTN.TOUCH, 0], [EV.KEY, BTN.TOOL_FINGER, 0],
  ]);
  await sleep(BUTTON_GAP_MS);
}

// The activity each mode hears from a marker, and how to make it on a device.
const markers = {
  keyboard: { word: 'true', make: (bed, device) => tapKey(bed, device, KEY.A) },
  mouse: {
    word: 'leftclick',
    make: (bed, device) => (device.kind === 'touchpad' ? padClick(bed, device) : click(bed, device, BTN.LEFT)),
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

  get lines() {
    return this.monitor.out.lines;
  }

  // The lines written since the devices were known to be open.
  get newLines() {
    return this.lines.slice(this.baseline);
  }

  async waitForLineCount(count, timeoutMs = DEADLINE_MS) {
    return this.monitor.out.waitFor((lines) => lines.length >= count, timeoutMs, `${count} lines`);
  }

  // Adds a device, announces it and waits until the program reads it: libinput drops what a
  // device sent before it was opened, so markers are repeated until one is heard.
  async plug(deviceOrFiles, { recorded = false } = {}) {
    const files = recorded ? deviceOrFiles : await this.bed.add(deviceOrFiles);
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
  // written since the last baseline, markers removed from the end.
  async fence(...devices) {
    const marker = markers[this.mode];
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
  }
}

module.exports = { Session, tapKey, click, padClick, sleep, BUTTON_GAP_MS, DEVICE_GAP_MS };
