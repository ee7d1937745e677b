// Notes and reminders in the real shell, driven through the page's bridge, with a fake desktop
// notification service on the session bus (python3-dbusmock) that logs every call it gets.
// Pages are driven on the quiet asset /VERSION, so the office page's own notes do not mix in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, existsSync, mkdirSync, rmdirSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, freshHome, startSession, waitFor, sleep, within } from './driver.mjs';

const QUIET = 'dovira://localhost/VERSION';
const FAKETIME_LIB = '/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1';
const ok = (value) => ({ ok: true, value });
const fail = (error) => ({ ok: false, error });

// The fake notification service: its log, and a way to make Notify hang.
let daemon, callsLog;
async function startDaemon(dir) {
  callsLog = join(dir, `calls-${Date.now()}.log`);
  daemon = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', 'notification_daemon', '-l', callsLog],
    { stdio: 'ignore' });
  await waitFor(() => { try { busCall('org.freedesktop.Notifications.GetCapabilities'); return true; } catch { return false; } },
    { message: 'notification service' });
}
function stopDaemon() { try { daemon?.kill('SIGKILL'); } catch { /* gone */ } }
function busCall(method, ...args) {
  return execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.Notifications', '--object-path',
    '/org/freedesktop/Notifications', '--method', method, '--', ...args], { encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] });
}
function notifyCalls() {
  if (!existsSync(callsLog)) return [];
  return readFileSync(callsLog, 'utf8').split(/\n(?=\d+\.\d+ )/).filter((l) => / Notify /.test(l));
}
const rang = (summary, body) => notifyCalls().filter((l) => l.includes(`"${summary}" "${body}"`));

// Keeps the shell's events in the page: window.__ev[name] = [{ ...payload, t }].
async function recordEvents(s) {
  await s.exec(`window.__ev = { alarm: [], 'alarm-stop': [], 'notes-changed': [] };
    for (const name of Object.keys(window.__ev))
      window.__SHELL__.event.listen(name, (e) => window.__ev[name].push({ ...e.payload, t: Date.now() }));`);
}
const events = (s, name) => s.exec('return window.__ev[arguments[0]]', [name]);
const pageNow = (s) => s.exec('return Date.now()');

// A tray host (tests/e2e/sni_watcher.py), as most desktops run one.
let trayHost;
function startTrayHost() {
  trayHost = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', join(ROOT, 'tests', 'e2e', 'sni_watcher.py')],
    { stdio: 'ignore' });
}

let home, tmp;
before(async () => {
  tmp = freshHome().home;
  await startDaemon(tmp);
  startTrayHost();
});
after(() => { stopDaemon(); try { trayHost?.kill('SIGKILL'); } catch { /* gone */ } });

