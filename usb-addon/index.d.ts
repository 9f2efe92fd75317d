// Types of the qv_usb addon: USB devices attached and detached, reported to one callback.

/** One device change, a fresh object for every call. */
export interface UsbDeviceEvent {
  event: 'add' | 'remove';
  /** The device's name, "" when it cannot be read. */
  deviceName: string;
  /** The device's manufacturer, "" when it cannot be read. */
  manufacturer: string;
}

/**
 * Starts the monitor unless it runs already (then the first callback keeps the events). Devices
 * attached before the start are not reported. The process stays alive until stop().
 * @throws TypeError "start(callback) requires a function"
 * @throws Error "qv-usb: failed to start USB monitor thread"
 */
export function start(callback: (change: UsbDeviceEvent) => void): void;

/** Stops the monitor if it runs; always safe. Events queued before may still arrive. */
export function stop(): void;

/** Whether the monitor is started. */
export function isRunning(): boolean;
