'use strict';
// The recorded real devices of fixtures/umockdev, made loadable for libevdev: recordings keep
// the buffer sizes of the tool that made them, while umockdev answers only queries of exactly the
// recorded size, and libevdev fails a device when one of its queries gets no answer.

const fs = require('fs');
const path = require('path');

// Recordings of real devices kept in the repository (fixtures/umockdev, see its README).
const FIXTURES = path.join(__dirname, '..', '..', '..', 'fixtures', 'umockdev');

// Every query libevdev makes when it opens a device, with the size it asks for (bytes).
const LIBEVDEV_QUERIES = [
  ['EVIOCGVERSION', 4],
  ['EVIOCGID', 8],
  ['EVIOCGNAME(0)', 255],
  ['EVIOCGPHYS(0)', 255],
  ['EVIOCGUNIQ(0)', 255],
  ['EVIOCGPROP(0)', 8],
  ['EVIOCGBIT(0)', 8],
  ['EVIOCGBIT(1)', 96],
  ['EVIOCGBIT(2)', 8],
  ['EVIOCGBIT(3)', 8],
  ['EVIOCGBIT(4)', 8],
  ['EVIOCGBIT(5)', 8],
  ['EVIOCGBIT(17)', 8],
  ['EVIOCGBIT(18)', 8],
  ['EVIOCGBIT(21)', 16],
  ['EVIOCGKEY(0)', 96],
  ['EVIOCGLED(0)', 8],
  ['EVIOCGSW(0)', 8],
];

function resize(hexData, bytes) { return hexData.slice(0, bytes * 2).padEnd(bytes * 2, '0'); }

function adaptIoctl(text) {
  const lines = text.split('\n').filter((line) => line.trim() !== '' && !line.startsWith('@DEV'));
  const sizes = new Map(LIBEVDEV_QUERIES);
  const present = new Set();
  const out = lines.map((line) => {
    const [name, result, data = ''] = line.split(' ');
    present.add(name);
    const size = sizes.get(name);
    if (size === undefined) return line;
    // A string query answers its length, which must fit the buffer.
    const answer = name.startsWith('EVIOCGNAME') || name.startsWith('EVIOCGPHYS') ||
            name.startsWith('EVIOCGUNIQ') ?
        Math.min(Number(result), size) :
        result;
    return `${name} ${answer} ${resize(data, size)}`;
  });
  for (const [name, size] of LIBEVDEV_QUERIES) {
    if (present.has(name)) continue;
    const stringQuery = ['EVIOCGPHYS(0)', 'EVIOCGUNIQ(0)', 'EVIOCGNAME(0)'].includes(name);
    out.push(`${name} ${stringQuery ? 1 : size} ${'00'.repeat(size)}`);
  }
  return out.join('\n') + '\n';
}

// Each recording: its description, the ioctl file of its event node, the node and syspath.
const recordings = {
  usbKeyboard: {
    kind: 'keyboard',
    description: 'usbkbd.umockdev',
    ioctl: 'usbkbd.evtest.ioctl',
    node: '/dev/input/event5',
    devnum: '13:69',
    syspath:
        '/sys/devices/pci0000:00/0000:00:1a.0/usb1/1-1/1-1.5/1-1.5.4/1-1.5.4.2/1-1.5.4.2:1.0/input/input5/event5',
  },
  synapticsTouchpad: {
    kind: 'touchpad',
    description: 'synaptics-touchpad.umockdev',
    ioctl: 'synaptics-touchpad.ioctl',
    node: '/dev/input/event12',
    devnum: '13:69',
    syspath: '/sys/devices/platform/i8042/serio1/input/input12/event12',
    geometry: {x: [1472, 5768], y: [1408, 5062], pressure: true},
  },
};

// Writes the adapted ioctl answers into dir; returns what the testbed's addRecording needs.
function prepareRecording(dir, name) {
  const recording = recordings[name];
  const ioctl = path.join(dir, `${name}.ioctl`);
  fs.writeFileSync(
      ioctl, adaptIoctl(fs.readFileSync(path.join(FIXTURES, recording.ioctl), 'utf8')));
  return {...recording, description: path.join(FIXTURES, recording.description), ioctl};
}

module.exports = {
  prepareRecording,
  adaptIoctl,
  recordings
};
