'use strict';
// The test prefixes themselves: Node.js for Windows runs in them, and what one test writes (the
// registry, files) stays in its own prefix, never in the template or in a sibling.

const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { WinePrefix, windowsPath } = require('./wine');

function waitForExit(child) {
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('exit', (code) => resolve(code));
  });
}

test('Node.js for Windows runs in a prefix that claims Windows 10', async () => {
  const prefix = new WinePrefix();
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-wine-test-'));
  try {
    const script = path.join(folder, 'report.js');
    const result = path.join(folder, 'result.json');
    fs.writeFileSync(script, `require('fs').writeFileSync(${JSON.stringify(windowsPath(result))},
      JSON.stringify({ platform: process.platform, release: require('os').release() }));`);
    assert.strictEqual(await waitForExit(prefix.spawnNode(script)), 0);
    const report = JSON.parse(fs.readFileSync(result, 'utf8'));
    assert.strictEqual(report.platform, 'win32');
    assert.match(report.release, /^10\./);
  } finally {
    prefix.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test('what one prefix writes is seen neither by the template nor by another prefix', async () => {
  const writer = new WinePrefix();
  const reader = new WinePrefix();
  try {
    const key = 'HKLM\\Software\\QuorvelTest';
    const added = await writer.run('reg', ['add', key, '/v', 'Mark', '/d', 'written', '/f']);
    assert.strictEqual(added.code, 0, added.stderr);
    assert.strictEqual((await writer.run('reg', ['query', key, '/v', 'Mark'])).code, 0);
    // The registry reaches the prefix's files when its wineserver ends.
    spawnSync('wineserver', ['-w'], { env: writer.env });
    assert.ok(fs.readFileSync(path.join(writer.dir, 'system.reg')).includes('QuorvelTest'));
    assert.notStrictEqual((await reader.run('reg', ['query', key, '/v', 'Mark'])).code, 0);
    const templateRegistry = fs.readFileSync(path.join(process.env.QV_WINE_TEMPLATE, 'system.reg'));
    assert.ok(!templateRegistry.includes('QuorvelTest'));
  } finally {
    writer.close();
    reader.close();
  }
});
