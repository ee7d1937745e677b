// Cell editing in the grid: typing, pointing, fill, clipboard, row and column shifts, sorting,
// sheet tabs, and undo and redo across all of them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage } from './harness.mjs';
import { openSheet, book, entry, cellOf, shownText, select, typeIn, clickCell, rc } from './grid-helpers.mjs';

let srv;
let browser;
before(async () => { srv = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser.close(); await srv.close(); });

async function fresh(cells = {}, more = {}) {
  const page = await openPage(browser, srv.url);
  await openSheet(page, book(cells, more));
  return page;
}

test('typed values and formulas are stored by the input rules and shown', async () => {
  const page = await fresh({ B1: { v: '', s: { nf: 'txt' } } });
  await typeIn(page, 'A1', '1.500');
  assert.equal(await entry(page, 'A1'), '1500');
  assert.equal((await cellOf(page, 'A1')).s.nf, 'n0');
  await typeIn(page, 'B1', '1.500');
  assert.equal(await entry(page, 'B1'), '1.500');
  await typeIn(page, 'A2', '=A1*2');
  assert.equal(await entry(page, 'A2'), '=A1*2');
  assert.equal(await shownText(page, 'A2'), '3000');
  // Enter moved the active cell down; Escape drops an edit.
  assert.deepEqual(await page.evaluate(() => A), { r: 2, c: 0 });
  await page.keyboard.type('batal');
  await page.keyboard.press('Escape');
  assert.equal(await entry(page, 'A3'), null);
  // F2 opens the stored text; the formula bar mirrors it.
  await select(page, 'A2');
  await page.keyboard.press('F2');
  assert.equal(await page.inputValue('#cellEd'), '=A1*2');
  assert.equal(await page.inputValue('#fInput'), '=A1*2');
  await page.keyboard.press('Escape');
  assert.deepEqual(page.errors.map(String), []);
});

test('document text reaches the grid as text only', async () => {
  const evil = '<img src=x onerror="window.__pwned=1">';
  const page = await fresh({ A1: evil, B1: { v: 'x', n: evil } });
  await page.evaluate((e) => { S.sheet.sheets[0].name = e.slice(0, 31); renderTabs(); }, evil);
  assert.equal(await shownText(page, 'A1'), evil);
  assert.equal(await page.evaluate(() => document.querySelectorAll('#grid img, #sheetTabs img').length), 0);
  assert.equal(await page.evaluate(() => visTd(0, 1).title), evil);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await select(page, 'A1');
  assert.equal(await page.inputValue('#fInput'), evil);
});

test('clicking a cell while typing a formula inserts its reference', async () => {
  const page = await fresh({ A1: '4', A2: '5' });
  await select(page, 'C1');
  await page.keyboard.type('=');
  await clickCell(page, 'A1');
  await page.keyboard.type('+');
  await clickCell(page, 'A2');
  assert.equal(await page.inputValue('#cellEd'), '=A1+A2');
  await page.keyboard.press('Enter');
  assert.equal(await entry(page, 'C1'), '=A1+A2');
  assert.equal(await shownText(page, 'C1'), '9');
  // Without an operator at the end a click commits and selects.
  await select(page, 'D1');
  await page.keyboard.type('abc');
  await clickCell(page, 'A2');
  assert.equal(await entry(page, 'D1'), 'abc');
  assert.deepEqual(await page.evaluate(() => A), { r: 1, c: 0 });
});

