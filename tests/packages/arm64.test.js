'use strict';
// Both npm packages on a 64-bit ARM Linux machine, as a host there gets them. This suite runs in
// Node.js for linux-arm64 under qemu-user (arm64_emulation.sh): it packs both packages with the
// binaries built here (linux-x64, and linux-arm64 cross-built), installs the tarballs offline into
// a fresh project with npm run by that node and no compiler, CMake or make on PATH, then uses them
// against simulated devices. The testbeds are this machine's own (x86-64, with its umockdev);
// the arm64 processes get umockdev's preload and the device number shim built for arm64, found
// through LD_LIBRARY_PATH, where each process's loader takes the library of its own architecture.

const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {InputTestbed, startMonitor, sleep} = require('../../input-monitor/tests/testbed/testbed');
const {tapKey, click} = require('../../input-monitor/tests/e2e/session');
const {deviceKinds, EV, KEY, BTN, REL} = require('../../input-monitor/tests/testbed/devices');
const project = require('./project');
const {reportsAttachAndDetach} = require('./installed_addon');

const MODE_MESSAGE = 'QuorvelInputMonitor: missing or invalid --mode (expected: keyboard|mouse)';
const DEADLINE_MS = 60000;  // everything arm64 is emulated: slow, but it gets there
const SHIM = 'libqv_device_number_shim.so';
// ELF e_machine of each platform's binaries.
const machines = {
  'linux-x64': 62,
  'linux-arm64': 183
};

let root;
let tarballs;
let host;
let hostScript;

// The folders of LD_LIBRARY_PATH: umockdev's preload and the shim for arm64, the shim of this
// machine's build (its umockdev preload is where its loader looks anyway).
function preloadFolders() {
  const arm64 = path.join(root, 'lib-arm64');
  const native = path.join(root, 'lib-native');
  fs.mkdirSync(arm64);
  fs.mkdirSync(native);
  const arm64Build = path.join(project.repository, 'build-prebuild-arm64');
  execFileSync(
      'cmake', ['--build', arm64Build, '--target', 'qv_device_number_shim'], {stdio: 'pipe'});
  fs.symlinkSync(
      path.join(arm64Build, 'input-monitor', 'tests', 'testbed', SHIM), path.join(arm64, SHIM));
  fs.symlinkSync(
      process.env.QV_ARM64_UMOCKDEV_PRELOAD,
      path.join(arm64, path.basename(process.env.QV_ARM64_UMOCKDEV_PRELOAD)));
  fs.symlinkSync(process.env.QV_DEVICE_SHIM, path.join(native, SHIM));
  return [arm64, native];
}

before(() => {
  assert.equal(process.arch, 'arm64', 'this suite runs in Node.js for arm64');
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-packages-arm64-'));
  process.env.LD_LIBRARY_PATH = preloadFolders().join(':');
  process.env.QV_DEVICE_SHIM = SHIM;
  ({tarballs, host, hostScript} = project.hostProject(root));
});

after(() => fs.rmSync(root, {recursive: true, force: true}));

const installed = (name) => path.join(host, 'node_modules', name);
const installedProgram = () => path.join(
    installed('quorvel-input-monitor'), 'prebuilds', 'linux-arm64', 'QuorvelInputMonitor');

function elfMachine(tarball, file) {
  const header = execFileSync('tar', ['xzOf', tarball, `package/${file}`]);
  assert.equal(header.subarray(0, 4).toString('latin1'), '\x7fELF', file);
  return header.readUInt16LE(18);
}

test(
    'each tarball holds a binary for linux-x64 and one for linux-arm64, each for its machine',
    () => {
      for (const [name, tarball] of Object.entries(tarballs)) {
        for (const [platform, machine] of Object.entries(machines)) {
          assert.equal(
              elfMachine(tarball, `prebuilds/${platform}/${project.binaryNames[name]}`), machine,
              `${name} ${platform}`);
        }
      }
    });

test('installing on arm64 used the arm64 binaries: nothing was built', () => {
  for (const name of Object.keys(tarballs)) {
    assert.equal(fs.existsSync(path.join(installed(name), 'build')), false, name);
  }
  const script = 'process.stdout.write(require("quorvel-input-monitor").path)';
  const program = execFileSync(process.execPath, ['-e', script], {cwd: host, encoding: 'utf8'});
  assert.equal(program, installedProgram());
});

test(
    'require("qv-usb") on arm64 starts, reports a device attached and detached, stops',
    async (t) => {
      await reportsAttachAndDetach(t, host);
    });

