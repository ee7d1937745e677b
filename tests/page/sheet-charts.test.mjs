// Charts in Chromium: labels and series guessed from fixture ranges (a table of cases), the seven
// types drawn, texts escaped, the dialog driven from the toolbar with the keyboard, the linked
// picture redrawn after edits and structure changes (one run at a time), placing on a slide, in
// the document and into a .png file, and charts through .xlsx read back by LibreOffice.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import { openPage, useBrowser, chromiumScenarios, pauseClockAhead } from './harness.mjs';
import { openSheet, book, clickCell, withChartCanvas } from './grid-helpers.mjs';
import { SOFFICE, convert } from '../fixtures/sheet/files.mjs';
import * as SCENARIOS from './sheet-charts-scenarios.mjs';

const env = useBrowser();
const DIR = mkdtempSync(join(tmpdir(), 'dovira-charts-'));
// The scenarios shared with WebKitGTK (tests/e2e/webkit-sheet-charts.test.mjs).
chromiumScenarios(SCENARIOS, { env, prefix: 'shared: ' });

async function withSheet(cells, fn, more) {
  const page = await openPage(env.browser, env.server.url);
  try {
    await openSheet(page, cells && cells.sheets ? cells : book(cells || {}, more));
    await fn(page);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
}

// Cells of a fixture: rows of entries from A1.
function grid(rows) {
  const cells = {};
  rows.forEach((row, r) => row.forEach((v, c) => {
    if (v === null) return;
    cells[r + ',' + c] = typeof v === 'object' ? v : { v: String(v) };
  }));
  return cells;
}

const LABELS = [
  { name: 'header row over label and two value columns',
    rows: [['Bulan', 'Penjualan', 'Biaya'], ['Jan', 100, 80], ['Feb', 120, 90]],
    want: { by: 'col', labels: ['Jan', 'Feb'], series: [['Penjualan', [100, 120]], ['Biaya', [80, 90]]] } },
  { name: 'a running number column without header becomes the labels',
    rows: [[1, 10], [2, 20], [3, 30]],
    want: { by: 'col', labels: ['1', '2', '3'], series: [['Seri 1', [10, 20, 30]]] } },
  { name: 'products down, months across: read by row',
    rows: [['Produk', 'Jan', 'Feb', 'Mar'], ['A', 1, 2, 3], ['B', 4, 5, 6]],
    want: { by: 'row', labels: ['Jan', 'Feb', 'Mar'], series: [['A', [1, 2, 3]], ['B', [4, 5, 6]]] } },
  { name: 'numbers as people write them',
    rows: [['Uraian', 'Nilai'], ['a', 'Rp 1.500.000'], ['b', '12,5%'], ['c', '1,234.50'], ['d', 'rp. 2.000']],
    want: { by: 'col', labels: ['a', 'b', 'c', 'd'], series: [['Nilai', [1500000, 0.125, 1234.5, 2000]]] } },
  { name: 'a "No" column is skipped and the name column labels',
    rows: [['No', 'Nama', 'Nilai'], [1, 'Ani', 80], [2, 'Budi', 75]],
    want: { by: 'col', labels: ['Ani', 'Budi'], series: [['Nilai', [80, 75]]] } },
  { name: 'a numbered column with its header labels when nothing else does',
    rows: [['No', 'Skor'], [1, 5], [2, 7], [3, 9]],
    want: { by: 'col', labels: ['1', '2', '3'], series: [['Skor', [5, 7, 9]]] } },
  { name: 'years in the first column label without a header',
    rows: [[2021, 5], [2022, 6], [2023, 8]],
    want: { by: 'col', labels: ['2021', '2022', '2023'], series: [['Seri 1', [5, 6, 8]]] } },
  { name: 'a label word header over numbers labels',
    rows: [['Tahun ajaran', 'Siswa'], [1, 30], [3, 32]],
    want: { by: 'col', labels: ['1', '3'], series: [['Siswa', [30, 32]]] } },
  { name: 'dates label as dates',
    rows: [['Tanggal', 'Hadir'], [{ v: '46251', s: { nf: 'date' } }, 20], [{ v: '46252', s: { nf: 'date' } }, 22]],
    want: { by: 'col', labels: ['17/08/2026', '18/08/2026'], series: [['Hadir', [20, 22]]] } },
  { name: 'trailing empty rows and columns are dropped; non-numbers count 0',
    rows: [['Kota', 'Jumlah', null], ['Medan', 'n/a', null], ['Solo', 4, null], [null, null, null]],
    want: { by: 'col', labels: ['Medan', 'Solo'], series: [['Jumlah', [0, 4]]] } },
  { name: 'text only gives no chart', rows: [['a', 'b'], ['c', 'd']], want: null },
];

test('labels and series are guessed from the range (table of cases)', async () => {
  await withSheet({}, async (page) => {
    for (const c of LABELS) {
      const got = await page.evaluate(({ rows, cells }) => {
        const sh = cur();
        sh.cells = cellsFromStore(cells);
        newPass();
        const d = chartData({ si: 0, r1: 0, c1: 0, r2: rows + 3, c2: 6 });
        return d && { by: d.by, labels: d.labels, series: d.series.map((s) => [s.name, s.vals]) };
      }, { rows: c.rows.length, cells: grid(c.rows) });
      assert.deepEqual(got, c.want, c.name);
    }
  });
});

test('reading numbers, tick labels and the 200 x 50 cap', async () => {
  await withSheet({}, async (page) => {
    const r = await page.evaluate(() => ({
      nums: ['Rp 1.500.000', '12,5%', '1,234.50', ' -3,5 ', '1.5', '1.500', 'abc', '', 'Rp', 7, true].map(chNum),
      ticks: chScale('bar', { labels: ['a', 'b'], series: [{ name: 'x', vals: [0, 0.1] }] }).ticks.map(chTick),
      thousands: chScale('bar', { labels: ['a'], series: [{ name: 'x', vals: [1250] }] }).ticks.map(chTick).map((t) => t.replace(/\s/g, ' ')),
      compact: [1500, 2000000, -2500].map(chTick).map((t) => t.replace(/\s/g, ' ')),
      cap: chRange({ si: 0, r1: 5, c1: 2, r2: 900, c2: 400 }),
      swapped: chRange({ si: 1, r1: 9, c1: 4, r2: 2, c2: 1 }),
      cut: [cut('😀😀😀😀', 3), cut('abc', 3), cut('abcd', 3)],
      extra: chExtra({ type: 'nope', xt: 'x'.repeat(100), sn: ['', 'Seri', null] }),
    }));
    assert.deepEqual(r.nums, [1500000, 0.125, 1234.5, -3.5, 1.5, 1500, null, null, null, 7, null]);
    assert.deepEqual(r.ticks, ['0', '0,02', '0,04', '0,06', '0,08', '0,1']);
    assert.deepEqual(r.thousands, ['0', '250', '500', '750', '1 rb', '1,25 rb']);
    assert.deepEqual(r.compact, ['1,5 rb', '2 jt', '-2,5 rb']);
    assert.deepEqual(r.cap, { si: 0, r1: 5, c1: 2, r2: 204, c2: 51 });
    assert.deepEqual(r.swapped, { si: 1, r1: 2, c1: 1, r2: 9, c2: 4 });
    assert.deepEqual(r.cut, ['😀😀…', 'abc', 'ab…']);
    assert.deepEqual(r.extra, { type: 'bar', xt: 'x'.repeat(80), yt: '', sn: [null, 'Seri', null] });
  });
});

// Draws one type in the page; answers what the SVG shows and the PNG's size.
const drawn = (page, args) => page.evaluate(async ({ type, data, title, opts }) => {
  const svg = chartSVG(type, data, title, 720, 420, opts);
  const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
  const bad = doc.querySelector('parsererror');
  const png = await svgToPng(svg, 720, 420);
  const img = new Image();
  await new Promise((ok, no) => { img.onload = ok; img.onerror = no; img.src = png; });
  const texts = [...doc.querySelectorAll('text')].map((t) => t.textContent);
  return { bad: !!bad, texts, rects: doc.querySelectorAll('rect').length, paths: doc.querySelectorAll('path').length,
    polys: doc.querySelectorAll('polygon').length, lines: doc.querySelectorAll('polyline').length,
    circles: doc.querySelectorAll('circle').length, size: [img.naturalWidth, img.naturalHeight],
    // Point markers: how many dots each line carries (start, middle and end points).
    dots: [...doc.querySelectorAll('polyline')].map((l) => (l.getAttribute('marker-start') ? 1 : 0) +
      (l.getAttribute('marker-mid') ? Math.max(0, l.points.numberOfItems - 2) : 0) + (l.getAttribute('marker-end') ? 1 : 0)) };
}, args);

const TWO = { labels: ['Jan', 'Feb', 'Mar'], series: [{ name: 'Penjualan', vals: [100, 120, -20] }, { name: 'Biaya', vals: [80, 90, 40] }] };

test('the seven types are drawn (SVG parses, PNG at twice the size)', async () => {
  await withSheet({}, async (page) => {
    const T = {
      bar: (r) => { assert.equal(r.rects, 1 + 2 + 6); assert.ok(r.texts.includes('Penjualan') && r.texts.includes('Jan')); },
      sbar: (r) => assert.equal(r.rects, 1 + 2 + 6),
      hbar: (r) => { assert.equal(r.rects, 1 + 2 + 6); assert.ok(r.texts.includes('Mar')); },
      line: (r) => { assert.equal(r.lines, 2); assert.deepEqual(r.dots, [3, 3]); assert.equal(r.circles, 2, 'one dot shape per series'); },
      area: (r) => { assert.equal(r.polys, 2); assert.deepEqual(r.dots, [3, 3]); },
      pie: (r) => { assert.equal(r.paths, 2, 'the negative value has no slice'); assert.ok(r.texts.includes('Jan')); },
      radar: (r) => { assert.ok(r.polys >= 4, 'rings and two series'); assert.deepEqual(r.dots, [3, 3]); },
    };
    for (const [type, check] of Object.entries(T)) {
      const r = await drawn(page, { type, data: TWO, title: 'Judul ' + type, opts: { xt: 'Bulan', yt: 'Rupiah' } });
      assert.equal(r.bad, false, type);
      assert.deepEqual(r.size, [1440, 840], type);
      assert.ok(r.texts.includes('Judul ' + type), type);
      if (type !== 'pie' && type !== 'radar') assert.ok(r.texts.includes('Bulan') && r.texts.includes('Rupiah'), type + ' axis names');
      check(r);
    }
    const pie = await drawn(page, { type: 'pie', data: { labels: ['a', 'b', 'c'], series: [{ name: 'x', vals: [50, 30, 20] }] }, title: '' });
    assert.deepEqual(pie.texts.filter((t) => t.endsWith('%')), ['50%', '30%', '20%']);
    const small = await drawn(page, { type: 'pie', data: { labels: ['a', 'b'], series: [{ name: 'x', vals: [96, 4] }] }, title: '' });
    assert.deepEqual(small.texts.filter((t) => t.endsWith('%')), ['96%'], 'a 4 % slice shows no label');
    const whole = await drawn(page, { type: 'pie', data: { labels: ['a', 'b'], series: [{ name: 'x', vals: [10, 0] }] }, title: '' });
    assert.equal(whole.circles, 1, 'one value that is the total is a full disc');
    const labels = Array.from({ length: 40 }, (_, i) => 'L' + i);
    const line = await drawn(page, { type: 'line', data: { labels, series: [{ name: 'x', vals: labels.map((_, i) => i) }] }, title: '' });
    assert.deepEqual(line.texts.filter((t) => /^L\d+$/.test(t)), labels.filter((_, i) => i % 5 === 0), 'every 5th label of 40');
    const area = await drawn(page, { type: 'area', data: { labels, series: [{ name: 'x', vals: labels.map((_, i) => i) }] }, title: '' });
    assert.equal(area.circles, 0, 'no markers on an area of more than 24 labels');
    assert.deepEqual(area.dots, [0]);
    assert.deepEqual(line.dots, [40], 'a dot on each of the 40 points');
    const one = await drawn(page, { type: 'line', data: { labels: ['a'], series: [{ name: 'x', vals: [3] }] }, title: '' });
    assert.deepEqual(one.dots, [1], 'a single point has its dot once');
  });
});

// Waits until the dialog's preview holds each of the texts whole. The preview follows typing after a
// pause, so right after typing it may still show the first letters.
const previewShows = (page, texts) => page.waitForFunction((want) => {
  const src = decodeURIComponent(document.querySelector('.chartdlg .chpv img').src.replace(/^data:image\/svg\+xml;charset=utf-8,/, ''));
  const have = [...new DOMParser().parseFromString(src, 'image/svg+xml').querySelectorAll('text')].map((t) => t.textContent);
  return want.every((t) => have.includes(t));
}, texts);

test('texts from cells are escaped in the SVG, the preview and the picture', async () => {
  const hostile = '<img src=x onerror="window.__ran=1">';
  const cells = grid([['Bulan', 'R&D "x"', hostile], ['A & B', 1, 2], ["<b>'c'</b>", 3, 4], ['😀'.repeat(14), 5, 6], ['\uD800z\u0001', 7, 8]]);
  await withSheet({ sheets: [{ name: 'Lembar1', cells }], active: 0 }, async (page) => {
    await page.evaluate(() => { SEL = { r1: 0, c1: 0, r2: 4, c2: 2 }; renderSel(); });
    await page.click('#tb-sheet [data-c="chart"]');
    await page.waitForSelector('.chartdlg .chpv img');
    // The dialog gives the keys to its first field a moment after it opens; two Tabs from there.
    await page.waitForFunction(() => document.activeElement && document.activeElement.name === 'type');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.type('<svg onload=alert(1)> & "judul"');
    await previewShows(page, ['<svg onload=alert(1)> & "judul"']);
    const r = await page.evaluate(() => {
      const src = decodeURIComponent(document.querySelector('.chartdlg .chpv img').src.replace(/^data:image\/svg\+xml;charset=utf-8,/, ''));
      const doc = new DOMParser().parseFromString(src, 'image/svg+xml');
      return { bad: !!doc.querySelector('parsererror'), texts: [...doc.querySelectorAll('text')].map((t) => t.textContent),
        elements: [...new Set([...doc.querySelectorAll('*')].map((e) => e.localName))].sort(), ran: !!window.__ran,
        stray: document.querySelectorAll('.chartdlg img[src="x"], .chartdlg b').length,
        fields: [...document.querySelectorAll('.chartdlg .chsnl input')].map((i) => i.placeholder) };
    });
    assert.equal(r.bad, false);
    assert.equal(r.ran, false);
    assert.equal(r.stray, 0);
    assert.deepEqual(r.elements, ['g', 'line', 'rect', 'svg', 'text']);
    assert.ok(r.texts.includes('<svg onload=alert(1)> & "judul"'));
    assert.ok(r.texts.includes('R&D "x"') && r.texts.includes(hostile.slice(0, 19) + '…'));
    assert.ok(r.texts.includes('A & B') && r.texts.includes("<b>'c'</b>".slice(0, 11)));
    assert.ok(r.texts.includes('😀'.repeat(11) + '…'), 'cut on whole characters');
    assert.ok(r.texts.includes('\uFFFDz'), 'a lone surrogate and a control character are replaced or dropped');
    assert.deepEqual(r.fields, ['R&D "x"', hostile]);
    // The picture on the sheet is drawn from the same text.
    await page.click('.chartdlg [data-ch="sheet"]');
    await page.waitForFunction(() => (cur().imgs || []).length === 1);
    assert.equal(await page.evaluate(() => cur().imgs[0].ch.title), '<svg onload=alert(1)> & "judul"');
    assert.equal(await page.evaluate(() => !!window.__ran), false);
  });
});

test('the dialog through its controls with the keyboard; keys go back to the grid', async () => {
  const cells = grid([['Bulan', 'Penjualan', 'Biaya'], ['Jan', 100, 80], ['Feb', 120, 90], ['Mar', 90, 70]]);
  await withSheet({ sheets: [{ name: 'Lembar1', cells }], active: 0 }, async (page) => {
    // No numbers: a message and no dialog.
    await clickCell(page, 'F10');
    await page.click('#tb-sheet [data-c="chart"]');
    assert.equal(await page.evaluate(() => document.getElementById('toast').textContent), 'Pilih rentang berisi angka dulu (boleh dengan judul kolom)');
    assert.equal(await page.evaluate(() => !!document.querySelector('.ov')), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'gridwrap');

    await clickCell(page, 'A1');
    await page.keyboard.down('Shift');
    await clickCell(page, 'C4');
    await page.keyboard.up('Shift');
    await page.click('#tb-sheet [data-c="chart"]');
    await page.waitForSelector('.chartdlg .chpv img');
    assert.equal(await page.evaluate(() => document.querySelector('.chartdlg h3').textContent), 'Grafik');
    assert.equal(await page.evaluate(() => document.activeElement.name), 'type');
    // Type by keys: down to "Garis"; the axis fields stay; "Lingkaran" hides them and the series names.
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.value), 'line');
    const shown = () => page.evaluate(() => ({ axes: !document.querySelector('.chartdlg .chaxes').hidden,
      sn: !document.querySelector('.chartdlg .chsn').hidden, xl: document.querySelector('.chartdlg .chxl').textContent }));
    assert.deepEqual(await shown(), { axes: true, sn: true, xl: 'Nama kategori (sumbu mendatar)' });
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(await shown(), { axes: true, sn: true, xl: 'Nama kategori (sumbu tegak)' });
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.deepEqual((await shown()).axes, false);
    assert.deepEqual((await shown()).sn, false);
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.evaluate(() => document.activeElement.value), 'area');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.type('Penjualan & Biaya');
    await page.keyboard.press('Tab');
    await page.keyboard.type('Bulan');
    await page.keyboard.press('Tab');
    await page.keyboard.type('Rupiah');
    await page.keyboard.press('Tab');
    await page.keyboard.type('Omzet');
    await page.keyboard.press('Tab');
    await page.keyboard.type('Biaya');
    await previewShows(page, ['Penjualan & Biaya', 'Bulan', 'Rupiah', 'Omzet', 'Biaya']);
    // Enter in a field does nothing (no default button); Tab on to the first action and press it.
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => !!document.querySelector('.chartdlg')), true);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Sisipkan ke lembar kerja');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.querySelector('.ov') && (cur().imgs || []).length === 1);
    const im = await page.evaluate(() => { const m = cur().imgs[0]; return { ...m, src: m.src.slice(0, 22), sel: SIMG === m.id }; });
    assert.deepEqual({ r: im.r, c: im.c, dx: im.dx, dy: im.dy, w: im.w, h: im.h, sel: im.sel, src: im.src },
      { r: 0, c: 4, dx: 4, dy: 2, w: 480, h: 280, sel: true, src: 'data:image/png;base64,' });
    assert.deepEqual({ ...im.ch, sig: undefined }, { R: { si: 0, r1: 0, c1: 0, r2: 3, c2: 2 }, type: 'area', title: 'Penjualan & Biaya',
      by: 'col', xt: 'Bulan', yt: 'Rupiah', sn: ['Omzet', null], sig: undefined }, 'a name equal to the derived one is kept as null');
    assert.match(await page.evaluate(() => document.getElementById('toast').textContent), /^Grafik disisipkan\./);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'gridwrap');
    // One undo step takes it away.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+z');
    assert.equal(await page.evaluate(() => (cur().imgs || []).length), 0);
    await page.keyboard.press('Control+y');
    assert.equal(await page.evaluate(() => (cur().imgs || []).length), 1);

    // A double click on the picture opens "Ubah grafik"; Escape closes it and the keys reach the grid.
    const box = await page.evaluate(() => { const b = document.querySelector('#imglayer .simg').getBoundingClientRect(); return { x: b.x + 60, y: b.y + 60 }; });
    await page.mouse.dblclick(box.x, box.y);
    await page.waitForSelector('.chartdlg .chpv img');
    assert.equal(await page.evaluate(() => document.querySelector('.chartdlg h3').textContent), 'Ubah grafik');
    assert.equal(await page.evaluate(() => document.querySelector('.chartdlg [name="title"]').value), 'Penjualan & Biaya');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => !!document.querySelector('.ov')), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'gridwrap');
    await page.keyboard.press('Escape');
    await clickCell(page, 'A8');
    await page.keyboard.type('42');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => cur().cells[CK(7, 0)].v), '42');
    // Update: the picture gets the new settings in one step.
    await page.mouse.dblclick(box.x, box.y);
    await page.waitForSelector('.chartdlg .chpv img');
    await page.selectOption('.chartdlg [name="by"]', 'row');
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.chartdlg .chsnl input')].map((i) => [i.placeholder, i.value])),
      [['Jan', ''], ['Feb', ''], ['Mar', '']], 'changing "Data per" clears the series names');
    await page.click('.chartdlg [data-ch="upd"]');
    await page.waitForFunction(() => !document.querySelector('.ov'));
    assert.deepEqual(await page.evaluate(() => [cur().imgs.length, cur().imgs[0].ch.by, cur().imgs[0].ch.sn === undefined]), [1, 'row', true]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'gridwrap');
  });
});

