'use strict';
// A host under Node.js for Windows that uses the installed package, run by wrapper.test.js.
// Node's standard streams do not work on the pipes Wine gives it, so it writes what happens as
// JSON lines to a result file, and takes its one command ("stop") from a command file.
//   node.exe windows_host.js RESULT_FILE COMMAND_FILE SCENARIO [PROGRAM]
// Scenarios: check, bad-mode, stop (monitors until told to stop), host-exit (exits at the first
// word), host-killed (monitors until it is killed), hidden (the wrapper's check() and monitor()
// run PROGRAM, a stand-in that answers "granted" when started without a window).
const fs = require('fs');
const inputMonitor = require('quorvel-input-monitor');

const [resultFile, commandFile, scenario, standIn] = process.argv.slice(2);
const record = (entry) => fs.appendFileSync(resultFile, `${JSON.stringify(entry)}\n`);

function watch(activity) {
  record({pid: activity.pid, path: inputMonitor.path});
  activity.on('activity', (word) => {
    record({activity: word});
    if (scenario === 'host-exit') process.exit(0);
  });
  activity.on('exit', (exit) => record({exit}));
}

if (scenario === 'check') {
  inputMonitor.check().then(
      (word) => record({check: word, path: inputMonitor.path}),
      (error) => record({error: error.message}));
} else if (scenario === 'hidden') {
  const {check, monitor} = require('quorvel-input-monitor/monitor');
  check(standIn).then((word) => record({check: word}), (error) => record({error: error.message}));
  monitor(standIn, 'mouse').on('activity', (word) => record({monitor: word}));
} else if (scenario === 'bad-mode') {
  watch(inputMonitor.monitor('trackpad'));
} else {
  const activity = inputMonitor.monitor('mouse');
  watch(activity);
  const poll = setInterval(() => {
    if (!fs.existsSync(commandFile)) return;
    clearInterval(poll);
    activity.stop();
  }, 100);
  activity.on('exit', () => clearInterval(poll));
}
