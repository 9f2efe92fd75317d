'use strict';
// Recorded real devices (umockdev recordings of a camera, a phone and a keyboard with their hubs).
const test = require('node:test');
const assert = require('node:assert/strict');
const {Testbed, Subject, named, udevSettings} = require('./support/testbed.js');

const hubs = '/sys/devices/pci0000:00/0000:00:1a.0/usb1/1-1/1-1.5';
const recordings = [
  {
    file: 'canon-powershot-sx200.umockdev',
    leaf: `${hubs}/1-1.5.2/1-1.5.2.3`,
    names: {deviceName: 'Canon Digital Camera', manufacturer: 'Canon Inc.'},
    usbDevices: 5,
  },
  {
    file: 'sony-xperia-mini-pro.umockdev',
    leaf: `${hubs}/1-1.5.2/1-1.5.2.4`,
    names: {deviceName: 'MiniPro', manufacturer: 'Sony'},
    usbDevices: 5,
  },
  {
    // The keyboard has only database names; its hub has attributes, which are the hub's.
    file: 'usbkbd.umockdev',
    leaf: `${hubs}/1-1.5.4/1-1.5.4.2`,
    names: {
      deviceName: 'Kinesis Advantage PRO MPC/USB Keyboard',
      manufacturer: 'PI Engineering, Inc.',
    },
    usbDevices: 5,
  },
];

for (const {file, leaf, names} of recordings) {
  test(`${file}: present before start, then unplugged`, async (t) => {
    const testbed = await Testbed.create();
    t.after(() => testbed.close());
    await testbed.load(file);
    const subject = new Subject(testbed);
    await subject.command('start');
    await subject.monitoring(testbed);
    await testbed.remove(leaf);
    await subject.waitForEvents(1);
    await subject.settled(testbed);
    assert.deepEqual(subject.deviceEvents.map(named), [{event: 'remove', ...names}]);
    await subject.command('stop');
    assert.equal(await subject.close(), 0);
  });
}

// Plugged while monitoring, the testbed announces a recording child first, so only a device with
// names of its own has fixed names at its add; every device gets one add and one remove. Both
// event sources see the recording's devices of every subsystem and keep the USB devices alone.
for (const {file, leaf, names, usbDevices} of recordings.slice(0, 2)) {
  for (const {format, host} of udevSettings) {
    test(`${file}: plugged and unplugged, ${format} events`, async (t) => {
      const testbed = await Testbed.create({format});
      t.after(() => testbed.close());
      const subject = new Subject(testbed, 'subject.js', [], [], host);
      await subject.command('start');
      await subject.monitoring(testbed);
      await testbed.load(file);
      await subject.waitForEvents(usbDevices);
      const adds = subject.deviceEvents.map(named);
      assert.equal(adds.filter((event) => event.event === 'add').length, usbDevices);
      assert.deepEqual(adds.filter((event) => event.deviceName === names.deviceName), [
        {event: 'add', ...names},
      ]);

      // Unplugged leaf first, as the kernel does; each remove carries the names of its add.
      const paths = [
        leaf, `${hubs}/1-1.5.2`, hubs, hubs.replace('/1-1.5', ''), hubs.replace('/1-1/1-1.5', '')
      ];
      for (const syspath of paths) await testbed.remove(syspath);
      await subject.waitForEvents(2 * usbDevices);
      const removes = subject.deviceEvents.slice(usbDevices).map(named);
      assert.ok(removes.every((event) => event.event === 'remove'));
      const key = ({deviceName, manufacturer}) => `${deviceName}\u0000${manufacturer}`;
      assert.deepEqual(removes.map(key).sort(), adds.map(key).sort());
      assert.deepEqual(removes[0], {event: 'remove', ...names});
      await subject.command('stop');
      assert.equal(await subject.close(), 0);
    });
  }
}
