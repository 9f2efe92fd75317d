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
const {addSeatSession, logindBusSteps, setLockedHint, stopHelpers} = require('./logind_bus');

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
    return this.frames(files, [events]);
  }

  // Writes several frames at once, all stamped with the same time: what must happen within a
  // time limit (a tap) stays within it however slow the machine is.
  async frames(files, frames) {
    const text = frames.map((events) => events.map((e) => e.join(':')).join(' ')).join(' | ');
    const answer = await this.command(`events ${files.node} ${text}`);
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

  // Lets every user read a device added before, as members of the input group may: its node is
  // a terminal of the testbed, found through the testbed's map of terminals to device numbers.
  shareDevice(files) {
    const map = path.join(this.root, 'dev', '.ptymap');
    for (const name of fs.readdirSync(map)) {
      if (fs.readlinkSync(path.join(map, name)) === files.devnum)
        fs.chmodSync(name.replace(/_/g, '/'), 0o666);
    }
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

// logind's record of seat0 as sd-login reads it: the user whose session is active, or none.
function seatRecord(activeUid, seat = 'seat0') {
  const lines = ['# This is private data. Do not parse.', `IS_SEAT0=${seat === 'seat0' ? 1 : 0}`,
                 'CAN_GRAPHICAL=1'];
  if (activeUid !== null) lines.push(`ACTIVE=c${activeUid}`, `ACTIVE_UID=${activeUid}`);
  return lines.join('\n') + '\n';
}

// logind's record of one session: its user, its seat ('' for none) and its state ("active",
// "online" or "closing"; logind calls a session without a seat active while it lives).
function sessionRecord({uid, seat = '', state = 'active'}) {
  const lines = ['# This is private data. Do not parse.', `UID=${uid}`, `STATE=${state}`,
                 `ACTIVE=${state === 'active' ? 1 : 0}`, 'TYPE=x11', 'CLASS=user'];
  if (seat) lines.push(`SEAT=${seat}`);
  return lines.join('\n') + '\n';
}

// The cgroup hierarchy that sd-login reads a process's session from, where the test may create
// groups in it (cgroup v2, alone or beside v1); null elsewhere.
function sessionCgroupRoot() {
  for (const root of ['/sys/fs/cgroup/unified', '/sys/fs/cgroup']) {
    try {
      fs.accessSync(path.join(root, 'cgroup.procs'), fs.constants.W_OK);
      return root;
    } catch {
      // not there, or not ours to change
    }
  }
  return null;
}

// A group named as logind names a session's scope, to run a program in that session.
let cgroupsMade = 0;
function sessionCgroup(session) {
  // Slices around a scope are what sd-login passes over to find the session.
  const slice = path.join(sessionCgroupRoot(), `qv-test-${process.pid}-${++cgroupsMade}.slice`);
  fs.mkdirSync(slice);
  const scope = path.join(slice, `session-${session}.scope`);
  fs.mkdirSync(scope);
  const remove = () => {
    for (const group of [scope, slice]) {
      try {
        fs.rmdirSync(group);
      } catch {
        // already gone
      }
    }
  };
  return {scope, remove};
}

// Runs the command with a /run of its own (as root), so the machine's own /run plays no part.
// udev marks a device as set up by a file in /run/udev/data, which umockdev does not redirect:
// devices the program should find already set up at start get that file. `logind` lays out
// what a running logind keeps there (systemd as init, seat0 with its active session); without
// it the program finds no logind.
function withPrivateRun(bed, {setUp, logind, cgroup, helperPids}, command) {
  const steps = ['mount -t tmpfs none /run', 'mkdir -p /run/udev/data'];
  for (const device of setUp) steps.push(`: > /run/udev/data/c${device.devnum}`);
  if (logind) {
    const records = fs.mkdtempSync(path.join(bed.files, 'logind-'));
    fs.chmodSync(records, 0o755);
    fs.mkdirSync(path.join(records, 'seats'));
    fs.mkdirSync(path.join(records, 'sessions'));
    const seats = {seat0: logind.activeUid, ...logind.seats};
    const files = [];
    for (const [seat, uid] of Object.entries(seats)) {
      files.push(path.join('seats', seat));
      fs.writeFileSync(path.join(records, 'seats', seat), seatRecord(uid, seat));
    }
    for (const [id, session] of Object.entries(logind.sessions || {})) {
      files.push(path.join('sessions', id));
      fs.writeFileSync(path.join(records, 'sessions', id), sessionRecord(session));
    }
    // A user's record names the user's graphical session, which counts for a program in none.
    fs.mkdirSync(path.join(records, 'users'));
    for (const [uid, display] of Object.entries(logind.users || {})) {
      files.push(path.join('users', uid));
      fs.writeFileSync(path.join(records, 'users', uid), `DISPLAY=${display}\n`);
    }
    // One file per cp: a recursive cp leaks, which a preloaded LeakSanitizer makes a failure.
    steps.push('mkdir -p /run/systemd/seats /run/systemd/sessions /run/systemd/users');
    for (const file of files) steps.push(`cp '${records}/${file}' /run/systemd/${file}`);
    if (logind.systemd !== false) {
      steps.push('mkdir /run/systemd/system');
      // A running logind has its bus, which tells whether a session is locked.
      steps.push(...logindBusSteps(bed.files, helperPids, seats, logind.sessions));
    }
  }
  // The program runs in the session whose scope holds it.
  if (cgroup) steps.push(`echo $$ > '${cgroup.scope}/cgroup.procs'`);
  const script = `${steps.join(' && ')} && exec "$@"`;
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

const isRoot = process.getuid() === 0;
let monitorsStarted = 0;

// An unprivileged run may not reach the build tree (a checkout in a private folder): it runs a
// copy of `file` kept among the testbed's files, which everyone may read.
function reachableByEveryone(bed, file) {
  const copy = path.join(bed.files, `everyone-${path.basename(file)}`);
  if (!fs.existsSync(copy)) {
    fs.chmodSync(bed.files, fs.statSync(bed.files).mode | 0o111);
    fs.copyFileSync(file, copy);
    fs.chmodSync(copy, 0o755);
  }
  return copy;
}

// Starts QuorvelInputMonitor (or `program`) with the testbed. `asNobody` runs it as an
// unprivileged user; `setUp` lists devices already added that count as set up by udev when the
// program starts; `logind` ({activeUid}: the user of seat0's active session, null for none)
// makes it find logind running ({systemd: false}: logind's files left behind on a machine whose
// init is not systemd; `seats`: other seats and the user of each one's active session;
// `sessions`: logind's sessions by id, see sessionRecord; `users`: each user's graphical session
// by user id, which counts for a program in no session; `inSession`: the id of the session the
// program runs in, where sessionCgroupRoot() allows); `env` adds variables, such as the display to
// use; `stdout` is an fd to give the program as its standard output instead of a pipe to the
// test; `realUid` runs it as root with that real user id, as the demo does; `umockdev: false`
// runs it on this machine's own devices instead of the testbed's; `preload` lists more libraries
// to preload into it (such as the shim that refuses libraries). With `host`,
// `program` is a host that starts QuorvelInputMonitor itself as its first child. Run as root,
// the program always gets a /run of its own.
function startMonitor(bed, args, {
  asNobody = false,
  setUp = [],
  logind,
  program,
  env = {},
  host = false,
  stdout = 'pipe',
  realUid,
  umockdev = true,
  preload = []
} = {}) {
  const sanitizer = sanitizerEnvironment();
  let shim = required('QV_DEVICE_SHIM');
  if (asNobody) shim = reachableByEveryone(bed, shim);
  if (asNobody) preload = preload.map((library) => reachableByEveryone(bed, library));
  // A program of the test's own (a host) sees to its own reach: it loads files beside it.
  if (!program) {
    program = required('QV_INPUT_MONITOR');
    if (asNobody) program = reachableByEveryone(bed, program);
  }
  let direct = [program, args];
  if (asNobody) {
    direct = ['setpriv', ['--reuid=65534', '--regid=65534', '--clear-groups', program, ...args]];
  } else if (realUid !== undefined) {
    direct = ['setpriv', [`--ruid=${realUid}`, program, ...args]];
  }
  if (!isRoot && (setUp.length > 0 || logind)) throw new Error('a private /run needs root');
  // sd-login tells the cgroup hierarchy's kind by the file system under /sys/fs/cgroup, which
  // umockdev reports as sysfs: a program in a session meets this machine's own devices.
  if (logind && logind.inSession && umockdev) throw new Error('sessions need umockdev: false');
  const cgroup = logind && logind.inSession ? sessionCgroup(logind.inSession) : null;
  const helperPids = path.join(bed.files, `helpers-${++monitorsStarted}.pids`);
  const command =
      isRoot ? withPrivateRun(bed, {setUp, logind, cgroup, helperPids}, direct) : direct;
  const child = spawn(command[0], command[1], {
    env: {
      ...withoutDisplay(process.env),
      ...env,
      ...sanitizer.env,
      ...(umockdev ? {UMOCKDEV_DIR: bed.root} : {}),
      // The sanitizer's runtime comes first only so that umockdev's preload may follow it; a
      // program built with a sanitizer loads the runtime by itself.
      LD_PRELOAD: [
        ...(umockdev ? [...sanitizer.preload, UMOCKDEV_PRELOAD, shim] : []), ...preload
      ].join(' '),
    },
    stdio: ['pipe', stdout, 'pipe'],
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
  // Replaces one of logind's records as logind does (a new file renamed over the old) and
  // resolves once the program has read the records again and gone back to sleep: when the
  // rename returns, a program asleep in poll may not even have been woken yet. Reading a record
  // sets its access time, so every record's access time is first set to zero (which wakes
  // nobody: logind's monitor watches for renames only); the first read after the change shows.
  const replaceRecord = async (kind, name, text) => {
    const run = `/proc/${tapProcess()}/root/run/systemd`;
    const records = () => ['seats', 'sessions'].flatMap(
        (folder) => fs.readdirSync(path.join(run, folder))
                        .filter((file) => !file.startsWith('.'))
                        .map((file) => path.join(run, folder, file)));
    const fresh = path.join(run, kind, `.${name}.new`);
    fs.writeFileSync(fresh, text);
    for (const file of [fresh, ...records()]) fs.utimesSync(file, 0, fs.statSync(file).mtime);
    fs.renameSync(fresh, path.join(run, kind, name));
    const deadline = Date.now() + 20000;
    while (!records().some((file) => fs.statSync(file).atimeMs !== 0)) {
      if (Date.now() > deadline) throw new Error('the program never read logind\'s records again');
      await sleep(5);
    }
    await monitor.waitUntilListening();
  };
  const monitor = {
    child,
    tapProcess,
    out: child.stdout ? new LineCollector(child.stdout) : null,
    err: new LineCollector(child.stderr),
    exited: new Promise((resolve) => child.on('exit', (code, signal) => {
      if (cgroup) cgroup.remove();
      stopHelpers(helperPids);
      resolve({code, signal});
    })),
    // Our own lines on standard error; umockdev writes notes of its own there.
    ownErrors() { return this.err.lines.filter((line) => line.startsWith('QuorvelInputMonitor')); },
    // What a sanitizer found in the program (empty in plain builds).
    sanitizerReports() {
      return this.err.lines.filter((line) => /Sanitizer|runtime error:/.test(line));
    },
    // Resolves once the program sleeps in its run loop (poll without a timeout): its seat is set
    // up and it hears devices announced from now on. It does not tell that something just sent
    // has been handled: a program asleep may not have been woken yet (see replaceRecord).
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
    // How many device nodes the program has open (umockdev backs them with terminals).
    openDevices() {
      let count = 0;
      for (const fd of fs.readdirSync(`/proc/${tapProcess()}/fd`)) {
        try {
          if (fs.readlinkSync(`/proc/${tapProcess()}/fd/${fd}`).startsWith('/dev/pts/')) count++;
        } catch {
          // closed meanwhile
        }
      }
      return count;
    },
    // Unplugs a device the program has open and resolves once the program has closed it and
    // handled its removal: nothing of the device can come after that.
    async unplug(bed, files) {
      const before = monitor.openDevices();
      await bed.unplug(files);
      const deadline = Date.now() + 20000;
      while (monitor.openDevices() >= before) {
        if (Date.now() > deadline) throw new Error('the program never closed the device');
        await sleep(5);
      }
      await monitor.waitUntilListening();
    },
    // Makes another session of the seat its active one, as logind does: the seat's record
    // replaced in one rename. Resolves once the program has taken the change in.
    async switchSession(activeUid, seat = 'seat0') {
      if (fs.existsSync(`/proc/${tapProcess()}/root/run/systemd/system`))
        await addSeatSession(`/proc/${tapProcess()}/root`, seat, activeUid);
      await replaceRecord('seats', seat, seatRecord(activeUid, seat));
    },
    // Rewrites logind's record of a session (see sessionRecord), as logind does.
    async changeSession(id, session) {
      await replaceRecord('sessions', id, sessionRecord(session));
    },
    // Locks or unlocks a session (c<uid> for a seat's active one), as a locker tells logind;
    // resolves once the program has taken the change in.
    async lockSession(id, locked) {
      await setLockedHint(`/proc/${tapProcess()}/root`, id, locked);
      await monitor.waitUntilListening();
    },
    // The program's timers (timerfd) that are armed now, each with its period in nanoseconds
    // (0 for one that fires once).
    armedTimers() {
      const timers = [];
      for (const fd of fs.readdirSync(`/proc/${tapProcess()}/fd`)) {
        let target = '';
        let info = '';
        try {
          target = fs.readlinkSync(`/proc/${tapProcess()}/fd/${fd}`);
          info = fs.readFileSync(`/proc/${tapProcess()}/fdinfo/${fd}`, 'utf8');
        } catch {
          continue;  // closed meanwhile
        }
        if (target !== 'anon_inode:[timerfd]') continue;
        const time = (name) => {
          const [, sec, nsec] = info.match(new RegExp(`${name}: \\((\\d+), (\\d+)\\)`));
          return BigInt(sec) * 1000000000n + BigInt(nsec);
        };
        if (time('it_value') !== 0n) timers.push({period: time('it_interval')});
      }
      return timers;
    },
    // Resolves once no timer of the program is armed and it sleeps in its run loop: whatever
    // libinput was still timing (a tap's release, say) has been handled.
    async waitUntilTimersDone(timeoutMs = 20000) {
      const deadline = Date.now() + timeoutMs;
      while (monitor.armedTimers().length > 0) {
        if (Date.now() > deadline) throw new Error('the program\'s timers never ran out');
        await sleep(10);
      }
      await monitor.waitUntilListening(timeoutMs);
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
  isRoot,
  sessionCgroupRoot,
  startMonitor,
  LineCollector,
  sleep
};
