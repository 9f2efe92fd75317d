'use strict';
// Run by `npm pack` in a package folder. Before packing (prepack): puts the shared install step
// into the package and copies the dependencies it bundles (bundleDependencies: the addon's
// Node-API headers, which only a build from source needs) from the repository's node_modules into
// the package's own, where npm pack takes them from. After packing (postpack, with --clean):
// removes those copies again.

const fs = require('fs');
const path = require('path');

const repository = path.join(__dirname, '..');
const folder = process.cwd();
const manifest = require(path.join(folder, 'package.json'));
const bundled = manifest.bundleDependencies || [];

if (process.argv[2] === '--clean') {
  for (const name of bundled) {
    fs.rmSync(path.join(folder, 'node_modules', name), { recursive: true, force: true });
  }
  const modules = path.join(folder, 'node_modules');
  if (fs.existsSync(modules) && fs.readdirSync(modules).length === 0) fs.rmdirSync(modules);
  process.exit(0);
}

fs.copyFileSync(path.join(__dirname, 'package-install.js'), path.join(folder, 'install.js'));
for (const name of bundled) {
  const source = path.dirname(require.resolve(`${name}/package.json`, { paths: [repository] }));
  const { version } = require(path.join(source, 'package.json'));
  if (version !== manifest.dependencies[name]) {
    throw new Error(`${manifest.name} bundles ${name}@${manifest.dependencies[name]}, but ` +
                    `${version} is installed: run npm ci at the top of the repository`);
  }
  const target = path.join(folder, 'node_modules', name);
  fs.rmSync(target, { recursive: true, force: true });
  fs.cpSync(source, target, { recursive: true });
}
