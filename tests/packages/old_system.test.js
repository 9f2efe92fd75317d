'use strict';
// Both packages on the oldest Linux their prebuilt binaries are built for: packed here, then
// installed offline by npm inside the Debian 11 root (scripts/old-root.sh) with Node.js for Linux
// from npm, and used there. The addon's testbed is this machine's own; the process under test runs
// in the root with that root's own umockdev preload, so only the root's libraries serve the addon.
// The program hears input through the root's libinput (1.16, older than the scroll events of 1.19)
// from devices simulated by an input testbed built in the root (the root's umockdev, 0.15, both
// ends of the testbed being of one version); the same root with the desktop libraries hidden is a
// system without them.

const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const project = require('./project');
const {reportsAttachAndDetach} = require('./installed_addon');
const {InputTestbed, startMonitor} = require('../../input-monitor/tests/testbed/testbed');
const {Session, click, sleep, tapKey, twoFingerScroll} =
    require('../../input-monitor/tests/e2e/session');
const {deviceKinds, EV, KEY, BTN, REL} = require('../../input-monitor/tests/testbed/devices');

const oldRoot = path.join(project.repository, 'scripts', 'old-root.sh');
const PLATFORM = `linux-${process.arch}`;
// Entering the root takes root; elsewhere the prebuilt addon is built on the machine itself.
const skip = process.getuid() !== 0 && 'the Debian 11 root takes root to enter';

const REFUSED = 'QuorvelInputMonitor: CGEvent.tapCreate failed (Input Monitoring permission?)';
const MODE_MESSAGE = 'QuorvelInputMonitor: missing or invalid --mode (expected: keyboard|mouse)';
// What the program loads when a path needs it, as the root's packages name the files.
const DESKTOP_LIBRARIES = [
  'libinput.so.10', 'libudev.so.1', 'libsystemd.so.0', 'libX11.so.6', 'libXi.so.6', 'libXrandr.so.2'
];
const LIBRARY_FOLDERS = {
  'linux-x64': '/usr/lib/x86_64-linux-gnu',
  'linux-arm64': '/usr/lib/aarch64-linux-gnu'
};

let folder;
let host;
let tarballs;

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
  tarballs = project.pack(folder);
  host = path.join(folder, 'host');
  fs.mkdirSync(host);
  fs.writeFileSync(
      path.join(host, 'package.json'),
      JSON.stringify({name: 'host', version: '1.0.0', private: true}));
  // Offline, with an npm cache that starts empty: the packages bring all they need.
  const cache = path.join(folder, 'empty-npm-cache');
  inRoot(
      `npm install --offline --no-audit --no-fund --cache "${cache}" ` +
          `"${tarballs['qv-usb']}" "${tarballs['quorvel-input-monitor']}"`,
      host);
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

// The installed program of `platform`: its path is the same inside the root, whose /tmp is this
// machine's.
function installedProgram(platform = PLATFORM) {
  return path.join(
      host, 'node_modules', 'quorvel-input-monitor', 'prebuilds', platform, 'QuorvelInputMonitor');
}

// Runs the installed program inside the root, with a /run of its own (no logind, whatever this
// machine runs) and, where `hidden`, the desktop libraries of its platform hidden: an empty file
// over each, which the loader refuses as it refuses a library that is not there. Another
// platform's program runs under `emulator`.
function runInRoot(args, {platform = PLATFORM, hidden = false, emulator} = {}) {
  const steps = ['mount -t tmpfs none /run'];
  if (hidden) {
    for (const library of DESKTOP_LIBRARIES)
      steps.push(`mount --bind /dev/null "$(readlink -f ${LIBRARY_FOLDERS[platform]}/${library})"`);
  }
  const command = [...(emulator ? [emulator] : []), installedProgram(platform), ...args];
  const result = spawnSync(
      'bash', [oldRoot, 'run', 'sh', '-c', `${steps.join(' && ')} && exec "$@"`, 'sh', ...command],
      {encoding: 'utf8'});
  return {
    code: result.status,
    out: result.stdout.split('\n').filter((line) => line !== ''),
    errors: result.stderr.split('\n').filter((line) => line.startsWith('QuorvelInputMonitor')),
  };
}

// What the program answers in the root: --check (no devices and no X server there), the argument
// errors, and, with the desktop libraries hidden, a refused tap that names what is missing.
function answersWithAndWithoutLibraries(options) {
  assert.deepEqual(runInRoot(['--check'], options), {code: 0, out: ['unknown'], errors: []});
  for (const args of [[], ['--mode', 'Keyboard']]) {
    assert.deepEqual(runInRoot(args, options), {code: 2, out: [], errors: [MODE_MESSAGE]});
  }
  const hidden = {...options, hidden: true};
  assert.deepEqual(runInRoot(['--check'], hidden), {code: 0, out: ['unknown'], errors: []});
  assert.deepEqual(
      runInRoot(['--mode', 'Keyboard'], hidden), {code: 2, out: [], errors: [MODE_MESSAGE]});
  // libinput is not even tried without libudev; DISPLAY is not set, but the X path's first
  // library is looked for all the same.
  const refusal = `${REFUSED}; missing: libudev.so.1, libX11.so.6`;
  for (const mode of ['keyboard', 'mouse']) {
    assert.deepEqual(runInRoot(['--mode', mode], hidden), {code: 1, out: [], errors: [refusal]});
  }
}

