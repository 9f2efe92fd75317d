'use strict';
// Device names over libudev: where each name comes from, plugged and unplugged while monitoring.
const test = require('node:test');
const assert = require('node:assert/strict');
const {monitoringBehindRootHub, plugAndUnplug, named} = require('./support/testbed.js');

// product/manufacturer are sysfs attributes, model/vendor the hardware-database properties.
const cases = [
  {
    title: 'names from the attributes',
    device: {product: 'Flash Drive', manufacturer: 'Acme Storage'},
    names: ['Flash Drive', 'Acme Storage'],
  },
  {
    title: 'names from the database only',
    device: {model: 'DataTraveler 3.0', vendor: 'Kingston Technology'},
    names: ['DataTraveler 3.0', 'Kingston Technology'],
  },
  {
    title: 'attributes before the database',
    device: {product: 'Own Name', manufacturer: 'Own Maker', model: 'Db Name', vendor: 'Db Maker'},
    names: ['Own Name', 'Own Maker'],
  },
  {
    title: 'each name from another source',
    device: {product: 'Only Product', vendor: 'Database Vendor'},
    names: ['Only Product', 'Database Vendor'],
  },
  {title: 'no names at all', device: {}, names: ['', '']},
  {
    title: 'non-ASCII names',
    device: {product: 'Clé «Ünïcödé» 日本語 🚀', manufacturer: 'Société Générale'},
    names: ['Clé «Ünïcödé» 日本語 🚀', 'Société Générale'],
  },
  {
    title: 'names with blanks, percent signs and equals signs',
    device: {product: ' 100% = more ', model: 'x', vendor: 'a=b c%20d'},
    names: [' 100% = more ', 'a=b c%20d'],
  },
];

test('plug and unplug report the names of each kind of device, the same both times', async (t) => {
  // A root hub without names, so that no name is found on an ancestor.
  const {testbed, root, subject} = await monitoringBehindRootHub(t);

  await plugAndUnplug(testbed, root, subject, cases);
  for (const event of subject.events) {
    assert.deepEqual(event.keys, ['event', 'deviceName', 'manufacturer']);
  }

  await subject.command('stop');
  assert.equal(await subject.close(), 0);
});

test('a hub and the devices behind it', async (t) => {
  const {testbed, root, subject} = await monitoringBehindRootHub(t);

  const hub =
      await testbed.addUsb({parent: root, product: 'USB2.0 Hub', manufacturer: 'Genesys Logic'});
  await subject.waitForEvents(1);
  // A device's names are its own: one without them is not named after its hub.
  const bare = await testbed.addUsb({parent: hub});
  const keyboardPath =
      await testbed.addUsb({parent: hub, product: 'Keyboard', manufacturer: 'Cherry'});
  const dbOnly = await testbed.addUsb({parent: hub, model: 'Mouse', vendor: 'Logitech'});
  await subject.waitForEvents(4);
  // Unplugged, the device has no ancestors any more: its names come from the add.
  for (const syspath of [bare, keyboardPath, dbOnly, hub]) await testbed.remove(syspath);
  await subject.waitForEvents(8);

  const hubNames = {deviceName: 'USB2.0 Hub', manufacturer: 'Genesys Logic'};
  const noNames = {deviceName: '', manufacturer: ''};
  const keyboard = {deviceName: 'Keyboard', manufacturer: 'Cherry'};
  const mouse = {deviceName: 'Mouse', manufacturer: 'Logitech'};
  assert.deepEqual(subject.deviceEvents.map(named), [
    {event: 'add', ...hubNames},
    {event: 'add', ...noNames},
    {event: 'add', ...keyboard},
    // The device's own database names, not the hub's attributes.
    {event: 'add', ...mouse},
    {event: 'remove', ...noNames},
    {event: 'remove', ...keyboard},
    {event: 'remove', ...mouse},
    {event: 'remove', ...hubNames},
  ]);
  await subject.command('stop');
  assert.equal(await subject.close(), 0);
});