test('a list validation keeps the editor open on an entry outside the list', async () => {
  const page = await fresh({}, { dv: [{ r: [0, 0, 5, 0], l: ['Lunas', 'Belum lunas'] }] });
  await typeIn(page, 'A1', 'lain');
  assert.equal(await page.evaluate(() => editing), true);
  assert.match(await page.textContent('#toast'), /^Isi harus salah satu dari daftar pilihan: Lunas, Belum lunas/);
  await page.fill('#cellEd', 'lunas');
  await page.keyboard.press('Enter');
  assert.equal(await entry(page, 'A1'), 'lunas');
  // The list button and Alt+Down offer the entries, as text, then "(Kosongkan)".
  await page.evaluate(() => { cur().dv[0].l.push('<img src=x onerror="window.__pwned=1">'); });
  await select(page, 'A2');
  assert.equal(await page.evaluate(() => document.getElementById('dvbtn').hidden), false);
  await page.keyboard.press('Alt+ArrowDown');
  const items = await page.evaluate(() => [...document.querySelectorAll('.menu [role^="menuitem"]')].map((b) => b.textContent));
  assert.deepEqual(items, ['Lunas', 'Belum lunas', '<img src=x onerror="window.__pwned=1">', '(Kosongkan)']);
  await page.evaluate(() => [...document.querySelectorAll('.menu [role^="menuitem"]')][2].click());
  assert.equal(await entry(page, 'A2'), '<img src=x onerror="window.__pwned=1">');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
});

const FILLS = [
  { name: 'numbers down', cells: { A1: '1', A2: '3' }, src: ['A1', 'A2'], dst: ['A1', 'A5'], want: { A3: '5', A4: '7', A5: '9' } },
  { name: 'numbers up', cells: { A3: '1', A4: '3' }, src: ['A3', 'A4'], dst: ['A1', 'A4'], want: { A2: '-1', A1: '-3' } },
  { name: 'single number repeats', cells: { A1: '1' }, src: ['A1', 'A1'], dst: ['A1', 'A3'], want: { A2: '1', A3: '1' } },
  { name: 'days right', cells: { A1: 'Senin' }, src: ['A1', 'A1'], dst: ['A1', 'C1'], want: { B1: 'Selasa', C1: 'Rabu' } },
  { name: 'months step 2 upper case', cells: { A1: 'JAN', B1: 'MAR' }, src: ['A1', 'B1'], dst: ['A1', 'D1'], want: { C1: 'MEI', D1: 'JUL' } },
  { name: 'week wraps', cells: { A1: 'Minggu' }, src: ['A1', 'A1'], dst: ['A1', 'B1'], want: { B1: 'Senin' } },
  { name: 'numbered text', cells: { A1: 'Item 9' }, src: ['A1', 'A1'], dst: ['A1', 'A2'], want: { A2: 'Item 10' } },
  { name: 'zero padded', cells: { A1: 'No. 007' }, src: ['A1', 'A1'], dst: ['A1', 'A2'], want: { A2: 'No. 008' } },
  { name: 'quarters with spaces wrap', cells: { A1: 'Triwulan IV' }, src: ['A1', 'A1'], dst: ['A1', 'A2'], want: { A2: 'Triwulan I' } },
  { name: 'formulas move', cells: { A1: '2', A2: '3', A3: '4', B1: '=A1*2', C1: '=$A$1+A1' }, src: ['B1', 'C1'], dst: ['B1', 'C3'],
    want: { B2: '=A2*2', B3: '=A3*2', C2: '=$A$1+A2', C3: '=$A$1+A3' } },
];

test('fill continues series, lists and numbered texts and moves formulas', async () => {
  const page = await openPage(browser, srv.url);
  for (const f of FILLS) {
    await openSheet(page, book(f.cells));
    await page.evaluate(([a, b, c, d]) => doFill({ r1: a.r, c1: a.c, r2: b.r, c2: b.c }, { r1: c.r, c1: c.c, r2: d.r, c2: d.c }),
      [rc(f.src[0]), rc(f.src[1]), rc(f.dst[0]), rc(f.dst[1])]);
    for (const [ref, v] of Object.entries(f.want)) assert.equal(await entry(page, ref), v, f.name + ' ' + ref);
    assert.deepEqual(await page.evaluate(() => norm()), (() => {
      const a = rc(f.dst[0]); const b = rc(f.dst[1]);
      return { r1: a.r, c1: a.c, r2: b.r, c2: b.c };
    })(), f.name);
  }
});

