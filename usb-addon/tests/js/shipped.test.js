'use strict';
// What ships is only the product: fault injection, object counting and the string failure flags
// exist in the test build of the platform layer alone. The product addon, as built here, must
// name none of them in its symbol table (any code or data of theirs would be there) nor anywhere
// in what a host loads (its bytes without the debugging information, which also describes inline
// functions and types that left no code); the test addon, which has them, shows that the check
// sees them.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const h = require('./helpers');

// Functions and fields of the test hooks, and names only a fault or the test double uses.
const hookNames = [
  'faultInjected', 'countInvalidRelease', 'armedChanged', 'objectCounts', 'outstandingObjects',
  'resetInvalidReleases', 'armedNotifications', 'waitForArmedNotifications',
  'outstandingCfObjects', 'noDirectPointer', 'conversionFails', 'maximumSizeNotPositive',
  'StringMaximumSize', 'RegistryEntryId', 'memory_registry',
];

// The hook names that `file` mentions in its symbols (demangled) or its loaded bytes.
function hooksIn(t, file) {
  const symbols = execFileSync('nm', ['-C', file], { encoding: 'utf8' });
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-shipped-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const withoutDebugging = path.join(folder, path.basename(file));
  execFileSync('objcopy', ['--strip-debug', file, withoutDebugging]);
  const bytes = fs.readFileSync(withoutDebugging, 'latin1');
  return hookNames.filter((name) => symbols.includes(name) || bytes.includes(name));
}

test('the product addon carries no test hook; the test addon, built with them, does', (t) => {
  assert.deepEqual(hooksIn(t, h.productAddonFile), []);
  const inTestAddon = hooksIn(t, h.testAddonFile);
  for (const name of ['faultInjected', 'objectCounts', 'countInvalidRelease', 'memory_registry']) {
    assert.ok(inTestAddon.includes(name), name);
  }
});
