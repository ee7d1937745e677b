// The sticky-note page in a window labelled "sticky-…" (shell double): what it shows, its title strip,
// grip, swatches, always-on-top switch and buttons, the edits it writes (after 400 ms, on blur, on
// close), and how it follows changes from other windows. Each case runs on the sticky-note page the
// shell loads in sticky windows (sticky.html) and on the office page given a sticky label.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser, pauseClockAhead } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const note = (o) => Object.assign({ id: 's1', title: '', html: '', color: 'yellow', pin: false, arch: false, del: 0, labels: [],
  created: 1, upd: 1, rem: null, st: { open: true, top: true, x: 40, y: 50 } }, o);

async function open(path, n, answers = {}, label = 'sticky-s1', before = undefined) {
  const page = await openPage(browser, server.url, { ...pageSetup({ items: false, shell: { label, notes: [n, note({ id: 'other', title: 'Lain' })], answers } }), path, before });
  await page.waitForFunction(() => document.querySelector('#stk') && document.activeElement && document.activeElement.classList.contains('ned'));
  return page;
}
const D = (page, f, a) => page.evaluate(f, a);
const S = (page) => D(page, () => window.__SHELL_DOUBLE__);
const stored = (page, id = 's1') => D(page, (id) => __SHELL_DOUBLE__.notes.find((n) => n.id === id), id);
const putsOf = (page) => D(page, () => __SHELL_DOUBLE__.callsOf('note_put').map((c) => c.args.note));

