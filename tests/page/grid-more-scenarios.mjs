// Spreadsheet scenarios for limits, frozen headers, focus after tabs and toolbar, whole-column
// ranges, the editor's width, many tabs, empty pastes and huge numbers. Each takes a page-like
// object, so the same steps run in Chromium and in WebKitGTK.
import assert from 'node:assert/strict';
import { openSheet, book, entry, cellOf, shownText, select, clickCell } from './grid-helpers.mjs';

const settle = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0))));

// A context menu opened at a screen point on whatever the engine hits there, and one of its entries.
const contextAt = (page, p) => page.evaluate(({ x, y }) => {
  const el = document.elementFromPoint(x, y);
  el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: x, clientY: y }));
}, p);
const pickMenu = (page, label) => page.click(`.menu .mi:has(.ml:text-is("${label}"))`);
const toastText = (page) => page.evaluate(() => document.getElementById('toast').textContent);
const headXY = (page, c) => page.evaluate((c) => {
  const b = document.querySelector(`#grid th[data-c="${c}"]`).getBoundingClientRect();
  return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
}, c);
// Selects a whole column by its header and runs an entry of its context menu.
async function columnMenu(page, c, label) {
  const p = await headXY(page, c);
  await page.mouse.click(p.x, p.y);
  await contextAt(page, p);
  await pickMenu(page, label);
}
const gridFocused = (page) => page.evaluate(() => document.activeElement === gridWrap());

// What a reload would cut is refused where it is made: the 101st sheet, columns past the limit.
export async function sheetAndColumnLimits(page) {
  const sheets = Array.from({ length: 99 }, (_, i) => ({ name: 'L' + (i + 1), cells: {} }));
  Object.assign(sheets[0], { cols: 1000, rows: 100000, cells: { '0,999': { v: 'ujung' } } });
  await openSheet(page, { sheets, active: 0 });
  await page.click('#sheetTabs button.add');
  assert.equal(await page.evaluate(() => S.sheet.sheets.length), 100);
  await page.click('#sheetTabs button.add');
  assert.equal(await toastText(page), 'Buku kerja maksimal 100 lembar');
  await page.click('#sheetTabs button.on');
  await pickMenu(page, 'Gandakan lembar');
  assert.equal(await page.evaluate(() => S.sheet.sheets.length), 100);
  assert.equal(await page.evaluate(() => sanitizeSheet(JSON.parse(JSON.stringify(S.sheet))).sheets.length), 100);
  await page.click('#sheetTabs button[data-i="0"]');
  await columnMenu(page, 1, 'Sisipkan kolom di kiri');
  assert.equal(await toastText(page), 'Lembar maksimal 1.000 kolom');
  assert.deepEqual(await page.evaluate(() => [cur().cols, cur().cells[CK(0, 999)].v]), [1000, 'ujung']);
  const row = await page.evaluate(() => { const b = document.querySelector('#grid th[data-r="1"]').getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2 }; });
  await page.mouse.click(row.x, row.y);
  await contextAt(page, row);
  await pickMenu(page, 'Sisipkan baris di atas');
  assert.equal(await toastText(page), 'Lembar maksimal 100.000 baris');
  assert.equal(await page.evaluate(() => cur().rows), 100000);
}

// With a frozen column and the grid scrolled sideways, the header over column A is A's, and
// "Hapus kolom" from it deletes A.
export async function frozenHeaderScrolled(page) {
  await openSheet(page, book({ A1: 'a', B1: 'b', H1: 'h', I1: 'i' }, { frz: { r: 0, c: 1 } }));
  await page.evaluate(() => { gridWrap().scrollLeft = 650; });
  await settle(page);
  await settle(page);
  const p = await headXY(page, 0);
  assert.equal(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).closest('th').textContent, p), 'A');
  await page.mouse.click(p.x, p.y);
  assert.deepEqual(await page.evaluate(() => [norm().c1, norm().c2]), [0, 0]);
  await contextAt(page, p);
  await pickMenu(page, 'Hapus kolom');
  assert.deepEqual(await Promise.all(['A1', 'G1', 'H1'].map((r) => entry(page, r))), ['b', 'h', 'i']);
}

// After each sheet-tab action and toolbar click the keys go to the grid at once.
export async function focusBackToGrid(page) {
  await openSheet(page, book({ A1: '1' }));
  // Types into the active cell and checks it arrived there.
  const typed = async (text) => {
    assert.ok(await gridFocused(page), 'grid focused before typing ' + text);
    const at = await page.evaluate(() => ({ ...A }));
    await page.keyboard.type(text);
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(({ r, c }) => (cur().cells[CK(r, c)] || {}).v, at), text);
    return at;
  };
  await page.click('#sheetTabs button.add');
  await typed('7');
  await page.click('#sheetTabs button[data-i="0"]');
  await page.keyboard.press('ArrowDown');
  assert.deepEqual(await page.evaluate(() => A), { r: 1, c: 0 });
  const at = await typed('5');
  await page.keyboard.press('Control+z');
  assert.equal(await page.evaluate(({ r, c }) => cur().cells[CK(r, c)] || null, at), null);
  await page.click('#sheetTabs button.on');
  await pickMenu(page, 'Ganti nama…');
  await page.fill('.dlg input', 'Data');
  await page.click('.dlg .btn.pri');
  assert.equal(await page.evaluate(() => S.sheet.sheets[0].name), 'Data');
  await typed('8');
  await page.click('#sheetTabs button[data-i="1"]');
  await page.click('#sheetTabs button.on');
  await pickMenu(page, 'Hapus lembar');
  await page.click('.dlg .btn.pri');
  assert.equal(await page.evaluate(() => S.sheet.sheets.length), 1);
  await typed('4');
  await page.click('#tb-sheet [data-c="b"]');
  const bold = await page.evaluate(() => ({ ...A }));
  await typed('6');
  await page.keyboard.press('Control+z');
  assert.deepEqual(await page.evaluate(({ r, c }) => cur().cells[CK(r, c)], bold), { v: '', s: { b: 1 } });
}