test('dragging the fill handle fills and Ctrl+D fills down', async () => {
  const page = await fresh({ A1: '10', A2: '20' });
  await select(page, 'A1', 'A2');
  const h = await page.evaluate(() => { const b = document.getElementById('fillh').getBoundingClientRect(); return { x: b.left + 5, y: b.top + 5 }; });
  const to = await page.evaluate(() => { const b = visTd(3, 0).getBoundingClientRect(); return { x: b.left + 20, y: b.top + 10 }; });
  await page.mouse.move(h.x, h.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
  assert.equal(await entry(page, 'A3'), '30');
  assert.equal(await entry(page, 'A4'), '40');
  await typeIn(page, 'C1', '=A1');
  await select(page, 'C1', 'C3');
  await page.keyboard.press('Control+d');
  assert.equal(await entry(page, 'C3'), '=A3');
});

test('copy and paste inside the page tile, place once, and paste values', async () => {
  const page = await fresh({ A1: 'a', A2: { v: '=1+1', s: { b: 1 } } });
  await select(page, 'A1', 'A2');
  await page.evaluate(() => copySel(false));
  await select(page, 'C1', 'C6');
  await page.evaluate(() => pasteAt(null, false));
  for (const [ref, v] of [['C1', 'a'], ['C2', '=1+1'], ['C5', 'a'], ['C6', '=1+1']]) assert.equal(await entry(page, ref), v, ref);
  assert.equal((await cellOf(page, 'C6')).s.b, 1);
  await select(page, 'E1', 'E5');
  await page.evaluate(() => pasteAt(null, false));
  assert.equal(await entry(page, 'E2'), '=1+1');
  assert.equal(await entry(page, 'E3'), null);
  await select(page, 'G1');
  await page.evaluate(() => pasteAt(null, true));
  assert.equal(await entry(page, 'G2'), '2');
  // A formula moved above row 1 loses its reference.
  await select(page, 'B2');
  await page.evaluate(() => { setCell(1, 1, '=A1'); copySel(false); A = { r: 0, c: 1 }; SEL = { r1: 0, c1: 1, r2: 0, c2: 1 }; pasteAt(null, false); });
  assert.equal(await entry(page, 'B1'), '=#REF!');
});

test('the system clipboard gets tab-separated values and outside text is typed in', async () => {
  const page = await fresh({ A1: '1.5', B1: 'x', A2: '=A1*2' });
  await select(page, 'A1', 'B2');
  const text = await page.evaluate(() => {
    const dt = new DataTransfer();
    document.dispatchEvent(new ClipboardEvent('copy', { clipboardData: dt, bubbles: true }));
    return dt.getData('text/plain');
  });
  assert.equal(text, '1,5\tx\n3\t');
  await select(page, 'D1');
  await page.evaluate((t) => {
    const dt = new DataTransfer();
    dt.setData('text/plain', t);
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true }));
  }, '1.500\t12,5%\r\nteks\t\r\n');
  assert.equal(await entry(page, 'D1'), '1500');
  assert.equal((await cellOf(page, 'D1')).s.nf, 'n0');
  assert.equal(await entry(page, 'E1'), '12.5%');
  assert.equal((await cellOf(page, 'E1')).s.nf, 'pct');
  assert.equal(await entry(page, 'D2'), 'teks');
  assert.deepEqual(await page.evaluate(() => norm()), { r1: 0, c1: 3, r2: 1, c2: 4 });
  // The internal copy wins when the system clipboard holds its own text.
  await page.evaluate((t) => {
    A = { r: 5, c: 0 }; SEL = { r1: 5, c1: 0, r2: 5, c2: 0 };
    const dt = new DataTransfer();
    dt.setData('text/plain', t);
    document.getElementById('gridwrap').focus();
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true }));
  }, text);
  assert.equal(await entry(page, 'A7'), '=A6*2');
});

