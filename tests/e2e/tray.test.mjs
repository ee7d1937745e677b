// The tray in the real shell: a fake status-notifier host on the session bus (tests/e2e/
// sni_watcher.py, a python3-dbusmock template) sees the icon register; its menu is read and clicked
// over dbusmenu as a desktop would; Quit, the middle click, and no host at all.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startWatcher, stopWatcher, registrations, trayOf, menuItems, labels, clickTray, gdbus } from './tray-bus.mjs';
import { freshHome, launch, waitFor, visibleWindows, sleep, startSession, startWindowManager, closeByKeys, within } from './driver.mjs';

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

test('Keluar after a start in the tray ends the process with 0; its sticky windows come back next time; a middle click opens', async () => {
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
    clickTray(tray, 'Keluar');
    let r = await exitOf(proc);
    assert.equal(r.code, 0, proc.out.stderr.slice(-2000));
    assert.equal(readNotes(dataDir).find((n) => n.id === 'tetap').st.open, true, 'open at Quit stays open');

    proc = launch(['--hidden'], { env });
    tray = await trayOf(proc.pid);
    await waitFor(() => visibleWindows('Tetap · Dovira').length === 1, { timeout: 150000, message: 'the sticky window again' });
    assert.deepEqual(visibleWindows('^Dovira'), []);
    gdbus('--dest', tray.name, '--object-path', tray.item, '--method', 'org.kde.StatusNotifierItem.SecondaryActivate', '0', '0');
    await waitFor(() => visibleWindows('^Dovira').length >= 1, { message: 'the main window after a middle click' });
    await waitFor(() => /dovira-load main dovira:\/\/localhost\/index\.html/.test(proc.out.stderr), { timeout: 150000, message: 'main page' });
    clickTray(tray, 'Keluar');
    r = await exitOf(proc);
    assert.equal(r.code, 0, proc.out.stderr.slice(-2000));
  } finally {
    if (proc) await stop(proc);
    stopWatcher();
  }
});

test('without a tray host, closing the last window ends the process even with a reminder ahead', async () => {
  const { env, dataDir } = freshHome();
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(join(dataDir, 'notes.json'), JSON.stringify({ cfg: {}, v: 1, notes: [
    { id: 'nanti', title: 'Nanti', rem: { at: Date.now() + 3600e3 } }] }));
  const wm = await startWindowManager(env);
  const proc = launch([], { env });
  try {
    await waitFor(() => visibleWindows('Dovira', proc.pid).length === 1, { message: 'main window' });
    await sleep(3000);
    const [win] = visibleWindows('Dovira', proc.pid);
    await closeByKeys(win, 'main', () => proc.out.stderr);
    const r = await exitOf(proc);
    assert.equal(r.code, 0, proc.out.stderr.slice(-2000));
  } finally {
    wm.stop();
    await stop(proc);
  }
});
