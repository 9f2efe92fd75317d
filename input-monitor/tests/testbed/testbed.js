'use strict';
// Drives the input testbed (input_testbed) and starts QuorvelInputMonitor against it, for the
// end-to-end suites, the benchmark and the demo.
//
// Environment: QV_INPUT_MONITOR (the program), QV_INPUT_TESTBED (the testbed harness),
// QV_DEVICE_SHIM (the fstat preload), QV_SANITIZER_RUNTIME (sanitizer runtime to preload into
// processes we do not build; empty in plain builds).

const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const {writeDevice} = require('./devices');
const {prepareRecording} = require('./recordings');

const UMOCKDEV_PRELOAD = 'libumockdev-preload.so.0';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
}

function sanitizerEnvironment() {
  const runtime = process.env.QV_SANITIZER_RUNTIME || '';
  return {
    preload: runtime ? [runtime] : [],
    env: {
      ASAN_OPTIONS: 'verify_asan_link_order=0',
      TSAN_OPTIONS: 'ignore_noninstrumented_modules=1',
    },
  };
}

// Lines of a child's stream, with a way to wait for a condition on them.
class LineCollector {
  constructor(stream) {
    this.lines = [];
    this.waiters = [];
    readline.createInterface({input: stream}).on('line', (line) => {
      this.lines.push(line);
      this.wake();
    });
    stream.on('end', () => {
      this.ended = true;
      this.wake();
    });
  }

  wake() {
    for (const waiter of [...this.waiters]) waiter();
  }

