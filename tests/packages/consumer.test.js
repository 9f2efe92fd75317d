'use strict';
// Both npm packages as a host application gets them: packed with this machine's prebuilt
// binaries, installed from the tarballs into a fresh project by npm offline with no compiler,
// CMake or make on PATH, then used from that project against simulated devices (umockdev).

const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {waitUntil} = require('../../usb-addon/tests/e2e/support/testbed');
const {InputTestbed, startMonitor} = require('../../input-monitor/tests/testbed/testbed');
const {Session, tapKey} = require('../../input-monitor/tests/e2e/session');
const {deviceKinds, KEY} = require('../../input-monitor/tests/testbed/devices');
const project = require('./project');
const {reportsAttachAndDetach} = require('./installed_addon');

const PLATFORM = `${process.platform}-${process.arch}`;
const REFUSED = 'QuorvelInputMonitor: CGEvent.tapCreate failed (Input Monitoring permission?)';

let root;
let tarballs;
let host;
let hostScript;

before(() => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-packages-'));
  fs.chmodSync(root, 0o755);  // the refused run reads the project as an unprivileged user
  ({tarballs, host, hostScript} = project.hostProject(root));
});

after(() => fs.rmSync(root, {recursive: true, force: true}));

const installed = (name) => path.join(host, 'node_modules', name);

test('each tarball holds its sources and the binary for this platform, and no tests', () => {
  for (const [name, tarball] of Object.entries(tarballs)) {
    const files = project.tarballFiles(tarball);
    for (const file
             of ['package.json', 'LICENSE', 'index.js', 'index.d.ts', 'install.js',
                 'CMakeLists.txt', `prebuilds/${PLATFORM}/${project.binaryNames[name]}`]) {
      assert.ok(files.includes(file), `${name} lacks ${file}`);
    }
    if (name === 'qv-usb') {
      // The addon for Windows too, cross-built on Linux (its own suites run it under Wine).
      assert.ok(files.includes('prebuilds/win32-x64/qv_usb.node'), 'qv-usb lacks its Windows form');
      // Which carries names from the USB ID database, under that database's licence.
      assert.ok(files.includes('LICENSE.usb-ids'), 'qv-usb lacks the USB ID database licence');
    }
    // Ours only: the bundled dependencies come as their authors publish them.
    const strays = files.filter((file) => !file.startsWith('node_modules/') &&
                                    /(^|\/)(tests?|fake)\/|memory_registry/.test(file));
    assert.deepEqual(strays, [], name);
  }
});

test('installing used the prebuilt binaries: nothing was built', () => {
  for (const name of Object.keys(tarballs)) {
    assert.equal(fs.existsSync(path.join(installed(name), 'build')), false, name);
  }
});

test('the addon\'s Node-API headers came inside its tarball, at hand for a build from source',
     () => {
       for (const name of ['node-addon-api', 'node-api-headers']) {
         const manifest = path.join(installed('qv-usb'), 'node_modules', name, 'package.json');
         assert.equal(
             JSON.parse(fs.readFileSync(manifest, 'utf8')).version,
             require('../../usb-addon/package.json').dependencies[name], name);
       }
     });

test('require("qv-usb") in the project reports a device attached and detached', async (t) => {
  await reportsAttachAndDetach(t, host);
});

test('require("quorvel-input-monitor").path is the packaged program, executable', () => {
  const script = 'process.stdout.write(require("quorvel-input-monitor").path)';
  const {execFileSync} = require('node:child_process');
  const program = execFileSync(process.execPath, ['-e', script], {cwd: host, encoding: 'utf8'});
  assert.equal(
      program,
      path.join(installed('quorvel-input-monitor'), 'prebuilds', PLATFORM, 'QuorvelInputMonitor'));
  fs.accessSync(program, fs.constants.X_OK);
});

// The host process (input_host.js) under the input testbed, as the e2e suites run the program.
const runHost = (bed, args, options = {}) =>
    startMonitor(bed, args, {program: hostScript, host: true, ...options});

test('check() answers from the packaged program', async (t) => {
  const bed = await InputTestbed.start();
  t.after(() => bed.close());
  await bed.add(deviceKinds.keyboard(60));
  const hostRun = runHost(bed, ['check']);
  assert.deepEqual(await hostRun.exited, {code: 0, signal: null});
  await hostRun.out.waitFor(() => hostRun.out.ended, 5000, 'the end of the output');
  assert.deepEqual(hostRun.out.lines, ['granted']);
});

