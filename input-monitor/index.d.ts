// Types of quorvel-input-monitor: the QuorvelInputMonitor program for this platform, and a small
// wrapper that runs it.

import { EventEmitter } from 'events';

/** Absolute path of the program for this platform. */
export const path: string;

/** The program's answer to --check: whether input monitoring is permitted. */
export function check(): Promise<'granted' | 'denied' | 'unknown'>;

export type ActivityWord = 'true' | 'leftclick' | 'rightclick' | 'scroll';

/** Why the program ended, with a message in plain terms. */
export type MonitorExit =
  | { reason: 'stopped'; message: string }
  /** Exit code 1; the message quotes the program's own. */
  | { reason: 'not-permitted'; code: 1; message: string }
  /** Exit code 2: the mode was not "keyboard" or "mouse". */
  | { reason: 'bad-mode'; code: 2; message: string }
  | { reason: 'signal'; signal: NodeJS.Signals; message: string }
  | { reason: 'spawn-failed'; message: string }
  | { reason: 'exited'; code: number; message: string };

export interface ActivityMonitor extends EventEmitter {
  /** The program's process id, undefined if it could not be started. */
  readonly pid: number | undefined;
  /** Ends the program; 'exit' follows with reason "stopped". Safe to call at any time. */
  stop(): void;
  on(event: 'activity', listener: (word: ActivityWord) => void): this;
  on(event: 'exit', listener: (exit: MonitorExit) => void): this;
  once(event: 'activity', listener: (word: ActivityWord) => void): this;
  once(event: 'exit', listener: (exit: MonitorExit) => void): this;
}

/**
 * Starts the program: 'activity' with one word per key press ("true") in keyboard mode, per
 * left click, right click or scroll start ("leftclick", "rightclick", "scroll") in mouse mode;
 * then 'exit' once. The program is stopped when the host exits.
 */
export function monitor(mode: 'keyboard' | 'mouse'): ActivityMonitor;