test(
    'the installed program answers in the root, and says what is missing where the desktop ' +
        'libraries are not there',
    {skip}, () => answersWithAndWithoutLibraries({}));

// The input testbed and the device number shim, built in the root against its umockdev, and how
// the suites of the program start them there: scripts of their own, which enter the root.
function inputTestbedInRoot() {
  const testbed = path.join(folder, 'input_testbed');
  const shim = path.join(folder, 'device_number_shim.so');
  const sources = '/src/input-monitor/tests/testbed';
  const umockdev = '$(pkg-config --cflags --libs umockdev-1.0)';
  inRoot(`g++ -O1 -o "${testbed}" ${sources}/input_testbed.cpp ${umockdev}`, '/');
  inRoot(`g++ -O1 -shared -fPIC -o "${shim}" ${sources}/device_number_shim.cpp -ldl`, '/');
  const launcher = (name, command) => {
    const file = path.join(folder, name);
    // The testbed's own preload (this machine's) stays outside: the root has its own.
    fs.writeFileSync(file, `#!/bin/sh\nexec env -u LD_PRELOAD bash "${oldRoot}" run ${command}\n`);
    fs.chmodSync(file, 0o755);
    return file;
  };
  process.env.QV_INPUT_TESTBED =
      launcher('testbed-in-root', `env LD_PRELOAD=libumockdev-preload.so.0 "${testbed}"`);
  return launcher(
      'program-in-root',
      `env UMOCKDEV_DIR="$UMOCKDEV_DIR" LD_PRELOAD="libumockdev-preload.so.0 ${shim}" ` +
          `"${installedProgram()}" "$@"`);
}

let programInRoot;
function withProgramInRoot() {
  if (!programInRoot) programInRoot = inputTestbedInRoot();
  return programInRoot;
}

async function sessionInRoot(mode, device) {
  const program = withProgramInRoot();
  const bed = await InputTestbed.start();
  try {
    const files = await bed.add(device);
    const probe = startMonitor(bed, ['--check'], {setUp: [files], program});
    assert.equal((await probe.exited).code, 0);
    await probe.out.waitFor(() => true, 1000, 'output');
    assert.deepEqual(probe.out.lines, ['granted']);
    const session =
        new Session(bed, startMonitor(bed, ['--mode', mode], {setUp: [files], program}), mode);
    await session.monitor.waitUntilListening();
    await session.waitUntilHeard(files);
    return {session, files};
  } catch (error) {
    await bed.close().catch(() => {});  // the first failure is the one to tell
    throw error;
  }
}

test(
    'the installed program in the root hears key presses through the root\'s libinput', {skip},
    async () => {
      const {session, files} = await sessionInRoot('keyboard', deviceKinds.keyboard(90));
      try {
        await tapKey(session.bed, files, KEY.S);
        await tapKey(session.bed, files, KEY.ENTER);
        assert.deepEqual(await session.fence(files), ['true', 'true']);
      } finally {
        await session.close();
      }
    });

// libinput 1.16 has no scroll events of its own per source: its axis event tells wheels in whole
// clicks and fingers as distances, each scroll counted once.
test(
    'the installed program in the root hears clicks, wheel clicks and a touchpad\'s scrolling',
    {skip}, async () => {
      const mouse = await sessionInRoot('mouse', deviceKinds.mouse(91));
      try {
        const {session, files} = mouse;
        await click(session.bed, files, BTN.RIGHT);
        await session.bed.frame(files, [[EV.REL, REL.WHEEL, 1]]);
        await session.bed.frame(files, [[EV.REL, REL.WHEEL, -3]]);
        await session.bed.frame(files, [[EV.REL, REL.HWHEEL, 1]]);
        assert.deepEqual(
            await session.fence(files),
            ['rightclick', 'scroll', 'scroll', 'scroll', 'scroll', 'scroll']);
      } finally {
        await mouse.session.close();
      }
      const touchpad = await sessionInRoot('mouse', deviceKinds.touchpad(92));
      try {
        const {session, files} = touchpad;
        // Two gestures: each one's end is told (an axis event at zero), so each counts once.
        await twoFingerScroll(session.bed, files);
        await sleep(100);
        await twoFingerScroll(session.bed, files);
        assert.deepEqual(await session.fence(files), ['scroll', 'scroll']);
      } finally {
        await touchpad.session.close();
      }
    });

test(
    'the arm64 program answers in the root under emulation, with and without the desktop ' +
        'libraries',
    {skip: arm64Skip}, () => {
      const emulator = path.join(folder, 'qemu-aarch64');
      if (!fs.existsSync(emulator)) fs.copyFileSync(qemu, emulator);
      answersWithAndWithoutLibraries({platform: 'linux-arm64', emulator});
    });
