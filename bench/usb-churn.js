'use strict';
// Counts what the product addon reports while devices churn at four reused ports of a root hub
// that has names, with the monitor started and stopped among them (no figures of time):
//   - events named after the hub (its product or its manufacturer);
//   - removals before the device's own add, and removals of devices still plugged in;
//   - events without any name, and events with one of the two names;
//   - devices plugged and unplugged within one run of the monitor: reported as a pair, not at
//     all, with their add alone (the stop came before their removal was taken), with their
//     removal alone (plugged while start still listed, so present), or otherwise;
//   - replayed adds of devices complete before start, renamed since, that were reported.
// In both settings, udev running and no udev. CYCLES (default 500) start/stop cycles each.
// Run through bench/usb-churn.sh, which sets the paths.
const {
  ROOT_HUB_NAMES,
  Testbed,
  Subject,
  channelsEnv,
  udevSettings,
} = require('../usb-addon/tests/e2e/support/testbed.js');

const CYCLES = Number(process.env.CYCLES || 500);
const PORTS = 4;

async function churn({title, host, format}) {
  const testbed = await Testbed.create({format});
  try {
    const root = await testbed.addUsb({name: 'usb3', ...ROOT_HUB_NAMES});
    const subject = new Subject(testbed, 'subject.js', [], [], host, channelsEnv());
    const devices = new Map();  // name -> {syspath, unplugged, shortLived}
    const ports = new Array(PORTS).fill(null);
    let count = 0;
    let phase = 'stopped';  // 'starting' once start was sent, 'running' once it returned
    const plug = async (port, extra = {}) => {
      const name = `Churn ${count}`;
      const syspath = await testbed.addUsb(
          {name: `3-${port + 1}`, parent: root, product: name, manufacturer: `Maker ${count}`});
      const device = {name, syspath, unplugged: false, pluggedWhen: phase, ...extra};
      devices.set(name, device);
      ++count;
      return device;
    };
    const unplug = async (device) => {
      await testbed.remove(device.syspath);
      device.unplugged = true;
    };
    const change = async () => {
      const port = count % PORTS;
      if (ports[port]) {
        await unplug(ports[port]);
        ports[port] = null;
      } else {
        ports[port] = await plug(port);
      }
      count += 2;
    };
    let replays = 0;
    for (let cycle = 0; cycle < CYCLES; ++cycle) {
      const started = subject.command('start');
      phase = 'starting';
      await change();
      await change();
      await started;
      phase = 'running';
      // Plugged and unplugged at once, at a port of its own.
      const brief = await plug(PORTS, {shortLived: true});
      await unplug(brief);
      // A device complete before start, renamed, then announced again as a replay would.
      const present = ports.find((device) => device && device.pluggedWhen === 'before');
      if (present && cycle % 5 === 0) {
        await testbed.setAttribute(present.syspath, 'product', `${present.name} renamed`);
        present.name = `${present.name} renamed`;
        devices.set(present.name, present);
        present.replayed = true;
        await testbed.uevent(present.syspath, 'add');
        ++replays;
      }
      await change();
      await change();
      await subject.command('stop');
      phase = 'stopped';
      for (const device of devices.values()) device.pluggedWhen = 'before';
    }
    await subject.close();

    const counts = {
      events: 0,
      hubNamed: 0,
      addsWithoutNames: 0,
      removesWithoutNames: 0,
      oneName: 0,
      removeBeforeAdd: 0,
      removedWhilePlugged: 0,
      shortLivedPair: 0,
      shortLivedNothing: 0,
      shortLivedAddOnly: 0,
      shortLivedRemoveOnly: 0,
      shortLivedOther: 0,
      replayedAddsReported: 0,
    };
    const kinds = new Map();
    for (const {event, deviceName, manufacturer} of subject.deviceEvents) {
      ++counts.events;
      if (deviceName === ROOT_HUB_NAMES.product || manufacturer === ROOT_HUB_NAMES.manufacturer) {
        ++counts.hubNamed;
      }
      if (deviceName === '' && manufacturer === '') {
        ++counts[event === 'add' ? 'addsWithoutNames' : 'removesWithoutNames'];
      }
      else if (deviceName === '' || manufacturer === '') ++counts.oneName;
      if (devices.has(deviceName)) kinds.set(deviceName, [...(kinds.get(deviceName) || []), event]);
    }
    for (const [name, seen] of kinds) {
      const device = devices.get(name);
      if (seen.indexOf('remove') >= 0 && seen.indexOf('add') > seen.indexOf('remove')) {
        ++counts.removeBeforeAdd;
      }
      if (seen.includes('remove') && !device.unplugged) ++counts.removedWhilePlugged;
      if (device.replayed && name === device.name && seen.includes('add')) {
        ++counts.replayedAddsReported;
      }
    }
    for (const device of devices.values()) {
      if (!device.shortLived) continue;
      const seen = (kinds.get(device.name) || []).join();
      if (seen === 'add,remove') ++counts.shortLivedPair;
      else if (seen === '') ++counts.shortLivedNothing;
      else if (seen === 'add') ++counts.shortLivedAddOnly;
      else if (seen === 'remove') ++counts.shortLivedRemoveOnly;
      else ++counts.shortLivedOther;
    }
    console.log(`${title}: ${CYCLES} start/stop cycles, ${count} devices plugged, ${
        replays} replayed adds`);
    for (const [key, value] of Object.entries(counts)) console.log(`  ${key.padEnd(22)} ${value}`);
  } finally {
    await testbed.close();
  }
}

(async () => {
  for (const setting of udevSettings) await churn(setting);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
