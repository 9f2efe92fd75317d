'use strict';
// Devices plugged into and unplugged from four ports of a hub with names, over and over, while
// the monitor starts and stops among them: a bounded number of rounds, whatever the timing.
// Whatever the moment, each device is named only after itself, each attachment is added at most
// once and removed at most once, never removed before its own add, and never removed while it
// is still plugged in.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  ROOT_HUB_NAMES,
  Testbed,
  Subject,
  channelsEnv,
  udevSettings,
  named,
} = require('./support/testbed.js');

const ROUNDS = 8;
const CHANGES_PER_ROUND = 12;  // plugs and unplugs, a few of them while the monitor starts
const PORTS = 4;

for (const {title, host, format} of udevSettings) {
  test(`${title}: churn at reused ports while the monitor starts and stops`, async (t) => {
    const testbed = await Testbed.create({format});
    t.after(() => testbed.close());
    const root = await testbed.addUsb({name: 'usb3', ...ROOT_HUB_NAMES});
    const subject = new Subject(testbed, 'subject.js', [], [], host, channelsEnv());
    const ports = new Array(PORTS).fill(null);  // {syspath, name} plugged at each port
    const unplugged = new Set();
    let count = 0;
    const change = async () => {
      const port = count % PORTS;
      if (ports[port]) {
        await testbed.remove(ports[port].syspath);
        unplugged.add(ports[port].name);
        ports[port] = null;
      } else {
        const name = `Churn ${count}`;
        const syspath = await testbed.addUsb(
            {name: `3-${port + 1}`, parent: root, product: name, manufacturer: `Maker ${count}`});
        ports[port] = {syspath, name};
      }
      count += 3;  // the next change at another port; every port comes back in turn
    };
    for (let round = 0; round < ROUNDS; ++round) {
      const started = subject.command('start');
      for (let i = 0; i < CHANGES_PER_ROUND / 2; ++i) await change();
      await started;
      for (let i = 0; i < CHANGES_PER_ROUND / 2; ++i) await change();
      await subject.command('stop');
    }
    assert.equal(await subject.close(), 0);

    const events = subject.deviceEvents.map(named);
    assert.ok(events.length > 0, 'the monitor reported nothing');
    const seen = new Map();  // device name -> its events' kinds, in order
    for (const {event, deviceName, manufacturer} of events) {
      assert.ok(deviceName === '' || deviceName.startsWith('Churn '), `named ${deviceName}`);
      assert.ok(manufacturer === '' || manufacturer.startsWith('Maker '), `made by ${manufacturer}`);
      if (deviceName !== '' && manufacturer !== '') {
        assert.equal(manufacturer.slice(6), deviceName.slice(6), 'names of two devices');
      }
      if (deviceName === '') continue;
      seen.set(deviceName, [...(seen.get(deviceName) || []), event]);
    }
    for (const [deviceName, kinds] of seen) {
      assert.ok(['add', 'remove', 'add,remove'].includes(kinds.join()),
                `${deviceName}: ${kinds.join(', ')}`);
      if (kinds.includes('remove')) assert.ok(unplugged.has(deviceName), `${deviceName} is plugged`);
    }
  });
}
