'use strict';
// Devices caught half made when start lists them: still being plugged in (attributes not yet
// there, announcement still to come) or already going (attributes gone, removal still to come).
// Their root hub has names, which are never theirs.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  ROOT_HUB_NAMES,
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
      rootNames: ROOT_HUB_NAMES,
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
      rootNames: ROOT_HUB_NAMES,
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

  test(`${title}: a device listed before it tells its numbers is not removed by another's removal`,
       async (t) => {
         const {testbed, subject, present} = await monitoringBehindRootHub(t, {
           host,
           format,
           rootNames: ROOT_HUB_NAMES,
           // Its names are there, its numbers and its announcement are not.
           beforeStart: async (testbed, root) => ({
             syspath: await testbed.addUsb({
               parent: root,
               product: 'Half',
               manufacturer: 'Maker',
               announced: false,
               numbered: false,
             }),
             devnum: testbed.lastDevnum,
           }),
         });
         // The late removal of the device numbered 1 at this port before, then its own add.
         await testbed.setNumbers(present.syspath, 3, 1);
         await testbed.uevent(present.syspath, 'remove');
         await testbed.setNumbers(present.syspath, 3, present.devnum);
         await testbed.uevent(present.syspath, 'add');
         await subject.settled(testbed);
         const names = {deviceName: 'Half', manufacturer: 'Maker'};
         assert.deepEqual(subject.deviceEvents.map(named), [{event: 'add', ...names}]);
         assert.deepEqual(await eventsOfRemoval(testbed, subject, present.syspath), [
           {event: 'remove', ...names},
         ]);
         await stopAndEnd(subject);
       });
}
