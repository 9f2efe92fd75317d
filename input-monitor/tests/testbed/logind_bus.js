'use strict';
// A stand-in for logind on the system bus of a program's private /run: a dbus-daemon of its own
// with python3-dbusmock's logind template, holding the sessions that logind's records under /run
// name. Only what the records cannot say lives there: each session's LockedHint. Both helpers are
// started by the program's shell before it becomes the program, and die with it.

const {execFile} = require('child_process');
const fs = require('fs');
const path = require('path');
const {promisify} = require('util');

const run = promisify(execFile);

const SOCKET = '/run/dbus/system_bus_socket';
const CALL_LOG = '/run/qv-logind-calls.log';
const LOGIND = 'org.freedesktop.login1';
// Debian's own Python, which python3-dbusmock is installed for.
const PYTHON = '/usr/bin/python3';
const SETUP_ROUNDS = 1500;  // 20 ms apart: the helpers have half a minute to come up

const CONFIG = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=${SOCKET}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
`;

// The sessions logind would know: each seat's active session (named c<uid> in the seat's
// record) and the sessions listed; a session without a seat stands on a seat of the stand-in's
// own, since the template puts every session on one.
function standInSessions(seats, sessions) {
  const all = {};
  for (const [seat, uid] of Object.entries(seats))
    if (uid !== null) all[`c${uid}`] = {uid, seat};
  for (const [id, session] of Object.entries(sessions || {}))
    all[id] = {uid: session.uid, seat: session.seat || ''};
  return Object.entries(all).map(([id, {uid, seat}]) => ({id, uid, seat: seat || 'seat_none'}));
}

// The shell steps that start the bus and the stand-in in the private /run and wait for both;
// `files` is a folder every user may read, for the bus's configuration; the helpers' process ids
// go to `pidFile`. They die with the program where it may signal them (root); stopHelpers ends
// them in every case.
function logindBusSteps(files, pidFile, seats, sessions) {
  const config = path.join(files, 'logind-bus.conf');
  fs.writeFileSync(config, CONFIG);
  const helper = 'env -u LD_PRELOAD -u DBUS_SYSTEM_BUS_ADDRESS setpriv --pdeathsig KILL';
  const plain = 'env -u LD_PRELOAD -u DBUS_SYSTEM_BUS_ADDRESS';
  // Each step a group of its own: the caller joins steps with &&.
  const waitFor = (condition) => `{ n=0; until ${condition}; do n=$((n+1)); ` +
      `[ $n -lt ${SETUP_ROUNDS} ] || exit 97; sleep 0.02; done; }`;
  const background = (command) =>
      `{ ${command} </dev/null >/dev/null 2>&1 & echo $! >> '${pidFile}'; }`;
  const steps = [
    'unset DBUS_SYSTEM_BUS_ADDRESS',
    'mkdir -p /run/dbus',
    background(`${helper} dbus-daemon --config-file='${config}' --nofork --nopidfile`),
    waitFor(`[ -S ${SOCKET} ]`),
    background(`${helper} ${PYTHON} -m dbusmock --system -t logind -l ${CALL_LOG}`),
    waitFor(
        `${plain} dbus-send --system --print-reply --dest=org.freedesktop.DBus / ` +
        `org.freedesktop.DBus.GetNameOwner string:${LOGIND} >/dev/null 2>&1`),
  ];
  for (const session of standInSessions(seats, sessions))
    steps.push(`${plain} dbus-send --system ${addSessionArguments(session).join(' ')} >/dev/null`);
  return steps;
}

function addSessionArguments({id, uid, seat}) {
  return [
    '--print-reply', `--dest=${LOGIND}`, '/org/freedesktop/login1',
    'org.freedesktop.DBus.Mock.AddSession', `string:${id}`, `string:${seat}`, `uint32:${uid}`,
    `string:user${uid}`, 'boolean:true'
  ];
}

// dbus-send on the bus of the program whose root is `root` (/proc/<pid>/root).
function sendOnBus(root, args) {
  const address = `unix:path=${path.join(root, SOCKET)}`;
  return run(
      'dbus-send', ['--system', ...args],
      {env: {PATH: process.env.PATH, DBUS_SYSTEM_BUS_ADDRESS: address}});
}

// Makes the stand-in know the session that a seat's record names active from now on (c<uid>),
// as logind knows every session it records.
async function addSeatSession(root, seat, uid) {
  if (uid === null) return;
  await sendOnBus(root, addSessionArguments({id: `c${uid}`, uid, seat})).catch((error) => {
    if (!/SessionExists/.test(error.message)) throw error;
  });
}

// Sets a session's LockedHint, as a locker tells logind, on the bus of the program whose root is
// `root`, and resolves once the program has read the hint again.
async function setLockedHint(root, id, locked) {
  const object = `/org/freedesktop/login1/session/${id}`;
  const log = path.join(root, CALL_LOG);
  const reads = () =>
      fs.readFileSync(log, 'utf8')
          .split('\n')
          .filter((line) => line.endsWith(`Get ${object} ${LOGIND}.Session.LockedHint`))
          .length;
  const before = reads();
  await sendOnBus(root, [
    '--print-reply', `--dest=${LOGIND}`, object, `${LOGIND}.Session.SetLockedHint`,
    `boolean:${locked}`
  ]);
  const deadline = Date.now() + 20000;
  while (reads() === before) {
    if (Date.now() > deadline) throw new Error('the program never read the lock again');
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// Ends the helpers that logindBusSteps started, once their program has ended.
function stopHelpers(pidFile) {
  let pids = [];
  try {
    pids = fs.readFileSync(pidFile, 'utf8').split('\n').filter(Boolean).map(Number);
    fs.rmSync(pidFile);
  } catch {
    return;  // none started
  }
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone with the program
    }
  }
}

module.exports = {
  addSeatSession,
  stopHelpers,
  logindBusSteps,
  setLockedHint
};
