'use strict';
// The JavaScript surface with the product addon: argument checks, devices present at start kept
// silent and their removal named, the exact event object, non-ASCII names, a callback that throws,
// stop() from inside the callback, and the process ending by itself afterwards.
const { describe, loadAddon, pnp, report, run, waitFor } = require('./harness');

// The devices' vendor IDs are none that the USB ID database knows, so they are named by the names
// given here alone.
run(async () => {
  const addon = loadAddon();
  report({ exports: Object.keys(addon), runningAtLoad: addon.isRunning() });

  const refusals = [];
  for (const args of [[], [42], ['x']]) {
    try {
      addon.start(...args);
      refusals.push('accepted');
    } catch (error) {
      refusals.push(`${error.name}: ${error.message}:${'code' in error}`);
    }
  }
  report({ refusals, runningAfterRefusals: addon.isRunning() });

  pnp('add', 'USB\\VID_F1F3&PID_0001\\PRESENT', '--desc', 'Present Drive', '--mfg',
      'Before Start Inc', '--quiet');
  const events = [];
  let stoppedInCallback = null;
  addon.start((event) => {
    events.push(describe(event));
    event.deviceName = 'changed by the callback';
    if (events.length === 1) throw new Error('thrown by the callback');
    if (event.manufacturer === 'Stopper') {
      stoppedInCallback = { result: String(addon.stop()), running: addon.isRunning() };
    }
  }, 'ignored', 1);
  report({ runningAfterStart: addon.isRunning(), secondStart: String(addon.start(42)) });
  pnp('wait');

  pnp('add', 'USB\\VID_F1F2&PID_0002\\S2', '--desc', 'Flash Drive ü 😀', '--mfg', 'Acme Storage');
  pnp('add', 'USB\\VID_F1F2&PID_0003\\S3', '--desc', 'Keyboard', '--mfg', 'Keys Ltd');
  pnp('remove', 'USB\\VID_F1F3&PID_0001\\PRESENT');
  pnp('add', 'USB\\VID_F1F2&PID_0004\\NONAME');
  pnp('remove', 'USB\\VID_F1F2&PID_0002\\S2');
  await waitFor(() => events.length >= 5, 'five events');
  pnp('add', 'USB\\VID_F1F2&PID_0005\\STOP', '--desc', 'Last', '--mfg', 'Stopper');
  await waitFor(() => stoppedInCallback !== null, 'the stop inside the callback');
  report({ events, stoppedInCallback, runningAtEnd: addon.isRunning() });
  // Nothing keeps the process alive any more: it ends by itself.
});
