'use strict';
// QuorvelInputMonitor run by an ordinary user on an X desktop: the seat has a keyboard and a
// mouse this user may not read, and a virtual X server takes XTest input from xdotool.

const {InputTestbed, startMonitor} = require('../testbed/testbed');
const {VirtualDisplay} = require('../testbed/virtual_display');
const {deviceKinds} = require('../testbed/devices');

const DEADLINE_MS = 20000;

// The activity each mode hears from a marker, and the xdotool input that makes it.
const markers = {
  keyboard: {word: 'true', input: ['key', 'Escape']},
  mouse: {word: 'leftclick', input: ['click', '1']},
};

// A testbed whose seat devices are there but refuse this user.
async function unreadableSeat() {
  const bed = await InputTestbed.start();
  try {
    const devices = [await bed.add(deviceKinds.keyboard(70)), await bed.add(deviceKinds.mouse(71))];
    bed.shareWithEveryone();
    return {bed, devices};
  } catch (error) {
    await bed.close();
    throw error;
  }
}

class X11Session {
  // `serverArgs`: extra Xvfb options; `program`: another program than QuorvelInputMonitor.
  static async start(mode, {serverArgs = [], args = ['--mode', mode], program} = {}) {
    const display = await VirtualDisplay.start(serverArgs);
    let seat;
    try {
      seat = await unreadableSeat();
      const monitor = startMonitor(seat.bed, args, {
        asNobody: true,
        setUp: seat.devices,
        program,
        env: {DISPLAY: display.name},
      });
      const session = new X11Session(display, seat.bed, monitor, mode);
      await monitor.waitUntilListening();
      return session;
    } catch (error) {
      if (seat) await seat.bed.close();
      await display.stop();
      throw error;
    }
  }

  constructor(display, bed, monitor, mode) {
    this.display = display;
    this.bed = bed;
    this.monitor = monitor;
    this.mode = mode;
    this.baseline = 0;
  }

  get lines() { return this.monitor.out.lines; }

  waitForLineCount(count, timeoutMs = DEADLINE_MS) {
    return this.monitor.out.waitFor((lines) => lines.length >= count, timeoutMs, `${count} lines`);
  }

  xdotool(...args) { return this.display.xdotool(...args); }

  // Closes a sequence with a marker, which the server delivers after everything sent before it,
  // and resolves with the lines written since the last fence, the marker's removed.
  async fence() {
    const marker = markers[this.mode];
    const before = this.lines.length;
    await this.xdotool(...marker.input);
    await this.waitForLineCount(before + 1);
    const lines = this.lines.slice(this.baseline);
    this.baseline = this.lines.length;
    if (lines[lines.length - 1] !== marker.word) {
      throw new Error(`fence marker missing at the end: ${JSON.stringify(lines)}`);
    }
    return lines.slice(0, -1);
  }

  async close() {
    try {
      await this.monitor.stop();
    } finally {
      await this.bed.close();
      await this.display.stop();
    }
    const reports = this.monitor.sanitizerReports();
    if (reports.length > 0)
      throw new Error(`sanitizer reports:\n${this.monitor.err.lines.join('\n')}`);
  }
}

module.exports = {
  X11Session,
  unreadableSeat
};
