'use strict';
// Starts the monitor and has nothing else to do: only the addon keeps this process alive. It
// prints each event and stops the monitor when a device named "qv-stop" arrives, after which the
// process must end by itself.
const addon = require(process.env.QV_USB_ADDON);

addon.start((object) => {
  process.stdout.write(JSON.stringify({...object}) + '\n');
  if (object.deviceName === 'qv-stop') addon.stop();
});
// Should the test go away without plugging that device, give up after a while. The timer does not
// keep the process alive by itself.
setTimeout(() => addon.stop(), 120000).unref();
process.stdout.write(JSON.stringify({reply: 'started', running: addon.isRunning()}) + '\n');
