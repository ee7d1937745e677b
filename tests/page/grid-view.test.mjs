// The grid view: drawing only the cells in view, merges, borders, conditional formats, filters,
// frozen panes, pictures, the status line and the undo record.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage } from './harness.mjs';
import { openSheet, book, shownText, select, clickCell, typeIn } from './grid-helpers.mjs';

let srv;
let browser;
let page;
before(async () => { srv = await startServer(); browser = await launchBrowser(); page = await openPage(browser, srv.url); });
after(async () => { await browser.close(); await srv.close(); });

const styleOf = (ref) => page.evaluate((ref) => {
  const m = /^([A-Z]+)(\d+)$/.exec(ref);
  const el = visTd(Number(m[2]) - 1, m[1].charCodeAt(0) - 65);
  const cs = getComputedStyle(el);
  return { color: cs.color, align: cs.textAlign, bg: cs.backgroundColor, shadow: cs.boxShadow, bb: cs.borderBottomColor, cls: el.className };
}, ref);

test('a large sheet keeps the table bounded and draws the rows scrolled to', async () => {
  const cells = {};
  for (let r = 0; r < 20000; r += 7) cells[r + ',0'] = { v: 'baris ' + (r + 1) };
  await openSheet(page, { sheets: [{ name: 'Besar', cells, rows: 20000, cols: 300 }], active: 0 });
  const count = () => page.evaluate(() => document.querySelectorAll('#grid td').length);
  assert.ok(await count() < 4000, 'cells drawn at first: ' + await count());
  await page.evaluate(() => selectCell(19992, 290));
  assert.ok(await count() < 4000);
  assert.equal(await page.evaluate(() => td(19992, 0).textContent), 'baris 19993');
  assert.equal(await page.evaluate(() => document.querySelector('#grid th[data-r="19992"]').textContent), '19993');
  // The scroll range is the whole sheet: rows are 24 px below the 24 px header.
  assert.equal(await page.evaluate(() => gridEl().offsetHeight), 24 + 20000 * 24);
  await page.evaluate(async () => { const w = gridWrap(); w.scrollTop = 24 * 10000; w.dispatchEvent(new Event('scroll')); await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))); });
  assert.equal(await page.evaluate(() => { const th = document.querySelector('#grid th[data-r="10003"]'); return th && th.textContent; }), '10004');
});

test('merges, borders, errors, alignment and overflow are painted', async () => {
  await openSheet(page, book({
    A1: 'teks yang panjang sekali melewati sel', A2: 'panjang juga', B2: 'x', C1: '=1/0', C2: '12', C3: 'TRUE',
    D1: { v: 'atas', s: { bo: { b: 4 } } }, D2: { v: 'bawah', s: { bo: { t: 1 } } }, E1: { v: 'ganda', s: { bo: { b: 3 }, bg: '#ffff00' } },
  }, { merges: [[5, 0, 6, 2]] }));
  assert.match((await styleOf('A1')).cls, /\bovf\b/);
  assert.doesNotMatch((await styleOf('A2')).cls, /\bovf\b/);
  const err = await styleOf('C1');
  assert.equal(err.color, 'rgb(198, 40, 40)');
  assert.equal(err.align, 'center');
  assert.equal(await shownText(page, 'C1'), '#DIV/0!');
  assert.equal((await styleOf('C2')).align, 'right');
  assert.equal((await styleOf('C3')).align, 'center');
  const thick = await styleOf('D1');
  assert.equal(thick.bb, 'rgb(31, 31, 31)');
  assert.equal(thick.shadow, 'rgb(31, 31, 31) 0px -2px 0px 0px inset');
  assert.match((await styleOf('E1')).shadow, /rgb\(255, 255, 0\) 0px -1px 0px 0px inset, rgb\(31, 31, 31\) 0px -2px 0px 0px inset/);
  const m = await page.evaluate(() => { const e = visTd(6, 1); return { rs: e.rowSpan, cs: e.colSpan, same: e === td(5, 0) }; });
  assert.deepEqual(m, { rs: 2, cs: 3, same: true });
  await clickCell(page, 'A6');
  assert.deepEqual(await page.evaluate(() => [A, norm()]), [{ r: 5, c: 0 }, { r1: 5, c1: 0, r2: 6, c2: 2 }]);
  await select(page, 'B5', 'B6');
  await page.evaluate(() => renderSel());
  assert.deepEqual(await page.evaluate(() => norm()), { r1: 4, c1: 0, r2: 6, c2: 2 });
});

