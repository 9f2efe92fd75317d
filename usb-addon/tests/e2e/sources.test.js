'use strict';
// Where the monitor's events come from: udev's announcements while its daemon runs, the kernel's
// own otherwise, with the database names then taken from the hardware database file.
const test = require('node:test');
const os = require('node:os');
const path = require('node:path');
const fs = require('node:fs');
const assert = require('node:assert/strict');
const {
  monitoringBehindRootHub,
  eventsOfRemoval,
  plugAndUnplug,
  stopAndEnd,
} = require('./support/testbed.js');
const {writeHwdb} = require('./support/hwdb.js');

// A database as udev's files write it: upper-case hex IDs, the device's IDs in sysfs are lower
// case (the testbed's vendor is 1d6b).
function databaseFile(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-hwdb-'));
  t.after(() => fs.rmSync(dir, {recursive: true, force: true}));
  const file = path.join(dir, 'hwdb.bin');
  writeHwdb(file, {
    'usb:v1D6B*': {ID_VENDOR_FROM_DATABASE: 'Database Vendor'},
    'usb:v1D6Bp0A01*': {ID_MODEL_FROM_DATABASE: 'Database Model A'},
    'usb:v1D6Bp0A02*': {ID_MODEL_FROM_DATABASE: 'Database Model B'},
  });
  return file;
}

test('the kernel source only without a running udev; each names by its own means', async (t) => {
  const hwdb = databaseFile(t);
  // The device has database names among its udev properties, as udev's rules put them, and
  // others in the database file: which of the two the events carry tells the source apart.
  const device = {idProduct: '0a01', model: 'Udev Model', vendor: 'Udev Vendor'};
  const sources = [
    {host: {udev: 'running', hwdb}, format: 'udev', names: ['Udev Model', 'Udev Vendor']},
    {
      host: {udev: 'stopped', hwdb},
      format: 'kernel',
      names: ['Database Model A', 'Database Vendor'],
    },
  ];
  for (const {host, format, names} of sources) {
    await t.test(`udev ${host.udev}`, async (t) => {
      const {testbed, root, subject} = await monitoringBehindRootHub(t, {host, format});
      await plugAndUnplug(testbed, root, subject, [{title: `udev ${host.udev}`, device, names}]);
      await stopAndEnd(subject);
    });
  }
});

const kernelSource = (t) => ({host: {udev: 'stopped', hwdb: databaseFile(t)}, format: 'kernel'});

test('adds, removes and names through the kernel source', async (t) => {
  const {testbed, root, subject} = await monitoringBehindRootHub(t, kernelSource(t));
  await plugAndUnplug(testbed, root, subject, [
    {
      title: 'names from the attributes',
      device: {product: 'Flash Drive', manufacturer: 'Acme Storage', idProduct: '0b00'},
      names: ['Flash Drive', 'Acme Storage'],
    },
    {
      title: 'names from the database only',
      device: {idProduct: '0a02'},
      names: ['Database Model B', 'Database Vendor'],
    },
    {
      title: 'attributes before the database',
      device: {product: 'Own Name', manufacturer: 'Own Maker', idProduct: '0a01'},
      names: ['Own Name', 'Own Maker'],
    },
    {
      title: 'each name from another source',
      device: {product: 'Only Product', idProduct: '0b01'},
      names: ['Only Product', 'Database Vendor'],
    },
    {
      // What udev's rules would have added is not there without udev: not read.
      title: 'udev properties are not taken for database names',
      device: {idProduct: '0b02', model: 'Udev Model'},
      names: ['', 'Database Vendor'],
    },
  ]);
  await stopAndEnd(subject);
});

test(
    'through the kernel source, a device present at start is named from the database',
    async (t) => {
      const {testbed, subject, present} = await monitoringBehindRootHub(t, {
        ...kernelSource(t),
        beforeStart: (testbed, root) => testbed.addUsb({parent: root, idProduct: '0a01'}),
      });
      assert.deepEqual(await eventsOfRemoval(testbed, subject, present), [
        {event: 'remove', deviceName: 'Database Model A', manufacturer: 'Database Vendor'},
      ]);
      await stopAndEnd(subject);
    });

test(
    'through the kernel source without a database, devices have their own names only',
    async (t) => {
      const {testbed, root, subject} =
          await monitoringBehindRootHub(t, {host: {udev: 'stopped'}, format: 'kernel'});
      await plugAndUnplug(testbed, root, subject, [
        {title: 'database only', device: {idProduct: '0a01'}, names: ['', '']},
        {
          title: 'attributes',
          device: {product: 'Flash Drive', manufacturer: 'Acme', idProduct: '0a02'},
          names: ['Flash Drive', 'Acme'],
        },
      ]);
      await stopAndEnd(subject);
    });