// A whole-column range follows inserted and deleted columns; a deleted one becomes #REF!.
export async function wholeColumnRanges(page) {
  await openSheet(page, book({ B1: '2', B2: '3', C1: '4', D1: '=SUM(B:B)', D2: "=SUM(Lembar1!B:C)" }));
  await columnMenu(page, 1, 'Sisipkan kolom di kiri');
  assert.deepEqual([await entry(page, 'E1'), await entry(page, 'E2')], ['=SUM(C:C)', '=SUM(Lembar1!C:D)']);
  await settle(page);
  assert.equal(await shownText(page, 'E1'), '5');
  await columnMenu(page, 0, 'Hapus kolom');
  assert.deepEqual([await entry(page, 'D1'), await entry(page, 'D2')], ['=SUM(B:B)', '=SUM(Lembar1!B:C)']);
  await columnMenu(page, 1, 'Hapus kolom');
  assert.deepEqual([await entry(page, 'C1'), await entry(page, 'C2')], ['=SUM(#REF!)', '=SUM(Lembar1!B:B)']);
}

// The cell editor widens with its text instead of wrapping at 140 px.
export async function editorGrowsWithText(page) {
  await openSheet(page, book({}));
  await clickCell(page, 'B2');
  await page.keyboard.type('Laporan keuangan triwulan ketiga tahun ini');
  const ed = await page.evaluate(() => { const e = document.getElementById('cellEd'); return { w: e.offsetWidth, sw: e.scrollWidth, h: e.offsetHeight }; });
  assert.ok(ed.w > 200, 'width ' + ed.w);
  assert.ok(ed.sw <= ed.w && ed.h < 40, JSON.stringify(ed));
  await page.keyboard.press('Escape');
}

// From about 18 sheets the tabs scroll; none is squeezed over another, and the active one shows.
export async function manyTabsScroll(page) {
  const sheets = Array.from({ length: 24 }, (_, i) => ({ name: 'Penjualan ' + (i + 1), cells: {} }));
  await openSheet(page, { sheets, active: 0 });
  await page.click('#sheetTabs button.add');
  const m = await page.evaluate(() => {
    const bar = document.getElementById('sheetTabs');
    const bs = [...bar.querySelectorAll('button')].map((b) => ({ l: b.offsetLeft, w: b.offsetWidth, sw: b.scrollWidth }));
    const on = bar.querySelector('button.on').getBoundingClientRect();
    const box = bar.getBoundingClientRect();
    return { bs, scroll: bar.scrollWidth > bar.clientWidth, shown: on.left >= box.left - 1 && on.right <= box.right + 1 };
  });
  assert.ok(m.scroll, 'the tab bar scrolls');
  for (let i = 1; i < m.bs.length; i++) assert.ok(m.bs[i - 1].l + m.bs[i - 1].w <= m.bs[i].l + 0.5, 'tab ' + i + ' overlaps');
  for (const b of m.bs) assert.ok(b.sw <= b.w + 1, 'a tab is cut');
  assert.ok(m.shown, 'the new active tab is in view');
  assert.equal(await page.evaluate(() => S.sheet.active), 24);
  // The wheel scrolls the tabs back to the first one.
  assert.equal(await page.evaluate(() => {
    const bar = document.getElementById('sheetTabs');
    const was = bar.scrollLeft;
    bar.dispatchEvent(new WheelEvent('wheel', { deltaY: -100000, bubbles: true, cancelable: true }));
    return was > 0 ? bar.scrollLeft : -1;
  }), 0);
}

// A pasted empty cell empties its target, fill included.
export async function pasteEmptyClearsFill(page) {
  await openSheet(page, book({ B1: { v: 'x', s: { bg: '#ffff00' } }, C1: { v: '', s: { bg: '#ffff00' } } }));
  await select(page, 'A1');
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.setData('text/plain', 'a\t\t\tb');
    gridWrap().dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  });
  assert.deepEqual(await Promise.all(['A1', 'B1', 'C1', 'D1'].map((r) => cellOf(page, r))), [{ v: 'a' }, null, null, { v: 'b' }]);
}

// Numbers from 1e21 on show in full, as the general format shows every other number.
export async function hugeNumbersInFull(page) {
  await openSheet(page, book({ A2: '=10^22', A3: '=-2*10^21' }));
  await clickCell(page, 'A1');
  await page.keyboard.type('1e21');
  await page.keyboard.press('Enter');
  await settle(page);
  assert.deepEqual(await Promise.all(['A1', 'A2', 'A3'].map((r) => shownText(page, r))),
    ['1000000000000000000000', '10000000000000000000000', '-2000000000000000000000']);
}
