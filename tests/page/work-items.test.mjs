// Work items on the home view: titles, blank documents, relative times, the recent list with its
// limit, deleting and samples, and the two dialogs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const open = (setup = {}) => openPage(browser, server.url, pageSetup({ items: false, ...setup }));
const stored = (items) => JSON.stringify({ schema: 3, app: 'doc', recent: items });
const docItem = (id, text, at) => ({ id, app: 'doc', title: '', at, data: { title: '', html: `<p>${text}</p>` } });

test('titles of items: own title, text of the content, first non-formula value, app name', async () => {
  const page = await open();
  const r = await page.evaluate(() => {
    const long = 'x'.repeat(100);
    const cells = (o) => ({ sheets: [{ name: 'L', cells: cellsFromStore(o) }], active: 0 });
    return [
      itemTitle('doc', { title: '  Laporan  ', html: '<p>isi</p>' }),
      itemTitle('doc', { title: long }).length,
      itemTitle('doc', { title: '', html: '<h1>Judul&nbsp;satu</h1><p>dua &amp; tiga</p>' }),
      itemTitle('doc', { title: '', html: '<p>' + long + '</p>' }).length,
      itemTitle('doc', { title: '', html: '<p><br></p>' }),
      itemTitle('sheet', cells({ '0,0': { v: '=SUM(B1:B2)' }, '0,1': { v: '0' }, '2,0': { v: 'Anggaran' }, '1,3': { v: 'Biaya' } })),
      itemTitle('sheet', cells({ '0,0': { v: '=1+1' } })),
      itemTitle('sheet', cells({ '3,0': { v: 'kemudian' }, '2,120': { v: 'lebih dulu' } })),
      itemTitle('sheet', cells({ '900,2': { v: 'jauh' }, '75,9': { v: 'bawah' }, '75,3': { v: '-0.0' }, '80,1': { v: 'x' } })),
      itemTitle('deck', { slides: [{ els: [{ t: 'text', html: '' }] }, { els: [{ t: 'shape', html: '<b>Rencana</b> kerja' }] }] }),
      itemTitle('deck', { slides: [{ els: [{ t: 'tbl', cells: [['', 'Sel B']] }] }] }),
      itemTitle('deck', null),
    ];
  });
  assert.deepEqual(r, ['Laporan', 80, 'Judul satu dua & tiga', 60, 'Dokumen tanpa judul', 'Biaya', 'Lembar kerja tanpa judul', 'lebih dulu', 'bawah',
    'Rencana kerja', 'Sel B', 'Presentasi tanpa judul']);
  await page.context().close();
});

test('blank documents: each app\'s blank page is blank, content of every kind is not', async () => {
  const page = await open();
  const r = await page.evaluate(() => {
    const deck = (els, extra = {}) => ({ slides: [Object.assign({ els, notes: '' }, extra)] });
    return {
      blanks: ['doc', 'sheet', 'deck'].map((a) => isBlank(a, blankOf(a))),
      missing: isBlank('doc', null),
      doc: ['<p>&lt;</p>', '<p><img src="x"></p>', '<hr>', '<table><tr><td></td></tr></table>', '<p> &nbsp; </p>'].map((h) => isBlank('doc', { html: h })),
      sheet: [{ '0,0': { v: '' } }, { '0,0': { v: '', s: { b: 1 } } }, { '5,5': { v: '0' } }].map((c) => isBlank('sheet', { sheets: [{ cells: cellsFromStore(c) }] })),
      pics: isBlank('sheet', { sheets: [{ cells: {}, imgs: [{ src: 'data:' }] }] }),
      deck: [
        isBlank('deck', deck([{ t: 'text', html: '<p><br></p>' }])),
        isBlank('deck', deck([{ t: 'text', html: '' }], { notes: 'catatan' })),
        isBlank('deck', { slides: [{ els: [] }, { els: [] }] }),
        isBlank('deck', deck([{ t: 'img', src: 'data:' }])),
        isBlank('deck', deck([{ t: 'line' }])),
        isBlank('deck', deck([{ t: 'tbl', cells: [['', 'isi']] }])),
        isBlank('deck', deck([{ t: 'tbl', cells: [['', '']] }])),
      ],
      plain: plain('<p>a</p><p>b&nbsp;&amp;&#65;&bogus;</p>  '),
    };
  });
  assert.deepEqual(r.blanks, [true, true, true]);
  assert.equal(r.missing, true);
  assert.deepEqual(r.doc, [false, false, false, false, true]);
  assert.deepEqual(r.sheet, [true, true, false]);
  assert.equal(r.pics, false);
  assert.deepEqual(r.deck, [true, false, false, false, false, false, true]);
  assert.equal(r.plain, 'a b &A');
  await page.context().close();
});

