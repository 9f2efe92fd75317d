'use strict';
// Both npm packages on a platform they ship no binary for: installing them (offline, from npm's
// cache) builds each from the sources inside the package with CMake and the compiler on PATH, and
// the packages then use those builds.

const test = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const project = require('./project');

// The tarball without its prebuilt binaries, as if it had none for this platform.
function withoutPrebuilds(tarball, root) {
  const unpacked = fs.mkdtempSync(path.join(root, 'unpacked-'));
  execFileSync('tar', ['xzf', tarball, '-C', unpacked]);
  fs.rmSync(path.join(unpacked, 'package', 'prebuilds'), {recursive: true, force: true});
  const stripped = path.join(root, `source-only-${path.basename(tarball)}`);
  execFileSync('tar', ['czf', stripped, '-C', unpacked, 'package']);
  return stripped;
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
