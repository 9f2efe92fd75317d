'use strict';
// Shared by the node suites: the addon files under test and waiting by polling.

const path = require('path');
const { loadAddon } = require('../../load');

const testAddonFile = process.env.QV_USB_TEST_ADDON;
const productAddonFile = process.env.QV_USB_ADDON;
const missingSymbolAddonFile = process.env.QV_USB_MISSING_SYMBOL_ADDON;
if (!testAddonFile || !productAddonFile || !missingSymbolAddonFile) {
  throw new Error('run through ctest: QV_USB_TEST_ADDON, QV_USB_ADDON and ' +
                  'QV_USB_MISSING_SYMBOL_ADDON name the built modules');
}

const deadlineMs = 20000;

// The test addon over the in-memory registry, with its non-enumerable `control`.
function loadTestAddon() {
  return loadAddon(testAddonFile);
}

// Polls `condition` on later turns of the event loop, so queued deliveries can run meanwhile.
async function waitFor(condition, what) {
  const end = Date.now() + deadlineMs;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// Starts the monitor with `callback` and waits until its first pass is done, so that devices
// added afterwards are reported.
function startMonitoring(addon, callback) {
  addon.start(callback);
  if (!addon.control.waitForArmedNotifications(2, deadlineMs)) {
    throw new Error('the monitor did not finish its set-up');
  }
}

// Adds a USB device and returns once the monitor has handled it (its notification is armed
// again), so its event is queued on the delivery handle by then.
function attach(addon, id, name, vendor, extra = {}) {
  const properties = { ...extra };
  if (name !== undefined) properties['USB Product Name'] = name;
  if (vendor !== undefined) properties['USB Vendor Name'] = vendor;
  if (!addon.control.addDevice({ id, properties })) throw new Error(`device ${id} exists`);
  if (!addon.control.waitForArmedNotifications(2, deadlineMs)) {
    throw new Error(`the monitor did not handle device ${id}`);
  }
}

function detach(addon, id) {
  if (!addon.control.terminateDevice(id)) throw new Error(`no device ${id}`);
  if (!addon.control.waitForArmedNotifications(2, deadlineMs)) {
    throw new Error(`the monitor did not handle the removal of ${id}`);
  }
}

// Stops the monitor and checks that everything the registry handed out was given back.
function stopAndCheckReleased(addon, assert) {
  addon.stop();
  assert.equal(addon.isRunning(), false);
  assert.equal(addon.control.outstandingObjects(), 0, 'registry objects left unreleased');
}

module.exports = {
  attach,
  deadlineMs,
  detach,
  loadTestAddon,
  missingSymbolAddonFile,
  productAddonFile,
  startMonitoring,
  stopAndCheckReleased,
  testAddonFile,
  waitFor,
  packageDir: path.join(__dirname, '..', '..'),
};
