'use strict';
// How the addon names devices on Windows, with the test double standing in for the bus-reported
// description, the manufacturer string read through the hub, and the device tree, which Wine
// cannot produce. The device's own strings come first, then its ancestors' nearest first; then the
// USB ID database's names of the device's IDs, else its driver's, never a parenthesised
// placeholder; then those of its ancestors.
const test = require('node:test');
const assert = require('node:assert/strict');
const { merged, runScenario } = require('./scenario');

const controller = 'PCI\\VEN_8086&DEV_A36D\\3&11583659&0&A0';
const rootHub = 'USB\\ROOT_HUB30\\4&1&0';
const bareHub = 'USB\\VID_F1F1&PID_0610\\5&2&0&1';

// IDs that the USB ID database does not know, and one that it does.
const unknown = (i) => `USB\\VID_F1F0&PID_${1000 + i}\\N${i}`;
const receiver = 'USB\\VID_046D&PID_C52B\\7&1&0&2';

// [what, helper options, expected device name, expected manufacturer, instance ID if not unknown]
const CASES = [
  ['the device reported both its strings',
   ['--bus-reported', 'Bus Name', '--desc', 'Description', '--manufacturer-string',
    'String Maker', '--mfg', 'Property Maker', '--parent', rootHub],
   'Bus Name', 'String Maker'],
  ['the device reported neither string',
   ['--desc', 'Description', '--mfg', 'Property Maker', '--parent', rootHub],
   'Description', 'Property Maker'],
  ['nothing on the device: its hub names it', ['--parent', rootHub], 'USB Root Hub', 'Hubmaker'],
  ['the hub has no manufacturer: the controller above it gives it',
   ['--desc', 'Leaf', '--parent', bareHub], 'Leaf', 'Chipmaker'],
  ['no names and no parent', [], '', ''],
  ['a lone surrogate, and a pair',
   ['--bus-reported', 'A\\uD800B\\uDC00C', '--manufacturer-string', 'Smile \\uD83D\\uDE00'],
   'A\uFFFDB\uFFFDC', 'Smile 😀'],
  ['no strings of its own: the database names it before its driver\'s generic strings',
   ['--desc', 'USB Input Device', '--mfg', '(Standard system devices)', '--parent', rootHub],
   'Unifying Receiver', 'Logitech, Inc.', receiver],
  ['its own strings come before the database\'s',
   ['--bus-reported', 'Receiver Of Its Own', '--manufacturer-string', 'Logi Own'],
   'Receiver Of Its Own', 'Logi Own', 'USB\\VID_046D&PID_C52B\\OWN'],
  ['a known vendor with an unknown product: the driver describes the product',
   ['--desc', 'Mystery Gadget', '--mfg', 'Driver Maker'], 'Mystery Gadget', 'Logitech, Inc.',
   'USB\\VID_046D&PID_FFF0\\MYSTERY'],
  ['a parenthesised placeholder is no name',
   ['--desc', 'Compatible USB storage device', '--mfg', '(Compatible USB storage device)'],
   'Compatible USB storage device', ''],
];

test('names of the device, then of its ancestors', async () => {
  const devices = CASES.map(([, options, , , id], i) => [id || unknown(i), options]);
  const { code, reports } = await runScenario('names.js', 'double', [JSON.stringify(devices)]);
  const result = merged(reports);
  assert.equal(result.failure, undefined, result.failure);
  assert.equal(code, 0);
  const expected = [
    ...CASES.map(([, , deviceName, manufacturer]) => ({ event: 'add', deviceName, manufacturer })),
    // Removed devices are gone from SetupAPI: their names come from the cache.
    ...CASES.map(([, , deviceName, manufacturer]) =>
      ({ event: 'remove', deviceName, manufacturer })),
  ];
  for (let i = 0; i < expected.length; ++i) {
    const what = CASES[i % CASES.length][0];
    assert.deepEqual(result.events[i], expected[i], what);
  }
});
