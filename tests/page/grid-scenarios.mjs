// The spreadsheet's main editing paths as scenarios over a page-like object (evaluate, mouse,
// keyboard, click, waitForFunction), so the same steps run in Chromium and in WebKitGTK.
import assert from 'node:assert/strict';
import { openSheet, book, entry, cellOf, shownText, select, clickCell, cellXY } from './grid-helpers.mjs';

const settle = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0))));

export async function typeValuesAndFormulas(page) {
  await openSheet(page, book({}));
  await clickCell(page, 'A1');
  await page.keyboard.type('1.500');
  await page.keyboard.press('Enter');
  await page.keyboard.type('2,5');
  await page.keyboard.press('Tab');
  await page.keyboard.type('=A1+A2');
  await page.keyboard.press('Enter');
  await settle(page);
  assert.equal(await entry(page, 'A1'), '1500');
  assert.equal(await entry(page, 'A2'), '2.5');
  assert.equal(await entry(page, 'B2'), '=A1+A2');
  assert.equal(await shownText(page, 'B2'), '1502,5');
  assert.equal(await shownText(page, 'A1'), '1.500');
  const ed = await page.evaluate(() => ({ editing, A }));
  assert.deepEqual(ed, { editing: false, A: { r: 2, c: 1 } });
  // Double-click opens the stored text; Escape leaves it unchanged.
  const p = await cellXY(page, 'B2');
  await page.mouse.dblclick(p.x, p.y);
  assert.equal(await page.evaluate(() => document.getElementById('cellEd').value), '=A1+A2');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => editing), false);
  assert.equal(await entry(page, 'B2'), '=A1+A2');
  // Shift+Tab moves one cell to the left, from the grid and from the cell editor.
  await page.keyboard.press('Shift+Tab');
  assert.deepEqual(await page.evaluate(() => A), { r: 1, c: 0 });
  await page.keyboard.press('Tab');
  await page.keyboard.type('9');
  await page.keyboard.press('Shift+Tab');
  assert.deepEqual(await page.evaluate(() => [editing, A]), [false, { r: 1, c: 0 }]);
  assert.equal(await entry(page, 'B2'), '9');
}

export async function pointAtReferences(page) {
  await openSheet(page, book({ A1: '7', B1: '8' }));
  await clickCell(page, 'C3');
  await page.keyboard.type('=');
  await clickCell(page, 'A1');
  await page.keyboard.type('*');
  await clickCell(page, 'B1');
  assert.equal(await page.evaluate(() => document.getElementById('cellEd').value), '=A1*B1');
  await page.keyboard.press('Enter');
  await settle(page);
  assert.equal(await entry(page, 'C3'), '=A1*B1');
  assert.equal(await shownText(page, 'C3'), '56');
}

export async function fillByDragging(page) {
  await openSheet(page, book({ A1: 'Senin', B1: '5', B2: '10', C1: 'No. 009' }));
  await select(page, 'A1', 'C2');
  await page.evaluate(() => renderSel());
  const h = await page.evaluate(() => { const b = document.getElementById('fillh').getBoundingClientRect(); return { x: b.left + 5, y: b.top + 5 }; });
  const to = await cellXY(page, 'C5');
  await page.mouse.move(h.x, h.y);
  await page.mouse.down();
  await page.mouse.move(h.x, (h.y + to.y) / 2);
  await page.mouse.move(to.x, to.y);
  await page.mouse.up();
  await settle(page);
  // A and C repeat their two cells (a text and an empty cell); B continues 5, 10.
  assert.deepEqual(await Promise.all(['A3', 'A4', 'A5', 'B3', 'B4', 'B5', 'C3', 'C4'].map((r) => entry(page, r))),
    ['Senin', null, 'Senin', '15', '20', '25', 'No. 009', null]);
  await page.keyboard.press('Control+z');
  assert.equal(await entry(page, 'B3'), null);
  await page.keyboard.press('Control+y');
  assert.equal(await entry(page, 'B5'), '25');
}

export async function clipboardRoundTrip(page) {
  await openSheet(page, book({ A1: '1.5', B1: '<b>tebal</b>', A2: '=A1*2', B2: { v: 'isi', s: { bg: '#ffff00' } } }));
  await select(page, 'A1', 'B2');
  const text = await page.evaluate(() => copySel(false));
  assert.equal(text, '1,5\t<b>tebal</b>\n3\tisi');
  await select(page, 'D4');
  await page.evaluate(() => pasteAt(null, false));
  assert.equal(await entry(page, 'D5'), '=D4*2');
  assert.equal((await cellOf(page, 'E5')).s.bg, '#ffff00');
  assert.equal(await shownText(page, 'E4'), '<b>tebal</b>');
  // Text from another program lands as typed input.
  await select(page, 'G1');
  await page.evaluate(() => pasteAt('Rp 150.000\t17/08/2026\r\n', false));
  assert.deepEqual(await cellOf(page, 'G1'), { v: '150000', s: { nf: 'rp' } });
  assert.deepEqual(await cellOf(page, 'H1'), { v: '46251', s: { nf: 'date' } });
  // The keys copy and paste too, through the clipboard events or, where an engine sends none to
  // the grid, on their own.
  await select(page, 'A1', 'A2');
  await page.keyboard.press('Control+c');
  await page.evaluate(() => new Promise((ok) => setTimeout(ok, 150)));
  await select(page, 'J1');
  await page.keyboard.press('Control+v');
  await page.evaluate(() => new Promise((ok) => setTimeout(ok, 150)));
  assert.equal(await entry(page, 'J2'), '=J1*2');
  // Cut moves the cells out as one undo step.
  await select(page, 'A1', 'A2');
  await page.evaluate(() => copySel(true));
  assert.equal(await entry(page, 'A1'), null);
  await page.keyboard.press('Control+z');
  assert.equal(await entry(page, 'A2'), '=A1*2');
}

