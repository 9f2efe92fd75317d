'use strict';
// The addon's package on the oldest Linux its prebuilt binary is built for: packed here, then
// installed offline by npm inside the Debian 11 root (scripts/old-root.sh) with Node.js for Linux
// from npm, and used there. The testbed is this machine's own; the process under test runs in the
// root with that root's own umockdev preload, so only the root's libraries serve the addon.

const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const project = require('./project');
const {reportsAttachAndDetach} = require('./installed_addon');

const oldRoot = path.join(project.repository, 'scripts', 'old-root.sh');
const PLATFORM = `linux-${process.arch}`;
// Entering the root takes root; elsewhere the prebuilt addon is built on the machine itself.
const skip = process.getuid() !== 0 && 'the Debian 11 root takes root to enter';

let folder;
let host;

// Runs `command` (a shell line) inside the root, in `cwd`.
function inRoot(command, cwd) {
  return execFileSync('bash', [oldRoot, 'run', 'sh', '-c', `cd "${cwd}" && ${command}`], {
    encoding: 'utf8',
    stdio: 'pipe',
  });
}

before(() => {
  if (skip) return;
  // The folder is shared with the root (its /tmp is this machine's).
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-old-system-'));
  project.prebuild();
  const tarball = project.pack(folder)['qv-usb'];
  host = path.join(folder, 'host');
  fs.mkdirSync(host);
  fs.writeFileSync(
      path.join(host, 'package.json'),
      JSON.stringify({name: 'host', version: '1.0.0', private: true}));
  // Offline, with an npm cache that starts empty: the package brings all it needs.
  const cache = path.join(folder, 'empty-npm-cache');
  inRoot(`npm install --offline --no-audit --no-fund --cache "${cache}" "${tarball}"`, host);
  fs.copyFileSync(
      require.resolve('../../usb-addon/tests/e2e/support/subject'),
      path.join(host, 'usb_subject.js'));
});

after(() => folder && fs.rmSync(folder, {recursive: true, force: true}));

test('the root is Debian 11 with its own C library', {skip}, () => {
  assert.match(inRoot('cat /etc/debian_version', '/'), /^11\./);
  assert.match(inRoot('ldd --version', '/'), /2\.31/);
});

test('the install used the prebuilt addon: it loads there, nothing was built', {skip}, () => {
  const installed = path.join(host, 'node_modules', 'qv-usb');
  assert.equal(fs.existsSync(path.join(installed, 'build')), false);
  assert.ok(fs.existsSync(path.join(installed, 'prebuilds', PLATFORM, 'qv_usb.node')));
  const surface = inRoot(
      `node -p "const usb = require('qv-usb'); Object.keys(usb).join(' ') + ' ' + usb.isRunning()"`,
      host);
  assert.equal(surface.trim(), 'start stop isRunning false');
});

// The root's node runs the subject with the root's umockdev preload; the launcher itself runs
// without one.
const inRootSubject = (testbed) => ({
  view: {
    udev: 'running',
    launcher: [
      'bash', oldRoot, 'run', 'env', `UMOCKDEV_DIR=${testbed.dir}`, 'QV_USB_ADDON=qv-usb',
      'LD_PRELOAD=libumockdev-preload.so.0', 'node'
    ]
  },
  env: {LD_PRELOAD: ''},
});

test(
    'the addon in the root reports a device attached and detached, and stops', {skip},
    (t) => reportsAttachAndDetach(t, host, inRootSubject));

// The linux-arm64 addon in the same root, whose arm64 C library and libudev are Debian 11's too:
// Node.js for linux-arm64 under qemu-user (run as the command itself: the root has no binfmt_misc
// handler, and one process needs none) loads it from the installed package, starts and stops it.
const arm64Node = process.env.QV_ARM64_NODE || '';
const qemu = '/usr/bin/qemu-aarch64-static';
const arm64Skip = skip ||
    (!arm64Node.startsWith(project.repository + path.sep) && 'no Node.js for linux-arm64 here') ||
    (!fs.existsSync(qemu) && 'no qemu-aarch64-static here');

test(
    'the arm64 addon loads in the root under emulation, starts and stops', {skip: arm64Skip},
    () => {
      const emulator = path.join(folder, 'qemu-aarch64');
      fs.copyFileSync(qemu, emulator);
      const node = path.join('/src', path.relative(project.repository, arm64Node));
      const script = `const usb = require('qv-usb'); const states = [usb.isRunning()];
    usb.start(() => {}); states.push(usb.isRunning()); usb.stop(); states.push(usb.isRunning());
    console.log(process.arch, states.join(' '))`;
      const output = inRoot(`"${emulator}" "${node}" -e "${script}"`, host);
      assert.equal(output.trim(), 'arm64 false true false');
    });