  // Resolves once predicate(lines) holds; rejects after timeoutMs.
  waitFor(predicate, timeoutMs, what) {
    return new Promise((resolve, reject) => {
      const check = () => {
        if (predicate(this.lines)) {
          done();
          resolve(this.lines);
        } else if (this.ended) {
          done();
          reject(new Error(
              `stream ended while waiting for ${what}; lines: ${JSON.stringify(this.lines)}`));
        }
      };
      const timer = setTimeout(() => {
        done();
        reject(new Error(`timed out waiting for ${what}; lines: ${JSON.stringify(this.lines)}`));
      }, timeoutMs);
      const done = () => {
        clearTimeout(timer);
        this.waiters = this.waiters.filter((w) => w !== check);
      };
      this.waiters.push(check);
      check();
    });
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class InputTestbed {
  static async start() {
    const bed = new InputTestbed();
    const sanitizer = sanitizerEnvironment();
    bed.files = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-input-devices-'));
    bed.child = spawn(required('QV_INPUT_TESTBED'), [], {
      env: {
        ...process.env,
        ...sanitizer.env,
        LD_PRELOAD: [...sanitizer.preload, UMOCKDEV_PRELOAD].join(' '),
      },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    bed.stderr = '';
    bed.child.stderr.on('data', (chunk) => {
      bed.stderr += chunk;
    });
    bed.out = new LineCollector(bed.child.stdout);
    bed.answered = 0;
    const [ready] = await bed.out.waitFor((lines) => lines.length > 0, 20000, 'testbed ready');
    if (!ready.startsWith('ready ')) throw new Error(`testbed did not start: ${ready}`);
    bed.root = ready.slice('ready '.length);
    bed.answered = 1;
    bed.queue = Promise.resolve();
    return bed;
  }

  // Sends one command and resolves with its answer (rejects on "err").
  command(line) {
    const run = async () => {
      const index = this.answered;
      this.child.stdin.write(`${line}\n`);
      await this.out.waitFor((lines) => lines.length > index, 20000, `answer to "${line}"`);
      this.answered = index + 1;
      const answer = this.out.lines[index];
      if (!answer.startsWith('ok'))
        throw new Error(`testbed: "${line}" -> ${answer}\n${this.stderr}`);
      return answer;
    };
    const result = this.queue.then(run);
    this.queue = result.catch(() => {});
    return result;
  }

  // Describes the device to the testbed without announcing it; plug() announces it.
  async add(device) {
    const files = writeDevice(this.files, device);
    await this.command(`load ${files.description}`);
    await this.command(`ioctl ${files.node} ${files.ioctl}`);
    return files;
  }

  // Loads one of the recorded real devices (see recordings.js) without announcing it.
  async addRecording(name) {
    const files = prepareRecording(this.files, name);
    await this.command(`load ${files.description}`);
    await this.command(`ioctl ${files.node} ${files.ioctl}`);
    return files;
  }

  // Announces a device to processes already watching: only devices announced after a program
  // started count as set up by udev for it.
  async plug(files) { await this.command(`uevent ${files.syspath} add`); }

  async unplug(files) { await this.command(`remove ${files.syspath}`); }

  // Writes one frame of [type, code, value] events; resolves with its CLOCK_MONOTONIC time (ns).
  async frame(files, events) {
    const answer =
        await this.command(`events ${files.node} ${events.map((e) => e.join(':')).join(' ')}`);
    return BigInt(answer.split(' ')[1]);
  }

  // Makes the testbed usable by other users (for unprivileged runs): its directories readable,
  // its root writable (a udev monitor binds its socket there) and its ioctl sockets connectable.
  // umockdev's preload connects to a node's ioctl socket even when opening the node failed, and
  // ends the process if it cannot; the node itself (a terminal owned by root) still refuses to
  // open.
  shareWithEveryone() {
    const share = (entry) => {
      const info = fs.lstatSync(entry);
      if (info.isSymbolicLink()) return;
      if (info.isDirectory()) {
        fs.chmodSync(entry, 0o755);
        for (const name of fs.readdirSync(entry)) share(path.join(entry, name));
      } else if (info.isSocket()) {
        fs.chmodSync(entry, 0o777);
      }
    };
    share(this.root);
    fs.chmodSync(this.root, 0o777);
    fs.chmodSync(this.files, 0o755);
  }

  async close() {
    try {
      if (this.child.exitCode === null) {
        await this.command('quit');
        await new Promise(
            (resolve) =>
                (this.child.exitCode !== null ? resolve() : this.child.on('exit', resolve)));
      }
    } finally {
      fs.rmSync(this.files, {recursive: true, force: true});
      if (this.root) fs.rmSync(this.root, {recursive: true, force: true});
    }
  }
}

// udev marks a device as set up by a file in /run/udev/data, which umockdev does not redirect.
// Devices the program should find already set up at start get that file in a private /run.
function withDevicesSetUp(devices, command) {
  if (devices.length === 0) return command;
  const touches = devices.map((d) => `: > /run/udev/data/c${d.devnum}`).join(' && ');
  const script = `mount -t tmpfs none /run && mkdir -p /run/udev/data && ${touches} && exec "$@"`;
  return ['unshare', ['--mount', 'sh', '-c', script, 'sh', command[0], ...command[1]]];
}

// What tells a program which display server the user has. Our own runs see only what a test
// gives them (`env`), so that a suite started on a desktop behaves as it does on a bare machine.
const DISPLAY_VARIABLES = ['DISPLAY', 'WAYLAND_DISPLAY', 'XDG_SESSION_TYPE'];

function withoutDisplay(env) {
  const clean = {...env};
  for (const name of DISPLAY_VARIABLES) delete clean[name];
  return clean;
}

// Starts QuorvelInputMonitor (or `program`) with the testbed. `asNobody` runs it as an
// unprivileged user; `setUp` lists devices already added that count as set up by udev when the
// program starts; `env` adds variables, such as the display to use. With `host`, `program` is a
// host that starts QuorvelInputMonitor itself as its first child.
function startMonitor(
    bed, args, {asNobody = false, setUp = [], program, env = {}, host = false} = {}) {
  const sanitizer = sanitizerEnvironment();
  program = program || required('QV_INPUT_MONITOR');
  const direct = asNobody ?
      ['setpriv', ['--reuid=65534', '--regid=65534', '--clear-groups', program, ...args]] :
      [program, args];
  const command = withDevicesSetUp(setUp, direct);
  const child = spawn(command[0], command[1], {
    env: {
      ...withoutDisplay(process.env),
      ...env,
      ...sanitizer.env,
      UMOCKDEV_DIR: bed.root,
      LD_PRELOAD: [...sanitizer.preload, UMOCKDEV_PRELOAD, required('QV_DEVICE_SHIM')].join(' '),
    },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  // The process that runs the tap: the program, or the host's first child once it exists.
  const tapProcess = () => {
    if (!host) return child.pid;
    try {
      return Number(fs.readFileSync(`/proc/${child.pid}/task/${child.pid}/children`, 'utf8')
                        .split(' ')[0]) ||
          undefined;
    } catch {
      return undefined;
    }
  };
  const monitor = {
    child,
    tapProcess,
    out: new LineCollector(child.stdout),
    err: new LineCollector(child.stderr),
    exited: new Promise((resolve) => child.on('exit', (code, signal) => resolve({code, signal}))),
    // Our own lines on standard error; umockdev writes notes of its own there.
    ownErrors() { return this.err.lines.filter((line) => line.startsWith('QuorvelInputMonitor')); },
    // What a sanitizer found in the program (empty in plain builds).
    sanitizerReports() {
      return this.err.lines.filter((line) => /Sanitizer|runtime error:/.test(line));
    },
    // Resolves once the program sleeps in its run loop (poll without a timeout): its seat is set
    // up and it hears devices announced from now on.
    async waitUntilListening(timeoutMs = 20000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        if (child.exitCode !== null || child.signalCode !== null) {
          throw new Error(`program ended before listening: ${JSON.stringify(monitor.err.lines)}`);
        }
        let fields = [];
        try {
          fields = fs.readFileSync(`/proc/${tapProcess()}/syscall`, 'utf8').trim().split(' ');
        } catch {
          // not readable yet
        }
        if (fields[0] === '7' && fields[3] === '0xffffffff') return;
        if (Date.now() > deadline) throw new Error('program never started listening');
        await sleep(10);
      }
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      return monitor.exited;
    },
  };
  return monitor;
}

module.exports = {
  InputTestbed,
  startMonitor,
  LineCollector,
  sleep
};