test('conditional formats: the first hit wins per key and a colour scale colours every number', async () => {
  await openSheet(page, book({ A1: '5', A2: '1', A3: '9', A4: 'x' }, {
    cf: [
      { r: [0, 0, 3, 0], t: 'gt', a: '4', st: { bg: '#ff0000' } },
      { r: [0, 0, 3, 0], t: 'gt', a: '0', st: { bg: '#00ff00', c: '#0000ff' } },
    ],
  }));
  assert.equal((await styleOf('A1')).bg, 'rgb(255, 0, 0)');
  assert.equal((await styleOf('A1')).color, 'rgb(0, 0, 255)');
  assert.equal((await styleOf('A2')).bg, 'rgb(0, 255, 0)');
  await page.evaluate(() => { cur().cf.push({ r: [0, 0, 3, 0], t: 'scale', a: '', b: '', st: {} }); refreshCells(); });
  assert.equal((await styleOf('A2')).bg, 'rgb(248, 105, 107)');
  assert.equal((await styleOf('A3')).bg, 'rgb(99, 190, 123)');
  assert.equal((await styleOf('A4')).bg, 'rgba(0, 0, 0, 0)');
});

test('a filter hides the rows whose value is not kept, and frozen panes stay in place', async () => {
  await openSheet(page, book({ A1: 'Nama', B1: 'Hadir', A2: 'a', B2: 'Ya', A3: 'b', B3: 'Tidak', A4: 'c', B4: 'Ya', A5: 'd' },
    { af: { r: 0, c1: 0, c2: 1, crit: { 1: ['Ya'] } }, frz: { r: 2, c: 1 } }));
  assert.deepEqual(await page.evaluate(() => [...FHID].sort()), [2, 4]);
  assert.equal(await page.evaluate(() => document.querySelector('#grid th[data-r="2"]')), null);
  assert.equal(await page.evaluate(() => document.querySelectorAll('#grid .fbtn').length), 2);
  assert.equal(await page.evaluate(() => document.querySelector('#grid .fbtn[data-fc="1"]').classList.contains('on')), true);
  const before = await page.evaluate(() => td(1, 0).getBoundingClientRect().top);
  await page.evaluate(async () => { gridWrap().scrollTop = 2000; gridWrap().scrollLeft = 500; gridScrolled(); await new Promise((ok) => requestAnimationFrame(ok)); });
  assert.equal(await page.evaluate(() => td(1, 0).getBoundingClientRect().top), before);
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#grid tr.fzl > td')).borderBottomWidth), '2px');
});

test('pictures: at most 50, large ones scaled down, deleted as one undo step', async () => {
  await openSheet(page, book({}));
  const png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
  await page.evaluate((src) => sheetAddImage({ src, w: 1200, h: 600 }), png);
  assert.deepEqual(await page.evaluate(() => { const im = cur().imgs[0]; return [im.w, im.h, im.r, im.c]; }), [360, 180, 0, 0]);
  assert.equal(await page.evaluate(() => document.querySelectorAll('#imglayer .simg').length), 1);
  // Dragging re-anchors the picture at the cell under its top-left corner, as one undo step.
  const b = await page.evaluate(() => { const r = document.querySelector('#imglayer .simg').getBoundingClientRect(); return { x: r.left + 50, y: r.top + 50 }; });
  await page.mouse.move(b.x, b.y);
  await page.mouse.down();
  await page.mouse.move(b.x + 100, b.y + 30, { steps: 3 });
  await page.mouse.move(b.x + 250, b.y + 60, { steps: 3 });
  await page.mouse.up();
  assert.deepEqual(await page.evaluate(() => { const im = cur().imgs[0]; return [im.r, im.c, im.dx, im.dy, SIMG === im.id]; }), [2, 2, 52, 14, true]);
  await page.evaluate(() => undo());
  assert.deepEqual(await page.evaluate(() => { const im = cur().imgs[0]; return [im.r, im.c, im.dx, im.dy]; }), [0, 0, 2, 2]);
  await page.evaluate((src) => { for (let i = 0; i < 49; i++) sheetAddImage({ src, w: 10, h: 10 }); sheetAddImage({ src, w: 10, h: 10 }); }, png);
  assert.equal(await page.evaluate(() => cur().imgs.length), 50);
  assert.equal(await page.textContent('#toast'), 'Maksimal 50 gambar per lembar');
  await page.evaluate(() => { SIMG = cur().imgs[0].id; imgDelete(); });
  assert.equal(await page.evaluate(() => cur().imgs.length), 49);
  await page.evaluate(() => undo());
  assert.equal(await page.evaluate(() => cur().imgs.length), 50);
});