test('inserting and deleting rows and columns rewrites formulas, merges and rules', async () => {
  const page = await fresh({ A1: '1', B1: '=SUM(A1:A10)', C1: '=A3', D1: '=SUM(A2:A10)', E1: '=A6' }, {
    merges: [[4, 0, 5, 1]], cf: [{ r: [4, 0, 9, 0], t: 'gt', a: '1', b: '', st: { bg: '#ff0000' } }],
    rowH: { 6: 40 },
  });
  await page.evaluate(() => {
    S.sheet.sheets.push(sanitizeSheet({ sheets: [{ name: 'Dua', cells: { '0,0': { v: '=Lembar1!A6+A6' } } }] }).sheets[0]);
  });
  await page.evaluate(() => shiftRC('r', 4, 2));
  assert.equal(await entry(page, 'B1'), '=SUM(A1:A12)');
  assert.equal(await entry(page, 'E1'), '=A8');
  const after = await page.evaluate(() => ({ m: cur().merges, cf: cur().cf[0].r, h: cur().rowH, rows: cur().rows,
    other: S.sheet.sheets[1].cells[CK(0, 0)].v }));
  assert.deepEqual(after.m, [[6, 0, 7, 1]]);
  assert.deepEqual(after.cf, [6, 0, 11, 0]);
  assert.deepEqual(after.h, { 8: 40 });
  assert.equal(after.rows, 1002);
  assert.equal(after.other, '=Lembar1!A8+A6');
  await page.evaluate(() => undo());
  assert.equal(await entry(page, 'B1'), '=SUM(A1:A10)');
  assert.deepEqual(await page.evaluate(() => cur().merges), [[4, 0, 5, 1]]);
  assert.equal(await page.evaluate(() => S.sheet.sheets[1].cells[CK(0, 0)].v), '=Lembar1!A6+A6');
  await page.evaluate(() => { setCell(0, 5, '=SUM(A3:A4)+SUM(A2:A3)'); shiftRC('r', 2, -2); });
  assert.equal(await entry(page, 'C1'), '=#REF!');
  assert.equal(await entry(page, 'F1'), '=SUM(#REF!:#REF!)+SUM(A2:A2)');
  assert.equal(await entry(page, 'D1'), '=SUM(A2:A8)');
  assert.deepEqual(await page.evaluate(() => cur().merges), [[2, 0, 3, 1]]);
  await page.evaluate(() => undo());
  await page.evaluate(() => shiftRC('c', 0, 1));
  assert.equal(await entry(page, 'C1'), '=SUM(B1:B10)');
  assert.deepEqual(await page.evaluate(() => cur().merges), [[4, 1, 5, 2]]);
  await page.evaluate(() => undo());
  await page.evaluate(() => undo('sheet', true));
  assert.equal(await entry(page, 'C1'), '=SUM(B1:B10)');
});

test('sorting keeps a header row and puts empty keys last both ways', async () => {
  const page = await fresh({ A1: 'Nama', A2: '3', A3: '', A4: '1', A5: '2', B2: 'c', B4: 'a', B5: 'b', B3: 'kosong' });
  await select(page, 'A1', 'B5');
  await page.evaluate(() => sortSel(false));
  assert.deepEqual(await Promise.all(['A1', 'A2', 'A3', 'A4', 'B2', 'B5'].map((r) => entry(page, r))), ['Nama', '1', '2', '3', 'a', 'kosong']);
  await page.evaluate(() => sortSel(true));
  assert.deepEqual(await Promise.all(['A2', 'A3', 'A4', 'B5'].map((r) => entry(page, r))), ['3', '2', '1', 'kosong']);
  assert.equal(await page.textContent('#toast'), 'Diurutkan turun');
  await select(page, 'A2', 'B2');
  await page.evaluate(() => sortSel(false));
  assert.equal(await page.textContent('#toast'), 'Pilih beberapa baris untuk diurutkan');
});

