'use strict';
// Names with the test double of what Wine cannot reach: the bus-reported description before the
// device description, the device's manufacturer string before the manufacturer property, then
// the ancestors nearest first; UTF-16 that is not well formed arrives with U+FFFD in its place.
const { loadAddon, pnp, report, run, scenarioArgs, waitFor } = require('./harness');

const controller = 'PCI\\VEN_8086&DEV_A36D\\3&11583659&0&A0';
const rootHub = 'USB\\ROOT_HUB30\\4&1&0';
const bareHub = 'USB\\VID_F1F1&PID_0610\\5&2&0&1';

// [instance ID, helper options]; each device is added, then removed, in this order.
const devices = JSON.parse(scenarioArgs[0]);

run(async () => {
  const addon = loadAddon();
  pnp('add', controller, '--node-only', '--desc', 'USB xHCI Controller', '--mfg', 'Chipmaker');
  pnp('add', rootHub, '--node-only', '--desc', 'USB Root Hub', '--mfg', 'Hubmaker', '--parent',
      controller);
  pnp('add', bareHub, '--node-only', '--desc', 'Bare Hub', '--parent', controller);
  const events = [];
  addon.start((event) => events.push(event));
  pnp('wait');
  for (const [id, options] of devices) pnp('add', id, ...options);
  for (const [id] of devices) pnp('remove', id);
  await waitFor(() => events.length >= 2 * devices.length, 'every event');
  addon.stop();
  report({ events });
});