test('the status line sums a range and counts stored cells', async () => {
  await openSheet(page, book({ A1: '1', B1: '2', A2: 'teks' }));
  await select(page, 'A1', 'B2');
  assert.equal(await page.textContent('#stL'), 'Jumlah: 3,00 · Rata-rata: 1,50 · Hitung: 3');
  await select(page, 'D4');
  await page.waitForFunction(() => document.getElementById('stL').textContent === '1 lembar · 3 sel terisi');
  await page.evaluate(() => { setCell(5, 5, 'x'); });
  assert.equal(await page.textContent('#stL'), '1 lembar · 4 sel terisi');
  await page.evaluate(() => undo());
  await page.evaluate(() => renderSel());
  assert.equal(await page.textContent('#stL'), '1 lembar · 3 sel terisi');
});

test('an undo step keeps untouched cells shared and restores the touched ones', async () => {
  await openSheet(page, book({ A1: 'a', B1: { v: 'b', s: { b: 1 } } }));
  const res = await page.evaluate(() => {
    const before = histRaw(cur().cells)[CK(0, 0)];
    pushHist();
    const sh = cur();
    sh.cells[CK(0, 1)].s.b = 0;
    sh.cells[CK(0, 1)].v = 'B';
    histClose();
    const kept = histRaw(cur().cells)[CK(0, 0)] === before;
    undo();
    return { kept, b: JSON.stringify(cur().cells[CK(0, 1)]) };
  });
  assert.deepEqual(res, { kept: true, b: '{"v":"b","s":{"b":1}}' });
});

// Each drawn row gets a mark; a replaced row comes without it.
const markRows = (page) => page.evaluate(() => { for (const [r, tr] of ROWEL) tr.dataset.mark = r; });
// Until the rows beyond the view have come in after a first display or a scroll.
const filled = (page) => page.evaluate(async () => {
  const frame = () => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
  let was = '';
  for (;;) {
    await frame();
    const w = wantWin(OVR);
    const now = JSON.stringify([WIN, gridWrap().scrollTop, gridWrap().scrollLeft]);
    if (WIN.r0 <= w.r0 && WIN.r1 >= w.r1 && now === was) return;
    was = now;
  }
});
const replacedRows = (page) => page.evaluate(() => [...ROWEL].filter(([, tr]) => !tr.dataset.mark).map(([r]) => r));
// Whether the drawn table equals a full drawing: of the whole grid, or (inView) of the window in view.
const sameAsFull = (page, inView = false) => page.evaluate((inView) => {
  // A header tint turned off leaves an empty class attribute behind, either way; a height set on the
  // spacer row after the first display is written by the browser as "height: 10px;".
  const unmark = (h) => h.replace(/ data-mark="\d+"/g, '').replace(/ class=""/g, '')
    .replace(/style="height: (\d+)px;"/g, 'style="height:$1px"');
  const drawn = unmark(gridEl().innerHTML);
  // The first display draws the rows in view and the rest follow a frame at a time: the full
  // drawing is of the window drawn by then.
  const win = Object.assign({}, WIN);
  if (!inView) buildGrid();
  drawWin(win);
  renderSel();
  const full = unmark(gridEl().innerHTML);
  return drawn === full;
}, inView);