test('sheet tabs add, duplicate, move, rename and delete, each undoable', async () => {
  const page = await fresh({ A1: '5' });
  await page.evaluate(() => { S.sheet.sheets[0].name = 'Penjualan'; renderTabs(); });
  const names = () => page.evaluate(() => S.sheet.sheets.map((s) => s.name));
  await page.click('#sheetTabs button.add');
  assert.deepEqual(await names(), ['Penjualan', 'Lembar2']);
  assert.equal(await page.evaluate(() => S.sheet.active), 1);
  await page.evaluate(() => { dupSheet(0); dupSheet(0); });
  assert.deepEqual(await names(), ['Penjualan', 'Penjualan (3)', 'Penjualan (2)', 'Lembar2']);
  await page.evaluate(() => moveSheet(3, -1));
  assert.deepEqual(await names(), ['Penjualan', 'Penjualan (3)', 'Lembar2', 'Penjualan (2)']);
  await page.evaluate(() => { S.sheet.active = 2; buildGrid(); setCell(0, 0, '=Penjualan!A1*2'); });
  await page.evaluate(() => { sheetRename(0); });
  await page.fill('.dlg input', 'Pen[ju]al:an 2026');
  await page.click('.dlg .btn.pri');
  assert.equal((await names())[0], 'Penjualan 2026');
  assert.equal(await entry(page, 'A1'), "='Penjualan 2026'!A1*2");
  await page.evaluate(() => applySheetName(1, 'penjualan 2026'));
  assert.equal(await page.textContent('#toast'), 'Nama itu sudah dipakai');
  await page.evaluate(() => { sheetDel(0); });
  await page.click('.dlg .btn.pri');
  assert.equal((await names()).length, 3);
  assert.equal(await page.evaluate(() => { newPass(); const v = cellVal(sheetIdx('Lembar2'), 0, 0); return v && v.err; }), '#REF!');
  await page.evaluate(() => undo());
  assert.equal((await names())[0], 'Penjualan 2026');
  assert.equal(await page.evaluate(() => { newPass(); return cellVal(sheetIdx('Lembar2'), 0, 0); }), 10);
  await page.evaluate(() => { while (S.sheet.sheets.length > 1) removeSheet(1); });
  await page.evaluate(() => { sheetDel(0); });
  assert.equal(await page.textContent('#toast'), 'Lembar terakhir tidak bisa dihapus');
});

test('undo keeps 80 steps, redo is emptied by a new change, and empty lists say so', async () => {
  const page = await fresh();
  await page.evaluate(() => { for (let i = 1; i <= 81; i++) setCell(0, 0, String(i)); });
  assert.equal(await page.evaluate(() => H.sheet.u.length), 80);
  await page.evaluate(() => { for (let i = 0; i < 80; i++) undo(); });
  assert.equal(await entry(page, 'A1'), '1');
  await page.evaluate(() => undo());
  assert.equal(await page.textContent('#toast'), 'Tidak ada yang bisa diurungkan');
  await page.evaluate(() => { undo('sheet', true); undo('sheet', true); });
  assert.equal(await entry(page, 'A1'), '3');
  await page.evaluate(() => setCell(1, 0, 'baru'));
  assert.equal(await page.evaluate(() => H.sheet.r.length), 0);
  await page.evaluate(() => undo('sheet', true));
  assert.equal(await page.textContent('#toast'), 'Tidak ada yang bisa diulang');
  // Styling, clearing and fill undo as single steps; Ctrl+Z and Ctrl+Y drive them.
  await select(page, 'A1', 'A2');
  await page.evaluate(() => styleSel((s) => { s.bg = '#ffff00'; }));
  await page.evaluate(() => clearSel());
  assert.deepEqual(await cellOf(page, 'A1'), { v: '', s: { bg: '#ffff00' } });
  await page.keyboard.press('Control+z');
  assert.equal(await entry(page, 'A1'), '3');
  await page.keyboard.press('Control+z');
  assert.equal(await cellOf(page, 'A1').then((c) => c.s), undefined);
  await page.keyboard.press('Control+y');
  assert.equal((await cellOf(page, 'A1')).s.bg, '#ffff00');
});

