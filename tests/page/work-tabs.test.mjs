// File tabs: opening, reusing blank pages, switching, closing with and without unsaved changes,
// the window's close check, the global keys, and the shell side (claims, window titles).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser, pauseClockAhead } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const open = (setup = {}) => openPage(browser, server.url, pageSetup({ items: false, ...setup }));
const stored = (items) => JSON.stringify({ schema: 3, app: 'doc', recent: items });
const docItem = (id, text, at = Date.now()) => ({ id, app: 'doc', title: '', at, data: { title: '', html: `<p>${text}</p>` } });
// Types into the document as the user would (the editor's change road marks it unsaved).
const typeDoc = (page, html) => page.evaluate((h) => { $('#page').innerHTML = h; docChanged(); syncDoc(); persistSoon(); }, html);
const tabs = (page) => page.evaluate(() => ({
  ids: OPEN[S.app].slice(), cur: CUR[S.app], home: onHome(),
  shown: $$('#ftabs .ft').map((t) => [t.querySelector('span').textContent, t.classList.contains('on'), !!t.querySelector('.dot')]),
}));
const dialogText = (page) => page.evaluate(() => (document.querySelector('.dlg') ? $('.dlg h3').textContent + ' | ' + $('.dlg .db').textContent : null));

test('a blank page is reused: a blank background tab is taken, a blank shown page is replaced', async () => {
  const page = await open();
  await page.click('#home .card[data-app=doc]');
  let t = await tabs(page);
  assert.equal(t.ids.length, 1);
  assert.equal(t.home, false);
  const first = t.cur;
  // The shown page is blank and unchanged: "+" replaces it, no tab is added.
  await page.click('#ftabs .fadd');
  t = await tabs(page);
  assert.equal(t.ids.length, 1);
  assert.notEqual(t.cur, first);
  const blank = t.cur;
  // With work on screen, "+" adds a tab; the work goes to the background.
  await page.click('#ftabs .fadd');
  await typeDoc(page, '<p>Catatan rapat</p>');
  await page.click('#ftabs .fadd');
  t = await tabs(page);
  assert.equal(t.ids.length, 2);
  assert.deepEqual(t.shown.map((x) => x[0]), ['Catatan rapat', 'Dokumen tanpa judul']);
  // Going back to the work and asking for a blank page again finds the blank tab.
  const blank2 = t.cur;
  await page.click('#ftabs .ft:first-child span');
  await page.click('#ftabs .fadd');
  t = await tabs(page);
  assert.deepEqual([t.ids.length, t.cur], [2, blank2]);
  assert.notEqual(blank, blank2);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('a recent item already open switches to its tab; text and undo survive switching', async () => {
  const page = await open({ storage: { 'dovira-v1': stored([docItem('r1', 'Pertama'), docItem('r2', 'Kedua', Date.now() - 5000)]) } });
  await page.click('#recent .ritem[data-id=r1]');
  await typeDoc(page, '<p>Pertama diubah</p>');
  await page.evaluate(() => showHome());
  await page.click('#recent .ritem[data-id=r2]');
  await page.evaluate(() => showHome());
  await page.click('#recent .ritem[data-id=r1]');
  const t = await tabs(page);
  assert.deepEqual(t.ids, ['r1', 'r2']);
  assert.equal(t.cur, 'r1');
  assert.deepEqual(t.shown, [['Pertama diubah', true, true], ['Kedua', false, false]]);
  assert.equal(await page.evaluate(() => $('#page').innerHTML), '<p>Pertama diubah</p>');
  // A sheet tab keeps its active cell and its undo history across a switch.
  const r = await page.evaluate(async () => {
    openItem('sheet', null);
    selectCell(4, 2);
    setCell(4, 2, 'x');
    const a = CUR.sheet;
    openItem('sheet', { id: 's2', app: 'sheet', data: { sheets: [{ name: 'L', cells: { [CK(0, 0)]: { v: 'lain' } } }], active: 0 } });
    const other = [A.r, A.c, H.sheet.u.length];
    switchTab('sheet', a);
    return { other, back: [A.r, A.c, H.sheet.u.length, S.sheet.sheets[0].cells[CK(4, 2)].v], ids: OPEN.sheet.slice() };
  });
  assert.deepEqual(r.other, [0, 0, 0]);
  assert.deepEqual(r.back, [4, 2, 1, 'x']);
  assert.equal(r.ids.length, 2);
  await page.context().close();
});

// The keys stay with a long document while its rest goes in: a letter typed at once after its item
// is clicked lands at the start of the document, where the caret was, and once the document is whole
// the caret is there again.
test('a long document from the recent list takes a key typed at once at its start while the rest goes in, and has the caret there once whole', async () => {
  const N = 3000;
  const html = Array.from({ length: N }, (_, i) => `<p>Paragraf ${i + 1}</p>`).join('');
  const page = await open({ storage: { 'dovira-v1': stored([{ id: 'r1', app: 'doc', title: 'Panjang', at: Date.now(), data: { title: 'Panjang', html } }]) } });
  await page.evaluate(() => {
    window.__typed = [];
    $('#page').addEventListener('input', () => window.__typed.push(docLoading()));
    // Past its first few hundred paragraphs the document waits for the test (its slices go on empty
    // meanwhile), so the key surely comes while the rest goes in, however fast the machine.
    window.__held = true;
    const make = docMarkupSource;
    docMarkupSource = function (...a) {
      const src = make.apply(this, a);
      let given = 0;
      return Object.assign({}, src, {
        done: () => !window.__held && src.done(),
        next(n) {
          if (window.__held && given >= 300) return [];
          const got = src.next(n);
          if (got) given += got.length;
          return got;
        },
      });
    };
  });
  const held = () => page.waitForFunction(() => docLoading() && $('#page').childElementCount >= 200);
  const whole = async () => {
    await page.evaluate(() => { window.__held = false; });
    await page.waitForFunction(() => !docLoading());
    await page.evaluate(() => { window.__held = true; });
  };
  await page.click('#recent .ritem[data-id=r1]');
  await held();
  await page.keyboard.type('X');
  await page.waitForFunction(() => window.__typed.length > 0);
  await whole();
  assert.deepEqual(await page.evaluate(() => [window.__typed[0], $('#page').firstElementChild.textContent, $('#page').querySelectorAll('p').length]),
    [true, 'XParagraf 1', N], 'the key landed at the start while the rest went in');

  // Back on its tab from another one, nothing typed while it goes in: once whole the caret stands at
  // its start, where a toolbar command acts.
  await page.click('#ftabs .fadd');
  await page.waitForFunction(() => !docLoading() && $('#page').childElementCount === 1);
  await page.click('#ftabs .ft[data-id=r1]');
  await held();
  await whole();
  assert.deepEqual(await page.evaluate(() => {
    const sel = getSelection();
    const first = $('#page').firstElementChild;
    return [document.activeElement.id, sel.rangeCount === 1 && sel.isCollapsed && first.contains(sel.anchorNode) && sel.anchorOffset === 0];
  }), ['page', true], 'the caret is at the start of the whole document');
  await page.click('#tb-doc button[data-c="bold"]');
  await page.keyboard.type('Z');
  assert.match(await page.evaluate(() => $('#page').firstElementChild.innerHTML), /^<(b|span style="font-weight: bold;")>Z<\/(b|span)>XParagraf 1$/);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

// A tab clicked or chosen with Enter hands the keys to the item it shows, so typing goes on there.
test('switching tabs by click or by Enter: the keys go to the item shown', async () => {
  const page = await open({ storage: { 'dovira-v1': stored([docItem('r1', 'Pertama'), docItem('r2', 'Kedua', Date.now() - 5000)]) } });
  await page.click('#recent .ritem[data-id=r1]');
  await page.evaluate(() => showHome());
  await page.click('#recent .ritem[data-id=r2]');
  for (const [how, id, text] of [['click', 'r1', 'Pertama'], ['Enter', 'r2', 'Kedua']]) {
    if (how === 'click') await page.click(`#ftabs .ft[data-id=${id}]`);
    else {
      await page.focus(`#ftabs .ft[data-id=${id}]`);
      await page.keyboard.press('Enter');
    }
    await page.waitForFunction((i) => CUR.doc === i && !docLoading(), id);
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' lagi');
    assert.deepEqual(await page.evaluate(() => [document.activeElement.id, $('#page').textContent]), ['page', text + ' lagi'], how);
  }
  await page.context().close();
});

test('closing: a middle tab gives way to the one in its place, the last one to the home view', async () => {
  const now = Date.now();
  const page = await open({ storage: { 'dovira-v1': stored([docItem('a', 'A', now), docItem('b', 'B', now - 1), docItem('c', 'C', now - 2)]) } });
  for (const id of ['a', 'b', 'c']) {
    await page.click(`#recent .ritem[data-id=${id}]`);
    if (id !== 'c') await page.evaluate(() => showHome());
  }
  await page.click('#ftabs .ft[data-id=b] [data-x]');
  let t = await tabs(page);
  assert.deepEqual([t.ids, t.cur], [['a', 'c'], 'c']);
  await page.click('#ftabs .ft[data-id=c]', { button: 'middle' });
  t = await tabs(page);
  assert.deepEqual([t.ids, t.cur], [['a'], 'a']);
  await page.keyboard.press('Control+w');
  t = await tabs(page);
  assert.deepEqual([t.ids, t.cur, t.home], [[], null, true]);
  assert.equal(await page.evaluate(() => document.title), 'Dovira');
  // Closed items stay in the recent list.
  assert.deepEqual(await page.evaluate(() => $$('#recent .ritem').map((e) => e.dataset.id)), ['a', 'b', 'c']);
  await page.context().close();
});

test('unsaved work: cancel keeps it, "Jangan simpan" restores an opened item and removes new work', async () => {
  const page = await open({ storage: { 'dovira-v1': stored([docItem('r1', 'Asli')]) } });
  await page.click('#recent .ritem[data-id=r1]');
  await typeDoc(page, '<p>Asli diubah</p>');
  await page.keyboard.press('Control+w');
  await page.waitForSelector('.dlg');
  assert.equal(await dialogText(page), 'Simpan perubahan? | Asli diubahPerubahan belum disimpan ke berkas. Simpan dulu?');
  assert.deepEqual(await page.evaluate(() => $$('.dlg .acts button').map((b) => b.textContent)), ['Jangan simpan', 'Batal', 'Simpan']);
  await page.click('.dlg [data-r=no]');
  let t = await tabs(page);
  assert.deepEqual([t.ids, t.home], [['r1'], false]);
  // Keys typed while the dialog is open never reach the shortcuts.
  await page.keyboard.press('Control+w');
  await page.waitForSelector('.dlg');
  await page.keyboard.press('Control+w');
  assert.equal(await page.evaluate(() => $$('.ov').length), 1);
  await page.click('.dlg [data-r=extra]');
  t = await tabs(page);
  assert.equal(t.home, true);
  const back = await page.evaluate(() => ({ item: RECENT.find((x) => x.id === 'r1'), saved: JSON.parse(localStorage.getItem('dovira-v1')).recent }));
  assert.equal(back.item.data.html, '<p>Asli</p>');
  assert.equal(back.item.title, 'Asli');
  assert.equal(back.saved[0].data.html, '<p>Asli</p>');
  // New work refused: it leaves the list.
  await page.click('#home .card[data-app=doc]');
  await typeDoc(page, '<p>Baru sekali</p>');
  await page.evaluate(() => persist());
  assert.equal(await page.evaluate(() => RECENT.length), 2);
  await page.keyboard.press('Control+w');
  await page.click('.dlg [data-r=extra]');
  const r = await page.evaluate(() => ({ ids: RECENT.map((x) => x.id), home: onHome(), stored: JSON.parse(localStorage.getItem('dovira-v1')).recent.length }));
  assert.deepEqual(r, { ids: ['r1'], home: true, stored: 1 });
  await page.context().close();
});

test('reload: the work of every tab is back in the recent list with its text', async () => {
  const page = await open();
  await page.click('#home .card[data-app=doc]');
  await typeDoc(page, '<p>Satu <b>tebal</b></p>');
  await page.click('#ftabs .fadd');
  await typeDoc(page, '<h1>Dua</h1>');
  await page.evaluate(() => { openItem('deck', null); S.deck.slides[0].els[0].html = 'Judul slide'; persistSoon(); });
  await page.evaluate(() => persist());
  await page.reload();
  await page.waitForFunction(() => window.__DOVIRA_READY === true);
  const r = await page.evaluate(() => ({ home: onHome(), cur: [CUR.doc, CUR.deck], rows: $$('#recent .ritem b').map((b) => b.textContent) }));
  assert.equal(r.home, true);
  assert.deepEqual(r.cur, [null, null]);
  assert.deepEqual(r.rows.sort(), ['Dua', 'Judul slide', 'Satu tebal']);
  await page.click('#recent .ritem:has-text("Satu tebal")');
  assert.equal(await page.evaluate(() => $('#page').innerHTML), '<p>Satu <b>tebal</b></p>');
  await page.context().close();
});

test('saving from the question: the remembered file is overwritten and the tab closes', async () => {
  const item = { id: 'f1', app: 'doc', title: '', at: Date.now(), data: { title: 'Laporan', html: '<p>isi</p>', file: '/home/u/Laporan.docx' } };
  const page = await open({ shell: { state: stored([item]) } });
  await page.evaluate(() => {
    // The document's first save format, as the open and save code provides it.
    FORMATS.doc.splice(0, FORMATS.doc.length, { label: 'Word', fn: () => saveFile('Laporan.docx', new Blob(['x'])) });
  });
  await page.click('#recent .ritem[data-id=f1]');
  await typeDoc(page, '<p>isi baru</p>');
  await page.keyboard.press('Control+w');
  await page.click('.dlg [data-r=ok]');
  await page.waitForFunction(() => onHome());
  const r = await page.evaluate(() => ({
    saveTo: __SHELL_DOUBLE__.callsOf('save_to').map((c) => decodeURIComponent(c.headers['x-path'])),
    open: OPEN.doc.length, unsaved: UNSAVED.doc,
  }));
  assert.deepEqual(r, { saveTo: ['/home/u/Laporan.docx'], open: 0, unsaved: false });
  // A failed save keeps the work open and unsaved.
  await page.click('#recent .ritem[data-id=f1]');
  await typeDoc(page, '<p>lagi</p>');
  await page.evaluate(() => __SHELL_DOUBLE__.answer('save_to', { reject: 'Disk penuh' }));
  await page.keyboard.press('Control+w');
  await page.click('.dlg [data-r=ok]');
  await page.waitForFunction(() => $('#toast').textContent.includes('Disk penuh'));
  const t = await tabs(page);
  assert.deepEqual([t.ids, t.home, await page.evaluate(() => UNSAVED.doc)], [['f1'], false, true]);
  await page.context().close();
});

test('window close: every unsaved tab of every app is asked about; a refusal stops', async () => {
  const page = await open({ shell: {} });
  await page.click('#home .card[data-app=doc]');
  await typeDoc(page, '<p>dok satu</p>');
  await page.click('#ftabs .fadd');
  await typeDoc(page, '<p>dok dua</p>');
  await page.evaluate(() => { openItem('sheet', null); setCell(0, 0, 'angka'); });
  const closing = page.evaluate(() => __SHELL_DOUBLE__.requestClose());
  const asked = [];
  for (let i = 0; i < 3; i++) {
    await page.waitForSelector('.dlg');
    asked.push(await page.evaluate(() => [S.app, $('.dlg .db b').textContent]));
    await page.click('.dlg [data-r=extra]');
    await page.waitForFunction((prev) => !document.querySelector('.dlg') || $('.dlg .db b').textContent !== prev, asked[i][1]);
  }
  const res = await closing;
  assert.deepEqual(asked, [['doc', 'dok satu'], ['doc', 'dok dua'], ['sheet', 'angka']]);
  assert.deepEqual(res, { prevented: false, destroyed: true });
  // A refusal cancels the close.
  await page.evaluate(() => { openItem('doc', null); });
  await typeDoc(page, '<p>tiga</p>');
  const second = page.evaluate(() => __SHELL_DOUBLE__.requestClose());
  await page.waitForSelector('.dlg');
  await page.click('.dlg [data-r=no]');
  assert.deepEqual(await second, { prevented: true, destroyed: false });
  assert.ok(await page.evaluate(() => __SHELL_DOUBLE__.callsOf('quit_cancel').length === 1));
  await page.context().close();
});

test('shell: an item held by another window is focused there, not opened; titles and claims follow the view', async () => {
  const page = await open({ shell: { state: stored([docItem('x1', 'Milik jendela lain'), docItem('x2', 'Bebas', Date.now() - 10)]) } });
  // A (re)loaded window first gives up whatever its former page held.
  assert.deepEqual(await page.evaluate(() => __SHELL_DOUBLE__.callsOf('claim').map((c) => c.args)), [{ ids: [] }]);
  await page.evaluate(() => __SHELL_DOUBLE__.on('claim_owner', (a) => (a.id === 'x1' ? 'w1' : null)));
  await page.click('#recent .ritem[data-id=x1]');
  await page.waitForFunction(() => __SHELL_DOUBLE__.callsOf('focus_window').length === 1);
  let r = await page.evaluate(() => ({ focus: __SHELL_DOUBLE__.callsOf('focus_window')[0].args, home: onHome(), open: OPEN.doc.length }));
  assert.deepEqual(r, { focus: { label: 'w1' }, home: true, open: 0 });
  // Deleting it is refused while the other window holds it.
  await page.click('#recent .ritem[data-id=x1] [data-more]');
  await page.click('.menu .mi:nth-child(2)');
  await page.click('.dlg [data-r=ok]');
  await page.waitForFunction(() => $('#toast').textContent === 'Pekerjaan ini sedang terbuka di jendela lain. Tutup dulu di sana.');
  assert.equal(await page.evaluate(() => RECENT.length), 2);
  // A failing claim_owner counts as no owner.
  await page.evaluate(() => __SHELL_DOUBLE__.answer('claim_owner', { reject: 'gagal' }));
  await page.evaluate(() => { __SHELL_DOUBLE__.win.length = 0; });
  await page.click('#recent .ritem[data-id=x2]');
  await page.waitForFunction(() => !onHome());
  r = await page.evaluate(() => ({ claim: __SHELL_DOUBLE__.callsOf('claim').pop().args, win: __SHELL_DOUBLE__.win.slice(), title: document.title }));
  assert.deepEqual(r.claim, { ids: ['x2'] });
  assert.deepEqual(r.win, ['set_title:Dovira Dokumen']);
  assert.equal(r.title, 'Dovira Dokumen');
  await page.click('#bHome');
  assert.deepEqual(await page.evaluate(() => __SHELL_DOUBLE__.win.slice(-1)), ['set_title:Dovira']);
  await page.context().close();
});

test('global keys: new window, save, open on the home view, document keys in the page', async () => {
  const page = await open({ shell: {} });
  await page.keyboard.press('Control+Shift+N');
  await page.waitForFunction(() => __SHELL_DOUBLE__.callsOf('new_window').length === 1);
  const opened = await page.evaluate(() => { let n = 0; $('#bOpen').addEventListener('click', () => { n++; }); window.__opens = () => n; return true; });
  assert.ok(opened);
  await page.keyboard.press('Control+o');
  assert.equal(await page.evaluate(() => window.__opens()), 1);
  await page.click('#home .card[data-app=doc]');
  await page.evaluate(() => {
    $('#page').innerHTML = '<p id="p1">teks</p><table><tbody><tr><td id="c1">a</td><td id="c2">b</td></tr></tbody></table>';
    const r = document.createRange();
    r.setStart($('#p1').firstChild, 2);
    r.collapse(true);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
    $('#page').focus();
  });
  await page.keyboard.press('Control+e');
  await page.keyboard.press('Control+2');
  await page.keyboard.press('Control+]');
  await page.keyboard.press('Tab');
  const p = await page.evaluate(() => {
    const p1 = $('#page p');
    return { align: getComputedStyle(p1).textAlign, lh: p1.style.lineHeight, text: p1.textContent, size: $('#page p span') ? $('#page p span').style.fontSize : '' };
  });
  assert.equal(p.align, 'center');
  assert.equal(p.lh, '2');
  assert.equal(p.text, 'te\u2003\u2003ks');
  // Ctrl+] on a selection: one point larger than its size now.
  const size = await page.evaluate(async () => {
    const r = document.createRange();
    r.selectNodeContents($('#page p'));
    getSelection().removeAllRanges();
    getSelection().addRange(r);
    savedRange = r.cloneRange();
    return docSelPt();
  });
  await page.keyboard.press('Control+]');
  await page.keyboard.press('Control+]');
  await page.keyboard.press('Control+[');
  assert.equal(await page.evaluate(() => docSelPt()), size + 1);
  assert.equal(await page.evaluate(() => $('#page p span').style.fontSize), (size + 1) + 'pt');
  // Tab moves through table cells; the last cell grows a row.
  await page.evaluate(() => {
    const r = document.createRange();
    r.selectNodeContents($('#c1'));
    getSelection().removeAllRanges();
    getSelection().addRange(r);
  });
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => getSelection().toString()), 'b');
  await page.keyboard.press('Tab');
  const rows = await page.evaluate(() => ({ n: $$('#page tr').length, at: getSelection().anchorNode.closest ? getSelection().anchorNode.closest('tr').rowIndex : getSelection().anchorNode.parentElement.closest('tr').rowIndex }));
  assert.deepEqual(rows, { n: 2, at: 1 });
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => getSelection().toString()), 'b');
  // Ctrl+S saves through the document's first format.
  await page.evaluate(() => { window.__saved = 0; FORMATS.doc.splice(0, FORMATS.doc.length, { label: 'Word', fn: () => { window.__saved++; return true; } }); });
  await page.keyboard.press('Control+s');
  await page.keyboard.press('Control+Shift+S');
  assert.equal(await page.evaluate(() => window.__saved), 2);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('typing keeps the tab strip as it is once its dot shows; the strip scrolls to the current tab only when that tab changes', async () => {
  const page = await open();
  await page.click('#home .card[data-app=doc]');
  await page.click('#ftabs .fadd');
  await typeDoc(page, '<p>Satu</p>');
  await page.click('#ftabs .fadd');
  await typeDoc(page, '<p>Dua</p>');
  // The strip has taken the new tab's title and dot before the watched typing starts.
  await page.waitForFunction(() => $('#ftabs .ft.on span')?.textContent === 'Dua' && !!$('#ftabs .ft.on .dot'));
  const watch = () => page.evaluate(() => {
    window.__scrolls = 0;
    const orig = Element.prototype.scrollIntoView;
    if (!window.__spied) {
      window.__spied = true;
      Element.prototype.scrollIntoView = function (...a) { if (this.closest('#ftabs')) window.__scrolls++; return orig.apply(this, a); };
    }
    for (const ft of $$('#ftabs .ft')) ft.dataset.kept = '1';
  });
  const frame = () => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0))));
  const seen = () => page.evaluate(() => ({ scrolls: window.__scrolls, kept: $$('#ftabs .ft').map((t) => !!t.dataset.kept), dots: $$('#ftabs .ft .dot').length }));
  await watch();
  await typeDoc(page, '<p><b>Dua</b></p>');
  await frame();
  await typeDoc(page, '<p><i>Dua</i></p>');
  await frame();
  assert.deepEqual(await seen(), { scrolls: 0, kept: [true, true], dots: 2 });
  // Going to the other tab draws the strip again and brings that tab into view.
  await page.click('#ftabs .ft:not(.on) span');
  await frame();
  const s = await seen();
  assert.equal(s.scrolls, 1);
  assert.deepEqual(s.kept, [false, false]);
  assert.equal(await page.evaluate(() => $('#ftabs .ft.on span').textContent), (await tabs(page)).shown.find((x) => x[1])[0]);
  assert.deepEqual(page.errors, []);
});