test(
    'monitor("keyboard") yields "true" per key press; the program ends with its host', async () => {
      const session = await Session.start('keyboard', {program: hostScript, host: true});
      const program = session.monitor.tapProcess();
      try {
        const keyboard = await session.plug(deviceKinds.keyboard(61));
        await tapKey(session.bed, keyboard, KEY.S);
        await tapKey(session.bed, keyboard, KEY.D);
        assert.deepEqual(await session.fence(keyboard), ['true', 'true']);
      } finally {
        await session.close();  // SIGTERM to the host, which has no handler of its own
      }
      // The host ended as SIGTERM ends any process, and took its program with it.
      assert.deepEqual(await session.monitor.exited, {code: null, signal: 'SIGTERM'});
      await waitUntil(() => !isAlive(program), `program ${program} to end`);
    });

test(
    'monitor("keyboard") refused: the host learns why, in plain terms',
    {skip: process.getuid() !== 0 && 'needs root (setpriv, unshare)'}, async (t) => {
      const bed = await InputTestbed.start();
      t.after(() => bed.close());
      const devices =
          [await bed.add(deviceKinds.keyboard(62)), await bed.add(deviceKinds.mouse(63))];
      bed.shareWithEveryone();
      const hostRun = runHost(bed, ['--mode', 'keyboard'], {asNobody: true, setUp: devices});
      assert.deepEqual(await hostRun.exited, {code: 0, signal: null});
      await hostRun.out.waitFor(() => hostRun.out.ended, 5000, 'the end of the output');
      assert.deepEqual(hostRun.out.lines.map((line) => JSON.parse(line)), [{
                         reason: 'not-permitted',
                         code: 1,
                         message: `input monitoring is not permitted: ${REFUSED}`,
                       }]);
    });

test('the input monitor\'s types serve a strict TypeScript consumer, with or without ' +
         'Node.js\'s type definitions', (t) => {
  const {execFileSync} = require('node:child_process');
  const tsc = require.resolve('typescript/bin/tsc', {paths: [project.repository]});
  const nodeTypes = path.dirname(
      path.dirname(require.resolve('@types/node/package.json', {paths: [project.repository]})));
  const consumer = fs.mkdtempSync(path.join(host, 'typescript-'));
  t.after(() => fs.rmSync(consumer, {recursive: true, force: true}));
  // Every part of the types in use, compiled as a strict consumer compiles it.
  fs.writeFileSync(path.join(consumer, 'host.ts'), `
    import { check, monitor, path, ActivityWord, MonitorExit } from 'quorvel-input-monitor';
    const program: string = path;
    const answer: Promise<'granted' | 'denied' | 'unknown'> = check();
    const keyboard = monitor('keyboard');
    const pid: number | undefined = keyboard.pid;
    const onWord = (word: ActivityWord): void => { const text: string = word; void text; };
    keyboard.on('activity', onWord).once('exit', (exit: MonitorExit) => {
      const code: number | undefined = 'code' in exit ? exit.code : undefined;
      const signal: string | undefined = exit.reason === 'signal' ? exit.signal : undefined;
      void [code, signal, exit.message];
    });
    keyboard.off('activity', onWord);
    const listeners: number = keyboard.listenerCount('exit');
    keyboard.removeAllListeners().stop();
    void [program, answer, pid, listeners];
    export {};
  `);
  // With Node.js's definitions, the signal is one of Node.js's own.
  fs.writeFileSync(path.join(consumer, 'with_node.ts'), `
    import { monitor } from 'quorvel-input-monitor';
    monitor('mouse').on('exit', (exit) => {
      if (exit.reason === 'signal') { const signal: NodeJS.Signals = exit.signal; void signal; }
    });
  `);
  const compile = (files, types, typeRoots) => {
    const config = path.join(consumer, `tsconfig-${types.length}.json`);
    fs.writeFileSync(config, JSON.stringify({
      compilerOptions: {
        strict: true, noEmit: true, target: 'es2020', module: 'commonjs',
        moduleResolution: 'node', types, typeRoots, noUnusedLocals: true,
      },
      files,
    }));
    try {
      execFileSync(process.execPath, [tsc, '-p', config], {cwd: consumer, stdio: 'pipe'});
    } catch (error) {
      throw new Error(`tsc with types ${JSON.stringify(types)}:\n${error.stdout}${error.stderr}`);
    }
  };
  // Without: no type definitions at all besides the package's own.
  compile(['host.ts'], [], []);
  compile(['host.ts', 'with_node.ts'], ['node'], [nodeTypes]);
});

// A process that has ended but is not yet reaped (a zombie) counts as ended.
function isAlive(pid) {
  try {
    return !/^\S+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}
