// The tray in the real shell: a fake status-notifier host on the session bus (tests/e2e/
// sni_watcher.py, a python3-dbusmock template) sees the icon register; its menu is read and clicked
// over dbusmenu as a desktop would; Quit, the middle click, and no host at all.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startWatcher, stopWatcher, registrations, trayOf, menuItems, labels, clickTray, gdbus } from './tray-bus.mjs';
import { startNotifications, FAKETIME_LIB } from './notify-bus.mjs';
import { freshHome, launch, waitFor, visibleWindows, startSession, startWindowManager, closeByKeys, within } from './driver.mjs';

const readNotes = (dataDir) => JSON.parse(readFileSync(join(dataDir, 'notes.json'), 'utf8')).notes;

async function stop(proc) {
  if (proc.child.exitCode === null) proc.child.kill('SIGTERM');
  await proc.exited;
}
const exitOf = (proc, ms = 20000) => within(proc.exited, ms, { code: 'timeout' });

test('the tray registers; its menu in Indonesian, in English after a language change; a new sticky note from it', async () => {
  const { env, home, dataDir } = freshHome();
  await startWatcher(home);
  const s = await startSession({ env });
  try {
    await s.navigate('dovira://localhost/VERSION');
    const [pid] = execFileSync('pgrep', ['-P', String(s.driver.pid)], { encoding: 'utf8' }).split('\n').map(Number);
    const tray = await trayOf(pid);
    assert.equal(tray.item, '/org/ayatana/NotificationItem/dovira');
    assert.equal(registrations().length, 1);
    assert.deepEqual(labels(tray), ['Buka Dovira', 'Catatan', 'Catatan tempel baru', 'Keluar']);
    assert.deepEqual(menuItems(tray).map((i) => i.separator), [false, false, false, true, false]);
    const icon = gdbus('--dest', tray.name, '--object-path', tray.item, '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'IconName');
    assert.match(icon, /dovira-tray\.png/);
    // The tooltip, asked alone and with every property as a host does.
    const prop = (name) => gdbus('--dest', tray.name, '--object-path', tray.item, '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', name);
    assert.equal(prop('ToolTip').trim(), "(<('', @a(iiay) [], 'Dovira', '')>,)");
    const all = gdbus('--dest', tray.name, '--object-path', tray.item, '--method', 'org.freedesktop.DBus.Properties.GetAll', 'org.kde.StatusNotifierItem');
    assert.match(all, /'ToolTip': <\('', @a\(iiay\) \[\], 'Dovira', ''\)>/);
    assert.match(all, /'Id': <'dovira'>/);
    assert.match(prop('Title'), /'Dovira'/);

    assert.deepEqual(await s.invoke('notes_cfg', { cfg: { lang: 'en' } }), { ok: true, value: null });
    await waitFor(() => labels(tray)[0] === 'Open Dovira', { message: 'English menu' });
    assert.deepEqual(labels(tray), ['Open Dovira', 'Notes', 'New sticky note', 'Quit']);
    assert.deepEqual(await s.invoke('notes_cfg', { cfg: { lang: 'ms' } }), { ok: true, value: null });
    await waitFor(() => labels(tray)[1] === 'Nota', { message: 'Malay menu' });
    assert.deepEqual(labels(tray), ['Buka Dovira', 'Nota', 'Nota lekat baharu', 'Keluar']);

    // With a tray to come back to, a closing window with a reminder ahead stays in it.
    assert.deepEqual(await s.invoke('note_put', { note: { id: 'later', rem: { at: Date.now() + 3600e3 } } }), { ok: true, value: null });
    assert.deepEqual(await s.invoke('keep_running'), { ok: true, value: true });

    clickTray(tray, 'Nota lekat baharu');
    await waitFor(() => visibleWindows('Catatan tempel · Dovira').length === 1, { timeout: 150000, message: 'the new sticky window' });
    const made = readNotes(dataDir).find((n) => /^n\d+$/.test(n.id));
    assert.ok(made, 'the new note is stored');
    assert.deepEqual({ ...made, id: 'n', created: 0, upd: 0, st: { open: made.st.open, top: made.st.top } },
      { id: 'n', title: '', html: '', color: 'yellow', labels: [], created: 0, upd: 0, st: { open: true, top: true } });
    assert.equal(made.created, made.upd);
  } finally {
    await within(s.close(), 10000);
    stopWatcher();
  }
});

test('Keluar after a start in the tray ends the process with 0; its sticky windows come back next time; a middle or a left click opens', async () => {
  const { env, home, dataDir } = freshHome({ DOVIRA_TRACE_TRAY: '1', DOVIRA_TRACE_LOAD: '1' });
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(join(dataDir, 'notes.json'), JSON.stringify({ cfg: {}, v: 1, notes: [
    { id: 'tetap', title: 'Tetap', html: '<p>a</p>', st: { open: true } }] }));
  await startWatcher(home);
  let proc = null;
  try {
    proc = launch(['--hidden'], { env });
    let tray = await trayOf(proc.pid);
    // Registered soon after the main window (the tray is built right after it).
    const built = Number((await waitFor(() => /dovira-tray built (\d+)/.exec(proc.out.stderr), { message: 'tray built' }))[1]);
    const connected = Number((await waitFor(() => /dovira-tray connected (\d+)/.exec(proc.out.stderr), { message: 'tray connected' }))[1]);
    console.log(`tray registered ${((connected - built) / 1000).toFixed(0)} ms after the main window`);
    await waitFor(() => visibleWindows('Tetap · Dovira').length === 1, { timeout: 150000, message: 'the sticky window' });
    // The main window's page has started (it was never shown).
    await waitFor(() => /dovira-load main dovira:\/\/localhost\/index\.html/.test(proc.out.stderr), { timeout: 150000, message: 'main page' });
    assert.deepEqual(visibleWindows('^Dovira'), []);
    // A middle click (the host's SecondaryActivate) opens it.
    gdbus('--dest', tray.name, '--object-path', tray.item, '--method', 'org.kde.StatusNotifierItem.SecondaryActivate', '0', '0');
    await waitFor(() => visibleWindows('^Dovira').length >= 1, { message: 'the main window after a middle click' });
    clickTray(tray, 'Keluar');
    let r = await exitOf(proc);
    assert.equal(r.code, 0, proc.out.stderr.slice(-2000));
    assert.equal(readNotes(dataDir).find((n) => n.id === 'tetap').st.open, true, 'open at Quit stays open');

    proc = launch(['--hidden'], { env });
    tray = await trayOf(proc.pid);
    await waitFor(() => visibleWindows('Tetap · Dovira').length === 1, { timeout: 150000, message: 'the sticky window again' });
    assert.deepEqual(visibleWindows('^Dovira'), []);
    // A left click (the host's Activate) opens it.
    gdbus('--dest', tray.name, '--object-path', tray.item, '--method', 'org.kde.StatusNotifierItem.Activate', '0', '0');
    await waitFor(() => visibleWindows('^Dovira').length >= 1, { message: 'the main window after a left click' });
    await waitFor(() => /dovira-load main dovira:\/\/localhost\/index\.html/.test(proc.out.stderr), { timeout: 150000, message: 'main page' });
    clickTray(tray, 'Keluar');
    r = await exitOf(proc);
    assert.equal(r.code, 0, proc.out.stderr.slice(-2000));
  } finally {
    if (proc) await stop(proc);
    stopWatcher();
  }
});

// A desktop without a tray (a stock GNOME session): a reminder set for later must still ring after
// the last window is closed. The window hides, the notice says so once as a desktop notification,
// and a click on a notification (or a second launch) brings the window back.
test('without a tray host, the last window hides while a reminder lies ahead; a notification click or a second launch brings it back',
  async () => {
  const clock = join(freshHome().home, 'clock.txt');
  writeFileSync(clock, '2026-06-01 10:00:00\n');
  const X = new Date(2026, 5, 1, 10, 0, 0).getTime();  // the fake clock reads local time
  const { env, home, dataDir } = freshHome({ DOVIRA_TRACE_LOAD: '1', LD_PRELOAD: FAKETIME_LIB, FAKETIME_TIMESTAMP_FILE: clock, FAKETIME_NO_CACHE: '1',
    FAKETIME_DONT_FAKE_MONOTONIC: '1' });
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(join(dataDir, 'notes.json'), JSON.stringify({ cfg: {}, v: 1, notes: [
    { id: 'segera', title: 'Segera', text: 'rapat', rem: { at: X + 600e3 } },
    { id: 'nanti', title: 'Nanti', text: 'pulang', rem: { at: X + 7200e3 } }] }));
  const notify = await startNotifications(home);
  const wm = await startWindowManager(env);
  const proc = launch([], { env });
  const shown = () => visibleWindows('Dovira', proc.pid).length === 1;
  const closeMain = async () => {
    const [win] = await waitFor(() => { const w = visibleWindows('Dovira', proc.pid); return w.length === 1 && w; }, { timeout: 150000, message: 'main window' });
    // The page takes close requests once it has loaded.
    await waitFor(() => /dovira-load main dovira:\/\/localhost\/index\.html/.test(proc.out.stderr), { timeout: 150000, message: 'main page' });
    await closeByKeys(win, 'main', () => proc.out.stderr);
    await waitFor(() => !shown(), { timeout: 30000, message: 'the window hidden' });
  };
  try {
    await closeMain();
    assert.equal(proc.child.exitCode, null, 'still running for the reminders ahead');
    const notice = 'Dovira tetap berjalan di tray agar pengingat bisa berbunyi.';
    await waitFor(() => notify.calls().some((c) => c.includes(`"Dovira" "${notice}"`)),
      { message: () => `the notice; notification service: ${notify.text()}; shell: ${proc.out.stderr.slice(-3000)}` });
    // The reminder rings while no window shows: its notification, and the window comes forward.
    writeFileSync(clock, '2026-06-01 10:10:01\n');
    await waitFor(() => notify.calls().some((c) => c.includes('"Pengingat · Segera" "rapat"')), { message: 'the reminder notification' });
    await waitFor(shown, { timeout: 30000, message: 'the window brought forward by the reminder' });
    const ringId = notify.calls().findIndex((c) => c.includes('"Pengingat · Segera"')) + 1;
    assert.match(notify.calls()[ringId - 1], /\["default", "Dovira"\]/, 'the notification can be clicked');

    // Hidden again (one reminder is still ahead), with no second notice; a click on the reminder's
    // notification opens Dovira.
    await closeMain();
    notify.emit('ActionInvoked', 'us', `[<uint32 ${ringId}>, <'default'>]`);
    await waitFor(shown, { timeout: 30000, message: 'the window after a click on the notification' });
    await closeMain();
    assert.equal(notify.calls().filter((c) => c.includes(notice)).length, 1, 'the notice is shown once');
    // A second launch brings it back too.
    const second = launch([], { env });
    assert.equal((await exitOf(second)).code, 0);
    await waitFor(shown, { timeout: 30000, message: 'the window after a second launch' });
  } finally {
    wm.stop();
    notify.stop();
    await stop(proc);
  }
});
