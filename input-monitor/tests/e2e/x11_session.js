'use strict';
// QuorvelInputMonitor run by an ordinary user on an X desktop: the seat has a keyboard and a
// mouse this user may not read, and a virtual X server takes XTest input from xdotool.

const {InputTestbed, startMonitor} = require('../testbed/testbed');
const {VirtualDisplay} = require('../testbed/virtual_display');
const {deviceKinds} = require('../testbed/devices');

const DEADLINE_MS = 20000;
const MARKER_WAIT_MS = 300;  // a marker's line arrives within milliseconds once it is heard

// The lines each mode writes for a marker, and the xdotool input that makes it.
const markers = {
  keyboard: {lines: ['true'], input: ['key', 'Escape']},
  mouse: {lines: ['leftclick'], input: ['click', '1']},
  // input_tap_probe, which prints every event: an other button's press and release.
  probe: {lines: ['25 0 0 0', '26 0 0 0'], input: ['click', '9']},
};

function endsWith(lines, tail, from) {
  if (lines.length - from < tail.length) return false;
  return tail.every((line, i) => lines[lines.length - tail.length + i] === line);
}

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
  // `mode`: keyboard, mouse or probe (input_tap_probe as `program`, without arguments);
  // `serverArgs`: extra Xvfb options; `logind`: logind's seat as startMonitor takes it;
  // `umockdev: false`: the seat is this machine's own, whose devices (if any) nobody may read;
  // `realUid`: runs it as root with that real user id (as the demo does) instead of as nobody.
  static async start(
      mode,
      {serverArgs = [], args = ['--mode', mode], program, logind, umockdev, realUid} = {}) {
    const display = await VirtualDisplay.start(serverArgs);
    let seat;
    try {
      seat = await unreadableSeat();
      const monitor = startMonitor(seat.bed, args, {
        asNobody: realUid === undefined,
        realUid,
        setUp: seat.devices,
        logind,
        umockdev,
        program,
        env: {DISPLAY: display.name},
      });
      const session = new X11Session(display, seat.bed, monitor, mode);
      await session.waitUntilHeard();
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
    this.marker = markers[mode];
    this.baseline = 0;
  }

  get lines() { return this.monitor.out.lines; }

  waitForLineCount(count, timeoutMs = DEADLINE_MS) {
    return this.monitor.out.waitFor((lines) => lines.length >= count, timeoutMs, `${count} lines`);
  }

  xdotool(...args) { return this.display.xdotool(...args); }

  // Sends markers until one is heard (from outside, a program waiting for a reply of the server
  // looks like one waiting for events), then one more to start from.
  async waitUntilHeard() {
    const deadline = Date.now() + DEADLINE_MS;
    for (;;) {
      const before = this.lines.length;
      await this.xdotool(...this.marker.input);
      try {
        await this.monitor.out.waitFor(
            (lines) => endsWith(lines, this.marker.lines, before), MARKER_WAIT_MS, 'a marker');
        break;
      } catch (error) {
        if (Date.now() > deadline || this.monitor.child.exitCode !== null) {
          throw new Error(`${error.message}; standard error: ${this.monitor.err.lines.join('\n')}`);
        }
      }
    }
    this.baseline = this.lines.length;
    await this.fence();
  }

  // Closes a sequence with a marker, which the server delivers after everything sent before it,
  // and resolves with the lines written since the last fence, the marker's removed.
  async fence() {
    const before = this.lines.length;
    await this.xdotool(...this.marker.input);
    await this.monitor.out.waitFor(
        (lines) => endsWith(lines, this.marker.lines, before), DEADLINE_MS, 'the marker');
    const lines = this.lines.slice(this.baseline);
    this.baseline = this.lines.length;
    return lines.slice(0, lines.length - this.marker.lines.length);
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