// Runs that end by themselves: the program itself, and a host using the wrapper.
test(
    'the arm64 program answers --check and rejects a bad --mode, alone and in a host',
    async (t) => {
      const bed = await InputTestbed.start();
      t.after(() => bed.close());
      const keyboard = await bed.add(deviceKinds.keyboard(70));
      const program = installedProgram();
      const badMode = {reason: 'bad-mode', code: 2, message: `bad mode: ${MODE_MESSAGE}`};
      const cases = [
        {title: 'program --check', program, args: ['--check'], out: ['granted']},
        {
          title: 'program --mode trackpad',
          program,
          args: ['--mode', 'trackpad'],
          code: 2,
          err: [MODE_MESSAGE],
        },
        {title: 'host check()', program: hostScript, args: ['check'], out: ['granted']},
        {
          title: 'host monitor("trackpad")',
          program: hostScript,
          args: ['--mode', 'trackpad'],
          out: [JSON.stringify(badMode)],
        },
      ];
      for (const {title, program, args, code = 0, out = [], err = []} of cases) {
        const run = startMonitor(bed, args, {program, setUp: [keyboard]});
        assert.deepEqual(await run.exited, {code, signal: null}, title);
        await run.out.waitFor(() => run.out.ended, DEADLINE_MS, `${title}: end of output`);
        await run.err.waitFor(() => run.err.ended, DEADLINE_MS, `${title}: end of errors`);
        assert.deepEqual(run.out.lines, out, title);
        assert.deepEqual(run.err.lines, err, title);
      }
    });

// Resolves once no line has come for two seconds.
async function quiet(run) {
  for (let count = -1; count !== run.out.lines.length;) {
    count = run.out.lines.length;
    await sleep(2000);
  }
}

// Repeats `marker` until the run writes a line (libinput drops what a device sent before it was
// opened), then waits until it is quiet: earlier markers are all in.
async function heard(run, marker) {
  const deadline = Date.now() + DEADLINE_MS;
  while (run.out.lines.length === 0) {
    if (Date.now() > deadline) throw new Error(`never heard: ${run.err.lines.join('\n')}`);
    await marker();
    await sleep(500);
  }
  await quiet(run);
  return run.out.lines.length;
}

// The lines after `from`, once one more marker has been heard, without it. Under emulation the
// words of what came before may still be on their way when the marker's arrives, and a keyboard's
// marker says "true" as every key does: so the `expected` words and the marker's are waited for,
// then a quiet spell lets a word too many show.
async function fenced(run, from, marker, expected) {
  await marker();
  await run.out.waitFor(
      (lines) => lines.length >= from + expected.length + 1, DEADLINE_MS, 'the closing marker');
  await quiet(run);
  return run.out.lines.slice(from, -1);
}

test(
    'the arm64 program writes a word per click and wheel notch of a simulated mouse', async (t) => {
      const bed = await InputTestbed.start();
      t.after(() => bed.close());
      const mouse = await bed.add(deviceKinds.mouse(71));
      const run =
          startMonitor(bed, ['--mode', 'mouse'], {program: installedProgram(), setUp: [mouse]});
      t.after(() => run.stop());
      const marker = () => click(bed, mouse, BTN.LEFT);
      const from = await heard(run, marker);
      await click(bed, mouse, BTN.RIGHT);
      await click(bed, mouse, BTN.MIDDLE);  // other buttons: nothing
      await bed.frame(mouse, [[EV.REL, REL.WHEEL, -1]]);
      await bed.frame(mouse, [[EV.REL, REL.X, 5], [EV.REL, REL.Y, -3]]);  // motion: nothing
      await sleep(40);
      const words = ['rightclick', 'scroll'];
      assert.deepEqual(await fenced(run, from, marker, words), words);
      assert.deepEqual(await run.stop(), {code: null, signal: 'SIGTERM'});
      assert.deepEqual(run.ownErrors(), []);
    });

test(
    'monitor("keyboard") in an arm64 host yields "true" per key press, "stopped" at stop()',
    async (t) => {
      const bed = await InputTestbed.start();
      t.after(() => bed.close());
      const keyboard = await bed.add(deviceKinds.keyboard(72));
      const run = startMonitor(
          bed, ['--mode', 'keyboard'], {program: hostScript, host: true, setUp: [keyboard]});
      t.after(() => run.stop());
      const marker = () => tapKey(bed, keyboard, KEY.A);
      const from = await heard(run, marker);
      await tapKey(bed, keyboard, KEY.S);
      await tapKey(bed, keyboard, KEY.LEFTSHIFT);  // a modifier on its own: nothing
      await tapKey(bed, keyboard, KEY.D);
      const words = ['true', 'true'];
      assert.deepEqual(await fenced(run, from, marker, words), words);
      const program = run.tapProcess();
      run.child.stdin.end();  // the host calls stop()
      assert.deepEqual(await run.exited, {code: 0, signal: null});
      await run.out.waitFor(() => run.out.ended, DEADLINE_MS, 'the end of the output');
      assert.equal(JSON.parse(run.out.lines.at(-1)).reason, 'stopped');
      assert.equal(fs.existsSync(`/proc/${program}`), false, 'the program outlived stop()');
    });
