import type * as QvUsb from './index';

/** Loads the qv_usb addon file at `file`, failing at once if a Node-API function is missing. */
export function loadAddon(file: string): typeof QvUsb;
