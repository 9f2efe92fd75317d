// Runs of the real QuorvelInputMonitor binary that end without monitoring: the permission probe
// and the rejected command lines. QV_INPUT_MONITOR names the binary.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');

const binary = process.env.QV_INPUT_MONITOR;
const modeMessage = 'QuorvelInputMonitor: missing or invalid --mode (expected: keyboard|mouse)\n';
const probeLines = ['granted\n', 'denied\n', 'unknown\n'];

// Runs the binary with the arguments; argv0 replaces the program path the binary sees.
function run(args, argv0) {
  const options = { encoding: 'utf8', timeout: 30000 };
  if (argv0 !== undefined) options.argv0 = argv0;
  const result = spawnSync(binary, args, options);
  assert.strictEqual(result.error, undefined, `could not run ${binary}: ${result.error}`);
  return result;
}

test('the binary is named', () => {
  assert.ok(binary, 'QV_INPUT_MONITOR is not set');
});

const rejected = [
  ['no arguments', []],
  ['only unrelated arguments', ['-v', 'keyboard', 'mouse']],
  ['value in other case', ['--mode', 'Keyboard']],
  ['value in upper case', ['--mode', 'MOUSE']],
  ['option in other case', ['--MODE', 'mouse']],
  ['value joined by equals', ['--mode=keyboard']],
  ['mode as last argument', ['--mode']],
  ['unknown value', ['--mode', 'trackpad']],
  ['empty value', ['--mode', '']],
  ['mode consumed as the value of mode', ['--mode', '--mode', 'mouse']],
  ['check in other case', ['--Check', '--mode']],
];

for (const [name, args] of rejected) {
  test(`rejects the command line: ${name}`, () => {
    const result = run(args);
    assert.strictEqual(result.status, 2);
    assert.strictEqual(result.signal, null);
    assert.strictEqual(result.stderr, modeMessage);
    assert.strictEqual(result.stdout, '');
  });
}

test('a program path of --mode does not take the next argument as its value', () => {
  const result = run(['keyboard'], '--mode');
  assert.strictEqual(result.status, 2);
  assert.strictEqual(result.stderr, modeMessage);
  assert.strictEqual(result.stdout, '');
});

const probes = [
  ['check alone', ['--check'], undefined],
  ['check before a mode', ['--check', '--mode', 'mouse'], undefined],
  ['check after a mode', ['--mode', 'mouse', '--check'], undefined],
  ['check as the value of mode', ['--mode', '--check'], undefined],
  ['check among invalid arguments', ['--mode=mouse', 'x', '--check', 'y'], undefined],
  ['check as the program path', [], '--check'],
  ['check as the program path before a mode', ['--mode', 'keyboard'], '--check'],
];

for (const [name, args, argv0] of probes) {
  test(`answers the permission probe: ${name}`, () => {
    const result = run(args, argv0);
    assert.strictEqual(result.status, 0);
    assert.strictEqual(result.signal, null);
    assert.ok(probeLines.includes(result.stdout), `stdout was ${JSON.stringify(result.stdout)}`);
    assert.strictEqual(result.stderr, '');
  });
}

test('every probe on one machine gives the same answer', () => {
  const answers = new Set(probes.map(([, args, argv0]) => run(args, argv0).stdout));
  assert.strictEqual(answers.size, 1);
});

// Where the answer cannot be written, the probe does not claim success, and says nothing else.
// The shell that sets up standard output runs without the preload the binary may need (a
// sanitizer's runtime), which it hands on to the binary alone.
const unwritable = [
  ['standard output closed', '>&-'],
  ['standard output a full device', '>/dev/full'],
];

for (const [name, redirection] of unwritable) {
  test(`the permission probe fails when its answer is lost: ${name}`, () => {
    const script = `exec env LD_PRELOAD="$QV_PRELOAD" "$0" --check ${redirection}`;
    const env = { ...process.env, LD_PRELOAD: '', QV_PRELOAD: process.env.LD_PRELOAD || '' };
    const result = spawnSync('sh', ['-c', script, binary], { encoding: 'utf8', timeout: 30000, env });
    assert.strictEqual(result.error, undefined);
    assert.strictEqual(result.status, 1);
    assert.strictEqual(result.signal, null);
    assert.strictEqual(result.stderr, '');
  });
}
