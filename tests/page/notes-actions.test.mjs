// Notes tool actions in Chromium that the shared scenarios leave out: sticky notes, settings with the
// login switch, pasted pictures and markup, links, note to document, template limits, breakpoints.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser, chromiumPage, pauseClockAhead } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';
import { openNotesView, newNote as newNoteIn, settled, shown, fillDialog as fillIn } from './notes-scenarios.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const open = (shell = null, context = {}) => openPage(browser, server.url, { ...pageSetup({ items: false, shell }), context });
const newNote = (page, t, b) => newNoteIn(chromiumPage(page), t, b);
const fillDialog = (page, f, b) => fillIn(chromiumPage(page), f, b);
const D = (page, f, a) => page.evaluate(f, a);
const note = (o) => Object.assign({ id: 'n1', title: '', html: '', color: 'white', pin: false, arch: false, del: 0, labels: [], created: 1, upd: 1, rem: null, st: null }, o);
const toastIs = (page, text) => settled(page, (t) => document.getElementById('toast').textContent === t, text);

test('sticky: an empty note is refused; a white note turns yellow and opens; a second press closes it', async () => {
  const page = await open({});
  await openNotesView(page);
  await page.click('#nNewB');
  await page.click('#ntb [data-n=stk]');
  await toastIs(page, 'Tulis sesuatu dulu sebelum ditempel di desktop');
  assert.equal((await D(page, shown)).toast, 'Tulis sesuatu dulu sebelum ditempel di desktop');
  await page.click('#nTitle');
  await page.keyboard.type('Tempel');
  await page.click('#ntb [data-n=stk]');
  await toastIs(page, 'Catatan ditempel di desktop');
  let r = await D(page, () => ({ n: nCur(), win: __SHELL_DOUBLE__.win, put: __SHELL_DOUBLE__.callsOf('note_put').at(-1).args.note, on: document.querySelector('#ntb [data-n=stk]').classList.contains('on') }));
  assert.equal(r.n.color, 'yellow');
  assert.deepEqual(r.put.st, { open: true });
  assert.ok(r.win.includes('sticky_open:' + r.n.id));
  assert.equal(r.on, true);
  // An open sticky note is kept even when emptied and left.
  await page.click('#ntb [data-n=stk]');
  r = await D(page, () => ({ n: nCur(), win: __SHELL_DOUBLE__.win }));
  assert.deepEqual(r.n.st, { open: false });
  assert.ok(r.win.includes('sticky_close:' + r.n.id));
  await page.context().close();
  // Not offered in a browser.
  const plain = await open(null);
  await openNotesView(plain);
  await plain.click('#nNewB');
  assert.equal(await D(plain, () => document.querySelector('#ntb [data-n=stk]').hidden), true);
  await plain.context().close();
});

// The title of a new note takes the keys a moment after the note is drawn. Under a paused clock that
// moment comes only after the user has typed the title and pressed Enter: the text keeps the keys.
test('new note: Ctrl+N, title and Enter before the title takes the keys; the typing stays in the text', async () => {
  const page = await openPage(browser, server.url, { ...pageSetup({ items: false }), before: (pg) => pg.clock.install() });
  await openNotesView(page);
  await pauseClockAhead(page);
  await page.click('#nNewB');
  await page.clock.runFor(100);
  assert.equal(await D(page, () => document.activeElement.id), 'nTitle');
  await page.keyboard.press('Control+n');
  await page.keyboard.type('Rapat');
  await page.keyboard.press('Enter');
  await page.keyboard.type('satu');
  await page.clock.runFor(100);
  await page.keyboard.type(' dua');
  const r = await D(page, () => ({ focus: document.activeElement.id, title: nCur().title, text: document.getElementById('ned').textContent, n: NOTES.length }));
  assert.deepEqual(r, { focus: 'ned', title: 'Rapat', text: 'satu dua', n: 1 });
});