test('keyboard moves skip hidden rows, step out of merges and stay in the sheet', async () => {
  const page = await fresh({}, { merges: [[1, 1, 2, 2]], hr: { 4: 1 } });
  await select(page, 'B1');
  await page.keyboard.press('ArrowDown');
  assert.deepEqual(await page.evaluate(() => A), { r: 1, c: 1 });
  assert.deepEqual(await page.evaluate(() => norm()), { r1: 1, c1: 1, r2: 2, c2: 2 });
  await page.keyboard.press('ArrowDown');
  assert.deepEqual(await page.evaluate(() => A), { r: 3, c: 1 });
  await page.keyboard.press('ArrowDown');
  assert.deepEqual(await page.evaluate(() => A), { r: 5, c: 1 });
  await page.keyboard.press('Control+ArrowUp');
  await page.keyboard.press('Control+ArrowLeft');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowLeft');
  assert.deepEqual(await page.evaluate(() => A), { r: 0, c: 0 });
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.press('Shift+ArrowDown');
  assert.deepEqual(await page.evaluate(() => norm()), { r1: 0, c1: 0, r2: 2, c2: 2 });
  // Typing a character opens the editor in typing mode with it.
  await page.keyboard.press('Home');
  await page.keyboard.type('x');
  assert.equal(await page.evaluate(() => editing && !editMode), true);
  await page.keyboard.press('ArrowRight');
  assert.equal(await entry(page, 'A1'), 'x');
  assert.deepEqual(await page.evaluate(() => A), { r: 0, c: 1 });
});

test('the context menu keeps the selection and runs its actions', async () => {
  const page = await fresh({ A1: '1', A2: '2', B1: '=A2' });
  await select(page, 'A1', 'A2');
  const p = await page.evaluate(() => { const b = visTd(1, 0).getBoundingClientRect(); return { x: b.left + 10, y: b.top + 5 }; });
  await page.mouse.click(p.x, p.y, { button: 'right' });
  assert.deepEqual(await page.evaluate(() => norm()), { r1: 0, c1: 0, r2: 1, c2: 0 });
  const labels = await page.evaluate(() => [...document.querySelectorAll('.menu [role^="menuitem"]')].map((b) => b.textContent));
  for (const want of ['Potong', 'Salin', 'Tempel nilai saja', 'Sisipkan baris di atas', 'Hapus kolom', 'Gabung & tengahkan', 'Sisipkan catatan…']) {
    assert.ok(labels.some((l) => l.startsWith(want)), want + ' in ' + labels.join(' | '));
  }
  await page.evaluate(() => [...document.querySelectorAll('.menu [role^="menuitem"]')].find((b) => b.textContent.startsWith('Sisipkan baris di atas')).click());
  assert.equal(await entry(page, 'A3'), '1');
  assert.equal(await entry(page, 'B3'), '=A4');
  // A column header's menu offers column commands and no row commands.
  const h = await page.evaluate(() => { const b = document.querySelector('#grid th[data-c="1"]').getBoundingClientRect(); return { x: b.left + 20, y: b.top + 10 }; });
  await page.mouse.click(h.x, h.y, { button: 'right' });
  const colLabels = await page.evaluate(() => [...document.querySelectorAll('.menu [role^="menuitem"]')].map((b) => b.textContent));
  assert.ok(colLabels.some((l) => l.startsWith('Lebar kolom otomatis')));
  assert.ok(!colLabels.some((l) => l.startsWith('Hapus baris')));
});

