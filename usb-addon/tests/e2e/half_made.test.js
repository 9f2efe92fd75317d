'use strict';
// Devices caught half made when start lists them: still being plugged in (attributes not yet
// there, announcement still to come) or already going (attributes gone, removal still to come).
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  udevSettings,
  monitoringBehindRootHub,
  eventsOfRemoval,
  stopAndEnd,
  named,
} = require('./support/testbed.js');

for (const {title, host, format} of udevSettings) {
  test(`${title}: a device still being plugged in at start is added once complete`, async (t) => {
    const {testbed, subject, present} = await monitoringBehindRootHub(t, {
      host,
      format,
      // Its directory is there, its strings and its announcement are not.
      beforeStart: (testbed, root) => testbed.addUsb({parent: root, announced: false}),
    });
    await testbed.setAttribute(present, 'product', 'Late Stick');
    await testbed.setAttribute(present, 'manufacturer', 'Late Maker');
    await testbed.uevent(present, 'add');
    await subject.waitForEvents(1);
    const names = {deviceName: 'Late Stick', manufacturer: 'Late Maker'};
    assert.deepEqual(subject.deviceEvents.map(named), [{event: 'add', ...names}]);
    assert.deepEqual(await eventsOfRemoval(testbed, subject, present), [
      {event: 'remove', ...names},
    ]);
    await stopAndEnd(subject);
  });

  test(`${title}: a device already going at start is removed without names`, async (t) => {
    const {testbed, subject, present} = await monitoringBehindRootHub(t, {
      host,
      format,
      beforeStart: async (testbed, root) => {
        const device = await testbed.addUsb({parent: root, product: 'Gone', manufacturer: 'Maker'});
        await testbed.strip(device);
        return device;
      },
    });
    // Its names went before the monitor could read them: nothing to tell, and no add either.
    assert.deepEqual(await eventsOfRemoval(testbed, subject, present), [
      {event: 'remove', deviceName: '', manufacturer: ''},
    ]);
    assert.equal(subject.deviceEvents.length, 1);
    await stopAndEnd(subject);
  });
}
