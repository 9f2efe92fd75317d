'use strict';
// The devices a real laptop or desktop has beside its keyboard and mouse, in one testbed, and
// which of them an ordinary user may read where systemd's uaccess rules decide: only the gamepad
// (70-uaccess.rules tags joysticks; keyboards and pointers stay with the input group).

const {deviceKinds} = require('./devices');

const CENSUS = [
  'keyboard', 'mouse', 'powerButton', 'lidSwitch', 'videoBus', 'cameraButton', 'accelerometer',
  'gamepad', 'tabletPen', 'touchscreen', 'securityKey'
];
const UACCESS_KINDS = ['gamepad'];

// Adds every device of the census (event nodes from `firstNumber` on) without announcing them;
// resolves with their files by kind.
async function addCensus(bed, firstNumber) {
  const devices = {};
  let number = firstNumber;
  for (const kind of CENSUS) devices[kind] = await bed.add(deviceKinds[kind](number++));
  return devices;
}

// Lets every user read what uaccess gives the logged-in user, and nothing else.
function shareAsUaccess(bed, devices) {
  bed.shareWithEveryone();
  for (const kind of UACCESS_KINDS) bed.shareDevice(devices[kind]);
}

module.exports = {
  CENSUS,
  addCensus,
  shareAsUaccess
};
