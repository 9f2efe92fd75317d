'use strict';
// The package as a Windows host gets it: packed with the prebuilt programs (win32-x64 among
// them), installed from the tarball into a fresh project, and used from there by Node.js for
// Windows under Wine, in a Wine virtual desktop with xdotool's input: check(), monitor() with
// its words, stop(), a bad mode, and a host that exits or is killed while the program runs.

const test = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const project = require('../../../tests/packages/project');
const {WindowsDesktop, windowsPath, sleep, readerWatch} = require('./windows_desktop');

const PACKAGE = 'quorvel-input-monitor';
let root;
let host;

test.before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-windows-host-'));
  project.prebuild();
  const tarball = execFileSync(
                      'npm', ['pack', '--silent', '--pack-destination', root],
                      {cwd: path.join(project.repository, 'input-monitor'), encoding: 'utf8'})
                      .trim()
                      .split('\n')
                      .pop();
  host = project.installProject(root, [path.join(root, tarball)], [project.bareToolsFolder(root)]);
  fs.copyFileSync(path.join(__dirname, 'windows_host.js'), path.join(host, 'windows_host.js'));
});

test.after(async () => {
  fs.rmSync(root, {recursive: true, force: true});
});

// Wine stops hearing input for later hooks at times once a program that held hooks was killed:
// each case has a desktop (and prefix) of its own.
async function withDesktop(body) {
  const desktop = await WindowsDesktop.start();
  try {
    await body(desktop);
  } finally {
    await desktop.stop();
  }
}

// Runs windows_host.js in SCENARIO; `results()` reads what it recorded so far.
function startHost(desktop, scenario, extraArgs = []) {
  const folder = fs.mkdtempSync(path.join(root, `${scenario}-`));
  const resultFile = path.join(folder, 'result.jsonl');
  const commandFile = path.join(folder, 'stop');
  const child = desktop.prefix.spawnNode(
      path.join(host, 'windows_host.js'),
      [windowsPath(resultFile), windowsPath(commandFile), scenario, ...extraArgs],
      {env: {DISPLAY: desktop.display.name}});
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const results = () => fs.existsSync(resultFile) ?
      fs.readFileSync(resultFile, 'utf8').split('\n').filter(Boolean).map(JSON.parse) :
      [];
  const waitFor = async (predicate, what, timeoutMs = 60000) => {
    for (let waited = 0; waited < timeoutMs; waited += 200) {
      const found = results().find(predicate);
      if (found) return found;
      await sleep(200);
    }
    throw new Error(`${scenario}: no ${what} in ${JSON.stringify(results())}`);
  };
  return {child, exited, results, waitFor, stop: () => fs.writeFileSync(commandFile, 'stop')};
}

// Clicks until the host has heard a word through the wrapper.
async function warmUp(desktop, hosted) {
  for (let waited = 0; !hosted.results().some((entry) => entry.activity); waited += 500) {
    if (waited > 60000) throw new Error(`no word: ${JSON.stringify(hosted.results())}`);
    await desktop.xdotool('click', '1');
    await sleep(500);
  }
}

// Whether a QuorvelInputMonitor.exe of this project still runs.
function programRuns() {
  const processes = execFileSync('ps', ['-eo', 'args'], {encoding: 'utf8'});
  return processes.split('\n').some(
      (line) => line.includes('QuorvelInputMonitor.exe') &&
          (line.includes(host) || line.includes(windowsPath(host))));
}

async function waitUntilProgramEnds(timeoutMs) {
  for (let waited = 0; programRuns(); waited += 200) {
    if (waited > timeoutMs) return false;
    await sleep(200);
  }
  return true;
}

test(
    'monitor() passes the words on, and stop() ends the program as "stopped"',
    () => withDesktop(async (desktop) => {
      const hosted = startHost(desktop, 'stop');
      await warmUp(desktop, hosted);
      await desktop.xdotool('click', '3');
      await hosted.waitFor((entry) => entry.activity === 'rightclick', 'right click');
      hosted.stop();
      const {exit} = await hosted.waitFor((entry) => entry.exit, 'exit');
      assert.deepEqual(exit, {reason: 'stopped', message: 'stopped by the host'});
      assert.equal(await hosted.exited, 0);
      assert.ok(await waitUntilProgramEnds(10000));
    }));

test('a bad mode is reported as such', () => withDesktop(async (desktop) => {
                                         const hosted = startHost(desktop, 'bad-mode');
                                         const {exit} =
                                             await hosted.waitFor((entry) => entry.exit, 'exit');
                                         assert.equal(exit.reason, 'bad-mode');
                                         assert.equal(exit.code, 2);
                                         assert.match(exit.message, /missing or invalid --mode/);
                                       }));

test('the program does not outlive its host', async (t) => {
  await t.test('a host that exits stops it', () => withDesktop(async (desktop) => {
                                               const hosted = startHost(desktop, 'host-exit');
                                               await warmUp(desktop, hosted);
                                               assert.equal(await hosted.exited, 0);
                                               assert.ok(
                                                   await waitUntilProgramEnds(10000),
                                                   'the program still runs');
                                             }));
  await t.test(
      'a host killed outright: the program ends once it notices, without input', readerWatch,
      () => withDesktop(async (desktop) => {
        const hosted = startHost(desktop, 'host-killed');
        await warmUp(desktop, hosted);
        hosted.child.kill('SIGKILL');
        assert.ok(await waitUntilProgramEnds(15000), 'the program still runs');
      }));
});

test(
    'the install step finds the Windows program, and .path and check() use it',
    () => withDesktop(async (desktop) => {
      const installed = path.join(host, 'node_modules', PACKAGE);
      const install = desktop.prefix.spawnNode(path.join(installed, 'install.js'));
      assert.equal(await new Promise((resolve) => install.on('exit', resolve)), 0);
      const hosted = startHost(desktop, 'check');
      assert.equal(await hosted.exited, 0);
      const [answer] = hosted.results();
      assert.equal(answer.check, 'granted');
      assert.equal(
          answer.path,
          windowsPath(path.join(installed, 'prebuilds', 'win32-x64', 'QuorvelInputMonitor.exe')));
    }));

test(
    'check() and monitor() start the program without a console window',
    () => withDesktop(async (desktop) => {
      const standIn = path.join(
          process.env.QV_WINDOWS_BUILD_DIR, 'input-monitor', 'tests', 'windows',
          'input_window_probe.exe');
      const hosted = startHost(desktop, 'hidden', [windowsPath(standIn)]);
      assert.deepEqual(
          await hosted.waitFor((entry) => entry.check || entry.error, 'check'), {check: 'granted'});
      assert.deepEqual(
          await hosted.waitFor((entry) => entry.monitor, 'word'), {monitor: 'granted'});
    }));
