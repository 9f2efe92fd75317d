'use strict';
// The Windows program under Wine, in a Wine virtual desktop on a virtual X server: xdotool's
// input reaches the low-level hooks only inside such a desktop. Each WindowsDesktop has a private
// Wine prefix (tests/wine/wine.js) whose every program runs in its one virtual desktop, on an Xvfb
// of its own.

const fs = require('fs');
const path = require('path');
const {WinePrefix, windowsPath} = require('../../../tests/wine/wine');
const {VirtualDisplay} = require('../testbed/virtual_display');

const build = process.env.QV_WINDOWS_BUILD_DIR;
const program = path.join(build, 'input-monitor', 'QuorvelInputMonitor.exe');
const testPrograms = path.join(build, 'input-monitor', 'tests', 'windows');
const hostProgram = (name) => path.join(testPrograms, `input_${name}.exe`);

// Whether the program watches the reader of its output (QVWatchOutputReader): until it does, the
// suites' cases of a reader that is gone are skipped.
const watchesReader =
    fs.readFileSync(path.join(__dirname, '..', '..', 'platform', 'platform.h'), 'utf8')
        .includes('QVWatchOutputReader');
const readerWatch = {
  skip: !watchesReader && 'the program does not watch its reader yet'
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Makes every program of the prefix run in a virtual desktop named "Default", by the registry
// keys that `wine explorer /desktop` would need on every start; written before the prefix's
// wineserver first reads the registry.
function claimVirtualDesktop(prefixDir) {
  fs.appendFileSync(
      path.join(prefixDir, 'user.reg'),
      '\n[Software\\\\Wine\\\\Explorer]\n"Desktop"="Default"\n' +
          '\n[Software\\\\Wine\\\\Explorer\\\\Desktops]\n"Default"="800x600"\n');
}

// A running program whose standard output is collected line by line.
class RunningProgram {
  constructor(child) {
    this.child = child;
    this.lines = [];
    this.stderr = '';
    let pending = '';
    this.raw = '';
    child.stdout.setEncoding('latin1');
    child.stdout.on('data', (chunk) => {
      this.raw += chunk;
      pending += chunk;
      const parts = pending.split('\n');
      pending = parts.pop();
      this.lines.push(...parts);
    });
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk) => (this.stderr += chunk));
    this.exited = new Promise((resolve) => {
      child.on('exit', (code, signal) => resolve({code, signal}));
    });
  }

  // Waits until at least `count` lines have come, or fails after `timeoutMs`.
  async waitForLines(count, timeoutMs = 20000) {
    for (let waited = 0; this.lines.length < count; waited += 50) {
      if (waited > timeoutMs) {
        throw new Error(`${this.lines.length} of ${count} lines: ${JSON.stringify(this.lines)}`);
      }
      await sleep(50);
    }
    return this.lines.slice();
  }
}

class WindowsDesktop {
  static async start(serverArgs = []) {
    const desktop = new WindowsDesktop();
    desktop.display = await VirtualDisplay.start(serverArgs);
    desktop.prefix = new WinePrefix();
    claimVirtualDesktop(desktop.prefix.dir);
    // Wine opens the desktop when a program first needs it, which a console program started by
    // another one need not: open it now, and keep it open.
    desktop.prefix.spawn(
        'explorer', ['/desktop=Default,800x600'], {env: {DISPLAY: desktop.display.name}});
    for (let waited = 0;; waited += 250) {
      try {
        await desktop.xdotool('search', '--name', 'Wine desktop');
        break;
      } catch (error) {
        if (waited > 60000) throw new Error('the Wine desktop did not open');
        await sleep(250);
      }
    }
    return desktop;
  }

  // Starts the program (or another Windows program) inside the desktop.
  spawn(args, file = program) {
    return new RunningProgram(this.prefix.spawn(
        file, args, {stdio: ['ignore', 'pipe', 'pipe'], env: {DISPLAY: this.display.name}}));
  }

  // Runs a Windows program to its end: {code, stdout, stderr}.
  run(args, file = program) {
    return this.prefix.run(file, args, {env: {DISPLAY: this.display.name}});
  }

  xdotool(...args) { return this.display.xdotool(...args); }

  // Repeats `input` (xdotool's arguments) until the running program has written a line: the
  // program writes nothing before its hooks hear. Returns how many lines the warm-up made.
  async warmUp(running, input, timeoutMs = 60000) {
    for (let waited = 0; running.lines.length === 0; waited += 500) {
      if (waited > timeoutMs) throw new Error(`no word after warm-up: ${running.stderr}`);
      await this.xdotool(...input);
      await sleep(500);
    }
    // A warm-up input sent while the word of an earlier one was still on its way gives a word of
    // its own, later: count from where the words have stopped coming.
    for (let count = -1; count !== running.lines.length;) {
      count = running.lines.length;
      await sleep(1000);
    }
    return running.lines.length;
  }

  async stop() {
    this.prefix.close();
    await this.display.stop();
  }
}

module.exports = {
  WindowsDesktop,
  program,
  hostProgram,
  windowsPath,
  sleep,
  readerWatch
};