test('note commands, events, alarms and keeping running', async (t) => {
  const fresh = freshHome();
  home = fresh;
  const s = await startSession({ env: fresh.env });
  t.after(() => within(s.close(), 10000));
  await s.navigate(QUIET);
  await recordEvents(s);
  const notesFile = join(fresh.dataDir, 'notes.json');

  // The store and its limits.
  assert.deepEqual(await s.invoke('notes_load').then((r) => ({ ...r, value: { ...r.value, now: typeof r.value.now } })),
    ok({ cfg: {}, notes: [], now: 'number' }));
  assert.deepEqual(await s.invoke('note_put', { note: { id: 'a b' } }), fail('Catatan tidak valid'));
  assert.deepEqual(await s.invoke('note_put', { note: [1] }), fail('Catatan tidak valid'));
  assert.deepEqual(await s.invoke('note_put', {}),
    fail('invalid args `note` for command `note_put`: command note_put missing required key note'));
  assert.deepEqual(await s.execAsync(`return await window.__SHELL__.core.invoke('note_put',
    { note: { id: 'big', html: 'x'.repeat(8388608) } }).then(() => 'stored', (e) => e)`), 'Catatan terlalu besar (gambar terlalu banyak)');
  assert.deepEqual(await s.invoke('notes_cfg', { cfg: [1, 2] }), fail('Pengaturan tidak valid'));
  assert.equal(existsSync(notesFile), false, 'refused changes write nothing');
  assert.deepEqual(await s.invoke('note_put', { note: { id: 'n1', title: 'Satu', st: { open: true, x: 40.0 }, z: 1 } }), ok(null));
  assert.deepEqual(await s.invoke('note_put', { note: { id: 'n1', title: 'Satu!', st: { open: false, x: 999 } } }), ok(null));
  assert.equal(readFileSync(notesFile, 'utf8'), '{"cfg":{},"notes":[{"id":"n1","st":{"open":false,"x":40},"title":"Satu!"}],"v":1}');
  assert.deepEqual(await s.invoke('note_del', { id: 'n1' }), ok(null));
  const changed = await events(s, 'notes-changed');
  assert.deepEqual(changed.map(({ t: _, ...p }) => p), [
    { from: 'main', note: { id: 'n1', title: 'Satu', st: { open: true, x: 40 }, z: 1 }, del: null },
    { from: 'main', note: { id: 'n1', title: 'Satu!', st: { open: false, x: 40 } }, del: null },
    { from: 'main', note: null, del: 'n1' },
  ]);

  // A reminder due in 3 s rings once, with its title and (escaped) body, within 1.5 s.
  const at = (await pageNow(s)) + 3000;
  assert.deepEqual(await s.invoke('note_put', { note: { id: 'r1', title: 'Rapat <b>', text: 'Bawa & laptop', rem: { at } } }), ok(null));
  const [alarm] = await waitFor(async () => { const a = await events(s, 'alarm'); return a.length ? a : null; },
    { timeout: 8000, message: 'alarm event' });
  assert.equal(alarm.id, 'r1');
  assert.equal(alarm.to, 'main');
  assert.ok(alarm.t >= at && alarm.t <= at + 1500, `rang ${alarm.t - at} ms after its time`);
  await waitFor(() => rang('Pengingat · Rapat <b>', 'Bawa &amp; laptop').length === 1, { message: 'the notification' });
  await sleep(2500);
  assert.equal((await events(s, 'alarm')).length, 1, 'rings once');
  assert.equal(rang('Pengingat · Rapat <b>', 'Bawa &amp; laptop').length, 1);
  assert.deepEqual(await s.invoke('alarms_pending'), ok({ missed: [], ringing: ['r1'] }));
  assert.deepEqual(await s.invoke('alarm_stop', { id: 'r1' }), ok(null));
  assert.deepEqual(await s.invoke('alarm_stop', { id: 'never' }), ok(null));
  assert.deepEqual((await events(s, 'alarm-stop')).map((e) => e.id), ['r1', 'never']);
  assert.deepEqual(await s.invoke('alarms_pending'), ok({ missed: [], ringing: [] }));

  // Another window hears of changes with the causing window's label; while it is visible, a
  // closing window need not stay.
  const mainHandle = await s.cmd('GET', '/window');
  const before = await s.cmd('GET', '/window/handles');
  assert.deepEqual(await s.invoke('new_window'), ok(null));
  const other = await waitFor(async () => (await s.cmd('GET', '/window/handles')).find((h) => !before.includes(h)), { message: 'w1' });
  await s.cmd('POST', '/window', { handle: other });
  await s.waitReady(60000).catch(async (e) => {
    throw new Error(e.message + ': ' + await s.exec('return location.href + " " + document.readyState + " " + document.title'));
  });
  await s.navigate(QUIET);
  await recordEvents(s);
  await s.cmd('POST', '/window', { handle: mainHandle });
  assert.deepEqual(await s.invoke('note_put', { note: { id: 'later', rem: { at: (await pageNow(s)) + 3600e3 } } }), ok(null));
  assert.deepEqual(await s.invoke('notes_cfg', { cfg: {} }), ok(null));
  assert.deepEqual(await s.invoke('keep_running'), ok(false), 'w1 is visible');
  await s.cmd('POST', '/window', { handle: other });
  const heard = await events(s, 'notes-changed');
  assert.deepEqual(heard.map((e) => [e.from, e.note && e.note.id]), [['main', 'later']]);
  await s.exec('setTimeout(() => window.__SHELL__.window.getCurrent().destroy(), 100); return true');
  await s.cmd('POST', '/window', { handle: mainHandle });
  await waitFor(async () => (await s.invoke('focus_window', { label: 'w1' })).value === false, { message: 'w1 gone' });
  assert.deepEqual(await s.invoke('note_del', { id: 'later' }), ok(null));

  // keep_running: only with a reminder ahead and the tray allowed; the notice comes once.
  const notice = () => rang('Dovira', 'Dovira tetap berjalan di tray agar pengingat bisa berbunyi.').length;
  assert.deepEqual(await s.invoke('note_put', { note: { id: 'never', rem: { at: 1e300 } } }), ok(null));
  assert.deepEqual(await s.invoke('keep_running'), ok(false), 'a time no Date holds is no reminder');
  assert.deepEqual(await s.invoke('note_put', { note: { id: 'later', rem: { at: (await pageNow(s)) + 3600e3 } } }), ok(null));
  assert.deepEqual(await s.invoke('notes_cfg', { cfg: { tray: false } }), ok(null));
  assert.deepEqual(await s.invoke('keep_running'), ok(false), 'tray off');
  assert.deepEqual(await s.invoke('notes_cfg', { cfg: { lang: 'fr' } }), ok(null));
  assert.deepEqual(await s.invoke('keep_running'), ok(true));
  assert.deepEqual(await s.invoke('keep_running'), ok(true));
  await waitFor(() => notice() === 1, { message: 'tray notice' });
  await sleep(500);
  assert.equal(notice(), 1, 'the notice is shown once');
  assert.match(readFileSync(notesFile, 'utf8'), /^\{"cfg":\{"lang":"fr","trayInfo":true\},/);
  assert.deepEqual(await s.invoke('quit_cancel'), ok(null));

  // A hung notification service delays neither keep_running nor the alarm event.
  busCall('org.freedesktop.DBus.Mock.AddMethod', 'org.freedesktop.Notifications', 'Notify', 'susssasa{sv}i', 'u',
    'import time; time.sleep(12); ret = 1');
  const at1 = (await pageNow(s)) + 1500, at2 = at1 + 1500;
  assert.deepEqual(await s.invoke('note_put', { note: { id: 'a1', title: 'Satu', rem: { at: at1 } } }), ok(null));
  assert.deepEqual(await s.invoke('note_put', { note: { id: 'a2', title: 'Dua', rem: { at: at2 } } }), ok(null));
  await waitFor(() => rang('Pengingat · Satu', 'Dovira').length === 1, { message: 'Notify that hangs' });
  assert.deepEqual(await s.invoke('notes_cfg', { cfg: {} }), ok(null), 'the notice is due again');
  const t0 = Date.now();
  assert.deepEqual(await s.invoke('keep_running'), ok(true));
  assert.ok(Date.now() - t0 < 1000, `keep_running took ${Date.now() - t0} ms`);
  const a2 = await waitFor(async () => (await events(s, 'alarm')).find((e) => e.id === 'a2'), { timeout: 6000, message: 'a2 alarm' });
  assert.ok(a2.t <= at2 + 1500, `a2 rang ${a2.t - at2} ms after its time`);
});

test('start-up: recent past rings, older is missed; a clock jump rings what became due', async (t) => {
  // The notification service is fresh (the last one may still be asleep).
  stopDaemon();
  await startDaemon(tmp);
  const clock = join(tmp, 'clock.txt');
  // A stopped clock: the shell starts at exactly X, whatever its start-up costs.
  writeFileSync(clock, '2026-06-01 10:00:00\n');
  const X = new Date(2026, 5, 1, 10, 0, 0).getTime();  // the fake clock reads local time
  const fresh = freshHome({ LD_PRELOAD: FAKETIME_LIB, FAKETIME_TIMESTAMP_FILE: clock, FAKETIME_NO_CACHE: '1',
    FAKETIME_DONT_FAKE_MONOTONIC: '1' });
  mkdirSync(fresh.dataDir, { recursive: true });
  const rem = (id, at) => ({ id, title: id, text: `isi ${id}`, rem: { at } });
  writeFileSync(join(fresh.dataDir, 'notes.json'), JSON.stringify({ cfg: {}, notes: [
    rem('p59', X - 59000), rem('p61', X - 61000), rem('jump', X + 120000), rem('far', X + 3600e3)], v: 1 }));
  const s = await startSession({ env: fresh.env });
  t.after(() => within(s.close(), 10000));
  await s.navigate(QUIET);
  await recordEvents(s);
  await waitFor(() => rang('Pengingat · p59', 'isi p59').length === 1, { message: 'p59 rings at start' });
  assert.deepEqual(await s.invoke('alarms_pending'), ok({ missed: ['p61'], ringing: ['p59'] }));
  assert.deepEqual(await s.invoke('alarms_pending'), ok({ missed: [], ringing: ['p59'] }));
  assert.equal(rang('Pengingat · p61', 'isi p61').length, 0);

  writeFileSync(clock, '2026-06-01 10:05:00\n');
  const alarm = await waitFor(async () => (await events(s, 'alarm')).find((e) => e.id === 'jump'),
    { timeout: 5000, message: 'the reminder that became due' });
  assert.equal(alarm.to, 'main');
  await waitFor(() => rang('Pengingat · jump', 'isi jump').length === 1, { message: 'jump notification' });
  assert.equal(rang('Pengingat · far', 'isi far').length, 0);
});

// A process that has ended (a zombie its parent has not reaped counts as ended).
function running(pid) {
  try { return !/^\d+ \(.*\) Z/s.test(readFileSync(`/proc/${pid}/stat`, 'utf8')); } catch { return false; }
}

// Notes the shell could not write stay in memory, and the thread tries again every few seconds; a
// termination signal or the last window closing before that retry must still write them.
test('unsaved notes are written when the shell is ended by a signal or its last window closes', async () => {
  for (const end of ['SIGTERM', 'last window']) {
    const fresh = freshHome();
    const s = await startSession({ env: fresh.env });
    try {
      await s.navigate(QUIET);
      const [pid] = execFileSync('pgrep', ['-P', String(s.driver.pid)], { encoding: 'utf8' }).split('\n').map(Number);
      const notesFile = join(fresh.dataDir, 'notes.json');
      // A folder where notes.json belongs: the write fails and the note is held in memory only.
      mkdirSync(notesFile);
      const put = await s.invoke('note_put', { note: { id: 'tetap', title: 'Jangan hilang' } });
      assert.match(put.error, /^Catatan tidak bisa disimpan: /, end);
      rmdirSync(notesFile);
      if (end === 'SIGTERM') process.kill(pid, 'SIGTERM');
      else await s.exec('setTimeout(() => window.__SHELL__.window.getCurrent().destroy(), 20); return true');
      await waitFor(() => !running(pid), { timeout: 10000, message: `the shell ending (${end})` });
      assert.equal(existsSync(notesFile) && readFileSync(notesFile, 'utf8'),
        '{"cfg":{},"notes":[{"id":"tetap","title":"Jangan hilang"}],"v":1}', end);
    } finally {
      await within(s.close(), 10000);
    }
  }
});