test('an edit replaces only the drawn rows that look different, and the table is what a full drawing makes', async () => {
  await openSheet(page, Object.assign(book({ A1: '1', A3: '=A1*2', B5: { v: 'x', s: { b: 1 } } }), {}));
  await page.evaluate(() => { cur().rows = 3000; buildGrid(); });
  await filled(page);
  // [what the user does, rows replaced]
  const cases = [
    ['typing in A1 (A3 follows it)', () => typeIn(page, 'A1', '7'), [0, 2]],
    ['an entry far below the drawn rows', () => page.evaluate(() => setCell(2500, 3, 'jauh')), []],
    ['bold on B5 from the keyboard', async () => { await select(page, 'B5'); await page.keyboard.press('Control+b'); }, [4]],
    ['clearing A2:C3 (only A3 held something)', async () => { await select(page, 'A2', 'C3'); await page.keyboard.press('Delete'); }, [2]],
  ];
  for (const [name, act, want] of cases) {
    await markRows(page);
    await act();
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0))));
    assert.deepEqual((await replacedRows(page)).filter((r) => r < 10).sort((a, b) => a - b), want, name);
    assert.ok(await sameAsFull(page), name + ': the table equals a full drawing');
  }
  assert.equal(await shownText(page, 'A3'), '');
  assert.equal(await shownText(page, 'A1'), '7');
  assert.deepEqual(page.errors, []);
});

test('after scrolling, an edit still replaces only its row: the rows a scroll keeps or adds count as drawn', async () => {
  await openSheet(page, book({ A1: '1' }));
  await page.evaluate(() => { cur().rows = 3000; buildGrid(); });
  await filled(page);
  await markRows(page);
  // Scrolled down by 40 rows with the mouse wheel: the window moves, rows still in view stay.
  const r0 = await page.evaluate(() => WIN.r0);
  const box = await page.evaluate(() => { const b = gridWrap().getBoundingClientRect(); return { x: b.x + b.width / 2, y: b.y + b.height / 2 }; });
  await page.mouse.move(box.x, box.y);
  await page.mouse.wheel(0, 40 * 24);
  await page.waitForFunction((r) => WIN.r0 > r, r0);
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0))));
  const kept = await page.evaluate(() => [...ROWEL].filter(([, tr]) => tr.dataset.mark).length);
  assert.ok(kept > 0, 'the scroll kept rows still in view');
  await filled(page);
  // A row in view: typing there scrolls nothing.
  const row = await page.evaluate(() => wantWin(0).r0 + 8);
  await markRows(page);
  await typeIn(page, 'B' + (row + 1), 'baru');
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0))));
  assert.deepEqual(await replacedRows(page), [row]);
  assert.equal(await shownText(page, 'B' + (row + 1)), 'baru');
  assert.ok(await sameAsFull(page, true), 'the table equals a full drawing of the same window');
  assert.deepEqual(page.errors, []);
});

test('a larger view gets the cells it shows', async () => {
  const p = await openPage(browser, srv.url);
  await openSheet(p, book({ A1: 'x' }));
  await p.setViewportSize({ width: 2400, height: 1600 });
  await p.waitForFunction(() => { const n = wantWin(0); return WIN.r1 >= n.r1 && WIN.c1 >= n.c1; });
  assert.ok(await p.evaluate(() => document.querySelector('#grid th[data-r="50"]') !== null));
  await p.close();
});

test('print styling of another sheet reads that sheet\'s merges and borders', async () => {
  await openSheet(page, { sheets: [{ name: 'A', cells: {} }, { name: 'B', merges: [[0, 0, 0, 1]],
    cells: { '0,0': { v: 'm', s: { bo: { b: 2 } } }, '0,1': { v: '', s: { bo: { b: 4 } } }, '1,2': { v: '', s: { bo: { t: 3 } } } } }], active: 0 });
  const css = await page.evaluate(() => {
    const sh = S.sheet.sheets[1];
    return [cellCSS(sh, 0, 0, sh.cells[CK(0, 0)], 'm', true), cellCSS(sh, 0, 2, null, null, true)];
  });
  assert.deepEqual(css, ['border-bottom:3px solid #000;', 'border-bottom:3px double #000;']);
});