const picOf = (page) => page.evaluate(() => { const m = (cur().imgs || [])[0]; return m ? { src: m.src, ch: m.ch ? JSON.parse(JSON.stringify(m.ch)) : null } : null; });

async function placeChart(page, range) {
  await page.evaluate((q) => { SEL = q; A = { r: q.r1, c: q.c1 }; renderSel(); }, range);
  await page.click('#tb-sheet [data-c="chart"]');
  await page.waitForSelector('.chartdlg .chpv img');
  await page.click('.chartdlg [data-ch="sheet"]');
  await page.waitForFunction(() => !document.querySelector('.ov') && (cur().imgs || []).length >= 1);
}

test('a chart picture is redrawn after edits, follows row and column changes and its sheet', async () => {
  const data = grid([['Bulan', 'Penjualan'], ['Jan', 100], ['Feb', 120]]);
  const other = grid([['x', 'y'], ['p', 1], ['q', 2]]);
  await withSheet({ sheets: [{ name: 'Lembar1', cells: data }, { name: 'Data', cells: other }], active: 0 }, async (page) => {
    await placeChart(page, { r1: 0, c1: 0, r2: 2, c2: 1 });
    const first = await picOf(page);
    // An edit outside the range: nothing redrawn.
    await clickCell(page, 'H20');
    await page.keyboard.type('7');
    await page.keyboard.press('Enter');
    await page.waitForTimeout(900);
    assert.equal((await picOf(page)).src, first.src);
    // An edit inside: redrawn within about half a second.
    await clickCell(page, 'B3');
    await page.keyboard.type('300');
    await page.keyboard.press('Enter');
    await page.waitForFunction((s) => cur().imgs[0].src !== s, first.src);
    const second = await picOf(page);
    assert.deepEqual(JSON.parse(second.ch.sig).series[0].vals, [100, 300]);
    // A row inserted above the range through the context menu: the range moves, the data and picture stay.
    await clickCell(page, 'A1', { button: 'right' });
    await page.click('.menu .mi:has-text("Sisipkan baris di atas")');
    await page.waitForTimeout(900);
    let p = await picOf(page);
    assert.deepEqual(p.ch.R, { si: 0, r1: 1, c1: 0, r2: 3, c2: 1 });
    assert.equal(p.src, second.src);
    // A row inserted inside grows the range; a column deleted inside shrinks it and the data changes.
    await page.evaluate(() => { A = { r: 3, c: 0 }; SEL = { r1: 3, c1: 0, r2: 3, c2: 0 }; shiftRC('r', 3, 1); });
    p = await picOf(page);
    assert.deepEqual(p.ch.R, { si: 0, r1: 1, c1: 0, r2: 4, c2: 1 });
    await page.evaluate(() => { setCell(3, 0, 'Mar'); setCell(3, 1, '50'); shiftRC('c', 0, -1); });
    // The redraw follows the edit on a timer: wait for the picture drawn from the new data.
    await page.waitForFunction(() => JSON.parse(cur().imgs[0].ch.sig || '{}').series?.[0]?.vals?.join() === '100,50,300');
    p = await picOf(page);
    assert.deepEqual(p.ch.R, { si: 0, r1: 1, c1: 0, r2: 4, c2: 0 });
    assert.deepEqual(JSON.parse(p.ch.sig).series[0].vals, [100, 50, 300]);
    // A chart over another sheet follows that sheet when sheets move; the sheet now at its old place does not feed it.
    await page.evaluate(() => {
      pushHist();
      cur().imgs[0].ch = { ...cur().imgs[0].ch, R: { si: 1, r1: 0, c1: 0, r2: 2, c2: 1 }, sig: '' };
      persistSoon();
    });
    await page.waitForFunction(() => JSON.parse(cur().imgs[0].ch.sig || '{}').labels?.join() === 'p,q');
    await page.evaluate(() => moveSheet(0, 1));
    assert.equal(await page.evaluate(() => S.sheet.sheets[1].imgs[0].ch.R.si), 0);
    const before = await page.evaluate(() => S.sheet.sheets[1].imgs[0].src);
    await page.evaluate(() => { switchSheet(1); setCell(2, 1, '999'); });
    await page.waitForTimeout(900);
    assert.equal(await page.evaluate(() => S.sheet.sheets[1].imgs[0].src), before, 'the other sheet\'s data does not overwrite it');
    // Renaming changes nothing; deleting the source sheet leaves the picture as drawn, unlinked.
    await page.evaluate(() => applySheetName(0, 'Sumber'));
    assert.equal(await page.evaluate(() => S.sheet.sheets[1].imgs[0].ch.R.si), 0);
    await page.evaluate(() => removeSheet(0));
    assert.deepEqual(await page.evaluate(() => [S.sheet.sheets.length, cur().imgs.length, cur().imgs[0].ch === undefined]), [1, 1, true]);
    assert.equal(await page.evaluate(() => cur().imgs[0].src), before);
    await page.evaluate(() => undo('sheet'));
    assert.equal(await page.evaluate(() => S.sheet.sheets[1].imgs[0].ch.R.si), 0, 'undo brings the link back');
    // A duplicated sheet's chart over its own sheet follows the copy.
    await page.evaluate(() => { const im = S.sheet.sheets[1].imgs[0]; im.ch.R = { ...im.ch.R, si: 1 }; dupSheet(1); });
    assert.deepEqual(await page.evaluate(() => S.sheet.sheets.map((s) => (s.imgs || []).map((m) => m.ch.R.si))), [[], [1], [2]]);
  });
});