test('ago: seconds, minutes, hours, yesterday, then a date', async () => {
  const page = await open();
  const r = await page.evaluate(() => {
    const now = Date.now();
    const at = new Date(2026, 11, 5, 10, 0).getTime();
    return [ago(now - 59e3), ago(now - 61e3), ago(now - 59 * 60e3), ago(now - 61 * 60e3), ago(now - 30 * 3600e3), ago(now - 47.9 * 3600e3),
      ago(at), ago(now + 5000)];
  });
  assert.deepEqual(r, ['baru saja', '1 menit lalu', '59 menit lalu', '1 jam lalu', 'kemarin', 'kemarin', '5 Desember 2026', 'baru saja']);
  await page.context().close();
});

test('home view: newest first, 25 of 30 shown, escaped titles, empty text and the sample button', async () => {
  const now = Date.now();
  const items = Array.from({ length: 30 }, (_, i) => docItem('i' + i, 'Dokumen ' + i, now - i * 60000));
  items[3].data.title = '<img src=x onerror="window.__hit=1">';
  items.reverse();
  const page = await open({ storage: { 'dovira-v1': stored(items) } });
  const r = await page.evaluate(() => ({
    rows: $$('#recent .ritem').map((e) => e.dataset.id),
    first: $('#recent .ritem').textContent,
    injected: !!document.querySelector('#recent img') || window.__hit === 1,
    badge: [$('#recent .badge').textContent, getComputedStyle($('#recent .badge')).backgroundColor],
    sample: $('#hSample').hidden, st: $('#stL').textContent, title: document.title,
  }));
  assert.equal(r.rows.length, 25);
  assert.deepEqual(r.rows.slice(0, 3), ['i0', 'i1', 'i2']);
  assert.match(r.first, /^DOKDokumen 0Dokumen · baru saja⋯$/);
  assert.equal(r.injected, false);
  assert.deepEqual(r.badge, ['DOK', 'rgb(47, 111, 224)']);
  assert.equal(r.sample, true, 'no samples while the list has items');
  assert.equal(r.st, 'Beranda');
  assert.equal(r.title, 'Dovira');
  await page.context().close();

  const empty = await open();
  const e = await empty.evaluate(() => ({ text: $('#recent').textContent, sample: $('#hSample').hidden }));
  assert.match(e.text, /^Belum ada\. Pekerjaan Anda tersimpan otomatis/);
  assert.equal(e.sample, false);
  await empty.context().close();
});

