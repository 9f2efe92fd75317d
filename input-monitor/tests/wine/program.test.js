'use strict';
// QuorvelInputMonitor.exe end to end under Wine: the real program in a Wine virtual desktop,
// input sent with xdotool, its words read from its standard output as a host reads them. What
// Wine cannot produce (a hook that Windows removed, input on the secure desktop or for an elevated
// window, a touchpad's small wheel deltas) is covered by input_hook_removal_test.exe and the
// translation's and the watch's unit tests.

const test = require('node:test');
const assert = require('node:assert');
const {spawnSync} = require('node:child_process');
const {WindowsDesktop, program, hostProgram, windowsPath, sleep, readerWatch} =
    require('./windows_desktop');

const linuxProgram = process.env.QV_INPUT_MONITOR;
const REFUSED = 'QuorvelInputMonitor: CGEvent.tapCreate failed (Input Monitoring permission?)\n';
// A quick key repeat, so that a held key repeats soon.
const QUICK_REPEAT = ['-ardelay', '100', '-arinterval', '20'];

// Runs without input share one desktop. Wine stops hearing input for later hooks at times once
// a program that held hooks was killed, so each run that listens gets a desktop of its own.
let desktop;
test.before(async () => {
  desktop = await WindowsDesktop.start();
});
test.after(async () => {
  await desktop.stop();
});

async function withDesktop(body) {
  const own = await WindowsDesktop.start(QUICK_REPEAT);
  try {
    await body(own);
  } finally {
    await own.stop();
  }
}

// The words that came after the warm-up, once `expected` of them are there and a moment more
// has shown that no others follow.
async function wordsAfter(running, warmUp, expected) {
  await running.waitForLines(warmUp + expected);
  await sleep(700);
  return running.lines.slice(warmUp);
}

test('--check answers "granted" on the desktop and "denied" where no input arrives', async () => {
  const onDesktop = await desktop.run(['--check']);
  assert.deepStrictEqual(onDesktop, {code: 0, signal: null, stdout: 'granted\n', stderr: ''});
  const command = `${windowsPath(program)} --check`;
  const inService = await desktop.run([command], hostProgram('station_host'));
  assert.deepStrictEqual([inService.code, inService.stdout], [0, 'denied\n']);
  // Where --check says "denied", the tap is refused as it is without permission elsewhere.
  const tap =
      await desktop.run([`${windowsPath(program)} --mode mouse`], hostProgram('station_host'));
  assert.deepStrictEqual([tap.code, tap.stdout, tap.stderr], [1, '', REFUSED]);
});

test('command lines end as they do on Linux: same exit code, output and message', async () => {
  const cases = [
    [],
    ['-v', 'keyboard'],
    ['--mode', 'Mouse'],
    ['--mode=keyboard'],
    ['--mode'],
    ['--mode', '--mode', 'mouse'],
    ['--MODE', 'mouse'],
    ['--Check', '--mode'],
  ];
  const windows = await Promise.all(cases.map((args) => desktop.run(args)));
  cases.forEach((args, i) => {
    const linux = spawnSync(linuxProgram, args, {encoding: 'utf8'});
    const expected = {code: linux.status, signal: null, stdout: linux.stdout, stderr: linux.stderr};
    assert.deepStrictEqual(windows[i], expected, JSON.stringify(args));
  });
  // --check wins wherever it stands, also as the value of --mode.
  for (const args of [['--mode', 'mouse', '--check'], ['--mode', '--check']]) {
    assert.deepStrictEqual(
        await desktop.run(args), {code: 0, signal: null, stdout: 'granted\n', stderr: ''});
  }
});

test(
    'mouse mode: left and right clicks, wheel notches on both axes; the rest is silent',
    () => withDesktop(async (desktop) => {
      const running = desktop.spawn(['--mode', 'mouse']);
      try {
        const warmUp = await desktop.warmUp(running, ['click', '1']);
        await desktop.xdotool('mousemove', '200', '200', 'click', '1', 'click', '3');
        await desktop.xdotool('click', '--repeat', '2', '--delay', '80', '1');  // a double click
        // The middle button, the back and forward buttons and motion: silent.
        await desktop.xdotool('click', '2', 'click', '8', 'click', '9', 'mousemove', '300', '250');
        // A drag: its press only.
        await desktop.xdotool('mousedown', '1', 'mousemove', '350', '300', 'mouseup', '1');
        // Wheel notches: up, down, left, right.
        await desktop.xdotool('click', '4', 'click', '5', 'click', '6', 'click', '7');
        await desktop.xdotool('click', '3');
        const words = await wordsAfter(running, warmUp, 10);
        assert.deepStrictEqual(words, [
          'leftclick', 'rightclick', 'leftclick', 'leftclick', 'leftclick', 'scroll', 'scroll',
          'scroll', 'scroll', 'rightclick'
        ]);
        assert.ok(!running.raw.includes('\r'), 'no carriage returns');
      } finally {
        running.child.kill();
      }
    }));

