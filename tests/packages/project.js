'use strict';
// A host project made the way a host developer makes one: the repository's packages packed with
// npm, then installed from their tarballs into a fresh project by npm, offline and with an empty
// npm cache (as in a fresh account or CI container): the tarballs must bring all they need.

const {execFileSync, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const repository = path.join(__dirname, '..', '..');
const packageFolders = {
  'qv-usb': 'usb-addon',
  'quorvel-input-monitor': 'input-monitor'
};
// The binary each package ships in prebuilds/<platform>/ (with .exe on Windows).
const binaryNames = {
  'qv-usb': 'qv_usb.node',
  'quorvel-input-monitor': 'QuorvelInputMonitor'
};

// npm is a batch file on Windows, which only a shell starts.
const npmOptions = process.platform === 'win32' ? {shell: true} : {};

// Builds this machine's prebuilt binaries into the package folders (scripts/prebuild.sh).
function prebuild() {
  execFileSync('bash', [path.join(repository, 'scripts', 'prebuild.sh')], {stdio: 'pipe'});
}

// Packs both packages into `into`; resolves the tarball of each package name.
function pack(into) {
  const tarballs = {};
  for (const [name, folder] of Object.entries(packageFolders)) {
    const file = execFileSync(
        'npm', ['pack', '--silent', '--pack-destination', into],
        {cwd: path.join(repository, folder), encoding: 'utf8', ...npmOptions});
    tarballs[name] = path.join(into, file.trim().split('\n').pop());
  }
  return tarballs;
}

// The files a tarball holds, relative to its package folder.
function tarballFiles(tarball) {
  return execFileSync('tar', ['tzf', tarball], {encoding: 'utf8'})
      .split('\n')
      .filter(Boolean)
      .map((entry) => entry.replace(/^package\//, ''));
}

// A folder whose only programs are node, npm and the shell npm runs scripts with: no compiler,
// no CMake, no make.
function bareToolsFolder(root) {
  const bin = path.join(root, 'bare-bin');
  fs.mkdirSync(bin);
  const npmCli =
      fs.realpathSync(execFileSync('sh', ['-c', 'command -v npm'], {encoding: 'utf8'}).trim());
  fs.symlinkSync(process.execPath, path.join(bin, 'node'));
  fs.symlinkSync(npmCli, path.join(bin, 'npm'));
  fs.symlinkSync('/bin/sh', path.join(bin, 'sh'));
  return bin;
}

// Installs `tarballs` offline, with an npm cache of its own that starts empty, into a new project
// `name` under `root` with PATH set to `pathFolders`. Resolves the project's folder and what the
// install steps wrote (npm shows it only when asked to run them in the foreground).
function installWithOutput(root, tarballs, pathFolders, name = 'host') {
  const project = path.join(root, name);
  fs.mkdirSync(project);
  fs.writeFileSync(
      path.join(project, 'package.json'),
      JSON.stringify({name: 'host', version: '1.0.0', private: true}));
  const cache = fs.mkdtempSync(path.join(root, 'empty-npm-cache-'));
  // Windows programs need more of the environment than HOME and PATH (SystemRoot, APPDATA).
  const environment = process.platform === 'win32' ? process.env : {HOME: os.homedir()};
  const result = spawnSync(
      'npm',
      ['install', '--offline', '--foreground-scripts', '--no-audit', '--no-fund', ...tarballs], {
        cwd: project,
        env: {...environment, PATH: pathFolders.join(path.delimiter), npm_config_cache: cache},
        encoding: 'utf8',
        ...npmOptions,
      });
  if (result.status !== 0) {
    throw new Error(`npm install failed (${result.status}):\n${result.stdout}${result.stderr}`);
  }
  return {project, output: result.stdout + result.stderr};
}

// As installWithOutput, resolving the project's folder alone.
function installProject(root, tarballs, pathFolders) {
  return installWithOutput(root, tarballs, pathFolders).project;
}

// A host's project with both packages installed from their tarballs by npm with no compiler on
// PATH, and the host's own code beside them: the USB suites' subject process (usb_subject.js,
// which requires 'qv-usb') and a small user of the input monitor's wrapper (input_host.js).
function hostProject(root) {
  prebuild();
  const tarballs = pack(root);
  const host = installProject(root, Object.values(tarballs), [bareToolsFolder(root)]);
  fs.copyFileSync(
      require.resolve('../../usb-addon/tests/e2e/support/subject'),
      path.join(host, 'usb_subject.js'));
  const hostScript = path.join(host, 'input_host.js');
  fs.copyFileSync(path.join(__dirname, 'input_host.js'), hostScript);
  fs.chmodSync(hostScript, 0o755);
  return {tarballs, host, hostScript};
}

function temporaryFolder(t, prefix) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  t.after(() => fs.rmSync(folder, {recursive: true, force: true}));
  return folder;
}

module.exports = {
  bareToolsFolder,
  binaryNames,
  hostProject,
  installProject,
  installWithOutput,
  pack,
  packageFolders,
  prebuild,
  repository,
  tarballFiles,
  temporaryFolder,
};
