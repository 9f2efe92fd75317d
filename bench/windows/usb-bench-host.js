'use strict';
// The benchmark's Node.js side under Wine (Node.js for Windows). Arguments: result file, addon,
// bare listener, sender, number of arrivals per receiver, number of start-up rounds.
// 1. Start-up with the devices present: start() then stop() (which waits for the first pass over
//    every device), against the listener's own listing with names, interleaved round by round.
// 2. Arrivals: the addon's callback and the listener each note when a device's names reached
//    them; the sender notes when it sent the message. All times: QueryPerformanceCounter in ns.
const fs = require('fs');
const { spawn, spawnSync } = require('child_process');

const [resultFile, addonFile, listener, sender, arrivals, rounds] = process.argv.slice(2);
const folder = require('path').win32.dirname(resultFile);
const file = (name) => `${folder}\\${name}`;
const write = (object) => fs.writeFileSync(resultFile, JSON.stringify(object));

function exited(child) {
  return new Promise((resolve) => child.on('exit', (code) => resolve(code)));
}

async function main() {
  const module = { exports: {} };
  process.dlopen(module, addonFile);
  const addon = module.exports;

  const startUp = { addon: [], listener: [] };
  for (let round = 0; round < Number(rounds); ++round) {
    const begin = process.hrtime.bigint();
    addon.start(() => {});
    addon.stop();
    startUp.addon.push(Number(process.hrtime.bigint() - begin));
    spawnSync(listener, ['enumerate', file('enumerate.txt')], { stdio: 'ignore' });
    const [count, ns] = fs.readFileSync(file('enumerate.txt'), 'utf8').trim().split('\t');
    startUp.listener.push(Number(ns));
    startUp.devices = Number(count);
  }

  const received = [];
  addon.start(({ deviceName, manufacturer }) =>
    received.push([`${deviceName}|${manufacturer}`, process.hrtime.bigint().toString()]));
  const listening = spawn(listener, ['listen', file('listener.txt')], { stdio: 'ignore' });
  const sending = spawn(sender, [arrivals, file('sent.txt')], { stdio: 'ignore' });
  const [sendCode, listenCode] = await Promise.all([exited(sending), exited(listening)]);
  addon.stop();
  const lines = (name) => fs.readFileSync(file(name), 'utf8').split('\n').filter(Boolean)
    .map((line) => line.split('\t'));
  write({
    startUp,
    sendCode,
    listenCode,
    sent: lines('sent.txt'),
    listener: lines('listener.txt'),
    addon: received,
  });
}

main().catch((error) => write({ failure: String(error && error.stack) }));
