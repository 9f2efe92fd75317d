// Types of quorvel-input-monitor: the QuorvelInputMonitor program for this platform, and a small
// wrapper that runs it. Complete in themselves: a consumer needs no Node.js type definitions.

/** Absolute path of the program for this platform. */
export const path: string;

/** The program's answer to --check: whether input monitoring is permitted. */
export function check(): Promise<'granted' | 'denied' | 'unknown'>;

export type ActivityWord = 'true' | 'leftclick' | 'rightclick' | 'scroll';

/** The name of the signal that killed the program, as Node.js names signals. */
export type SignalName =
  | 'SIGABRT' | 'SIGALRM' | 'SIGBUS' | 'SIGCHLD' | 'SIGCONT' | 'SIGFPE' | 'SIGHUP' | 'SIGILL'
  | 'SIGINFO' | 'SIGINT' | 'SIGIO' | 'SIGIOT' | 'SIGKILL' | 'SIGPIPE' | 'SIGPOLL' | 'SIGPROF'
  | 'SIGPWR' | 'SIGQUIT' | 'SIGSEGV' | 'SIGSTKFLT' | 'SIGSTOP' | 'SIGSYS' | 'SIGTERM' | 'SIGTRAP'
  | 'SIGTSTP' | 'SIGTTIN' | 'SIGTTOU' | 'SIGURG' | 'SIGUSR1' | 'SIGUSR2' | 'SIGVTALRM'
  | 'SIGWINCH' | 'SIGXCPU' | 'SIGXFSZ';

/** Why the program ended, with a message in plain terms. */
export type MonitorExit =
  | { reason: 'stopped'; message: string }
  /** Exit code 1; the message quotes the program's own. */
  | { reason: 'not-permitted'; code: 1; message: string }
  /** Exit code 2: the mode was not "keyboard" or "mouse". */
  | { reason: 'bad-mode'; code: 2; message: string }
  | { reason: 'signal'; signal: SignalName; message: string }
  | { reason: 'spawn-failed'; message: string }
  /** Any other exit code; the message quotes what the program (or the loader) wrote. */
  | { reason: 'exited'; code: number; message: string };

/** An event emitter (Node.js's EventEmitter) with two events: 'activity' and 'exit'. */
export interface ActivityMonitor {
  /** The program's process id, undefined if it could not be started. */
  readonly pid: number | undefined;
  /** Ends the program; 'exit' follows with reason "stopped". Safe to call at any time. */
  stop(): void;
  on(event: 'activity', listener: (word: ActivityWord) => void): this;
  on(event: 'exit', listener: (exit: MonitorExit) => void): this;
  once(event: 'activity', listener: (word: ActivityWord) => void): this;
  once(event: 'exit', listener: (exit: MonitorExit) => void): this;
  addListener(event: 'activity', listener: (word: ActivityWord) => void): this;
  addListener(event: 'exit', listener: (exit: MonitorExit) => void): this;
  off(event: 'activity', listener: (word: ActivityWord) => void): this;
  off(event: 'exit', listener: (exit: MonitorExit) => void): this;
  removeListener(event: 'activity', listener: (word: ActivityWord) => void): this;
  removeListener(event: 'exit', listener: (exit: MonitorExit) => void): this;
  removeAllListeners(event?: 'activity' | 'exit'): this;
  listenerCount(event: 'activity' | 'exit'): number;
}

/**
 * Starts the program: 'activity' with one word per key press ("true") in keyboard mode, per
 * left click, right click or scroll start ("leftclick", "rightclick", "scroll") in mouse mode;
 * then 'exit' once. The program is stopped when the host exits.
 */
export function monitor(mode: 'keyboard' | 'mouse'): ActivityMonitor;
