'use strict';
// Descriptions of simulated input devices for the input testbed: the sysfs/udev description
// umockdev loads (.umockdev text) and the evdev ioctl answers libevdev asks for (.ioctl text),
// both generated from lists of event codes so that a device reads like its capabilities.

const fs = require('fs');
const path = require('path');

// Event types and codes from linux/input-event-codes.h.
const EV = {
  SYN: 0x00,
  KEY: 0x01,
  REL: 0x02,
  ABS: 0x03,
  MSC: 0x04,
  SW: 0x05,
  LED: 0x11,
  REP: 0x14
};
const KEY = {
  ESC: 1,
  A: 30,
  S: 31,
  D: 32,
  F: 33,
  ENTER: 28,
  SPACE: 57,
  LEFTSHIFT: 42,
  RIGHTSHIFT: 54,
  LEFTCTRL: 29,
  RIGHTCTRL: 97,
  LEFTALT: 56,
  RIGHTALT: 100,
  LEFTMETA: 125,
  RIGHTMETA: 126,
  CAPSLOCK: 58,
  POWER: 116,
  SLEEP: 142,
  CAMERA: 212,
  BRIGHTNESSDOWN: 224,
  BRIGHTNESSUP: 225,
  SWITCHVIDEOMODE: 227,
  FN: 0x1d0,
};
const BTN = {
  LEFT: 0x110,
  RIGHT: 0x111,
  MIDDLE: 0x112,
  SIDE: 0x113,
  EXTRA: 0x114,
  SOUTH: 0x130,
  EAST: 0x131,
  NORTH: 0x133,
  WEST: 0x134,
  TL: 0x136,
  TR: 0x137,
  SELECT: 0x13a,
  START: 0x13b,
  MODE: 0x13c,
  TOOL_PEN: 0x140,
  TOOL_RUBBER: 0x141,
  TOOL_FINGER: 0x145,
  TOOL_QUINTTAP: 0x148,
  TOUCH: 0x14a,
  STYLUS: 0x14b,
  STYLUS2: 0x14c,
  TOOL_DOUBLETAP: 0x14d,
  TOOL_TRIPLETAP: 0x14e,
  TOOL_QUADTAP: 0x14f,
};
const REL = {
  X: 0,
  Y: 1,
  HWHEEL: 6,
  WHEEL: 8,
  WHEEL_HI_RES: 11,
  HWHEEL_HI_RES: 12
};
const ABS = {
  X: 0,
  Y: 1,
  Z: 2,
  RX: 3,
  RY: 4,
  RZ: 5,
  HAT0X: 16,
  HAT0Y: 17,
  PRESSURE: 24,
  MT_SLOT: 47,
  MT_TOUCH_MAJOR: 48,
  MT_POSITION_X: 53,
  MT_POSITION_Y: 54,
  MT_TRACKING_ID: 57,
  MT_PRESSURE: 58,
};
const SW = {
  LID: 0
};
const INPUT_PROP = {
  POINTER: 0,
  DIRECT: 1,
  BUTTONPAD: 2,
  ACCELEROMETER: 6
};

function bitmap(codes, bytes) {
  const out = Buffer.alloc(bytes);
  for (const code of codes) out[code >> 3] |= 1 << (code & 7);
  return out;
}

function hex(buffer) { return buffer.toString('hex').toUpperCase(); }

function cString(text, bytes) {
  const out = Buffer.alloc(bytes);
  out.write(text, 'utf8');
  return out;
}