export async function rowsAndColumns(page) {
  await openSheet(page, book({ A1: '1', A2: '2', A3: '3', B1: '=SUM(A1:A3)', C1: '=A3*10' }, {
    merges: [[1, 3, 2, 4]], cf: [{ r: [0, 0, 2, 0], t: 'gt', a: '1', b: '', st: { bg: '#ff0000' } }],
  }));
  await page.evaluate(() => shiftRC('r', 1, 2));
  assert.equal(await entry(page, 'B1'), '=SUM(A1:A5)');
  assert.equal(await entry(page, 'A5'), '3');
  assert.deepEqual(await page.evaluate(() => [cur().merges, cur().cf[0].r]), [[[3, 3, 4, 4]], [0, 0, 4, 0]]);
  await page.evaluate(() => shiftRC('c', 0, -1));
  assert.equal(await entry(page, 'A1'), '=SUM(#REF!:#REF!)');
  assert.equal(await entry(page, 'B1'), '=#REF!*10');
  assert.deepEqual(await page.evaluate(() => [cur().merges, cur().cf]), [[[3, 2, 4, 3]], []]);
  await page.evaluate(() => { document.getElementById('gridwrap').focus(); });
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  assert.equal(await entry(page, 'B1'), '=SUM(A1:A3)');
  assert.deepEqual(await page.evaluate(() => [cur().merges, cur().cf[0].r]), [[[1, 3, 2, 4]], [0, 0, 2, 0]]);
  await page.keyboard.press('Control+y');
  assert.equal(await entry(page, 'B1'), '=SUM(A1:A5)');
}

export async function sheetTabs(page) {
  await openSheet(page, book({ A1: '4' }));
  await page.click('#sheetTabs button.add');
  assert.deepEqual(await page.evaluate(() => [S.sheet.sheets.map((s) => s.name), S.sheet.active]), [['Lembar1', 'Lembar2'], 1]);
  await clickCell(page, 'A1');
  await page.keyboard.type('=Lembar1!A1*3');
  await page.keyboard.press('Enter');
  await settle(page);
  assert.equal(await shownText(page, 'A1'), '12');
  await page.click('#sheetTabs button[data-i="0"]');
  assert.equal(await page.evaluate(() => S.sheet.active), 0);
  await page.click('#sheetTabs button[data-i="0"]');
  await page.waitForFunction(() => document.querySelector('.menu'));
  await page.evaluate(() => { [...document.querySelectorAll('.menu button, .menu [role="menuitem"], .menu .mi')].find((b) => /Ganti nama/.test(b.textContent)).click(); });
  await page.waitForFunction(() => document.querySelector('.dlg input'));
  await page.evaluate(() => { const i = document.querySelector('.dlg input'); i.value = 'Data Awal'; });
  await page.click('.dlg .btn.pri');
  await settle(page);
  assert.equal(await page.evaluate(() => S.sheet.sheets[1].cells[CK(0, 0)].v), "='Data Awal'!A1*3");
  await page.evaluate(() => { document.getElementById('gridwrap').focus(); });
  await page.keyboard.press('Control+z');
  assert.deepEqual(await page.evaluate(() => [S.sheet.sheets[0].name, S.sheet.sheets[1].cells[CK(0, 0)].v]), ['Lembar1', '=Lembar1!A1*3']);
}

// The screen point of a cell's centre from the sheet's own geometry (engines differ in how
// zoomed elements report their boxes).
const pointOf = (page, ref) => page.evaluate((ref) => {
  const m = /^([A-Z]+)(\d+)$/.exec(ref);
  const r = Number(m[2]) - 1;
  const c = m[1].charCodeAt(0) - 65;
  ensure(r, c);
  const w = gridWrap().getBoundingClientRect();
  const rc = rectOf(r, c, r, c);
  return { x: w.left + rc.x - gridWrap().scrollLeft + rc.w / 2, y: w.top + rc.y - gridWrap().scrollTop + rc.h / 2 };
}, ref);

