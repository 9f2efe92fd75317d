'use strict';
// The qv_usb addon as built in this repository (build/usb-addon/qv_usb.node). To load a build
// from elsewhere, require('./load').loadAddon(fileOfThatBuild) instead of this module.

const path = require('path');
const { loadAddon } = require('./load');

module.exports = loadAddon(path.join(__dirname, '..', 'build', 'usb-addon', 'qv_usb.node'));