// The answers, in libevdev's buffer sizes: names of 255 bytes, bitmaps in whole longs.
function ioctlText(device) {
  const types = [EV.SYN, ...Object.keys(device.codes).map(Number)];
  if (device.repeat) types.push(EV.REP);
  const id = Buffer.alloc(8);
  id.writeUInt16LE(device.bus, 0);
  id.writeUInt16LE(device.vendor, 2);
  id.writeUInt16LE(device.product, 4);
  id.writeUInt16LE(1, 6);
  const version = Buffer.alloc(4);
  version.writeUInt32LE(0x010001, 0);
  const lines = [
    `EVIOCGVERSION 0 ${hex(version)}`,
    `EVIOCGID 0 ${hex(id)}`,
    `EVIOCGNAME(0) ${device.name.length + 1} ${hex(cString(device.name, 255))}`,
    `EVIOCGPHYS(0) ${device.phys.length + 1} ${hex(cString(device.phys, 255))}`,
    `EVIOCGUNIQ(0) 1 ${hex(cString('', 255))}`,
    `EVIOCGPROP(0) 8 ${hex(bitmap(device.props || [], 8))}`,
    `EVIOCGBIT(0) 8 ${hex(bitmap(types, 8))}`,
  ];
  // Every type libevdev asks about, with the bitmap sizes it asks for.
  const sizes =
      {[EV.KEY]: 96, [EV.REL]: 8, [EV.ABS]: 8, [EV.MSC]: 8, [EV.LED]: 8, 5: 8, 21: 16, 18: 8};
  for (const [type, size] of Object.entries(sizes)) {
    const codes = device.codes[type] || [];
    lines.push(`EVIOCGBIT(${type}) ${size} ${
        hex(bitmap(Array.isArray(codes) ? codes : Object.keys(codes).map(Number), size))}`);
  }
  lines.push(`EVIOCGKEY(0) 96 ${hex(Buffer.alloc(96))}`);
  lines.push(`EVIOCGLED(0) 8 ${hex(Buffer.alloc(8))}`);
  lines.push(`EVIOCGSW(0) 8 ${hex(Buffer.alloc(8))}`);
  const axes = device.codes[EV.ABS] || {};
  for (const [code, axis] of Object.entries(axes)) {
    const info = Buffer.alloc(24);
    [0, axis.min, axis.max, 0, 0, axis.resolution || 0].forEach(
        (v, i) => info.writeInt32LE(v, i * 4));
    lines.push(`${Number(code) === 0 ? 'EVIOCGABS' : `EVIOCGABS(${code})`} 0 ${hex(info)}`);
  }
  if (axes[ABS.MT_SLOT]) {
    // One answer per multitouch axis query: the code followed by one value per slot.
    const slots = axes[ABS.MT_SLOT].max + 1;
    for (const code of Object.keys(axes).map(Number).filter((c) => c > ABS.MT_SLOT)) {
      const values = Buffer.alloc(4 * (slots + 1));
      values.writeInt32LE(code, 0);
      if (code === ABS.MT_TRACKING_ID)
        for (let s = 0; s < slots; s++) values.writeInt32LE(-1, 4 * (s + 1));
      lines.push(`EVIOCGMTSLOTS(0) 0 ${hex(values)}`);
    }
  }
  if (device.repeat) {
    const repeat = Buffer.alloc(8);
    repeat.writeUInt32LE(device.repeat.delay, 0);
    repeat.writeUInt32LE(device.repeat.period, 4);
    lines.push(`EVIOCGREP 0 ${hex(repeat)}`);
  }
  return lines.join('\n') + '\n';
}

function umockdevText(device) {
  const input = `/devices/virtual/input/input${device.number}`;
  const event = `${input}/event${device.number}`;
  const minor = 64 + device.number;
  const kinds = device.udev.map((p) => `E: ${p}=1`).join('\n');
  // A device of another seat than seat0 (`seat`) is left alone by readers of seat0.
  const seat = device.seat ? `\nE: ID_SEAT=${device.seat}` : '';
  return `P: ${event}
N: input/event${device.number}
E: DEVNAME=/dev/input/event${device.number}
E: ID_INPUT=1
${kinds}${seat}
E: MAJOR=13
E: MINOR=${minor}
E: SUBSYSTEM=input
A: dev=13:${minor}

P: ${input}
E: ID_INPUT=1
${kinds}
E: NAME="${device.name}"
E: PHYS="${device.phys}"
E: PRODUCT=${device.bus.toString(16)}/${device.vendor.toString(16)}/${device.product.toString(16)}/1
E: SUBSYSTEM=input
A: name=${device.name}
A: phys=${device.phys}
A: uniq=

`;
}

function range(from, to) { return Array.from({length: to - from + 1}, (_, i) => from + i); }

