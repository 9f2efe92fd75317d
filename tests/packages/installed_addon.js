'use strict';
// What both package suites ask of the installed addon, the same on every machine.

const assert = require('node:assert/strict');
const path = require('node:path');
const {Testbed, Subject, named} = require('../../usb-addon/tests/e2e/support/testbed');

// The installed addon, in the host's subject process: not running, then started, it reports a
// drive attached under a hub and detached again, by name, and stops. `launch(testbed)` may give
// the subject's host view and environment (see Subject), for a subject started another way.
async function reportsAttachAndDetach(t, host, launch = () => ({})) {
  const testbed = await Testbed.create();
  t.after(() => testbed.close());
  const hub = await testbed.addUsb({name: 'usb3'});
  const {view, env} = launch(testbed);
  const subject = new Subject(testbed, path.join(host, 'usb_subject.js'), [], [], view, env);
  assert.equal((await subject.command('running')).running, false);
  assert.equal((await subject.command('start')).running, true);
  await subject.monitoring(testbed);
  const drive =
      await testbed.addUsb({parent: hub, product: 'Flash Drive', manufacturer: 'Acme Storage'});
  await subject.waitForEvents(1);
  await testbed.remove(drive);
  await subject.waitForEvents(2);
  await subject.settled(testbed);
  assert.deepEqual(subject.deviceEvents.map(named), [
    {event: 'add', deviceName: 'Flash Drive', manufacturer: 'Acme Storage'},
    {event: 'remove', deviceName: 'Flash Drive', manufacturer: 'Acme Storage'},
  ]);
  assert.equal((await subject.command('stop')).running, false);
  assert.equal(await subject.close(), 0);
}

module.exports = {reportsAttachAndDetach};
