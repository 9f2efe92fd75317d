'use strict';
// Runs QuorvelInputMonitor for a host. The program's words are passed on as they are; its
// standard error is read only to quote its message when it ends. A program started here never
// outlives the host: see `live` below.

const { execFile, spawn } = require('child_process');
const { EventEmitter } = require('events');
const readline = require('readline');

const PERMISSION_WORDS = ['granted', 'denied', 'unknown'];

/** Resolves with the program's answer to --check: "granted", "denied" or "unknown". */
function check(program) {
  return new Promise((resolve, reject) => {
    // A console program run from a GUI host (Electron) would flash a console window on Windows.
    execFile(program, ['--check'], { windowsHide: true }, (error, stdout) => {
      const word = stdout.endsWith('\n') ? stdout.slice(0, -1) : stdout;
      if (!error && PERMISSION_WORDS.includes(word)) {
        resolve(word);
      } else {
        reject(new Error(`QuorvelInputMonitor --check failed: ${
            error ? error.message : `unexpected answer ${JSON.stringify(stdout)}`}`));
      }
    });
  });
}

// Programs still running. A host that ends normally or through process.exit() runs 'exit'
// listeners, which stop them synchronously. A host ended by SIGINT, SIGTERM or SIGHUP without a
// handler of its own runs none: while programs run, a listener for those signals stops them and
// then lets the signal end the host as it would have. A host killed outright (SIGKILL, a crash)
// runs nothing at all: the program then sees the reader of its standard output gone and ends by
// itself.
const live = new Set();
const HOST_SIGNALS = ['SIGINT', 'SIGTERM', 'SIGHUP'];

function stopAll() {
  for (const child of live) child.kill('SIGTERM');
}

function onHostSignal(signal) {
  // The host listens too: it decides whether to end, and its exit stops the programs.
  if (process.listenerCount(signal) > 1) return;
  stopAll();
  for (const name of HOST_SIGNALS) process.removeListener(name, onHostSignal);
  process.kill(process.pid, signal);
}

function track(child) {
  if (live.size === 0) {
    process.on('exit', stopAll);
    for (const name of HOST_SIGNALS) process.on(name, onHostSignal);
  }
  live.add(child);
}

function untrack(child) {
  if (!live.delete(child) || live.size > 0) return;
  process.removeListener('exit', stopAll);
  for (const name of HOST_SIGNALS) process.removeListener(name, onHostSignal);
}

// The program's own line on standard error (other lines may come from libraries it loads).
function programMessage(stderr) {
  const own = stderr.split('\n').filter((line) => line.startsWith('QuorvelInputMonitor:'));
  return own.length > 0 ? own[own.length - 1] : stderr.trim();
}

// Why the program ended, in plain terms.
function exitReason({ code, signal, stderr, stopped, spawnError }) {
  if (spawnError) {
    return { reason: 'spawn-failed', message: `the program could not be started: ${spawnError.message}` };
  }
  if (stopped && signal === 'SIGTERM') return { reason: 'stopped', message: 'stopped by the host' };
  if (signal) return { reason: 'signal', signal, message: `the program was killed by ${signal}` };
  const quoted = programMessage(stderr);
  // Windows has no signals: a program ended from outside (Task Manager's End task) or that lost
  // its reader exits with code 1 too, but without the message of a refused tap.
  if (code === 1 && process.platform === 'win32' && !quoted.startsWith('QuorvelInputMonitor:')) {
    return { reason: 'exited', code, message: 'the program ended with exit code 1' };
  }
  if (code === 1) {
    return { reason: 'not-permitted', code, message: `input monitoring is not permitted: ${quoted}` };
  }
  if (code === 2) return { reason: 'bad-mode', code, message: `bad mode: ${quoted}` };
  // Such as the loader's message when the program cannot run here (a library missing: 127).
  const why = quoted ? `: ${quoted}` : '';
  return { reason: 'exited', code, message: `the program ended with exit code ${code}${why}` };
}

/**
 * Starts the program in `mode` ("keyboard" or "mouse"). The emitter sends 'activity' with each
 * word, then 'exit' once with why the program ended.
 */
class ActivityMonitor extends EventEmitter {
  constructor(program, mode) {
    super();
    this.stopped = false;
    this.ended = false;
    const args = mode === undefined ? [] : ['--mode', String(mode)];
    // In a process group of its own, so that a Ctrl-C in the host's terminal reaches the host
    // alone, which then decides (see `live`). On Windows that also leaves the program without a
    // console of its own, so no window opens.
    this.child = spawn(program, args,
                       { stdio: ['ignore', 'pipe', 'pipe'], detached: true, windowsHide: true });
    track(this.child);
    let stderr = '';
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (chunk) => (stderr += chunk));
    readline.createInterface({ input: this.child.stdout })
        .on('line', (word) => this.emit('activity', word));
    this.child.on('error', (spawnError) => {
      if (this.child.pid === undefined) this.end({ spawnError });
    });
    this.child.on('close', (code, signal) => this.end({ code, signal, stderr }));
  }

  /** The program's process id (undefined if it could not be started). */
  get pid() { return this.child.pid; }

  /** Ends the program; 'exit' follows with reason "stopped". Safe to call at any time. */
  stop() {
    if (this.ended || this.stopped) return;
    this.stopped = true;
    this.child.kill('SIGTERM');
  }

  end(how) {
    untrack(this.child);
    if (this.ended) return;
    this.ended = true;
    this.emit('exit', exitReason({ ...how, stopped: this.stopped }));
  }
}

function monitor(program, mode) {
  return new ActivityMonitor(program, mode);
}

module.exports = { check, monitor };