// A new page takes the keys at once and again once its view has settled. Keys typed in between
// (a busy machine) stay where they went: a cell being typed into keeps them.
test('typing into a new sheet at once: the settling focus leaves the cell being typed into', async () => {
  const page = await openPage(browser, server.url, { ...pageSetup({ items: false }), before: (p) => p.clock.install() });
  try {
    await pauseClockAhead(page);
    await page.click('#home .card[data-app=sheet]');
    await page.keyboard.type('a');
    await page.clock.runFor(100);
    await page.keyboard.type('bc');
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => ({ v: S.sheet.sheets[0].cells[CK(0, 0)]?.v, at: [A.r, A.c] })), { v: 'abc', at: [1, 0] });
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('shell: the window title follows the interface language, also when the language changes', async () => {
  const page = await open({ shell: {} });
  const titles = () => page.evaluate(() => ({ win: __SHELL_DOUBLE__.win.slice(-1)[0], page: document.title }));
  const cases = [
    ['en', '#home .card[data-app=doc]', 'Dovira Document'],
    ['ms', null, 'Dovira Dokumen'],
    ['en', '#bHome', 'Dovira'],
    ['en', '#home .card[data-app=sheet]', 'Dovira Spreadsheet'],
    ['ms', null, 'Dovira Hamparan'],
    ['ms', '#bHome', 'Dovira'],
    ['ms', '#home .card[data-app=deck]', 'Dovira Persembahan'],
    ['en', null, 'Dovira Presentation'],
    ['id', null, 'Dovira Presentasi'],
  ];
  for (const [lang, click, title] of cases) {
    await page.click(`#langs button[data-l=${lang}]`);
    if (click) await page.click(click);
    await page.waitForFunction((t) => document.title === t, title, { timeout: 10000 }).catch(() => {});
    assert.deepEqual(await titles(), { win: `set_title:${title}`, page: title }, `${lang} ${click}`);
  }
  await page.context().close();
});
