#!/usr/bin/env node
'use strict';
// What a host application does with quorvel-input-monitor (copied into the test project):
//   input_host.js check          prints what check() resolves to
//   input_host.js --mode MODE    prints every word of monitor(MODE), then why it ended (JSON);
//                                when its standard input closes it calls stop()
const inputMonitor = require('quorvel-input-monitor');

if (process.argv[2] === 'check') {
  inputMonitor.check().then((word) => console.log(word));
} else {
  const activity = inputMonitor.monitor(process.argv[3]);
  activity.on('activity', (word) => console.log(word));
  activity.on('exit', (exit) => {
    console.log(JSON.stringify(exit));
    process.stdin.destroy();
  });
  process.stdin.on('end', () => activity.stop());
  process.stdin.resume();
}
