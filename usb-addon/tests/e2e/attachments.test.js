'use strict';
// Each attachment of a device is reported once: an "add" replayed for a device already known
// (as `udevadm trigger --action=add` does at boot or after a rules change) is no new device, and
// late or stale events of an earlier attachment at the same port are not taken for the one there
// now (the kernel numbers every attachment anew on its bus).
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  channelsEnv,
  udevSettings,
  monitoringBehindRootHub,
  eventsOfRemoval,
  stopAndEnd,
  named,
} = require('./support/testbed.js');

for (const {title, host, format} of udevSettings) {
  test(
      `${title}: a replayed add reports nothing, for devices present at start or plugged later`,
      async (t) => {
        const {testbed, root, subject, present} = await monitoringBehindRootHub(t, {
          host,
          format,
          env: channelsEnv(),
          beforeStart: (testbed, root) =>
              testbed.addUsb({parent: root, product: 'At Start', manufacturer: 'Maker'}),
        });
        const later = await testbed.addUsb({parent: root, product: 'Later', manufacturer: 'Maker'});
        await subject.waitForEvents(1);
        // Renamed since it was listed complete: still no new device.
        await testbed.setAttribute(present, 'product', 'Renamed');
        for (const device of [present, later]) await testbed.uevent(device, 'add');
        await subject.settled(testbed);
        assert.deepEqual(subject.deviceEvents.map(named), [
          {event: 'add', deviceName: 'Later', manufacturer: 'Maker'},
        ]);
        // Each one's removal comes once, named.
        for (const [device, deviceName] of [[present, 'At Start'], [later, 'Later']]) {
          assert.deepEqual(
              await eventsOfRemoval(testbed, subject, device),
              [{event: 'remove', deviceName, manufacturer: 'Maker'}]);
        }
        await stopAndEnd(subject);
      });

  test(
      `${title}: events of an earlier attachment at the same port are not taken for this one`,
      async (t) => {
        const plug = async (testbed, device) => {
          const syspath = await testbed.addUsb(device);
          return {syspath, devnum: testbed.lastDevnum};
        };
        const {testbed, root, subject, present: now} = await monitoringBehindRootHub(t, {
          host,
          format,
          env: channelsEnv(),
          // Present at start: its port held another device before, numbered 1 on the bus.
          beforeStart: (testbed, root) =>
              plug(testbed, {name: '3-9.9', parent: root, product: 'Now', manufacturer: 'Maker'}),
        });
        // Events of `from` at the port, sent late, after `current` took its place.
        const late = async (from, current, actions) => {
          await testbed.setNumbers(current.syspath, 3, from);
          for (const action of actions) await testbed.uevent(current.syspath, action);
          await testbed.setNumbers(current.syspath, 3, current.devnum);
        };
        await late(1, now, ['remove', 'add']);
        await subject.settled(testbed);
        assert.deepEqual(subject.deviceEvents.map(named), []);
        assert.deepEqual(
            await eventsOfRemoval(testbed, subject, now.syspath),
            [{event: 'remove', deviceName: 'Now', manufacturer: 'Maker'}]);

        // Plugged in again at the same port: a new attachment, reported; the late events of the
        // one before change nothing.
        const again = await plug(testbed, {name: '3-9.9', parent: root, product: 'Again'});
        assert.equal(again.syspath, now.syspath);
        await subject.waitForEvents(2);
        await late(now.devnum, again, ['add', 'remove']);
        await subject.settled(testbed);
        assert.deepEqual(
            await eventsOfRemoval(testbed, subject, again.syspath),
            [{event: 'remove', deviceName: 'Again', manufacturer: ''}]);
        const brief = ({event, deviceName}) => [event, deviceName];
        assert.deepEqual(
            subject.deviceEvents.map(brief),
            [['remove', 'Now'], ['add', 'Again'], ['remove', 'Again']]);
        await stopAndEnd(subject);
      });
}