test('samples: three new items, the document listed first, written at once; they open in their apps', async () => {
  const page = await open();
  await page.click('#hSample');
  const r = await page.evaluate(() => ({
    rows: $$('#recent .ritem b').map((e) => e.textContent),
    sample: $('#hSample').hidden,
    saved: JSON.parse(localStorage.getItem('dovira-v1')).recent.map((it) => it.app),
  }));
  assert.deepEqual(r.rows, ['Rencana Bakti Sosial RW 05', 'Anggaran Bakti Sosial', 'Presentasi Bakti Sosial']);
  assert.equal(r.sample, true);
  assert.deepEqual(r.saved, ['doc', 'sheet', 'deck']);
  // The workbook computes its formulas; the deck opens on its theme.
  await page.click('#recent .ritem:nth-child(2)');
  await page.waitForFunction(() => S.app === 'sheet' && !onHome());
  const sheet = await page.evaluate(() => {
    const text = (r, c) => dispText(S.sheet.active, r, c);
    return { total: text(9, 4), status: text(13, 4), name: S.sheet.sheets[0].name, w: S.sheet.sheets[0].colW[0] };
  });
  assert.equal(sheet.status, 'Cukup');
  assert.match(sheet.total, /18\.900\.000/);
  assert.equal(sheet.name, 'Anggaran');
  assert.equal(sheet.w, 190);
  await page.evaluate(() => showHome());
  await page.click('#recent .ritem:nth-child(3)');
  const deck = await page.evaluate(() => ({ app: S.app, theme: S.deck.theme, n: S.deck.slides.length, notes: !!S.deck.slides[0].notes }));
  assert.deepEqual(deck, { app: 'deck', theme: 1, n: 3, notes: true });
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('deleting from the list: confirmed with "Hapus", an open tab closes without asking, cancel keeps it', async () => {
  const now = Date.now();
  const page = await open({ storage: { 'dovira-v1': stored([docItem('a1', 'Satu', now), docItem('b2', 'Dua', now - 1000)]) } });
  // Open the first item and change it, so it is unsaved in its tab.
  await page.click('#recent .ritem[data-id="a1"]');
  await page.evaluate(() => { $('#page').innerHTML = '<p>Satu diubah</p>'; persistSoon(); showHome(); });
  await page.click('#recent .ritem[data-id="a1"] [data-more]');
  await page.click('.menu .mi:nth-child(2)');
  const dlg = await page.evaluate(() => ({ title: $('.dlg h3').textContent, body: $('.dlg .db').textContent, ok: $('.dlg [data-r=ok]').className }));
  assert.equal(dlg.title, 'Hapus dari daftar?');
  assert.equal(dlg.body, 'Satu diubah akan dihapus dari Dovira. Berkas yang pernah Anda simpan dengan “Simpan sebagai” tidak terpengaruh.');
  assert.match(dlg.ok, /danger/);
  await page.click('.dlg [data-r=no]');
  assert.equal(await page.evaluate(() => RECENT.length), 2, 'cancel keeps the item');
  await page.click('#recent .ritem[data-id="a1"] [data-more]');
  await page.click('.menu .mi:nth-child(2)');
  await page.click('.dlg [data-r=ok]');
  const r = await page.evaluate(() => ({
    rows: $$('#recent .ritem').map((e) => e.dataset.id), cur: CUR.doc, open: OPEN.doc.slice(), dialogs: $$('.ov').length,
    saved: JSON.parse(localStorage.getItem('dovira-v1')).recent.map((it) => it.id),
  }));
  assert.deepEqual(r.rows, ['b2']);
  assert.equal(r.cur, null);
  assert.deepEqual(r.open, []);
  assert.equal(r.dialogs, 0, 'no question about the unsaved change');
  assert.deepEqual(r.saved, ['b2']);
  await page.context().close();
});

test('shortcuts and about dialogs', async () => {
  const page = await open({ shell: {} });
  await page.evaluate(() => { shortcuts(); });
  const s = await page.evaluate(() => ({
    title: $('.dlg h3').textContent,
    rows: $$('.dlg table.keys tr').map((tr) => [...tr.children].map((c) => c.textContent)),
    kbd: $$('.dlg table.keys tr')[0].querySelectorAll('kbd').length,
    buttons: $$('.dlg .acts button').map((b) => b.textContent),
  }));
  assert.equal(s.title, 'Pintasan keyboard');
  assert.deepEqual(s.buttons, ['Tutup']);
  assert.equal(s.rows.length, 34);
  assert.deepEqual(s.rows[0], ['Ctrl+S', 'Simpan (menimpa berkas yang sedang dibuka)']);
  assert.equal(s.kbd, 2);
  assert.deepEqual(s.rows[9], ['Dokumen']);
  assert.deepEqual(s.rows[28], ['Enter Tab panah', 'Pindah sel; tahan Shift untuk memilih']);
  assert.deepEqual(s.rows[33], ['Ctrl+C/V/D', 'Salin, tempel, gandakan objek slide']);
  await page.keyboard.press('Escape');
  await page.evaluate(() => {
    window.Dovira = window.Dovira || {};
    if (!Dovira.info) Dovira.info = { shell_version: '1.0.0', content_version: '2.6.0' };
    about();
  });
  const a = await page.evaluate(() => ({ title: $('.dlg h3').textContent, ps: $$('.dlg .db p').map((p) => p.textContent) }));
  assert.equal(a.title, 'Tentang Dovira');
  assert.equal(a.ps.length, 4);
  assert.match(a.ps[0], /^Dovira — Aplikasi Office Praktis & Terjangkau\. Dokumen, Lembar Kerja/);
  assert.equal(a.ps[2], 'Versi aplikasi 1.0.0 · isi 2.6.0');
  assert.match(a.ps[3], /^Pustaka sumber terbuka di dalamnya: SheetJS/);
  await page.context().close();
});

test('header and home controls: new menu, cards, quick start, file name field, brand and home button', async () => {
  const page = await open();
  await page.click('#bNewH');
  assert.deepEqual(await page.evaluate(() => $$('.menu .mi, .menu .sep').map((e) => e.textContent || '-')),
    ['Dokumen', 'Lembar Kerja', 'Presentasi', 'Catatan', '-', 'Dari templat catatan…']);
  await page.click('.menu .mi:nth-child(2)');
  let r = await page.evaluate(() => ({ app: S.app, body: document.body.dataset.app, home: onHome(), on: $('.app.on').id,
    brand: $('.brand .aname').textContent, title: document.title, icon: !!$('.brand .aico svg') }));
  assert.deepEqual(r, { app: 'sheet', body: 'sheet', home: false, on: 'app-sheet', brand: 'Lembar Kerja', title: 'Dovira Lembar Kerja', icon: true });
  await page.click('.brand');
  assert.equal(await page.evaluate(() => onHome()), true);
  await page.click('#hQuick [data-q=deck]');
  assert.deepEqual(await page.evaluate(() => [S.app, $('.brand .aname').textContent]), ['deck', 'Presentasi']);
  await page.fill('#fname', 'Rapat Juni');
  await page.waitForFunction(() => $('#ftabs .ft.on span').textContent === 'Rapat Juni');
  r = await page.evaluate(() => ({ title: S.deck.title, tab: $('#ftabs .ft.on span').textContent, unsaved: UNSAVED.deck }));
  assert.deepEqual(r, { title: 'Rapat Juni', tab: 'Rapat Juni', unsaved: true });
  await page.click('#bHome');
  r = await page.evaluate(() => ({ home: onHome(), fname: $('#fname').value, rows: $$('#recent .ritem b').map((b) => b.textContent) }));
  // A name alone does not make work: the empty deck stays out of the list.
  assert.deepEqual(r, { home: true, fname: '', rows: [] });
  await page.click('#hNav [data-h=doc]');
  assert.deepEqual(await page.evaluate(() => [S.app, $('#fname').value]), ['doc', '']);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});
