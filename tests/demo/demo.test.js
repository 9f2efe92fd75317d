'use strict';
// scripts/demo.sh with simulated devices, as a newcomer reads it: both parts, every line in order.
// The build tree's programs are used as they are (QV_DEMO_BUILD), so nothing is set up here.

const test = require('node:test');
const assert = require('node:assert/strict');
const {spawn} = require('node:child_process');
const path = require('node:path');

const demo = path.join(__dirname, '..', '..', 'scripts', 'demo.sh');

const simulated = [
  'Simulated devices, as asked (--simulated).',
  'Running against simulated devices under umockdev instead.',
];
// Each action the demo acts out, with what the program writes for it.
const you = (action, program) => [`  you:     ${action}`, `  program: ${program}`];
const callback = (event, deviceName, manufacturer) =>
    `  callback: { event: '${event}', deviceName: '${deviceName}', manufacturer: '${manufacturer}' }`;

// A string is the line itself; a regular expression is for a line whose count depends on the
// machine's timing (a held key repeats at the keyboard's rate).
const expected = [
  '',
  '== QuorvelInputMonitor ==',
  ...simulated,
  '',
  'QuorvelInputMonitor --mode keyboard, with a simulated keyboard plugged in:',
  ...you('type "d", "a", "s"', 'true, true, true'),
  ...you('press and release shift alone', '(nothing)'),
  '  you:     hold "f" for a second (the key repeats)',
  /^  program: (true \(\d+ times\)|true(, true)+)$/,
  ...you('click the mouse button (not a keyboard activity)', '(nothing)'),
  '',
  'QuorvelInputMonitor --mode mouse, with a simulated mouse and touchpad:',
  ...you('left click', 'leftclick'),
  ...you('right click', 'rightclick'),
  ...you('middle click', '(nothing)'),
  ...you('move the mouse', '(nothing)'),
  ...you('turn the wheel three notches', 'scroll, scroll, scroll'),
  ...you('scroll with two fingers on the touchpad', 'scroll'),
  ...you('click the touchpad', 'leftclick'),
  '',
  '== qv_usb ==',
  ...simulated,
  'Already plugged before start: a root hub and a keyboard (not reported as "add").',
  '  node: start(callback) called, isRunning() = true',
  'Plugging a USB stick...',
  callback('add', 'Flash Drive', 'Acme Storage'),
  'Plugging a mouse...',
  callback('add', 'USB Optical Mouse', 'Logitech'),
  'Unplugging the USB stick...',
  callback('remove', 'Flash Drive', 'Acme Storage'),
  'Unplugging the mouse...',
  callback('remove', 'USB Optical Mouse', 'Logitech'),
  'Unplugging the keyboard that was there before start (named from the cache)...',
  callback('remove', 'Ergo Keyboard', 'Key Tronic'),
  '  node: stop() called, isRunning() = false',
  'Done.',
];

function run(command, args, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, {env, stdio: ['ignore', 'pipe', 'pipe']});
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => (stdout += chunk));
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('error', reject);
    child.on('close', (code, signal) => resolve({code, signal, stdout, stderr}));
  });
}

test('the demo shows every word and every event of both parts, in order', async () => {
  assert.ok(process.env.QV_DEMO_BUILD, 'QV_DEMO_BUILD is not set (run the suite through ctest)');
  const result = await run('bash', [demo, '--simulated'], process.env);
  const lines = result.stdout.replace(/\n$/, '').split('\n');
  const report = `the demo showed:\n${result.stdout}\nand on standard error:\n${result.stderr}`;
  assert.deepEqual({code: result.code, signal: result.signal}, {code: 0, signal: null}, report);
  assert.equal(result.stderr, '', report);
  assert.equal(lines.length, expected.length, report);
  expected.forEach((line, index) => {
    if (line instanceof RegExp) {
      assert.match(lines[index], line, report);
    } else {
      assert.equal(lines[index], line, report);
    }
  });
});