test('one redraw at a time: a slow picture never overwrites a newer one', async () => {
  const data = grid([['Bulan', 'Nilai'], ['Jan', 1], ['Feb', 2]]);
  await withSheet({ sheets: [{ name: 'Lembar1', cells: data }], active: 0 }, async (page) => {
    await placeChart(page, { r1: 0, c1: 0, r2: 2, c2: 1 });
    await page.evaluate(() => {
      // Each rasterising ends only when the test lets it (so a loaded machine cannot end the first
      // before the second change), and names the value it drew.
      window.__calls = [];
      window.__seen = [];
      window.__done = [];
      svgToPng = () => {
        window.__calls.push(performance.now());
        const tag = 'data:image/png;base64,' + btoa('v' + JSON.stringify(chD(cur().imgs[0].ch).series[0].vals));
        return new Promise((ok) => window.__done.push(() => ok(tag)));
      };
      setInterval(() => { const s = cur().imgs[0].src; if (window.__seen[window.__seen.length - 1] !== s) window.__seen.push(s); }, 20);
    });
    await page.evaluate(() => setCell(1, 1, '111'));
    await page.waitForFunction(() => window.__calls.length === 1);
    await page.evaluate(() => setCell(1, 1, '222'));
    // The first picture ends after the newer change: it is not put in place, and the next run starts.
    await page.evaluate(() => window.__done[0]());
    await page.waitForFunction(() => window.__calls.length >= 2);
    await page.evaluate(() => window.__done[1]());
    await page.waitForFunction(() => atob(cur().imgs[0].src.slice(22)) === 'v[222,2]');
    const r = await page.evaluate(() => ({ seen: window.__seen.map((s) => atob(s.slice(22))).filter((s) => s.startsWith('v')),
      calls: window.__calls.length, sig: JSON.parse(cur().imgs[0].ch.sig).series[0].vals }));
    assert.deepEqual(r.sig, [222, 2]);
    assert.deepEqual(r.seen, ['v[222,2]'], 'the picture of 111 was never put in place');
    assert.equal(r.calls, 2, 'the second run started only after the first ended');
  });
});