test(
    'keyboard mode: every key press and a held key\'s repeats; modifiers alone are silent',
    () => withDesktop(async (desktop) => {
      const running = desktop.spawn(['--mode', 'keyboard']);
      try {
        const warmUp = await desktop.warmUp(running, ['key', 'a']);
        await desktop.xdotool('key', 'b', 'key', 'Return', 'key', 'space');
        await desktop.xdotool(
            'key', 'shift', 'key', 'ctrl', 'key', 'alt', 'key', 'super', 'key', 'Caps_Lock', 'key',
            'Caps_Lock', 'key', 'Shift_R');
        // Clicks are not keys.
        await desktop.xdotool('click', '1');
        await desktop.xdotool('key', 'z');
        assert.deepStrictEqual(
            await wordsAfter(running, warmUp, 4), ['true', 'true', 'true', 'true']);
        // Held past the repeat delay: the press and its repeats.
        const before = running.lines.length;
        await desktop.xdotool('keydown', 'c');
        await running.waitForLines(before + 3);
        await desktop.xdotool('keyup', 'c');
        assert.ok(running.lines.slice(before).every((word) => word === 'true'));
        assert.ok(!running.raw.includes('\r'), 'no carriage returns');
      } finally {
        running.child.kill();
      }
    }));

// Runs the program on a message-mode pipe, where each of its writes is a message of its own,
// with `input` sent until four messages came; each must be one of `words` with its newline.
async function writesWholeWords(desktop, mode, input, words) {
  const hosted = desktop.run(
      ['4', `${windowsPath(program)} --mode ${mode}`], hostProgram('message_pipe_host'));
  let ended = false;
  hosted.then(() => (ended = true));
  for (let waited = 0; !ended; waited += 500) {
    if (waited > 60000) throw new Error('no words');
    await desktop.xdotool(...input);
    await sleep(500);
  }
  const {code, stdout} = await hosted;
  const messages = stdout.split(/\r?\n/).slice(0, -1);
  assert.strictEqual(code, 0);
  assert.strictEqual(messages.length, 4, stdout);
  for (const message of messages) {
    assert.ok(words.some((word) => message === `${word}\\n`), stdout);
  }
}

test('every word reaches the reader in one write, its newline with it', async (t) => {
  const cases = [
    ['keyboard', ['key', 'a'], ['true']],
    ['mouse', ['click', '3', 'click', '5'], ['rightclick', 'scroll']],
  ];
  for (const [mode, input, words] of cases) {
    await t.test(mode, () => withDesktop((own) => writesWholeWords(own, mode, input, words)));
  }
});

test('the program ends with exit code 1 once its reader is gone', readerWatch, async (t) => {
  await t.test('at its next word', () => withDesktop(async (desktop) => {
                                     const running = desktop.spawn(['--mode', 'mouse']);
                                     await desktop.warmUp(running, ['click', '1']);
                                     running.child.stdout.destroy();
                                     await desktop.xdotool('click', '1');
                                     await sleep(300);
                                     await desktop.xdotool('click', '1');
                                     assert.deepStrictEqual(
                                         await running.exited, {code: 1, signal: null});
                                   }));
  await t.test('without any input, within a few seconds', async () => {
    // pipe_host.exe holds a Windows pipe's reading end, as a Windows host does, and closes it.
    const hosted = await desktop.run(
        ['2500', `${windowsPath(program)} --mode keyboard`], hostProgram('pipe_host'));
    assert.match(hosted.stdout, /^exit 1 after \d+ ms\r?\n$/);
    const ms = Number(/after (\d+) ms/.exec(hosted.stdout)[1]);
    assert.ok(ms < 5000, `ended ${ms} ms after its reader`);
  });
});

test(
    'a removed hook is set again, new before old; input that went elsewhere is no removal',
    async () => {
      const result = await desktop.run([], hostProgram('hook_removal_test'));
      assert.deepStrictEqual([result.code, result.stdout], [0, 'ok\n'], result.stderr);
    });
