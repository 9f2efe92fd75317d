'use strict';
// Many devices plugged and unplugged in waves: no event lost, duplicated or misnamed.
const test = require('node:test');
const assert = require('node:assert/strict');
const {monitoringBehindRootHub, named} = require('./support/testbed.js');

const DEVICES = 200;
// The testbed's event socket holds about ten datagrams: a wave stays below that, and the next
// wave goes out once the subject has received the last.
const WAVE = 6;

test(`${DEVICES} devices plugged and unplugged in waves`, async (t) => {
  const {testbed, root, subject} = await monitoringBehindRootHub(t);

  // Every third device has only database names, so both sources take part.
  const devices = Array.from({length: DEVICES}, (_, i) => {
    const n = String(i).padStart(3, '0');
    return i % 3 === 2 ?
        {model: `Model ${n}`, vendor: `Vendor ${n}`, names: [`Model ${n}`, `Vendor ${n}`]} :
        {product: `Device ${n}`, manufacturer: `Maker ${n}`, names: [`Device ${n}`, `Maker ${n}`]};
  });
  for (let i = 0; i < DEVICES; i += WAVE) {
    for (const device of devices.slice(i, i + WAVE)) {
      const {names, ...description} = device;
      device.syspath = await testbed.addUsb({parent: root, ...description});
    }
    await subject.waitForEvents(Math.min(i + WAVE, DEVICES), `adds of wave ${i / WAVE}`);
  }
  // Unplugged in another order than plugged.
  const order = devices.map((_, i) => (i * 7) % DEVICES);
  assert.equal(new Set(order).size, DEVICES);
  for (let i = 0; i < DEVICES; i += WAVE) {
    for (const index of order.slice(i, i + WAVE)) await testbed.remove(devices[index].syspath);
    await subject.waitForEvents(
        DEVICES + Math.min(i + WAVE, DEVICES), `removes of wave ${i / WAVE}`);
  }
  await subject.settled(testbed);

  const events = subject.deviceEvents.map(named);
  const expected = (event, index) => {
    const [deviceName, manufacturer] = devices[index].names;
    return {event, deviceName, manufacturer};
  };
  assert.deepEqual(events.slice(0, DEVICES), devices.map((_, i) => expected('add', i)));
  assert.deepEqual(events.slice(DEVICES), order.map((index) => expected('remove', index)));
  await subject.command('stop');
  assert.equal(await subject.close(), 0);
});
