'use strict';
// Start, stop and the process's life with the product addon over libudev.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  Testbed,
  Subject,
  monitoringBehindRootHub,
  eventsOfRemoval,
  stopAndEnd,
  named,
} = require('./support/testbed.js');

test(
    'a device present before start gives no add, and its removal names it from the cache',
    async (t) => {
      const {testbed, subject, present} = await monitoringBehindRootHub(t, {
        beforeStart: (testbed, root) =>
            testbed.addUsb({parent: root, product: 'Webcam', manufacturer: 'Logi'}),
      });
      assert.deepEqual(await eventsOfRemoval(testbed, subject, present), [
        {event: 'remove', deviceName: 'Webcam', manufacturer: 'Logi'},
      ]);
      await stopAndEnd(subject);
    });

test('stop then start lists the devices again without reporting them', async (t) => {
  const {testbed, root, subject} = await monitoringBehindRootHub(t);
  const first = await testbed.addUsb({parent: root, product: 'First', manufacturer: 'One'});
  await subject.waitForEvents(1);
  assert.equal((await subject.command('stop')).running, false);

  // Changes while stopped reach nobody.
  const second = await testbed.addUsb({parent: root, product: 'Second', manufacturer: 'Two'});
  const gone = await testbed.addUsb({parent: root, product: 'Gone', manufacturer: 'Three'});
  await testbed.remove(gone);

  assert.equal((await subject.command('start')).running, true);
  await subject.monitoring(testbed);
  await testbed.remove(first);
  await testbed.remove(second);
  await subject.waitForEvents(3);
  await subject.settled(testbed);
  assert.deepEqual(subject.deviceEvents.map(named), [
    {event: 'add', deviceName: 'First', manufacturer: 'One'},
    {event: 'remove', deviceName: 'First', manufacturer: 'One'},
    {event: 'remove', deviceName: 'Second', manufacturer: 'Two'},
  ]);
  await subject.command('stop');
  assert.equal(await subject.close(), 0);
});

test(
    'the monitor keeps the process alive until stop, then the process ends by itself',
    async (t) => {
      const testbed = await Testbed.create();
      t.after(() => testbed.close());
      // keepalive.js starts the monitor and returns; only the addon holds the process.
      const subject = new Subject(testbed, 'keepalive.js');
      await subject.monitoring(testbed);
      assert.equal(subject.out.exitCode, undefined);
      await testbed.addUsb({product: 'qv-stop', manufacturer: 'Test'});
      assert.equal(await subject.close(), 0);
      assert.deepEqual(subject.deviceEvents.map(named), [
        {event: 'add', deviceName: 'qv-stop', manufacturer: 'Test'},
      ]);
    });