test('the formula bar edits the cell it was focused on', async () => {
  const page = await fresh({ A1: '1.5' });
  await select(page, 'A1');
  assert.equal(await page.inputValue('#fInput'), '1,5');
  await page.click('#fInput');
  await page.fill('#fInput', '=2*3');
  await page.keyboard.press('Enter');
  assert.equal(await entry(page, 'A1'), '=2*3');
  assert.deepEqual(await page.evaluate(() => A), { r: 1, c: 0 });
  await page.click('#fInput');
  await page.fill('#fInput', 'tidak jadi');
  await page.keyboard.press('Escape');
  assert.equal(await entry(page, 'A2'), null);
  // With the editor open the two mirror each other.
  await select(page, 'B1');
  await page.keyboard.type('ab');
  assert.equal(await page.inputValue('#fInput'), 'ab');
  await page.click('#fInput');
  await page.keyboard.type('c');
  assert.equal(await page.inputValue('#cellEd'), 'abc');
  await page.keyboard.press('Enter');
  assert.equal(await entry(page, 'B1'), 'abc');
});

test('dragging header edges sizes columns and rows; double-clicking a row edge resets it', async () => {
  const page = await fresh({ A1: 'x' });
  const grip = await page.evaluate(() => { const b = document.querySelector('#grid th[data-c="1"] .rs').getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + 5 }; });
  await page.mouse.move(grip.x, grip.y);
  await page.mouse.down();
  await page.mouse.move(grip.x + 40, grip.y, { steps: 3 });
  await page.mouse.up();
  assert.equal(await page.evaluate(() => cur().colW[1]), 140);
  await page.mouse.move(grip.x + 40, grip.y);
  await page.mouse.down();
  await page.mouse.move(grip.x - 160, grip.y, { steps: 3 });
  await page.mouse.up();
  assert.equal(await page.evaluate(() => cur().colW[1]), 28);
  const edge = await page.evaluate(() => { const b = document.querySelector('#grid th[data-r="2"]').getBoundingClientRect(); return { x: b.left + 20, y: b.bottom - 2 }; });
  await page.mouse.move(edge.x, edge.y);
  await page.mouse.down();
  await page.mouse.move(edge.x, edge.y + 30, { steps: 3 });
  await page.mouse.up();
  assert.equal(await page.evaluate(() => cur().rowH[2]), 54);
  assert.equal(await page.evaluate(() => td(2, 0).getBoundingClientRect().height), 54);
  const edge2 = await page.evaluate(() => { const b = document.querySelector('#grid th[data-r="2"]').getBoundingClientRect(); return { x: b.left + 20, y: b.bottom - 2 }; });
  await page.mouse.dblclick(edge2.x, edge2.y);
  assert.equal(await page.evaluate(() => cur().rowH[2]), undefined);
});

test('dragging a selection past the bottom edge scrolls and keeps extending it', async () => {
  const page = await fresh({});
  const a = await page.evaluate(() => { const b = visTd(0, 0).getBoundingClientRect(); return { x: b.left + 10, y: b.top + 10 }; });
  const edge = await page.evaluate(() => gridWrap().getBoundingClientRect().bottom);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(a.x + 5, edge + 20, { steps: 4 });
  // The selection follows the rows that scroll in under the held pointer.
  await page.waitForFunction(() => gridWrap().scrollTop > 200 && norm().r2 > 30);
  await page.mouse.up();
  const s = await page.evaluate(() => ({ n: norm(), top: gridWrap().scrollTop }));
  assert.equal(s.n.r1, 0);
  assert.ok(s.n.r2 > 30, JSON.stringify(s));
  const after = await page.evaluate(() => gridWrap().scrollTop);
  // Several turns of the edge scroll's own 50 ms step: a step still pending would have run by then.
  await page.evaluate(() => new Promise((ok) => { let n = 0; const step = () => (++n >= 4 ? ok() : setTimeout(step, 50)); setTimeout(step, 50); }));
  assert.equal(await page.evaluate(() => gridWrap().scrollTop), after, 'scrolling stops on release');
});
