'use strict';
// Every way a host process can end while the monitor runs and devices keep arriving: no crash, no
// sanitizer report, no hang, and the exit code the process asked for.
const test = require('node:test');
const assert = require('node:assert/strict');
const {Testbed, Subject, waitUntil, preloadEnv} = require('./support/testbed.js');

// Each ending is tried this often: a monitor thread caught half-way through an event is a matter
// of timing.
const RUNS = 6;
// Events of plugged devices after which the process ends.
const EVENTS_BEFORE_THE_END = 3;
// Devices plugged and not yet reported, kept below the ten datagrams that the testbed's event
// socket holds, so that the monitor thread has work whenever the process decides to end...
const IN_FLIGHT = 4;
// ...and, once it has decided, still more arriving one after the other while it is on its way
// out, however long the host takes before exit() (printing an uncaught exception does).
const IN_FLIGHT_WHILE_ENDING = 8;
const ARRIVAL_GAP_MS = 5;
// A process that keeps taking devices without ending is broken too.
const MOST_DEVICES = 60;

// An exit handler of another library that takes its time (lingering_exit.cpp) keeps the process
// around after the addon's own exit handlers have run, while the monitor thread may still work.
const LINGERING = {LD_PRELOAD: `${preloadEnv().LD_PRELOAD}:${process.env.QV_LINGERING_EXIT}`};
// A process that ends through exit() leaves node's own heap unfreed, so LeakSanitizer would only
// report node itself; only the worker's ending tears an environment down and is checked for leaks.
const NO_LEAK_CHECK = {ASAN_OPTIONS: 'verify_asan_link_order=0:detect_leaks=0'};

const ENDINGS = [
  {how: 'callback', code: 7, expected: 7, what: 'process.exit() in the callback'},
  {how: 'timer', code: 8, expected: 8, what: 'process.exit() from a timer'},
  {how: 'exit-handler', code: 9, expected: 9, what: "process.exit() in an 'exit' handler"},
  {how: 'uncaught', code: 0, expected: 1, what: 'an uncaught exception'},
  {how: 'signal', code: 10, expected: 10, what: 'a signal handler that calls process.exit()'},
  {how: 'worker', code: 11, expected: 11, what: 'process.exit() in a worker', leaksChecked: true},
];

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts a process that monitors and ends by itself after a few events, and plugs devices until
// it has ended. Returns the process and the syspaths plugged.
async function endWhileDevicesArrive(testbed, root, {how, code, leaksChecked}) {
  const env = {...LINGERING, ...(leaksChecked ? {} : NO_LEAK_CHECK)};
  const args = [how, String(code), String(EVENTS_BEFORE_THE_END)];
  const subject = new Subject(testbed, 'ending.js', args, [], undefined, env);
  // Probes plugged before the monitor has listed the devices present go unreported, and each
  // costs a wait: start probing once the monitor is started.
  await waitUntil(() => {
    subject.refresh();
    return subject.replies.length > 0 || subject.out.exitCode !== undefined;
  }, 'the monitor to start');
  await subject.monitoring(testbed);
  const plugged = [];
  const ended = () => subject.out.exitCode !== undefined;
  const ending = () => subject.deviceEvents.length >= EVENTS_BEFORE_THE_END;
  const room = () => plugged.length - subject.deviceEvents.length <
      (ending() ? IN_FLIGHT_WHILE_ENDING : IN_FLIGHT);
  while (!ended()) {
    assert.ok(plugged.length < MOST_DEVICES, `still running after ${plugged.length} devices`);
    if (room()) {
      plugged.push(await testbed.addUsb({parent: root, product: 'Arriving', manufacturer: 'Acme'}));
      if (ending()) await pause(ARRIVAL_GAP_MS);
    } else {
      // A process that hangs on its way out takes no more events: this times out.
      await waitUntil(() => ended() || room(), `the end by ${how} or its next event`);
    }
  }
  return {subject, plugged};
}

for (const ending of ENDINGS) {
  test(`${ending.what}, with devices arriving`, async (t) => {
    const testbed = await Testbed.create();
    t.after(() => testbed.close());
    const root = await testbed.addUsb({name: 'usb3'});
    for (let run = 0; run < RUNS; ++run) {
      const {subject, plugged} = await endWhileDevicesArrive(testbed, root, ending);
      const {exitCode, stderr} = subject.out;
      assert.equal(exitCode, ending.expected, `run ${run}: ${stderr}`);
      assert.doesNotMatch(stderr, /Sanitizer|runtime error/, `run ${run}`);
      if (ending.how === 'uncaught') assert.match(stderr, /qv-test: nobody catches this/);
      // The next process lists what is present: keep that short.
      for (const syspath of plugged) await testbed.remove(syspath);
    }
  });
}
