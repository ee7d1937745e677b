// Work items across two windows of the real shell: an item open in one window is focused there
// instead of opened twice, deleting it is refused while it is held, and an item deleted in one
// window leaves the other's list. Window titles follow the view.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { freshHome, startSession, startWindowManager, waitFor, visibleWindows, closeByKeys } from './driver.mjs';
import { WebKitPage } from './webkit-page.mjs';

let s, page, wm, dataDir, mainHandle, w1Handle;

const handles = () => s.cmd('GET', '/window/handles');
const switchTo = (handle) => s.cmd('POST', '/window', { handle });
const stored = () => (existsSync(join(dataDir, 'state.json')) ? JSON.parse(readFileSync(join(dataDir, 'state.json'), 'utf8')) : null);
const storedIds = () => (stored()?.recent || []).map((it) => it.id);
const activeTitle = () => {
  try {
    return execFileSync('xdotool', ['getactivewindow', 'getwindowname'], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
};
const click = (css) => page.click(css);

before(async () => {
  let env;
  ({ env, dataDir } = freshHome());
  wm = await startWindowManager(env);
  s = await startSession({ env });
  page = new WebKitPage(s);
  await s.navigate('dovira://localhost/boot.html');
  await s.waitReady();
  mainHandle = await s.cmd('GET', '/window');
});

after(async () => {
  await s?.close();
  wm?.stop();
});

test('main window: a new document becomes a recent item, titles follow the view', async () => {
  assert.equal(await s.title(), 'Dovira');
  await click('#home .card[data-app=doc]');
  await page.waitForFunction(() => !onHome() && document.activeElement === $('#page'));
  await page.type('Rencana rapat warga');
  await page.waitForFunction(() => UNSAVED.doc && $('#ftabs .ft.on span').textContent === 'Rencana rapat warga');
  assert.equal(await s.title(), 'Dovira Dokumen');
  await waitFor(() => visibleWindows('Dovira Dokumen').length === 1, { message: 'window title through the shell' });
  const id = await page.evaluate(() => CUR.doc);
  // The item is stored with its first save, while the title may still be growing; the title
  // follows with a later one.
  await waitFor(() => storedIds().includes(id), { message: 'item in state.json' });
  await waitFor(() => stored()?.recent?.[0]?.title === 'Rencana rapat warga', { message: 'whole title in state.json' });
  assert.equal(stored().recent[0].id, id);
});

test('second window: an item held by the main window is focused there, not opened twice', async () => {
  const id = await page.evaluate(() => CUR.doc);
  const before = await handles();
  await page.press('Control+Shift+N');
  w1Handle = await waitFor(async () => (await handles()).find((h) => !before.includes(h)), { message: 'new window' });
  await switchTo(w1Handle);
  await s.waitReady();
  assert.equal(await s.exec('return window.__SHELL__.window.label'), 'w1');
  await page.waitForFunction((i) => $$('#recent .ritem').some((r) => r.dataset.id === i), id);
  // Make w1 the active window, then ask it for the item.
  const [w1Win] = visibleWindows('^Dovira$');
  execFileSync('xdotool', ['windowactivate', '--sync', w1Win]);
  await waitFor(() => activeTitle() === 'Dovira', { message: 'w1 active' });
  await click(`#recent .ritem[data-id="${id}"]`);
  await waitFor(() => activeTitle() === 'Dovira Dokumen', { message: 'main window focused' });
  const w1 = await page.evaluate(() => ({ home: onHome(), open: OPEN.doc.length, cur: CUR.doc }));
  assert.deepEqual(w1, { home: true, open: 0, cur: null });
  // Deleting it is refused while the main window holds it.
  await click(`#recent .ritem[data-id="${id}"] [data-more]`);
  await click('.menu .mi:nth-child(2)');
  await click('.dlg [data-r=ok]');
  await page.waitForFunction(() => $('#toast').textContent === 'Pekerjaan ini sedang terbuka di jendela lain. Tutup dulu di sana.');
  assert.ok(storedIds().includes(id));
});

test('an item closed in the main window and deleted in the second leaves both lists', async () => {
  await switchTo(mainHandle);
  const id = await page.evaluate(() => CUR.doc);
  // As after a save: closing asks nothing, the item stays in the list and no window holds it.
  await page.evaluate(() => markClean('doc'));
  await page.press('Control+w');
  await page.waitForFunction(() => onHome() && OPEN.doc.length === 0);
  assert.deepEqual(await page.evaluate(() => $$('#recent .ritem').map((r) => r.dataset.id)), [id]);
  await waitFor(() => s.title().then((t) => t === 'Dovira'), { message: 'main title back' });

  // The user goes to the second window and deletes the item there.
  assert.deepEqual(await s.invoke('focus_window', { label: 'w1' }), { ok: true, value: true });
  await waitFor(() => activeTitle() === 'Dovira', { message: 'w1 active' });
  await switchTo(w1Handle);
  await click(`#recent .ritem[data-id="${id}"] [data-more]`);
  await click('.menu .mi:nth-child(2)');
  await click('.dlg [data-r=ok]');
  await page.waitForFunction((i) => !$$('#recent .ritem').some((r) => r.dataset.id === i), id);
  await waitFor(() => !storedIds().includes(id), { message: 'dropped from state.json' });

  // Back in the main window: its list follows when it gets focus on the home view.
  await switchTo(mainHandle);
  assert.equal(await page.evaluate((i) => RECENT.some((it) => it.id === i), id), true, 'still listed before the focus');
  await switchTo(w1Handle);
  assert.deepEqual(await s.invoke('focus_window', { label: 'main' }), { ok: true, value: true });
  await switchTo(mainHandle);
  let gone = false;
  await waitFor(async () => (gone = await page.evaluate((i) => !RECENT.some((it) => it.id === i), id)), { timeout: 5000, message: 'refresh' }).catch(() => {});
  assert.ok(gone, 'the deleted item left the main window\'s list');
  assert.deepEqual(await page.evaluate(() => $$('#recent .ritem').length), 0);
});

test('closing a window asks about its unsaved tabs: "Batal" keeps it, "Jangan simpan" lets it go', async () => {
  await switchTo(w1Handle);
  await click('#home .card[data-app=doc]');
  await page.waitForFunction(() => !onHome() && document.activeElement === $('#page'));
  await page.type('Draf sementara');
  await page.waitForFunction(() => UNSAVED.doc && $('#ftabs .ft.on .dot'));
  const id = await page.evaluate(() => CUR.doc);
  await waitFor(() => storedIds().includes(id), { message: 'draft stored' });
  const closeW1 = () => closeByKeys(visibleWindows('^Dovira Dokumen$')[0], 'w1', s.log);
  await closeW1();
  await page.waitForFunction(() => document.querySelector('.dlg') && $('.dlg h3').textContent === 'Simpan perubahan?');
  await click('.dlg [data-r=no]');
  await page.waitForFunction(() => !document.querySelector('.ov'));
  assert.ok((await handles()).includes(w1Handle), 'the window stays');
  assert.equal(await page.evaluate(() => OPEN.doc.length), 1);

  await closeW1();
  await page.waitForFunction(() => document.querySelector('.dlg'));
  await click('.dlg [data-r=extra]');
  await waitFor(async () => !(await handles()).includes(w1Handle), { message: 'w1 closed' });
  await switchTo(mainHandle);
  await waitFor(() => !storedIds().includes(id), { message: 'refused draft left the list' });
  assert.deepEqual(await s.invoke('focus_window', { label: 'w1' }), { ok: true, value: false });
});
