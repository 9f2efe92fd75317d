'use strict';
// Devices whose manufacturer string cannot be read because they stall (the test double's request
// never ends by itself), present at start and arriving while the monitor runs, with devices that
// answer around them; then a stop while such a request is in flight. Reports the events in order
// and what stop() left.
const { loadAddon, pnp, report, run, waitFor } = require('./harness');

run(async () => {
  const addon = loadAddon();
  pnp('add', 'USB\\VID_7777&PID_0001\\PRESENT', '--desc', 'Present Staller', '--mfg',
      'Present Fallback', '--stall', '--quiet');
  const events = [];
  addon.start((event) => events.push(event));
  pnp('wait');  // answered once the listing is done, however long the stalled request was
  pnp('add', 'USB\\VID_7777&PID_0002\\STALLS', '--desc', 'Staller', '--mfg', 'Fallback Maker',
      '--stall');
  pnp('add', 'USB\\VID_7777&PID_0003\\ANSWERS', '--desc', 'Answerer', '--manufacturer-string',
      'String Maker', '--mfg', 'Property Maker');
  pnp('remove', 'USB\\VID_7777&PID_0001\\PRESENT');
  await waitFor(() => events.length >= 3, 'three events');

  // Stopped while the request of a stalling device is (most likely) in flight.
  pnp('add', 'USB\\VID_7777&PID_0004\\LAST', '--desc', 'Last Staller', '--stall');
  addon.stop();
  report({ events: events.slice(0, 3), runningAfterStop: addon.isRunning() });
});
