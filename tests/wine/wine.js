'use strict';
// Private Wine prefixes for the tests of the Windows forms. Each prefix is copied from the template
// that scripts/setup.sh prepares beside the Windows build (QV_WINE_TEMPLATE), so a test never sees
// another test's registry, devices or wineserver. Windows programs are started through `wine`;
// Node.js for Windows (QV_WINDOWS_NODE) runs test scripts, which must write their results to files:
// its standard streams fail with EBADF on the pipes and files that Wine hands it.

const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const template = process.env.QV_WINE_TEMPLATE;
const windowsNode = process.env.QV_WINDOWS_NODE;
const windowsBuild = process.env.QV_WINDOWS_BUILD_DIR;

// Program code is never written in place, so it is shared with the template through hard links;
// everything else (the registry files wineserver rewrites, .ini files) is copied.
const sharedExtensions = new Set(['.dll', '.exe', '.sys', '.drv', '.ocx', '.cpl', '.acm', '.nls']);

function copyPrefix(from, to) {
  fs.mkdirSync(to);
  for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
    const source = path.join(from, entry.name);
    const target = path.join(to, entry.name);
    if (entry.isDirectory()) {
      copyPrefix(source, target);
    } else if (entry.isSymbolicLink()) {
      fs.symlinkSync(fs.readlinkSync(source), target);
    } else if (sharedExtensions.has(path.extname(entry.name).toLowerCase())) {
      fs.linkSync(source, target);
    } else {
      fs.copyFileSync(source, target);
    }
  }
}

// The Windows path under which Wine shows a Linux path (Wine maps the root folder to Z:).
function windowsPath(linuxPath) {
  return 'Z:' + path.resolve(linuxPath).replace(/\//g, '\\');
}

class WinePrefix {
  constructor() {
    if (!template || !fs.existsSync(path.join(template, 'system.reg'))) {
      throw new Error(`no Wine template prefix at ${template} (run scripts/setup.sh)`);
    }
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-wine-'));
    this.dir = path.join(this.root, 'prefix');
    copyPrefix(template, this.dir);
    this.env = {
      ...process.env,
      WINEPREFIX: this.dir,
      WINEDEBUG: '-all',
      WINEDLLOVERRIDES: 'mscoree,mshtml=',
    };
  }

  // Starts a Windows program in this prefix; options as for child_process.spawn.
  spawn(program, args = [], options = {}) {
    return spawn('wine', [program, ...args],
                 { stdio: 'ignore', ...options, env: { ...this.env, ...options.env } });
  }

  // Runs a Windows program to its end: { code, signal, stdout, stderr }.
  run(program, args = [], options = {}) {
    const child = this.spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
    let stdout = '';
    let stderr = '';
    child.stdout?.on('data', (chunk) => { stdout += chunk; });
    child.stderr?.on('data', (chunk) => { stderr += chunk; });
    return new Promise((resolve, reject) => {
      child.on('error', reject);
      child.on('close', (code, signal) => resolve({ code, signal, stdout, stderr }));
    });
  }

  // Starts a script under Node.js for Windows, its standard streams sent nowhere.
  spawnNode(script, args = [], options = {}) {
    if (!windowsNode) throw new Error('QV_WINDOWS_NODE is not set');
    return this.spawn(windowsNode, [windowsPath(script), ...args], options);
  }

  // Ends every Windows process of this prefix and removes it.
  close() {
    spawnSync('wineserver', ['-k'], { env: this.env, stdio: 'ignore' });
    fs.rmSync(this.root, { recursive: true, force: true });
  }
}

module.exports = { WinePrefix, windowsPath, windowsNode, windowsBuild };