test('placing on a new slide, at the end of the document and into a .png file', async () => {
  const cells = grid([['Bulan', 'Nilai'], ['Jan', 1], ['Feb', 2]]);
  await withSheet({ sheets: [{ name: 'Lembar1', cells }], active: 0, title: 'Laporan' }, async (page) => {
    const open = async () => {
      await page.evaluate(() => { S.app === 'sheet' || setApp('sheet'); SEL = { r1: 0, c1: 0, r2: 2, c2: 1 }; renderSel(); });
      await page.click('#tb-sheet [data-c="chart"]');
      await page.waitForSelector('.chartdlg .chpv img');
      await page.fill('.chartdlg [name="title"]', 'Nilai <b>bulanan</b>');
    };
    // PNG: saved as the workbook's name with -grafik.png, 1440 x 840; the dialog stays open.
    await page.evaluate(() => { S.sheet.title = 'Laporan'; });
    await open();
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('.chartdlg [data-ch="png"]')]);
    assert.equal(dl.suggestedFilename(), 'Laporan-grafik.png');
    const png = readFileSync(await dl.path());
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1440, 840]);
    assert.equal(await page.evaluate(() => !!document.querySelector('.chartdlg')), true);
    // Slide: after the current one, title and picture, the slide app shown.
    const n0 = await page.evaluate(() => S.deck.slides.length);
    await page.click('.chartdlg [data-ch="slide"]');
    await page.waitForFunction(() => S.app === 'deck' && !document.querySelector('.ov'));
    const sl = await page.evaluate(() => ({ n: S.deck.slides.length, cur: S.deck.cur, els: S.deck.slides[S.deck.cur].els.map((e) => (e.t === 'text'
      ? { t: e.t, x: e.x, y: e.y, w: e.w, h: e.h, html: e.html, fs: e.fs, b: e.b, ph: e.ph } : { t: e.t, x: e.x, y: e.y, w: e.w, h: e.h })),
      toast: document.getElementById('toast').textContent, shown: !!document.querySelector('#app-deck.on') }));
    assert.equal(sl.n, n0 + 1);
    assert.deepEqual(sl.els, [{ t: 'text', x: 60, y: 30, w: 840, h: 84, html: 'Nilai &lt;b&gt;bulanan&lt;/b&gt;', fs: 40, b: 1, ph: 'Judul slide' },
      { t: 'img', x: 166, y: 130, w: 628, h: 366 }]);
    assert.equal(sl.toast, 'Grafik ditambahkan sebagai slide ' + (sl.cur + 1));
    assert.ok(sl.shown);
    // Past the slide limit: said so, nothing added, the dialog stays.
    await page.evaluate(() => { while (S.deck.slides.length < DECK_MAX_SLIDES) S.deck.slides.push({ bg: null, els: [], notes: '' }); });
    await open();
    await page.click('.chartdlg [data-ch="slide"]');
    assert.equal(await page.evaluate(() => document.getElementById('toast').textContent), 'Presentasi maksimal 500 slide');
    assert.deepEqual(await page.evaluate(() => [S.deck.slides.length, S.app, !!document.querySelector('.chartdlg')]), [500, 'sheet', true]);
    // Document: a paragraph with the picture at full width at the end.
    await page.click('.chartdlg [data-ch="doc"]');
    await page.waitForFunction(() => S.app === 'doc' && !document.querySelector('.ov'));
    const doc = await page.evaluate(() => { const p = document.getElementById('page').lastElementChild; const im = p.querySelector('img');
      return { tag: p.tagName, w: im.style.width, png: im.src.startsWith('data:image/png;base64,'), toast: document.getElementById('toast').textContent }; });
    assert.deepEqual(doc, { tag: 'P', w: '100%', png: true, toast: 'Grafik ditambahkan di akhir dokumen' });
  });
});

