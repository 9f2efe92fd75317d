'use strict';
// Devices caught half made when start lists them: still being plugged in (attributes not yet
// there, announcement still to come) or already going (attributes gone, removal still to come).
const test = require('node:test');
const assert = require('node:assert/strict');
const {Testbed, Subject, named} = require('./support/testbed.js');

const sources = [
  {title: 'udev running', host: {udev: 'running'}, format: 'udev'},
  {title: 'no udev', host: {udev: 'stopped'}, format: 'kernel'},
];

for (const {title, host, format} of sources) {
  test(`${title}: a device still being plugged in at start is added once complete`, async (t) => {
    const testbed = await Testbed.create({format});
    t.after(() => testbed.close());
    const root = await testbed.addUsb({name: 'usb3'});
    // Its directory is there, its strings and its announcement are not.
    const device = await testbed.addUsb({parent: root, announced: false});
    const subject = new Subject(testbed, 'subject.js', [], [], host);
    await subject.command('start');
    await subject.monitoring(testbed);

    await testbed.setAttribute(device, 'product', 'Late Stick');
    await testbed.setAttribute(device, 'manufacturer', 'Late Maker');
    await testbed.uevent(device, 'add');
    await subject.waitForEvents(1);
    await testbed.remove(device);
    await subject.waitForEvents(2);
    await subject.settled(testbed);
    const names = {deviceName: 'Late Stick', manufacturer: 'Late Maker'};
    assert.deepEqual(subject.deviceEvents.map(named), [
      {event: 'add', ...names},
      {event: 'remove', ...names},
    ]);
    await subject.command('stop');
    assert.equal(await subject.close(), 0);
  });

  test(`${title}: a device already going at start is removed without names`, async (t) => {
    const testbed = await Testbed.create({format});
    t.after(() => testbed.close());
    const root = await testbed.addUsb({name: 'usb3'});
    const device = await testbed.addUsb({parent: root, product: 'Gone', manufacturer: 'Maker'});
    await testbed.strip(device);
    const subject = new Subject(testbed, 'subject.js', [], [], host);
    await subject.command('start');
    await subject.monitoring(testbed);

    await testbed.remove(device);
    await subject.waitForEvents(1);
    await subject.settled(testbed);
    // Its names went before the monitor could read them: nothing to tell, and no add either.
    assert.deepEqual(subject.deviceEvents.map(named), [
      {event: 'remove', deviceName: '', manufacturer: ''},
    ]);
    await subject.command('stop');
    assert.equal(await subject.close(), 0);
  });
}