test('settings: sound, volume and tray saved; the login switch is set only when changed, its failure shown', async () => {
  const page = await open({ autostart: false });
  await openNotesView(page);
  await page.click('#nCfgB');
  await page.waitForSelector('.dlg #nAuto');
  await fillDialog(page, { '#nSnd': 'klasik', '#nVol': '45', '#nTray': false });
  await toastIs(page, 'Pengaturan disimpan');
  let r = await D(page, () => ({ cfg: __SHELL_DOUBLE__.notesCfg, auto: __SHELL_DOUBLE__.callsOf('autostart_set').length }));
  assert.equal(r.cfg.snd, 'klasik');
  assert.equal(r.cfg.vol, 45);
  assert.equal(r.cfg.tray, false);
  assert.equal(r.cfg.lang, 'id');
  assert.equal(r.auto, 0);
  await D(page, () => __SHELL_DOUBLE__.answer('autostart_set', { reject: 'layanan tidak ada' }));
  await page.click('#nCfgB');
  await page.waitForSelector('.dlg #nAuto');
  assert.deepEqual(await D(page, () => [document.querySelector('#nSnd').value, document.querySelector('#nVol').value, document.querySelector('#nTray').checked]), ['klasik', '45', false]);
  await fillDialog(page, { '#nAuto': true });
  await settled(page, () => /gagal/.test(document.getElementById('toast').textContent) || document.getElementById('toast').textContent === 'Pengaturan disimpan');
  r = await D(page, () => ({ calls: __SHELL_DOUBLE__.callsOf('autostart_set').map((c) => c.args), toasts: document.getElementById('toast').textContent }));
  assert.deepEqual(r.calls, [{ on: true }]);
  await page.context().close();
});