const skipLo = SOFFICE ? false : 'LibreOffice (soffice) is not installed';

test('.xlsx: the chart travels as a picture LibreOffice shows, and our reader restores its settings', { skip: skipLo }, async () => {
  const cells = grid([['Bulan', 'Penjualan', 'Biaya'], ['Jan', 100, 80], ['Feb', 120, 90]]);
  const other = grid([['Kota', 'Jumlah'], ['Medan', 5], ['Solo', 7]]);
  await withSheet({ sheets: [{ name: 'Lembar1', cells }, { name: 'R&D <2>', cells: other }], active: 0 }, async (page) => {
    await placeChart(page, { r1: 0, c1: 0, r2: 2, c2: 2 });
    await page.evaluate(() => {
      const sh = cur();
      pushHist();
      Object.assign(sh.imgs[0].ch, { type: 'line', title: 'Penjualan & "Biaya" <2026>', xt: 'Bulan', yt: 'Rp', sn: ['Omzet', null] });
      sh.imgs.push({ ...clone(sh.imgs[0]), id: uid(), r: 20, ch: { ...clone(sh.imgs[0].ch), type: 'pie', title: 'Kota', R: { si: 1, r1: 0, c1: 0, r2: 2, c2: 1 }, sn: undefined, xt: '', yt: '' } });
      S.sheet.title = 'grafik';
      persistSoon();
    });
    await page.click('#bSave');
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('.menu .mi:has-text("Excel")')]);
    const ours = readFileSync(await dl.path());
    const zip = await JSZip.loadAsync(ours);
    const drawing = await zip.file('xl/drawings/drawing1.xml').async('string');
    assert.equal((drawing.match(/descr="dovira-chart:/g) || []).length, 2);
    const inDir = join(DIR, 'in');
    mkdirSync(inDir, { recursive: true });
    writeFileSync(join(inDir, 'grafik.xlsx'), ours);
    // LibreOffice shows both pictures: in its PDF they are images of 1440 x 840 pixels.
    const pdf = convert([join(inDir, 'grafik.xlsx')], 'pdf', DIR, 'pdf')('grafik.pdf');
    const list = execFileSync('pdfimages', ['-list', pdf], { encoding: 'utf8' });
    assert.ok(list.split('\n').filter((l) => /\simage\s+1440\s+840\s/.test(l)).length >= 2, list);
    // LibreOffice's own .xlsx of our file keeps the pictures and their descriptions; we read the charts back.
    const theirs = readFileSync(convert([join(inDir, 'grafik.xlsx')], 'xlsx:Calc MS Excel 2007 XML', DIR, 'back')('grafik.xlsx'));
    for (const [name, buf] of [['kami.xlsx', ours], ['kembali.xlsx', theirs]]) {
      await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
      await page.setInputFiles('#fileIn', { name, mimeType: 'application/octet-stream', buffer: buf });
      await page.waitForFunction(() => /^(Dibuka|Berkas tidak bisa dibuka)/.test(document.getElementById('toast').textContent));
      const got = await page.evaluate(() => cur().imgs.map((m) => ({ r: m.r, png: m.src.startsWith('data:image/png'), ch: m.ch })));
      assert.equal(got.length, 2, name);
      assert.deepEqual(got.map((g) => g.png), [true, true], name);
      assert.deepEqual(got[0].ch, { R: { si: 0, r1: 0, c1: 0, r2: 2, c2: 2 }, type: 'line', xt: 'Bulan', yt: 'Rp', sn: ['Omzet', null],
        title: 'Penjualan & "Biaya" <2026>', by: 'col', sig: '' }, name);
      assert.deepEqual({ ...got[1].ch }, { R: { si: 1, r1: 0, c1: 0, r2: 2, c2: 1 }, type: 'pie', xt: '', yt: '', title: 'Kota', by: 'col', sig: '' }, name);
      // The restored chart is live again: the first change redraws it from its range.
      await page.evaluate(() => setCell(1, 1, '500'));
      await page.waitForFunction(() => cur().imgs[0].ch.sig.includes('500'));
    }
  });
});

test('a range from a file is capped like the dialog\'s selection', async () => {
  await withSheet({}, async (page) => {
    const r = await page.evaluate(() => {
      const sh = cur();
      sh.rows = 2000;
      for (let i = 0; i < 1000; i++) sh.cells[CK(i, 0)] = { v: String(i) };
      newPass();
      const got = chartFromDescr('dovira-chart:' + JSON.stringify({ type: 'bar', title: '', by: 'col', R: { r1: 0, c1: 0, r2: 999, c2: 900 }, sh: null }), 0);
      const d = chD(got.ch);
      return { rows: chartGrid(got.ch.R).length, labels: d.labels.length };
    });
    assert.deepEqual(r, { rows: 200, labels: 200 });
  });
});

test('point dots as markers look as separate circles would (line, area, radar)', async () => {
  await withSheet({}, async (page) => {
    await withChartCanvas(page);
    const r = await page.evaluate(async () => {
      const pixels = async (svg) => (await window.__chartCanvas(svg)).getImageData(0, 0, 1440, 840).data;
      // The same picture with each marked line followed by one circle per point.
      const circles = (svg) => {
        const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
        for (const line of [...doc.querySelectorAll('polyline[marker-start]')]) {
          const dot = doc.getElementById(line.getAttribute('marker-start').slice(5, -1)).querySelector('circle');
          const c = Number(dot.getAttribute('cx'));
          const grp = doc.createElementNS('http://www.w3.org/2000/svg', 'g');
          for (const a of ['fill', 'stroke', 'stroke-width']) grp.setAttribute(a, dot.getAttribute(a));
          for (const p of line.getAttribute('points').split(' ')) {
            const [x, y] = p.split(',');
            const e = doc.createElementNS('http://www.w3.org/2000/svg', 'circle');
            e.setAttribute('cx', x);
            e.setAttribute('cy', y);
            e.setAttribute('r', dot.getAttribute('r'));
            grp.appendChild(e);
          }
          for (const a of ['marker-start', 'marker-mid', 'marker-end']) line.removeAttribute(a);
          line.after(grp);
        }
        return new XMLSerializer().serializeToString(doc);
      };
      const labels = Array.from({ length: 12 }, (_, i) => 'B' + i);
      const data = { labels, series: [0, 1, 2].map((j) => ({ name: 'S' + j, vals: labels.map((_, i) => ((i * 37 + j * 11) % 19) - 4) })) };
      const out = {};
      for (const type of ['line', 'area', 'radar']) {
        const svg = chartSVG(type, data, 'T', 720, 420, {});
        const a = await pixels(svg);
        const plain = circles(svg);
        const b = await pixels(plain);
        let n = 0;
        let most = 0;
        for (let i = 0; i < a.length; i++) { const d = Math.abs(a[i] - b[i]); if (d > 2) n++; most = Math.max(most, d); }
        const m = svg.match(/<marker [^>]*><circle [^>]* r="([\d.]+)" fill="#fff" stroke="[^"]+" stroke-width="([\d.]+)"/);
        out[type] = { n, most, changed: plain !== svg, dots: (plain.match(/<circle/g) || []).length, dot: m && [Number(m[1]), Number(m[2])] };
      }
      return out;
    });
    assert.deepEqual([r.line.dot, r.area.dot, r.radar.dot], [[4, 2.5], [3, 2.5], [3.5, 2]], 'dot radius and outline per type');
    for (const type of ['line', 'area', 'radar']) {
      assert.ok(r[type].changed && r[type].dots >= 36, type + ' has dots to compare');
      // Only the edge shading of a few dots may differ by a few levels.
      assert.ok(r[type].most <= 16 && r[type].n < 400, type + ' ' + JSON.stringify(r[type]));
    }
  });
});

// Tab pressed before the dialog's own first focus (a busy machine) chooses the field; that focus,
// coming late, leaves it there. The fake clock holds it back until the keys are pressed.
test('a Tab right after the chart dialog opens keeps its field when the first focus comes late', async () => {
  const page = await openPage(env.browser, env.server.url, { before: (p) => p.clock.install() });
  try {
    await openSheet(page, book(grid([['Bulan', 'Jual'], ['Jan', 1], ['Feb', 2]])));
    await page.evaluate(() => { SEL = { r1: 0, c1: 0, r2: 2, c2: 1 }; renderSel(); });
    await pauseClockAhead(page);
    await page.click('#tb-sheet [data-c="chart"]');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    const chosen = await page.evaluate(() => document.activeElement.name);
    await page.clock.runFor(100);
    await page.keyboard.type('Judul');
    const r = await page.evaluate(() => ({ focus: document.activeElement.name, title: document.querySelector('.chartdlg [name=title]').value }));
    assert.deepEqual({ chosen, ...r }, { chosen: 'by', focus: 'by', title: '' });
    await page.keyboard.press('Tab');
    await page.keyboard.type('Judul');
    assert.equal(await page.evaluate(() => document.querySelector('.chartdlg [name=title]').value), 'Judul');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});