export async function zoomedPointer(page) {
  await openSheet(page, book({ A1: 'x' }));
  await page.evaluate(() => { ZOOM = 1.5; buildGrid(); });
  await settle(page);
  const p = await pointOf(page, 'C4');
  await page.mouse.click(p.x, p.y);
  assert.deepEqual(await page.evaluate(() => A), { r: 3, c: 2 });
  // The selection frame sits on the cell: its box is the cell's, 1 px outside.
  const box = await page.evaluate(() => { const b = document.getElementById('selbox'); const rc = rectOf(3, 2, 3, 2); return [parseFloat(b.style.left) - rc.x, parseFloat(b.style.width) - rc.w]; });
  assert.deepEqual(box, [-1, 2]);
  // Dragging the bottom edge of row 2's header sets its height in unzoomed pixels.
  const edge = await page.evaluate(() => {
    const w = gridWrap().getBoundingClientRect();
    return { x: w.left + 20, y: w.top + (HEADH + rowY(2)) * ZOOM - gridWrap().scrollTop - 2 };
  });
  await page.mouse.move(edge.x, edge.y);
  await page.mouse.down();
  await page.mouse.move(edge.x, edge.y + 15);
  await page.mouse.move(edge.x, edge.y + 30);
  await page.mouse.up();
  const h = await page.evaluate(() => cur().rowH[1]);
  assert.ok(Math.abs(h - 44) <= 1, 'row height ' + h);
  await page.keyboard.type('9');
  await page.keyboard.press('Enter');
  assert.equal(await entry(page, 'C4'), '9');
  await page.evaluate(() => { ZOOM = 1; buildGrid(); });
}


// A row header's context menu, and one of its entries.
async function rowMenu(page, r, label) {
  const p = await page.evaluate((r) => {
    const b = document.querySelector(`#grid th[data-r="${r}"]`).getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
  }, r);
  await page.mouse.click(p.x, p.y);
  await page.evaluate(({ x, y }) => {
    document.elementFromPoint(x, y).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: x, clientY: y }));
  }, p);
  await page.click(`.menu .mi:has(.ml:text-is("${label}"))`);
}

// An array formula's range changes only whole: a row inserted or deleted through it, and a sort
// across it, are refused with a message (nothing changes, no undo step); rows inserted above move
// it whole; a one-row array formula sorts with its row. After each command the keys go to the grid.
export async function arrayRangesWhole(page) {
  await openSheet(page, book({ A1: '1', A2: '2', A3: '3', B1: { v: '=A1:A3*10', ar: [3, 1] }, B2: { v: '20', ao: [1, 0] }, B3: { v: '30', ao: [2, 0] },
    D1: '3', D2: '1', D3: '2', E1: { v: '=D1*2', ar: [1, 1] }, E2: { v: '=D2*2', ar: [1, 1] }, E3: { v: '=D3*2', ar: [1, 1] } }));
  const toast = () => page.evaluate(() => document.getElementById('toast').textContent);
  const shown = () => Promise.all(['B1', 'B2', 'B3', 'B4'].map((r) => shownText(page, r)));
  const steps = () => page.evaluate(() => H.sheet.u.length);
  const before = await steps();
  for (const [r, label] of [[1, 'Sisipkan baris di atas'], [2, 'Hapus baris']]) {
    await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
    await rowMenu(page, r, label);
    assert.equal(await toast(), 'Tidak bisa mengubah sebagian rumus array', label);
    assert.deepEqual(await shown(), ['10', '20', '30', ''], label);
    assert.equal(await page.evaluate(() => document.activeElement === document.getElementById('gridwrap')), true, label);
  }
  assert.equal(await steps(), before);
  // Sorting the rows with the toolbar, from the array's column.
  await select(page, 'A1', 'B3');
  await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
  await page.click('button[data-c="sortD"]');
  assert.equal(await toast(), 'Tidak bisa mengubah sebagian rumus array');
  assert.deepEqual(await Promise.all(['A1', 'A3'].map((r) => entry(page, r))), ['1', '3']);
  assert.equal(await steps(), before);
  // A row inserted above moves the whole range; typing goes on in the grid.
  await rowMenu(page, 0, 'Sisipkan baris di atas');
  assert.deepEqual(await shown(), ['', '10', '20', '30']);
  assert.equal(await entry(page, 'B2'), '=A2:A4*10');
  await page.keyboard.type('7');
  await page.keyboard.press('Enter');
  assert.equal(await entry(page, 'A1'), '7');
  // One-cell array formulas move with their rows.
  await select(page, 'D2', 'E4');
  await page.click('button[data-c="sortA"]');
  assert.deepEqual(await Promise.all(['D2', 'D3', 'D4', 'E2', 'E3', 'E4'].map((r) => shownText(page, r))), ['1', '2', '3', '2', '4', '6']);
  assert.deepEqual(await Promise.all(['E2', 'E4'].map((r) => entry(page, r))), ['=D2*2', '=D4*2']);
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  assert.deepEqual(await shown(), ['10', '20', '30', '']);
}