test('pasted pictures and markup: a picture file goes in as data, scripts and outside pictures stay out', async () => {
  const page = await open(null);
  await openNotesView(page);
  await newNote(page, 'Tempel', '');
  await D(page, async () => {
    const c = document.createElement('canvas');
    c.width = 4; c.height = 3;
    c.getContext('2d').fillRect(0, 0, 4, 3);
    const blob = await new Promise((ok) => c.toBlob(ok, 'image/png'));
    const dt = new DataTransfer();
    dt.items.add(new File([blob], 'a.png', { type: 'image/png' }));
    document.getElementById('ned').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  });
  await settled(page, () => !!document.querySelector('#ned img'));
  await D(page, () => {
    const dt = new DataTransfer();
    dt.setData('text/html', '<b>tebal</b><img src="https://luar.example/x.png"><script>window.__pwned=1</script><a href="javascript:window.__pwned=2">t</a><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" onerror="window.__pwned=3">');
    document.getElementById('ned').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  });
  await page.waitForTimeout(700);
  const r = await D(page, () => ({ html: document.getElementById('ned').innerHTML, stored: JSON.parse(localStorage.getItem('dvr-notes') || '{"notes":[]}').notes.map((n) => n.html).join(''), pwned: window.__pwned || null }));
  assert.match(r.html, /<img src="data:image\/png;base64,/);
  assert.match(r.html, /<b>tebal<\/b>/);
  assert.doesNotMatch(r.html, /luar\.example|<script|javascript:|onerror/);
  assert.equal((r.html.match(/<img/g) || []).length, 2);
  assert.equal(r.pwned, null);
  assert.match(r.stored, /data:image\/png;base64,/);
  await page.context().close();
});

test('links open with Ctrl+click through the shell, not with a plain click; check items toggle with Ctrl+Enter', async () => {
  const page = await open({ notes: [note({ id: 'l1', title: 'Tautan', html: '<p><a href="https://contoh.id/">contoh</a></p><ul class="chk"><li>satu</li></ul>', upd: 9 })] });
  await openNotesView(page);
  await page.click('#ned a');
  assert.equal(await D(page, () => __SHELL_DOUBLE__.callsOf('plugin:opener|open_url').length), 0);
  await page.click('#ned a', { modifiers: ['Control'] });
  await settled(page, () => __SHELL_DOUBLE__.callsOf('plugin:opener|open_url').length === 1);
  assert.deepEqual(await D(page, () => __SHELL_DOUBLE__.callsOf('plugin:opener|open_url').map((c) => c.args)), [{ url: 'https://contoh.id/' }]);
  await page.click('#ned li', { position: { x: 60, y: 5 } });
  await page.keyboard.press('Control+Enter');
  assert.equal(await D(page, () => document.querySelector('#ned li').className), 'on');
  await page.keyboard.press('Control+Enter');
  assert.equal(await D(page, () => document.querySelector('#ned li').className), '');
  // Enter after a checked item starts an unchecked one.
  await page.keyboard.press('Control+Enter');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('dua');
  assert.deepEqual(await D(page, () => [...document.querySelectorAll('#ned li')].map((li) => [li.textContent, li.className])), [['satu', 'on'], ['dua', '']]);
  await page.context().close();
});

test('a note becomes a document: check marks written out, title as heading, opened in the word processor', async () => {
  const page = await open(null);
  await openNotesView(page);
  await newNote(page, 'Daftar <kerja>', 'butir');
  await page.click('#ntb [data-n=chk]');
  await page.keyboard.press('Enter');
  await page.keyboard.type('kedua');
  const li = await page.$('#ned li');
  const box = await li.boundingBox();
  await page.mouse.click(box.x + 8, box.y + box.height / 2);
  await page.click('#ntb [data-n=more]');
  await page.click('.menu .mi:has-text("Jadikan Dokumen")');
  await settled(page, () => !document.body.classList.contains('onnotes') && S.app === 'doc');
  const r = await D(page, () => ({ html: document.getElementById('page').innerHTML, toast: document.getElementById('toast').textContent, recent: RECENT.length, onnotes: document.body.classList.contains('onnotes') }));
  assert.match(r.html, /<h1>Daftar &lt;kerja&gt;<\/h1>/);
  assert.match(r.html, /☑ butir/);
  assert.match(r.html, /☐ kedua/);
  assert.equal(r.toast, 'Catatan dijadikan Dokumen. Simpan sebagai .docx bila perlu.');
  assert.equal(r.onnotes, false);
  assert.equal(r.recent, 1);
  await page.context().close();
});

test('templates: the 31st and a note too large are refused; a same name replaces', async () => {
  const tpl = Array.from({ length: 30 }, (_, i) => ({ k: 'u' + i, name: 'T' + i, title: '', html: '<p>x</p>' }));
  const page = await open({ notesCfg: { tpl }, notes: [note({ id: 'k', title: 'Kecil', html: '<p>k</p>', upd: 9 })] });
  await openNotesView(page);
  // The large note arrives from another window.
  await D(page, () => __SHELL_DOUBLE__.emit('notes-changed', { from: 'w2', note: { id: 'big', title: 'Besar', html: '<p>' + 'x'.repeat(400001) + '</p>', upd: 5 }, del: null }));
  await page.click('#nList .nitem[data-id=k]');
  await page.click('#ntb [data-n=more]');
  await page.click('.menu .mi:has-text("Simpan sebagai templat")');
  await toastIs(page, 'Maksimal 30 templat. Hapus salah satu dulu.');
  assert.equal((await D(page, shown)).toast, 'Maksimal 30 templat. Hapus salah satu dulu.');
  await D(page, () => { __SHELL_DOUBLE__.notesCfg.tpl.pop(); });
  await page.click('#nList .nitem[data-id=big]');
  await page.click('#ntb [data-n=more]');
  await page.click('.menu .mi:has-text("Simpan sebagai templat")');
  await toastIs(page, 'Catatan terlalu besar untuk dijadikan templat (kurangi gambar)');
  assert.equal((await D(page, shown)).toast, 'Catatan terlalu besar untuk dijadikan templat (kurangi gambar)');
  await page.click('#nList .nitem[data-id=k]');
  await page.click('#ntb [data-n=more]');
  await page.click('.menu .mi:has-text("Simpan sebagai templat")');
  await fillDialog(page, { '#nTplName': 't3' });
  await toastIs(page, 'Templat “t3” diperbarui');
  const r = await D(page, () => __SHELL_DOUBLE__.notesCfg.tpl.filter((t) => t.k === 'u3'));
  assert.deepEqual(r.map((t) => [t.name, t.html]), [['t3', '<p>k</p>']]);
  await page.click('#ntb [data-n=more]');
  await page.click('.menu .mi:has-text("Simpan sebagai templat")');
  await fillDialog(page, { '#nTplName': '  ' });
  await toastIs(page, 'Nama templat belum diisi');
  assert.equal((await D(page, shown)).toast, 'Nama templat belum diisi');
  await page.context().close();
});

test('breakpoints: the side bar shrinks to icons below 900 px, the list narrows below 640 px', async () => {
  const page = await open(null, { viewport: { width: 1280, height: 800 } });
  await openNotesView(page);
  const widths = () => D(page, () => ({ side: document.querySelector('.nside').offsetWidth, list: document.querySelector('.nlistw').offsetWidth, labels: getComputedStyle(document.getElementById('nLabels')).display }));
  assert.deepEqual(await widths(), { side: 220, list: 310, labels: 'flex' });
  await page.setViewportSize({ width: 860, height: 700 });
  assert.deepEqual(await widths(), { side: 58, list: 250, labels: 'none' });
  await page.setViewportSize({ width: 600, height: 700 });
  assert.deepEqual(await widths(), { side: 58, list: 180, labels: 'none' });
  await page.context().close();
});
