'use strict';
// Starts the monitor and has nothing else to do: only the addon keeps this process alive. It
// prints each event and stops the monitor when a device named "qv-stop" arrives, after which the
// process must end by itself.
const addon = require(process.env.QV_USB_ADDON);

addon.start((object) => {
  process.stdout.write(JSON.stringify({...object}) + '\n');
  if (object.deviceName === 'qv-stop') addon.stop();
});
process.stdout.write(JSON.stringify({reply: 'started', running: addon.isRunning()}) + '\n');
