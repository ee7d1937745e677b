// Interface languages in the real shell: a switch by the flags relabels the tray (through the notes
// settings), reaches the sticky-note windows and the other document windows (web storage's "storage"
// event between views of the shell), and a sticky window opened afterwards starts in the language.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startWatcher, stopWatcher, trayOf, labels, clickTray } from './tray-bus.mjs';
import { freshHome, waitFor, visibleWindows, sleep, startSession, within } from './driver.mjs';

test('languages across the shell: flags relabel the tray, sticky and document windows follow, a new sticky window starts in English', async () => {
  const { env, home, dataDir } = freshHome();
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(join(dataDir, 'notes.json'), JSON.stringify({ cfg: {}, v: 1, notes: [
    { id: 'a', title: '', html: '<p>Beranda dan Kolom</p>', color: 'yellow', labels: [], created: 1, upd: 1, st: { open: true, top: true } },
  ] }));
  await startWatcher(home);
  const s = await startSession({ env });
  const handles = () => s.cmd('GET', '/window/handles');
  const switchTo = (handle) => s.cmd('POST', '/window', { handle });
  const lang = () => s.exec('return [LANG, document.documentElement.lang]');
  try {
    await s.navigate('dovira://localhost/boot.html');
    await s.waitReady();
    const main = await s.cmd('GET', '/window');
    const [pid] = execFileSync('pgrep', ['-P', String(s.driver.pid)], { encoding: 'utf8' }).split('\n').map(Number);
    const tray = await trayOf(pid);
    await waitFor(() => labels(tray)[0] === 'Buka Dovira', { message: 'Indonesian tray' });
    await waitFor(() => visibleWindows('Beranda dan Kolom · Dovira').length === 1, { timeout: 120000, message: 'the sticky window' });
    // The sticky window, found among the driver's windows by its page.
    let sticky = null;
    await waitFor(async () => {
      for (const h of await handles()) {
        if (h === main) continue;
        await switchTo(h);
        if (await s.exec('return typeof STICKY_ID !== "undefined" && STICKY_ID === "a" && !!document.querySelector("#stk")').catch(() => false)) { sticky = h; return true; }
      }
      return false;
    }, { timeout: 60000, message: 'the sticky page' });
    assert.deepEqual(await lang(), ['id', 'id']);

    // English by the flag in the main window.
    await switchTo(main);
    await s.click(await s.find('#langs button[data-l=en]'));
    assert.deepEqual(await lang(), ['en', 'en']);
    assert.equal(await s.exec('return document.querySelector("#bSave .t").textContent'), 'Save as');
    await waitFor(() => labels(tray)[0] === 'Open Dovira', { message: 'English tray' });
    assert.deepEqual(labels(tray), ['Open Dovira', 'Notes', 'New sticky note', 'Quit']);
    assert.equal(JSON.parse(readFileSync(join(dataDir, 'notes.json'), 'utf8')).cfg.lang, 'en');

    // The sticky window followed: its buttons, its editor's placeholder and its title, not its text.
    await switchTo(sticky);
    await waitFor(async () => (await lang())[0] === 'en', { message: 'the sticky window follows' });
    const st = await s.exec(`return [document.querySelector('[data-s=new]').title, document.querySelector('#stk .ned').getAttribute('data-ph'),
      document.querySelector('#stk .ned').textContent]`);
    assert.equal(st[0], 'New sticky note');
    assert.notEqual(st[1], 'Tulis catatan…');
    assert.equal(st[2], 'Beranda dan Kolom');
    // Its window title is the note's own text, as written.
    assert.equal(visibleWindows('Beranda dan Kolom · Dovira').length, 1);

    // A second document window starts in English; a switch there reaches the main and sticky windows.
    await switchTo(main);
    const before = await handles();
    await s.invoke('new_window');
    const w1 = await waitFor(async () => (await handles()).find((h) => !before.includes(h)), { timeout: 60000, message: 'w1' });
    await switchTo(w1);
    await s.waitReady(60000);
    assert.deepEqual(await lang(), ['en', 'en']);
    await s.click(await s.find('#langs button[data-l=ms]'));
    await waitFor(() => labels(tray)[1] === 'Nota', { message: 'Malay tray' });
    await switchTo(main);
    await waitFor(async () => (await lang())[0] === 'ms', { message: 'the main window follows' });
    assert.equal(await s.exec('return document.querySelector("#hNav button[data-h=home]").textContent'), 'Laman Utama');
    await switchTo(sticky);
    await waitFor(async () => (await lang())[0] === 'ms', { message: 'the sticky window follows again' });
    // No window writes the old language back.
    await sleep(1500);
    assert.deepEqual(labels(tray), ['Buka Dovira', 'Nota', 'Nota lekat baharu', 'Keluar']);
    assert.equal(JSON.parse(readFileSync(join(dataDir, 'notes.json'), 'utf8')).cfg.lang, 'ms');

    // Back to English; a sticky note made from the tray opens in English.
    await switchTo(main);
    await s.click(await s.find('#langs button[data-l=en]'));
    await waitFor(() => labels(tray)[2] === 'New sticky note', { message: 'English tray again' });
    clickTray(tray, 'New sticky note');
    await waitFor(() => visibleWindows('Sticky note · Dovira').length === 1, { timeout: 120000, message: 'the new sticky window in English' });
  } finally {
    await within(s.close(), 10000);
    stopWatcher();
  }
});