for (const path of ['sticky.html', 'index.html']) {
  test(`${path}: start-up: the note alone in the window, yellow for white, title, placeholder, caret at the end, no office start-up`, async () => {
    const page = await open(path, note({ title: '  Belanja  ', html: '<p>susu</p><p>roti</p>', color: 'white' }));
    const r = await D(page, () => {
      const vis = [...document.body.children].filter((e) => getComputedStyle(e).display !== 'none').map((e) => e.id || e.className);
      const s = getSelection();
      const ed = document.querySelector('#stk .ned');
      return {
        body: document.body.className, vis, ready: window.__DOVIRA_READY,
        strip: document.querySelector('#stk .stt').textContent,
        btns: [...document.querySelectorAll('#stk .sh [data-s]')].map((b) => [b.dataset.s, b.title]),
        swatches: [...document.querySelectorAll('#stk .sw button')].map((b) => [b.dataset.c, b.title]),
        swHidden: document.querySelector('#stk .sw').hidden,
        top: document.querySelector('#stk [data-s=top]').classList.contains('on'),
        html: ed.innerHTML, ph: ed.dataset.ph, spell: ed.getAttribute('spellcheck'), editable: ed.isContentEditable,
        grip: document.querySelector('#stk .sgrip').title,
        caretAtEnd: s.rangeCount === 1 && s.getRangeAt(0).collapsed && s.getRangeAt(0).startContainer === ed && s.getRangeAt(0).startOffset === ed.childNodes.length,
        calls: __SHELL_DOUBLE__.calls.map((c) => c.cmd), win: __SHELL_DOUBLE__.win,
        color: nFind('s1').color,
      };
    });
    assert.equal(r.body, 'sticky nc-yellow');
    assert.equal(r.color, 'white', 'the note keeps its colour');
    assert.deepEqual(r.vis.filter((v) => v !== 'toast'), ['stk']);
    assert.equal(r.ready, true);
    assert.equal(r.strip, 'Belanja');
    assert.deepEqual(r.btns, [['new', 'Catatan tempel baru'], ['col', 'Warna'], ['top', 'Selalu di atas'], ['open', 'Buka di Catatan'],
      ['x', 'Tutup catatan tempel (catatan tetap tersimpan)']]);
    assert.deepEqual(r.swatches, [['yellow', 'Kuning'], ['green', 'Hijau'], ['blue', 'Biru'], ['pink', 'Merah muda'], ['purple', 'Ungu'],
      ['orange', 'Oranye'], ['gray', 'Abu-abu'], ['white', 'Tanpa warna']]);
    assert.equal(r.swHidden, true);
    assert.equal(r.top, true);
    assert.equal(r.html, '<p>susu</p><p>roti</p>');
    assert.deepEqual([r.ph, r.spell, r.editable, r.grip], ['Tulis catatan…', 'false', true, 'Ubah ukuran']);
    assert.equal(r.caretAtEnd, true);
    assert.ok(r.calls.includes('bundle_ok') && r.calls.includes('app_info') && r.calls.includes('notes_load'));
    for (const cmd of ['state_load', 'settings_load', 'alarms_pending', 'notes_cfg', 'take_open_files', 'claim'])
      assert.ok(!r.calls.includes(cmd), cmd + ' is not called in a sticky window');
    assert.ok(r.win.includes('set_title:Belanja · Dovira'));
    assert.deepEqual(page.errors.map(String), []);
    await page.context().close();
  });

  test(`${path}: typing: written 400 ms after the last key, the strip follows; blur and a close request write at once`, async () => {
    // The typing runs under a paused clock: the write's timer moves only as the test moves it, so keys
    // that reach a loaded machine's page far apart still count as one run.
    const page = await open(path, note({ html: '' }), {}, 'sticky-s1', (pg) => pg.clock.install());
    await pauseClockAhead(page);
    const ph = () => D(page, () => document.querySelector('#stk .ned').classList.contains('ph'));
    assert.equal(await ph(), true);
    await page.keyboard.type('Beli kopi');
    assert.equal(await ph(), false);
    await page.clock.runFor(390);
    assert.equal((await putsOf(page)).length, 0);
    await page.clock.runFor(20);
    await page.waitForFunction(() => __SHELL_DOUBLE__.callsOf('note_put').length === 1);
    await page.clock.resume();
    assert.equal((await stored(page)).html, '<p>Beli kopi</p>');
    assert.equal(await D(page, () => document.querySelector('#stk .stt').textContent), 'Beli kopi');
    assert.ok((await S(page)).win.includes('set_title:Beli kopi · Dovira'));
    // Blur writes what is queued without waiting.
    await page.keyboard.type(' dan gula');
    await D(page, () => window.dispatchEvent(new Event('blur')));
    assert.equal(await D(page, () => NPEND.size), 0);
    assert.equal((await stored(page)).html, '<p>Beli kopi dan gula</p>');
    // A close request right after typing writes the text before the window goes.
    await page.keyboard.type('!');
    const closed = await D(page, () => __SHELL_DOUBLE__.requestClose());
    assert.deepEqual(closed, { prevented: false, destroyed: true });
    const r = await S(page);
    assert.equal(r.notes.find((n) => n.id === 's1').html, '<p>Beli kopi dan gula!</p>');
    const order = r.calls.map((c) => c.cmd).filter((c) => c === 'note_put' || c === 'plugin:window|destroy');
    assert.deepEqual(order.slice(-2), ['note_put', 'plugin:window|destroy']);
    await page.context().close();
  });

  test(`${path}: strip drags, grip resizes, buttons do neither; swatches; always on top; new; open; close`, async () => {
    const page = await open(path, note({ title: 'T', html: '<p>isi</p>' }));
    const box = async (css) => page.locator(css).boundingBox();
    const strip = await box('#stk .stt');
    await page.mouse.move(strip.x + 5, strip.y + 5);
    await page.mouse.down();
    await page.mouse.up();
    const top = await box('#stk [data-s=top]');
    const grip = await box('#stk .sgrip');
    await page.mouse.move(grip.x + 8, grip.y + 8);
    await page.mouse.down();
    await page.mouse.up();
    // A right press on the strip starts nothing.
    await page.mouse.click(strip.x + 5, strip.y + 5, { button: 'right' });
    assert.deepEqual((await S(page)).win.filter((w) => /dragging/.test(w)), ['start_dragging', 'start_resize_dragging']);

    // Swatches: shown by "Warna", a click colours the note and hides them.
    await page.click('#stk [data-s=col]');
    assert.equal(await D(page, () => document.querySelector('#stk .sw').hidden), false);
    await page.click('#stk .sw [data-c=green]');
    assert.equal(await D(page, () => document.querySelector('#stk .sw').hidden), true);
    assert.equal(await D(page, () => document.body.className), 'sticky nc-green');
    await page.waitForFunction(() => __SHELL_DOUBLE__.notes.find((n) => n.id === 's1').color === 'green');
    assert.deepEqual((await S(page)).win.filter((w) => /dragging/.test(w)).length, 2, 'buttons do not drag');

    // Always on top: off, stored with the other st keys, applied to the window; on again.
    await page.mouse.click(top.x + 5, top.y + 5);
    assert.equal(await D(page, () => document.querySelector('#stk [data-s=top]').classList.contains('on')), false);
    await page.waitForFunction(() => __SHELL_DOUBLE__.notes.find((n) => n.id === 's1').st.top === false);
    assert.deepEqual((await stored(page)).st, { open: true, top: false, x: 40, y: 50 });
    await page.click('#stk [data-s=top]');
    const win = (await S(page)).win.filter((w) => /always/.test(w));
    assert.deepEqual(win, ['set_always_on_top:false', 'set_always_on_top:true']);

    // New: a note of this colour, open and on top, stored first, then its window.
    await page.click('#stk [data-s=new]');
    await page.waitForFunction(() => __SHELL_DOUBLE__.win.some((w) => w.startsWith('sticky_open:')));
    let r = await S(page);
    const made = r.calls.filter((c) => c.cmd === 'note_put').map((c) => c.args.note).find((n) => n.id !== 's1');
    assert.deepEqual([made.color, made.st, made.html, made.title], ['green', { open: true, top: true }, '', '']);
    assert.ok(r.win.includes('sticky_open:' + made.id));
    assert.ok(r.calls.findIndex((c) => c.cmd === 'sticky_open') > r.calls.findIndex((c) => c.cmd === 'note_put' && c.args.note.id === made.id));

    // Open in the notes tool; then close: the edit is written first, then sticky_close.
    await page.click('#stk [data-s=open]');
    await page.waitForFunction(() => __SHELL_DOUBLE__.callsOf('note_show').length === 1);
    assert.deepEqual((await S(page)).calls.find((c) => c.cmd === 'note_show').args, { id: 's1' });
    await page.click('#stk .ned');
    await page.keyboard.press('End');
    await page.keyboard.type(' lagi');
    await page.click('#stk [data-s=x]');
    await page.waitForFunction(() => __SHELL_DOUBLE__.win.includes('sticky_close:s1'));
    r = await S(page);
    assert.equal(r.notes.find((n) => n.id === 's1').html, '<p>isi lagi</p>');
    const cmds = r.calls.map((c) => c.cmd);
    assert.ok(cmds.lastIndexOf('note_put') < cmds.lastIndexOf('sticky_close'));
    assert.ok(!r.win.includes('destroy'));
    assert.deepEqual(page.errors.map(String), []);
    await page.context().close();
  });

  test(`${path}: a refused close destroys the window; a note trashed elsewhere closes it; other changes show`, async () => {
    const page = await open(path, note({ title: 'T', html: '<p>a</p>' }), { sticky_close: { reject: 'Catatan tidak bisa disimpan: penuh' } });
    await page.click('#stk [data-s=x]');
    await page.waitForFunction(() => __SHELL_DOUBLE__.win.includes('destroy'));
    await page.context().close();

    const p2 = await open(path, note({ title: 'T', html: '<p>a</p>', st: null }));
    // The window's always-on-top button is on when st.top is missing.
    assert.equal(await D(p2, () => document.querySelector('#stk [data-s=top]').classList.contains('on')), true);
    // Another window's change: the editor follows while it does not have the focus.
    await D(p2, () => document.activeElement.blur());
    await D(p2, () => __SHELL_DOUBLE__.emit('notes-changed', { from: 'main', note: Object.assign({}, nFind('s1'), { html: '<p>dari jendela lain</p>', color: 'blue', title: 'Baru' }), del: null }));
    let r = await D(p2, () => ({ html: document.querySelector('#stk .ned').innerHTML, body: document.body.className, strip: document.querySelector('#stk .stt').textContent }));
    assert.deepEqual(r, { html: '<p>dari jendela lain</p>', body: 'sticky nc-blue', strip: 'Baru' });
    // Another note's change leaves this window alone.
    await D(p2, () => __SHELL_DOUBLE__.emit('notes-changed', { from: 'main', note: { id: 'other', title: 'X', del: Date.now() }, del: null }));
    assert.equal((await S(p2)).win.filter((w) => w.startsWith('sticky_close')).length, 0);
    // Moved to the trash elsewhere: the window closes through sticky_close (once).
    await D(p2, () => __SHELL_DOUBLE__.emit('notes-changed', { from: 'main', note: Object.assign({}, nFind('s1'), { del: Date.now() }), del: null }));
    await D(p2, () => __SHELL_DOUBLE__.emit('notes-changed', { from: 'main', note: null, del: 's1' }));
    await p2.waitForFunction(() => __SHELL_DOUBLE__.win.includes('sticky_close:s1'));
    r = await S(p2);
    assert.equal(r.win.filter((w) => w.startsWith('sticky_close')).length, 1);
    assert.deepEqual(p2.errors.map(String), []);
    await p2.context().close();
  });
}