// Hand-made devices; `number` picks the event node and must be unique within one testbed.
const deviceKinds = {
  keyboard: (number) => ({
    kind: 'keyboard',
    number,
    name: 'Quorvel Test Keyboard',
    phys: `usb-test-${number}/input0`,
    bus: 3,
    vendor: 0x1d6b,
    product: 0x0101,
    udev: ['ID_INPUT_KEY', 'ID_INPUT_KEYBOARD'],
    codes: {[EV.KEY]: [...range(1, 127), KEY.FN], [EV.MSC]: [4], [EV.LED]: [0, 1, 2]},
    repeat: {delay: 250, period: 33},
  }),
  mouse: (number) => ({
    kind: 'mouse',
    number,
    name: 'Quorvel Test Mouse',
    phys: `usb-test-${number}/input0`,
    bus: 3,
    vendor: 0x1d6b,
    product: 0x0102,
    udev: ['ID_INPUT_MOUSE'],
    codes: {
      [EV.KEY]: [BTN.LEFT, BTN.RIGHT, BTN.MIDDLE, BTN.SIDE, BTN.EXTRA],
      [EV.REL]: [REL.X, REL.Y, REL.HWHEEL, REL.WHEEL],
      [EV.MSC]: [4],
    },
  }),
  hiResMouse: (number) => ({
    kind: 'hiResMouse',
    number,
    name: 'Quorvel Test Hi-Res Mouse',
    phys: `usb-test-${number}/input0`,
    bus: 3,
    vendor: 0x1d6b,
    product: 0x0103,
    udev: ['ID_INPUT_MOUSE'],
    codes: {
      [EV.KEY]: [BTN.LEFT, BTN.RIGHT, BTN.MIDDLE],
      [EV.REL]: [REL.X, REL.Y, REL.HWHEEL, REL.WHEEL, REL.WHEEL_HI_RES, REL.HWHEEL_HI_RES],
    },
  }),
  touchpad: (number) => ({
    kind: 'touchpad',
    number,
    name: 'Quorvel Test Touchpad',
    phys: `i2c-test-${number}`,
    bus: 0x18,
    vendor: 0x1d6b,
    product: 0x0104,
    udev: ['ID_INPUT_TOUCHPAD'],
    props: [INPUT_PROP.POINTER, INPUT_PROP.BUTTONPAD],
    codes: {
      [EV.KEY]: [
        BTN.LEFT, BTN.TOOL_FINGER, BTN.TOOL_QUINTTAP, BTN.TOUCH, BTN.TOOL_DOUBLETAP,
        BTN.TOOL_TRIPLETAP, BTN.TOOL_QUADTAP
      ],
      [EV.ABS]: {
        [ABS.X]: {min: 0, max: 1200, resolution: 12},
        [ABS.Y]: {min: 0, max: 800, resolution: 12},
        [ABS.MT_SLOT]: {min: 0, max: 4},
        [ABS.MT_POSITION_X]: {min: 0, max: 1200, resolution: 12},
        [ABS.MT_POSITION_Y]: {min: 0, max: 800, resolution: 12},
        [ABS.MT_TRACKING_ID]: {min: 0, max: 65535},
      },
    },
  }),

  // What real laptops and desktops have beside their keyboard and mouse, each with the udev
  // properties its kind gets there. The first four are tiny keyboards to udev (ID_INPUT_KEY),
  // none of them with letter keys.
  powerButton: (number) => smallKeys('powerButton', number, 'Power Button', 0x0001, [KEY.POWER]),
  videoBus: (number) => smallKeys('videoBus', number, 'Video Bus', 0x0006, [
    KEY.SWITCHVIDEOMODE, KEY.BRIGHTNESSDOWN, KEY.BRIGHTNESSUP, ...range(241, 245)
  ]),
  cameraButton: (number) =>
      smallKeys('cameraButton', number, 'Integrated Camera: Integrated C', 0x0007, [KEY.CAMERA]),
  lidSwitch: (number) => ({
    kind: 'lidSwitch',
    number,
    name: 'Lid Switch',
    phys: 'PNP0C0D/button/input0',
    bus: 0x19,
    vendor: 0,
    product: 0x0005,
    udev: ['ID_INPUT_SWITCH'],
    codes: {[EV.SW]: [SW.LID]},
  }),
  accelerometer: (number) => ({
    kind: 'accelerometer',
    number,
    name: 'Quorvel Test Accelerometer',
    phys: `iio-test-${number}`,
    bus: 0x18,
    vendor: 0x1d6b,
    product: 0x0110,
    udev: ['ID_INPUT_ACCELEROMETER'],
    props: [INPUT_PROP.ACCELEROMETER],
    codes: {
      [EV.ABS]: {
        [ABS.X]: {min: -512, max: 512, resolution: 51},
        [ABS.Y]: {min: -512, max: 512, resolution: 51},
        [ABS.Z]: {min: -512, max: 512, resolution: 51},
      },
    },
  }),
  gamepad: (number) => ({
    kind: 'gamepad',
    number,
    name: 'Quorvel Test Gamepad',
    phys: `usb-test-${number}/input0`,
    bus: 3,
    vendor: 0x1d6b,
    product: 0x0111,
    udev: ['ID_INPUT_JOYSTICK'],
    codes: {
      [EV.KEY]: [
        BTN.SOUTH, BTN.EAST, BTN.NORTH, BTN.WEST, BTN.TL, BTN.TR, BTN.SELECT, BTN.START, BTN.MODE
      ],
      [EV.ABS]: Object.fromEntries(
          [ABS.X, ABS.Y, ABS.RX, ABS.RY].map((axis) => [axis, {min: -32768, max: 32767}])
              .concat([ABS.Z, ABS.RZ].map((axis) => [axis, {min: 0, max: 255}]))
              .concat([ABS.HAT0X, ABS.HAT0Y].map((axis) => [axis, {min: -1, max: 1}]))),
    },
  }),
  tabletPen: (number) => ({
    kind: 'tabletPen',
    number,
    name: 'Quorvel Test Tablet Pen',
    phys: `usb-test-${number}/input0`,
    bus: 3,
    vendor: 0x1d6b,
    product: 0x0112,
    udev: ['ID_INPUT_TABLET'],
    props: [INPUT_PROP.POINTER],
    codes: {
      [EV.KEY]: [BTN.TOOL_PEN, BTN.TOOL_RUBBER, BTN.TOUCH, BTN.STYLUS, BTN.STYLUS2],
      [EV.ABS]: {
        [ABS.X]: {min: 0, max: 15200, resolution: 100},
        [ABS.Y]: {min: 0, max: 9500, resolution: 100},
      },
      [EV.MSC]: [0],
    },
  }),
  touchscreen: (number) => ({
    kind: 'touchscreen',
    number,
    name: 'Quorvel Test Touchscreen',
    phys: `i2c-test-${number}`,
    bus: 0x18,
    vendor: 0x1d6b,
    product: 0x0113,
    udev: ['ID_INPUT_TOUCHSCREEN'],
    props: [INPUT_PROP.DIRECT],
    codes: {
      [EV.KEY]: [BTN.TOUCH],
      [EV.ABS]: {
        [ABS.X]: {min: 0, max: 2880, resolution: 10},
        [ABS.Y]: {min: 0, max: 1620, resolution: 10},
        [ABS.MT_SLOT]: {min: 0, max: 9},
        [ABS.MT_POSITION_X]: {min: 0, max: 2880, resolution: 10},
        [ABS.MT_POSITION_Y]: {min: 0, max: 1620, resolution: 10},
        [ABS.MT_TRACKING_ID]: {min: 0, max: 65535},
      },
    },
  }),
  // A security key that types its one-time codes: a keyboard by every measure.
  securityKey: (number) => ({
    ...deviceKinds.keyboard(number),
    kind: 'securityKey',
    name: 'Quorvel Test Security Key',
    product: 0x0114,
    codes: {[EV.KEY]: range(1, 127)},
    repeat: {delay: 250, period: 33},
  }),
};

