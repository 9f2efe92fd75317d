'use strict';
// Both npm packages where their prebuilt binaries do not serve: on a platform they ship no binary
// for, installing them (offline, with an empty npm cache) builds each from the sources inside the
// package with CMake and the compiler on PATH, and the packages then use those builds; where the
// binary is there but this machine cannot use it, installing keeps it and builds nothing.

const test = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const project = require('./project');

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

// A prebuilt binary that this machine cannot use (here: not a binary of its kind at all, as a
// damaged or foreign file would be): the install step must keep it, say why and how to build from
// source, and succeed, with no compiler at hand; asked to, npm rebuild then builds from source.
test('a prebuilt binary that cannot be used here stays: the install warns and succeeds, and ' +
         'npm rebuild --build-from-source builds it', (t) => {
  const root = project.temporaryFolder(t, 'qv-unusable-prebuilt-');
  project.prebuild();
  const tarballs = Object.entries(project.pack(root)).map(([name, tarball]) =>
    repacked(tarball, root, 'unusable', (folder) => {
      const prebuilt = path.join(folder, 'prebuilds', PLATFORM, project.binaryNames[name]);
      fs.writeFileSync(prebuilt, 'not a binary for this machine\n');
    }));
  const {project: host, output} =
      project.installWithOutput(root, tarballs, [project.bareToolsFolder(root)]);

  const installed = (name) => path.join(host, 'node_modules', name);
  for (const name of Object.keys(project.packageFolders)) {
    assert.match(output, new RegExp(`${name}: warning: the prebuilt binary for ${PLATFORM} ` +
                                    `cannot be used on this machine \\([\\s\\S]+?\\)\\. It stays in place; ` +
                                    `[\\s\\S]*? npm rebuild ${name} --build-from-source`), output);
    const prebuilt = path.join(installed(name), 'prebuilds', PLATFORM, project.binaryNames[name]);
    assert.equal(fs.readFileSync(prebuilt, 'utf8'), 'not a binary for this machine\n', name);
    assert.equal(fs.existsSync(path.join(installed(name), 'build')), false, `${name} built`);
  }

  execFileSync('npm', ['rebuild', '--offline', '--build-from-source', 'qv-usb',
                       'quorvel-input-monitor'], {cwd: host, stdio: 'pipe'});
  const script = `
    const usb = require('qv-usb');
    usb.start(() => {});
    const running = usb.isRunning();
    usb.stop();
    const input = require('quorvel-input-monitor');
    input.check().then((word) => console.log(JSON.stringify({running, program: input.path, word})));`;
  const result = JSON.parse(execFileSync(process.execPath, ['-e', script], {cwd: host}));
  assert.ok(fs.existsSync(path.join(installed('qv-usb'), 'build', 'qv_usb.node')));
  assert.equal(result.running, true);
  assert.equal(
      result.program,
      path.join(installed('quorvel-input-monitor'), 'build', 'QuorvelInputMonitor'));
  assert.ok(['granted', 'denied', 'unknown'].includes(result.word), result.word);
});
