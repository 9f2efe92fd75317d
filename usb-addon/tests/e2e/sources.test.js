'use strict';
// Where the monitor hears of devices: the kernel's channel and udev's, both listened to, each
// device taken once; names from udev's record where the device has one, else from the hardware
// database file. The subjects' channels hear what real ones would (silent_channel.cpp).
const test = require('node:test');
const os = require('node:os');
const path = require('node:path');
const fs = require('node:fs');
const assert = require('node:assert/strict');
const {
  channelsEnv,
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

// How a host can look to the monitor. udev's messages stay in the network namespace of its
// daemon, so a container with a network of its own that mounts the host's /run/udev hears only
// the kernel; libudev keeps udev's channel silent where no daemon runs.
const settings = [
  {title: 'both channels speak', udev: 'running', format: 'udev'},
  {title: 'udev runs, its channel silent', udev: 'running', silent: 'udev', format: 'kernel'},
  {title: 'only udev\'s channel speaks', udev: 'running', silent: 'kernel', format: 'udev'},
  {title: 'no udev daemon', udev: 'stopped', format: 'kernel'},
];

function monitoring(t, setting, {hwdb, beforeStart} = {}) {
  return monitoringBehindRootHub(t, {
    host: {udev: setting.udev, hwdb},
    format: setting.format,
    env: channelsEnv(setting.silent),
    beforeStart,
  });
}

test('each device is reported once, whichever channels speak', async (t) => {
  for (const setting of settings) {
    await t.test(setting.title, async (t) => {
      const {testbed, root, subject} = await monitoring(t, setting);
      await plugAndUnplug(testbed, root, subject, [
        {
          title: 'first',
          device: {product: 'Flash Drive', manufacturer: 'Acme Storage'},
          names: ['Flash Drive', 'Acme Storage'],
        },
        {
          title: 'second',
          device: {product: 'Mouse', manufacturer: 'Rodent'},
          names: ['Mouse', 'Rodent']
        },
      ]);
      // Whatever the second channel still brings has arrived once the marker has.
      await subject.settled(testbed);
      assert.equal(subject.deviceEvents.length, 4, JSON.stringify(subject.deviceEvents));
      await stopAndEnd(subject);
    });
  }
});

test('names come from udev\'s record where the device has one, on either channel', async (t) => {
  for (const setting of settings.slice(0, 2)) {
    await t.test(setting.title, async (t) => {
      const {testbed, root, subject} = await monitoring(t, setting, {hwdb: databaseFile(t)});
      await plugAndUnplug(testbed, root, subject, [
        {
          title: 'attributes first',
          device: {product: 'Own Name', manufacturer: 'Own Maker', idProduct: '0a01', model: 'M'},
          names: ['Own Name', 'Own Maker'],
        },
        {
          title: 'udev\'s record before the database',
          device: {idProduct: '0a01', model: 'Udev Model', vendor: 'Udev Vendor'},
          names: ['Udev Model', 'Udev Vendor'],
        },
        {
          title: 'the database without a record',
          device: {idProduct: '0a02'},
          names: ['Database Model B', 'Database Vendor'],
        },
        {
          title: 'each name from its own source',
          device: {idProduct: '0a01', model: 'Udev Model'},
          names: ['Udev Model', 'Database Vendor'],
        },
        {
          title: 'neither',
          device: {idProduct: '0b00', product: 'Only Product'},
          names: ['Only Product', 'Database Vendor'],
        },
      ]);
      await stopAndEnd(subject);
    });
  }
});

test(
    'a device present at start is named as udev recorded it, else from the database', async (t) => {
      const cases = [
        {
          title: 'recorded by udev, no database',
          device: {idProduct: '0b05', model: 'Recorded Model', vendor: 'Recorded Vendor'},
          names: ['Recorded Model', 'Recorded Vendor'],
        },
        {
          title: 'database only',
          device: {idProduct: '0a01'},
          database: true,
          names: ['Database Model A', 'Database Vendor'],
        },
      ];
      for (const {title, device, database, names} of cases) {
        await t.test(title, async (t) => {
          const {testbed, subject, present} = await monitoring(t, settings[1], {
            hwdb: database ? databaseFile(t) : undefined,
            beforeStart: (testbed, root) => testbed.addUsb({parent: root, ...device}),
          });
          const [deviceName, manufacturer] = names;
          assert.deepEqual(
              await eventsOfRemoval(testbed, subject, present),
              [{event: 'remove', deviceName, manufacturer}]);
          await stopAndEnd(subject);
        });
      }
    });

test('without a database, devices have their own names and what udev recorded', async (t) => {
  const {testbed, root, subject} = await monitoring(t, settings[3]);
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