// A device that has a handful of keys and nothing else, as ACPI buttons do.
function smallKeys(kind, number, name, product, keys) {
  return {
    kind,
    number,
    name,
    phys: `LNXSYSTM:00/button/input${number}`,
    bus: 0x19,
    vendor: 0,
    product,
    udev: ['ID_INPUT_KEY'],
    codes: {[EV.KEY]: keys},
  };
}

// Writes a device's two files into dir; returns what the testbed commands need.
function writeDevice(dir, device) {
  const base = path.join(dir, `event${device.number}`);
  fs.writeFileSync(`${base}.umockdev`, umockdevText(device));
  fs.writeFileSync(`${base}.ioctl`, ioctlText(device));
  const axes = device.codes[EV.ABS];
  return {
    kind: device.kind,
    // Touch surfaces: the coordinate ranges, and whether touches carry pressure.
    geometry: axes && {
      x: [axes[ABS.X].min, axes[ABS.X].max],
      y: [axes[ABS.Y].min, axes[ABS.Y].max],
      pressure: false,
    },
    devnum: `13:${64 + device.number}`,
    description: `${base}.umockdev`,
    ioctl: `${base}.ioctl`,
    node: `/dev/input/event${device.number}`,
    syspath: `/sys/devices/virtual/input/input${device.number}/event${device.number}`,
  };
}

module.exports = {
  EV,
  KEY,
  BTN,
  REL,
  ABS,
  SW,
  deviceKinds,
  writeDevice,
  ioctlText,
  umockdevText
};
