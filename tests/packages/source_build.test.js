'use strict';
// Both npm packages on a platform they ship no binary for: installing them (offline, from npm's
// cache) builds each from the sources inside the package with CMake and the compiler on PATH, and
// the packages then use those builds.

const test = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const project = require('./project');
const {unrunnableCopy} = require('../../input-monitor/tests/wrapper/unrunnable');

const PLATFORM = `${process.platform}-${process.arch}`;

// Unpacks `tarball`, lets `change` alter the package folder, packs it again beside it.
function repacked(tarball, root, prefix, change) {
  const unpacked = fs.mkdtempSync(path.join(root, 'unpacked-'));
  execFileSync('tar', ['xzf', tarball, '-C', unpacked]);
  change(path.join(unpacked, 'package'));
  const changed = path.join(root, `${prefix}-${path.basename(tarball)}`);
  execFileSync('tar', ['czf', changed, '-C', unpacked, 'package']);
  return changed;
}

// The tarball without its prebuilt binaries, as if it had none for this platform.
function withoutPrebuilds(tarball, root) {
  return repacked(tarball, root, 'source-only', (folder) => {
    fs.rmSync(path.join(folder, 'prebuilds'), {recursive: true, force: true});
  });
}

test('installing without a matching prebuilt binary builds both packages from source', (t) => {
  const root = project.temporaryFolder(t, 'qv-source-build-');
  const tarballs = Object.values(project.pack(root)).map((file) => withoutPrebuilds(file, root));
  const host = project.installProject(root, tarballs, [process.env.PATH]);

  const script = `
    const usb = require('qv-usb');
    usb.start(() => {});
    const running = usb.isRunning();
    usb.stop();
    const input = require('quorvel-input-monitor');
    input.check().then((word) => console.log(JSON.stringify({running, program: input.path, word})));`;
  const result = JSON.parse(execFileSync(process.execPath, ['-e', script], {cwd: host}));
  const installed = (name) => path.join(host, 'node_modules', name);
  assert.ok(fs.existsSync(path.join(installed('qv-usb'), 'build', 'qv_usb.node')));
  assert.equal(result.running, true);
  assert.equal(
      result.program,
      path.join(installed('quorvel-input-monitor'), 'build', 'QuorvelInputMonitor'));
  assert.ok(['granted', 'denied', 'unknown'].includes(result.word), result.word);
});

test('a prebuilt program that cannot run here is replaced by a build from source', (t) => {
  const root = project.temporaryFolder(t, 'qv-unrunnable-prebuilt-');
  project.prebuild();
  const {'quorvel-input-monitor': tarball} = project.pack(root);
  let missing;
  const broken = repacked(tarball, root, 'unrunnable', (folder) => {
    const prebuilt = path.join(folder, 'prebuilds', PLATFORM, 'QuorvelInputMonitor');
    const copy = unrunnableCopy(prebuilt, root, 'unrunnable');
    fs.copyFileSync(copy.file, prebuilt);
    missing = copy.missing;
  });
  const host = project.installProject(root, [broken], [process.env.PATH]);

  const installed = path.join(host, 'node_modules', 'quorvel-input-monitor');
  const prebuilt = path.join(installed, 'prebuilds', PLATFORM, 'QuorvelInputMonitor');
  const refused = spawnSync(prebuilt, ['--check'], {encoding: 'utf8'});
  assert.equal(refused.status, 127, 'the shipped program still cannot run');
  assert.match(refused.stderr, new RegExp(missing.replace(/\./g, '\\.')));
  const script = `
    const input = require('quorvel-input-monitor');
    input.check().then((word) => console.log(JSON.stringify({program: input.path, word})));`;
  const result = JSON.parse(execFileSync(process.execPath, ['-e', script], {cwd: host}));
  assert.equal(result.program, path.join(installed, 'build', 'QuorvelInputMonitor'));
  assert.ok(['granted', 'denied', 'unknown'].includes(result.word), result.word);
});
