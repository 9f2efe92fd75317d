'use strict';
// The package entry point: where it finds the addon, and loading with immediate binding.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadAddon } = require('../../load');
const h = require('./helpers');

test('a module needing a Node-API function the host lacks fails at load, not later', () => {
  assert.throws(() => loadAddon(h.missingSymbolAddonFile), /undefined symbol: napi_qv_function/);
  // Lazy binding, Node's default, would have let it load and fail only when called.
  const lazily = { exports: {} };
  process.dlopen(lazily, h.missingSymbolAddonFile);
  assert.equal(typeof lazily.exports.callMissing, 'function');
});

test('loading the same file again gives the same exports', () => {
  assert.equal(loadAddon(h.testAddonFile), loadAddon(h.testAddonFile));
  assert.equal(loadAddon(path.relative(process.cwd(), h.testAddonFile)),
               loadAddon(h.testAddonFile));
});

// The package entry point in a copy of the package whose binaries are laid out as `files` says
// (path in the package -> the product addon, or text that is no addon); resolves what a require
// of the package gives: its exports' keys, or its error.
function requireCopy(t, files) {
  const packageCopy = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-usb-package-'));
  t.after(() => fs.rmSync(packageCopy, { recursive: true, force: true }));
  for (const file of ['index.js', 'load.js', 'package.json']) {
    fs.copyFileSync(path.join(h.packageDir, file), path.join(packageCopy, file));
  }
  for (const [file, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(packageCopy, file)), { recursive: true });
    if (content === 'addon') fs.symlinkSync(h.productAddonFile, path.join(packageCopy, file));
    else fs.writeFileSync(path.join(packageCopy, file), content);
  }
  const script = `const m = require(${JSON.stringify(packageCopy)});
                  process.stdout.write(JSON.stringify(Object.keys(m)));`;
  try {
    return { keys: JSON.parse(execFileSync(process.execPath, ['-e', script], { stdio: 'pipe' })) };
  } catch (error) {
    return { error: error.stderr.toString() };
  }
}

test('index.js loads the prebuilt binary for this platform, else the build from source', (t) => {
  const prebuilt = `prebuilds/${process.platform}-${process.arch}/qv_usb.node`;
  const exports = { keys: ['start', 'stop', 'isRunning'] };
  const cases = [
    { name: 'prebuilt only', files: { [prebuilt]: 'addon' } },
    { name: 'source build only', files: { 'build/qv_usb.node': 'addon' } },
    { name: 'prebuilt unusable here', files: { [prebuilt]: 'no addon', 'build/qv_usb.node': 'addon' } },
    { name: 'prebuilt for other platforms only',
      files: { 'prebuilds/sunos-sparc/qv_usb.node': 'addon', 'build/qv_usb.node': 'addon' } },
  ];
  for (const c of cases) assert.deepEqual(requireCopy(t, c.files), exports, c.name);
});

test('without a usable binary the require fails, naming the platform, what it found and the cure',
     (t) => {
  const platform = `${process.platform}-${process.arch}`;
  const { error } = requireCopy(t, { 'prebuilds/sunos-sparc/qv_usb.node': 'addon',
                                     'build/qv_usb.node': 'no addon' });
  assert.match(error, new RegExp(`no usable addon for ${platform} \\(prebuilt binaries in ` +
                                 'this package: sunos-sparc\\)'));
  assert.match(error, new RegExp(`prebuilds/${platform}/qv_usb\\.node: not there`));
  assert.match(error, /build\/qv_usb\.node: .*(invalid ELF header|too short)/);
  assert.match(error, /npm rebuild qv-usb/);
});

test('an environment that loads the addon twice by other means survives its teardown', () => {
  // Each load registers its clean-up hook; two identical registrations would abort the host.
  const script = `
    const first = { exports: {} }; process.dlopen(first, ${JSON.stringify(h.testAddonFile)});
    const second = { exports: {} }; process.dlopen(second, ${JSON.stringify(h.testAddonFile)});
    first.exports.start(() => {});
    process.stdout.write(String(second.exports.isRunning()));
    second.exports.stop();`;
  const output = execFileSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.equal(output, 'true');
});

// npm's own semver: npm ships it beside itself, Debian's node finds it among its global modules.
function npmSemver() {
  try {
    return require('semver');
  } catch {
    // Looked up on PATH here: a child process would inherit a sanitizer's preload.
    const npm = process.env.PATH.split(path.delimiter).map((dir) => path.join(dir, 'npm'))
                    .find((file) => fs.existsSync(file));
    const npmCli = fs.realpathSync(npm);
    return require(require.resolve('semver', { paths: [path.dirname(path.dirname(npmCli))] }));
  }
}

test('engines admit no Node.js version that a dependency refuses', () => {
  const semver = npmSemver();
  const manifest = JSON.parse(fs.readFileSync(path.join(h.packageDir, 'package.json')));
  const ours = manifest.engines.node;
  for (const name of Object.keys(manifest.dependencies)) {
    const file = require.resolve(`${name}/package.json`, { paths: [h.packageDir] });
    const theirs = (JSON.parse(fs.readFileSync(file)).engines || {}).node;
    if (theirs === undefined) continue;
    assert.ok(semver.subset(ours, theirs), `qv-usb: node ${ours}, ${name}: node ${theirs}`);
  }
});