test('sticky.html: only what a sticky window needs, its own note asked for, a pasted picture kept; another label goes to the office page', async () => {
  const page = await open('sticky.html', note({ title: 'T', html: '<p>a</p>' }));
  const r = await D(page, () => ({
    libs: [typeof XLSX, typeof PptxGenJS, typeof mammoth, typeof JSZip],
    apps: [typeof buildGrid, typeof renderDeck, typeof persist, typeof openNotes],
    size: document.documentElement.outerHTML.length,
    loads: __SHELL_DOUBLE__.callsOf('notes_load').map((c) => c.args),
    notes: NOTES.map((n) => n.id),
  }));
  assert.deepEqual(r.libs, ['undefined', 'undefined', 'undefined', 'undefined']);
  assert.deepEqual(r.apps, ['undefined', 'undefined', 'undefined', 'undefined']);
  assert.ok(r.size < 300000, 'the sticky page is small: ' + r.size);
  assert.deepEqual(r.loads, [{ id: 's1' }]);
  assert.deepEqual(r.notes, ['s1'], 'only its own note is read');
  // A picture pasted into the note goes in as data (the picture reader is part of the page).
  await D(page, async () => {
    const c = document.createElement('canvas');
    c.width = 4;
    c.height = 3;
    const blob = await new Promise((ok) => c.toBlob(ok, 'image/png'));
    const dt = new DataTransfer();
    dt.items.add(new File([blob], 'x.png', { type: 'image/png' }));
    document.querySelector('#stk .ned').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => __SHELL_DOUBLE__.notes.find((n) => n.id === 's1').html.includes('<img src="data:image/png'));
  await page.keyboard.type('x');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();

  const other = await openPage(browser, server.url, { ...pageSetup({ items: false, shell: { label: 'main', notes: [] } }), path: 'sticky.html' });
  assert.match(other.url(), /\/index\.html$/);
  assert.equal(await D(other, () => typeof XLSX), 'object');
  await other.context().close();
});
