'use strict';
// Events the monitor takes late: its process could not run while devices came and went. A device
// gone before its names could be read is reported not at all, from either channel and with udev
// running or not; one still there is reported with its names, never without them.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  ROOT_HUB_NAMES,
  channelsEnv,
  udevSettings,
  monitoringBehindRootHub,
  eventsOfRemoval,
  stopAndEnd,
  named,
} = require('./support/testbed.js');

for (const {title, host, format} of udevSettings) {
  test(`${title}: what came and went while the monitor could not run is not reported`, async (t) => {
    const {testbed, root, subject} =
        await monitoringBehindRootHub(
        t, {host, format, env: channelsEnv(), rootNames: ROOT_HUB_NAMES});
    const device = (product) => testbed.addUsb({parent: root, product, manufacturer: 'Maker'});
    // Fewer events than a listener's socket holds, so the testbed never waits for the stopped
    // process.
    process.kill(subject.child.pid, 'SIGSTOP');
    let going;
    let stayed;
    try {
      await testbed.remove(await device('Brief'));
      stayed = await device('Stayed');
      // Going: its attributes are gone, its removal not yet told.
      going = await device('Going');
      await testbed.strip(going);
    } finally {
      process.kill(subject.child.pid, 'SIGCONT');
    }
    await testbed.remove(going);
    await subject.settled(testbed);
    const names = {deviceName: 'Stayed', manufacturer: 'Maker'};
    assert.deepEqual(subject.deviceEvents.map(named), [{event: 'add', ...names}]);
    assert.deepEqual(await eventsOfRemoval(testbed, subject, stayed), [
      {event: 'remove', ...names},
    ]);
    await stopAndEnd(subject);
  });
}
