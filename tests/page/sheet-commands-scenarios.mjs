// Spreadsheet commands driven the way a user drives them: a toolbar button, a menu entry or a key,
// then the cells and styles expected, and Ctrl+Z taking the workbook back. Each case takes a
// page-like object, so the same steps run in Chromium and in WebKitGTK.
import assert from 'node:assert/strict';
import { openSheet, book, rc, select } from './grid-helpers.mjs';

const settle = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0))));
// The active sheet's cells under their stored "row,column" keys, as at() names them.
const cells = (page) => page.evaluate(() => JSON.parse(JSON.stringify(cellsToStore(histRaw(cur().cells)))));
const sheet = (page) => page.evaluate(() => { const sh = cur(); const o = {}; for (const k of Object.keys(sh)) if (k !== 'cells') o[k] = sh[k]; return JSON.parse(JSON.stringify(o)); });
const toastText = (page) => page.evaluate(() => document.getElementById('toast').textContent);
const gridFocused = (page) => page.evaluate(() => document.activeElement === gridWrap());
const at = (ref) => { const p = rc(ref); return p.r + ',' + p.c; };
const styleOf = (cs, ref) => (cs[at(ref)] && cs[at(ref)].s) || {};

// How a command is reached.
async function button(page, c, v) {
  await page.click(`#tb-sheet [data-c="${c}"]` + (v ? `[data-v="${v}"]` : ''));
}
async function menuEntry(page, bar, label) {
  await page.click(`#mb-sheet .mb:text-is("${bar}")`);
  await page.click(`.menu .mi:has(.ml:text-is("${label}"))`);
}
// The entries of a menu of the bar, with their enabled and checked states; the menu is closed again.
async function menuState(page, bar) {
  await page.click(`#mb-sheet .mb:text-is("${bar}")`);
  const items = await page.evaluate(() => [...document.querySelectorAll('.menu .mi')].map((b) => ({
    label: b.querySelector('.ml').textContent, dis: b.disabled, on: b.getAttribute('aria-checked') === 'true' })));
  await page.evaluate(() => closeMenu());
  return Object.fromEntries(items.map((x) => [x.label, x]));
}
async function dialogButton(page, label) {
  await page.click(`.dlg button:text-is("${label}")`);
}

// Runs one command case: open the book, select, act, check, and (unless stated) undo back.
async function runCase(page, k) {
  await openSheet(page, book(k.cells || {}, k.sheet || {}));
  if (k.sel) await select(page, ...k.sel.split(':'));
  const before = await cells(page);
  const beforeSheet = await sheet(page);
  await k.via(page);
  await settle(page);
  if (k.dialog) await k.dialog(page);
  await settle(page);
  await k.expect(page, await cells(page), await sheet(page));
  if (k.focus !== false) assert.ok(await gridFocused(page), 'the keys are back with the grid');
  if (k.undo !== false) {
    await page.evaluate(() => gridWrap().focus());
    await page.keyboard.press('Control+z');
    await settle(page);
    assert.deepEqual(await cells(page), before, 'Ctrl+Z restores the cells');
    const after = await sheet(page);
    for (const key of ['merges', 'hr', 'hc', 'cf', 'dv', 'af', 'ps', 'colW']) {
      assert.deepEqual(after[key], beforeSheet[key] === undefined ? after[key] : beforeSheet[key], 'Ctrl+Z restores ' + key);
    }
  }
}

const CASES = {
  // Bold on a selection whose active cell is bold removes bold from every selected cell.
  boldButtonFollowsActiveCell: {
    cells: { B2: { v: 'a', s: { b: 1 } }, C2: 'b' }, sel: 'B2:C2',
    via: (p) => button(p, 'b'),
    expect: async (p, cs) => { assert.equal(styleOf(cs, 'B2').b, undefined); assert.equal(cs[at('C2')].s, undefined); },
  },
  italicKey: {
    cells: { A1: 'x' }, sel: 'A1:B1',
    via: (p) => p.keyboard.press('Control+i'),
    expect: async (p, cs) => { assert.equal(styleOf(cs, 'A1').i, 1); assert.equal(styleOf(cs, 'B1').i, 1); },
  },
  underlineMenu: {
    cells: { A1: 'x' }, sel: 'A1',
    via: (p) => menuEntry(p, 'Format', 'Garis bawah'),
    expect: async (p, cs) => assert.equal(styleOf(cs, 'A1').u, 1),
  },
  strikeKey: {
    cells: { A1: 'x' }, sel: 'A1',
    via: (p) => p.keyboard.press('Control+5'),
    expect: async (p, cs) => assert.equal(styleOf(cs, 'A1').st, 1),
  },
  alignCentreButton: {
    cells: { A1: 'x' }, sel: 'A1:A2',
    via: (p) => button(p, 'al', 'center'),
    expect: async (p, cs) => { assert.equal(styleOf(cs, 'A1').al, 'center'); assert.equal(styleOf(cs, 'A2').al, 'center'); },
  },
  verticalTopMenu: {
    cells: { A1: 'x' }, sel: 'A1',
    via: (p) => menuEntry(p, 'Format', 'Rata atas'),
    expect: async (p, cs) => assert.equal(styleOf(cs, 'A1').va, 'top'),
  },
  wrapButton: {
    cells: { A1: 'x' }, sel: 'A1',
    via: (p) => button(p, 'wr'),
    expect: async (p, cs) => assert.equal(styleOf(cs, 'A1').wr, 1),
  },
  fontUpMenu: {
    cells: { A1: 'x' }, sel: 'A1',
    via: (p) => menuEntry(p, 'Format', 'Perbesar huruf'),
    expect: async (p, cs) => assert.equal(styleOf(cs, 'A1').fs, 12),
  },
  fontDownBackToDefault: {
    cells: { A1: { v: 'x', s: { fs: 12 } } }, sel: 'A1',
    via: (p) => menuEntry(p, 'Format', 'Perkecil huruf'),
    expect: async (p, cs) => assert.equal(cs[at('A1')].s, undefined),
  },
  clearFormatButton: {
    cells: { A1: { v: 'x', s: { b: 1, bg: '#ff0000', nf: 'n2' } } }, sel: 'A1',
    via: (p) => button(p, 'clearfmt'),
    expect: async (p, cs) => assert.deepEqual(cs[at('A1')], { v: 'x' }),
  },
  fontSelect: {
    cells: { A1: 'x' }, sel: 'A1',
    via: (p) => p.selectOption('#sFf', 'Arial'),
    expect: async (p, cs) => assert.equal(styleOf(cs, 'A1').ff, 'Arial'),
  },
  numberFormatMenu: {
    cells: { A1: '1500' }, sel: 'A1',
    via: (p) => menuEntry(p, 'Format', 'Angka: Rupiah'),
    expect: async (p, cs) => assert.equal(styleOf(cs, 'A1').nf, 'rp'),
  },
  // A colour is applied once, when chosen: the picker's input events only recolour the swatch.
  fillColourOnChange: {
    cells: { A1: 'x' }, sel: 'A1',
    via: (p) => p.evaluate(() => {
      window.__steps = H.sheet.u.length;
      const input = document.getElementById('sBgIn');
      for (const v of ['#112233', '#223344', '#00ff00']) { input.value = v; input.dispatchEvent(new Event('input', { bubbles: true })); }
      window.__afterInput = H.sheet.u.length;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    }),
    expect: async (p, cs) => {
      assert.equal(styleOf(cs, 'A1').bg, '#00ff00');
      assert.deepEqual(await p.evaluate(() => [window.__afterInput - window.__steps, H.sheet.u.length - window.__steps]), [0, 1]);
      assert.equal(await p.evaluate(() => document.querySelector('#sBg i').style.background), 'rgb(0, 255, 0)');
    },
  },
  textColourButton: {
    cells: { A1: 'x' }, sel: 'A1',
    via: (p) => button(p, 'fc'),
    expect: async (p, cs) => assert.equal(styleOf(cs, 'A1').c, '#c62828'),
  },
  // Thin inside, medium on the outer edges.
  bordersAllThickFromList: {
    sel: 'B2:D4',
    via: async (p) => { await button(p, 'bdMenu'); await p.click('.menu .mi:has(.ml:text-is("Semua garis + garis luar tebal"))'); },
    expect: async (p, cs) => {
      assert.deepEqual(styleOf(cs, 'B2').bo, { t: 2, l: 2, b: 1, r: 1 });
      assert.deepEqual(styleOf(cs, 'C3').bo, { t: 1, b: 1, l: 1, r: 1 });
      assert.deepEqual(styleOf(cs, 'D4').bo, { t: 1, b: 2, l: 1, r: 2 });
      assert.equal(await p.evaluate(() => LASTBD), 'allThick');
    },
  },
  bordersLastButton: {
    sel: 'A1:B2',
    via: (p) => button(p, 'bdLast'),
    expect: async (p, cs) => { for (const r of ['A1', 'B1', 'A2', 'B2']) assert.deepEqual(styleOf(cs, r).bo, { t: 1, b: 1, l: 1, r: 1 }); },
  },
  // "Tanpa garis" also clears the facing sides just outside the selection; a legacy mark is dropped.
  bordersNoneClearsNeighbours: {
    cells: { B1: { v: '', s: { bo: { b: 1, t: 1 } } }, A2: { v: 'a', s: { bo: { r: 2 } } }, B2: { v: 'x', s: { bd: 1 } } }, sel: 'B2',
    via: async (p) => { await button(p, 'bdMenu'); await p.click('.menu .mi:has(.ml:text-is("Tanpa garis"))'); },
    expect: async (p, cs) => {
      assert.deepEqual(styleOf(cs, 'B1').bo, { t: 1 });
      assert.deepEqual(cs[at('A2')], { v: 'a' });
      assert.deepEqual(cs[at('B2')], { v: 'x' });
    },
  },
  bordersInnerAndDoubleBottom: {
    sel: 'B2:C3',
    via: async (p) => {
      await button(p, 'bdMenu'); await p.click('.menu .mi:has(.ml:text-is("Garis dalam"))');
      await button(p, 'bdMenu'); await p.click('.menu .mi:has(.ml:text-is("Garis bawah ganda"))');
    },
    expect: async (p, cs) => {
      assert.deepEqual(styleOf(cs, 'B2').bo, { b: 1, r: 1 });
      assert.deepEqual(styleOf(cs, 'C3').bo, { t: 1, l: 1, b: 3 });
    },
    undo: false,
  },
  bordersTooLarge: {
    sel: 'A1:AY1000',
    via: (p) => button(p, 'bdLast'),
    expect: async (p, cs) => { assert.equal(await toastText(p), 'Pilihan terlalu besar untuk diberi garis tepi'); assert.deepEqual(cs, {}); },
    undo: false,
  },
  // Merging over text asks first; accepting keeps only the top-left entry and centres it.
  mergeAsksAndCentres: {
    cells: { A1: 'kiri', B1: 'hilang' }, sel: 'A1:C1',
    via: (p) => button(p, 'merge'),
    dialog: async (p) => {
      assert.equal(await p.evaluate(() => document.querySelector('.dlg h3').textContent), 'Gabungkan sel?');
      await dialogButton(p, 'Gabungkan');
    },
    expect: async (p, cs, sh) => {
      assert.deepEqual(sh.merges, [[0, 0, 0, 2]]);
      assert.equal(cs[at('B1')], undefined);
      assert.deepEqual(cs[at('A1')], { v: 'kiri', s: { al: 'center' } });
    },
  },
  mergeCancelKeepsAll: {
    cells: { A1: 'kiri', B1: 'tetap' }, sel: 'A1:C1',
    via: (p) => button(p, 'merge'),
    dialog: (p) => dialogButton(p, 'Batal'),
    expect: async (p, cs, sh) => { assert.deepEqual(sh.merges, []); assert.equal(cs[at('B1')].v, 'tetap'); },
    undo: false,
  },
  mergeMenuThenSplit: {
    cells: { A1: 'a' }, sel: 'A1:B2',
    via: async (p) => {
      await menuEntry(p, 'Format', 'Gabungkan sel');
      assert.deepEqual((await sheet(p)).merges, [[0, 0, 1, 1]]);
      const st = await menuState(p, 'Format');
      assert.equal(st['Pisahkan sel'].dis, false);
      await menuEntry(p, 'Format', 'Pisahkan sel');
    },
    expect: async (p, cs, sh) => { assert.deepEqual(sh.merges, []); assert.deepEqual(cs[at('A1')], { v: 'a' }); },
    undo: false,
  },
  mergeSingleCellRefused: {
    sel: 'A1',
    via: (p) => menuEntry(p, 'Format', 'Gabung & tengahkan'),
    expect: async (p) => assert.equal(await toastText(p), 'Pilih beberapa sel untuk digabung'),
    undo: false,
  },
  // Selecting the rows around a hidden row shows it again.
  hideAndShowRows: {
    cells: { A3: 'x' }, sel: 'A3',
    via: async (p) => {
      await menuEntry(p, 'Format', 'Sembunyikan baris');
      assert.deepEqual((await sheet(p)).hr, { 2: 1 });
      await select(p, 'A2', 'A4');
      await menuEntry(p, 'Format', 'Tampilkan baris');
    },
    expect: async (p, cs, sh) => assert.deepEqual(sh.hr, {}),
    undo: false,
  },
  hideColumnsUndo: {
    sel: 'B1:C1',
    via: (p) => menuEntry(p, 'Format', 'Sembunyikan kolom'),
    expect: async (p, cs, sh) => {
      assert.deepEqual(sh.hc, { 1: 1, 2: 1 });
      assert.equal(await p.evaluate(() => document.querySelector('#grid th[data-c="1"]')), null);
    },
  },
  freezeTopRow: {
    sel: 'C5',
    via: async (p) => {
      const st = await menuState(p, 'Tampilan');
      assert.equal(st['Lepas bekuan'].dis, true);
      assert.equal(st['Bekukan di atas & kiri sel C5'].dis, false);
      await menuEntry(p, 'Tampilan', 'Bekukan baris atas');
    },
    expect: async (p, cs, sh) => {
      assert.deepEqual(sh.frz, { r: 1, c: 0 });
      const st = await menuState(p, 'Tampilan');
      assert.equal(st['Bekukan baris atas'].on, true);
      assert.equal(st['Lepas bekuan'].dis, false);
      assert.equal(await toastText(p), 'Baris/kolom dibekukan. Gulir untuk mencoba.');
    },
    undo: false,
  },
  zoomMenu: {
    sel: 'A1',
    via: (p) => menuEntry(p, 'Tampilan', 'Perbesaran 150 %'),
    expect: async (p) => {
      assert.equal(await p.evaluate(() => ZOOM), 1.5);
      assert.equal(await toastText(p), 'Perbesaran 150%');
      assert.equal((await menuState(p, 'Tampilan'))['Perbesaran 150 %'].on, true);
      await p.evaluate(() => setZoom(1));
    },
    undo: false,
  },
  gridlinesToggle: {
    sel: 'A1',
    via: (p) => menuEntry(p, 'Tampilan', 'Garis kisi'),
    expect: async (p) => {
      assert.equal(await p.evaluate(() => S.sheet.nogrid), 1);
      assert.equal((await menuState(p, 'Tampilan'))['Garis kisi'].on, false);
    },
  },
  autoSumColumnSelection: {
    cells: { B2: '1', B3: '2', B4: '3', B5: '4' }, sel: 'B2:B5',
    via: (p) => button(p, 'sum'),
    expect: async (p, cs) => assert.equal(cs[at('B6')].v, '=SUM(B2:B5)'),
  },
  autoSumAbove: {
    cells: { B2: '1', B3: '2', B4: '3', B5: '4' }, sel: 'B6',
    via: (p) => menuEntry(p, 'Sisipkan', 'Jumlah otomatis'),
    expect: async (p, cs) => assert.equal(cs[at('B6')].v, '=SUM(B2:B5)'),
  },
  // A whole-column selection never sums its own cell.
  autoSumWholeColumn: {
    cells: { A1: '5', A2: '6' }, sel: 'A1:A1000',
    via: (p) => button(p, 'sum'),
    expect: async (p, cs) => assert.equal(cs[at('A1000')].v, '=SUM(A1:A999)'),
  },
  autoSumStartsEditor: {
    cells: { B2: 'teks' }, sel: 'C5',
    via: (p) => button(p, 'sum'),
    expect: async (p) => {
      await p.waitForFunction(() => editing);
      assert.equal(await p.evaluate(() => cellEd().value), '=SUM(');
      await p.keyboard.type('1;2)');
      await p.keyboard.press('Enter');
      assert.equal(await p.evaluate(() => cur().cells[CK(4, 2)].v), '=SUM(1;2)');
    },
    focus: false, undo: false,
  },
  sortDescendingMenu: {
    cells: { A1: '2', A2: '9', A3: '5' }, sel: 'A1:A3',
    via: (p) => menuEntry(p, 'Data', 'Urutkan Z → A (turun)'),
    expect: async (p, cs) => assert.deepEqual(['A1', 'A2', 'A3'].map((r) => cs[at(r)].v), ['9', '5', '2']),
  },
  // A formula moved by the sort follows its row: relative references into the sorted rows move
  // with it, "$" references and rows outside the sorted band stay.
  sortMovesFormulasWithRows: {
    cells: { A1: 'Nilai', C1: 'Kali', A2: '3', A3: '1', A4: '2', A6: '100', B2: 'c', B3: 'a', B4: 'b',
      C2: '=A2*10', C3: '=A3*10', C4: '=A4*10', D2: '=$A$2+A6', D3: '=$A$2+A6', D4: "=Lembar1!B4&A4" },
    sel: 'A1:D4',
    via: (p) => menuEntry(p, 'Data', 'Urutkan A → Z (naik)'),
    expect: async (p, cs) => {
      assert.deepEqual(['B2', 'B3', 'B4'].map((r) => cs[at(r)].v), ['a', 'b', 'c']);
      assert.deepEqual(['C2', 'C3', 'C4', 'D2', 'D3', 'D4'].map((r) => cs[at(r)].v),
        ['=A2*10', '=A3*10', '=A4*10', '=$A$2+A6', '=Lembar1!B3&A3', '=$A$2+A6']);
      assert.deepEqual(await p.evaluate(() => { newPass(); return [1, 2, 3].map((r) => cellVal(0, r, 2)); }), [10, 20, 30]);
    },
  },
  insertRowBelowMenu: {
    cells: { A1: 'a', A2: 'b' }, sel: 'A1',
    via: (p) => menuEntry(p, 'Sisipkan', 'Baris di bawah'),
    expect: async (p, cs) => { assert.equal(cs[at('A1')].v, 'a'); assert.equal(cs[at('A3')].v, 'b'); },
  },
  deleteColumnMenu: {
    cells: { A1: 'a', B1: 'b', C1: 'c' }, sel: 'B1',
    via: (p) => menuEntry(p, 'Data', 'Hapus kolom'),
    expect: async (p, cs) => assert.equal(cs[at('B1')].v, 'c'),
  },
  clearEverythingMenu: {
    cells: { A1: { v: 'a', s: { b: 1 }, n: 'catatan' }, A2: 'b' }, sel: 'A1',
    via: (p) => menuEntry(p, 'Edit', 'Hapus semua (isi & format)'),
    expect: async (p, cs) => { assert.equal(cs[at('A1')], undefined); assert.equal(cs[at('A2')].v, 'b'); },
  },
  todayKey: {
    sel: 'A1',
    via: (p) => p.keyboard.press('Control+;'),
    expect: async (p, cs) => { assert.equal(styleOf(cs, 'A1').nf, 'date'); assert.match(cs[at('A1')].v, /^\d{5}$/); },
  },
  showFormulasMenu: {
    cells: { A1: '2', A2: '=A1*2' }, sel: 'A1',
    via: (p) => menuEntry(p, 'Tampilan', 'Tampilkan rumus'),
    expect: async (p) => {
      assert.equal(await p.evaluate(() => visTd(1, 0).textContent), '=A1*2');
      await p.keyboard.press('Control+`');
      assert.equal(await p.evaluate(() => SHOWF), false);
    },
    undo: false,
  },
  filterKeyOnAndOff: {
    cells: { A1: 'Nama', B1: 'Lunas', A2: 'a', B2: 'Ya', A3: 'b', B3: 'Tidak' }, sel: 'A2',
    via: (p) => p.keyboard.press('Control+Shift+L'),
    expect: async (p, cs, sh) => {
      assert.deepEqual(sh.af, { r: 0, c1: 0, c2: 1, crit: {} });
      assert.equal((await menuState(p, 'Data')).Filter.on, true);
      await p.keyboard.press('Control+Shift+L');
      assert.equal((await sheet(p)).af, null);
      assert.equal(await toastText(p), 'Filter dimatikan');
    },
    undo: false,
  },
  // Filtering to Ya and the empty value, then checking every value again, removes the criteria.
  filterDialogValues: {
    cells: { A1: 'Nama', B1: 'Lunas', A2: 'a', B2: 'Ya', A3: 'b', B3: 'Tidak', A4: 'c', A5: 'd', B5: 'Ya' },
    sheet: { af: { r: 0, c1: 0, c2: 1, crit: {} } }, sel: 'A1',
    via: (p) => p.click('#grid .fbtn[data-fc="1"]'),
    dialog: async (p) => {
      const labels = await p.evaluate(() => [...document.querySelectorAll('.dlg .aflist label')].map((l) => l.textContent.trim()));
      assert.deepEqual(labels, ['Tidak', 'Ya', '(Kosong)']);
      await p.click('.dlg .aflist label:has-text("Tidak") input');
      await dialogButton(p, 'Terapkan');
    },
    expect: async (p, cs, sh) => {
      assert.deepEqual(sh.af.crit, { 1: ['Ya', ''] });
      assert.equal(await toastText(p), '1 baris disembunyikan oleh filter');
      await p.click('#grid .fbtn[data-fc="1"]');
      await p.click('.dlg input[name="afall"]');
      await dialogButton(p, 'Terapkan');
      assert.deepEqual((await sheet(p)).af.crit, {});
      assert.equal(await toastText(p), 'Semua baris ditampilkan');
    },
    undo: false,
  },
  // Sorting from the filter list moves the filter's columns only.
  filterDialogSort: {
    cells: { A1: 'Nama', B1: 'Nilai', A2: 'a', B2: '2', A3: 'b', B3: '9', A4: 'c', B4: '5', C2: 'tetap2', C3: 'tetap3' },
    sheet: { af: { r: 0, c1: 0, c2: 1, crit: {} } }, sel: 'A1',
    via: (p) => p.click('#grid .fbtn[data-fc="1"]'),
    dialog: (p) => dialogButton(p, 'Urutkan Z → A'),
    expect: async (p, cs) => {
      assert.deepEqual(['A2', 'A3', 'A4', 'B2', 'B3', 'B4', 'C2', 'C3'].map((r) => cs[at(r)].v), ['b', 'c', 'a', '9', '5', '2', 'tetap2', 'tetap3']);
    },
  },
  filterDialogSortMovesFormulas: {
    cells: { A1: 'Nama', B1: 'Nilai', C1: 'Kali', A2: 'a', B2: '2', A3: 'b', B3: '9', A4: 'c', B4: '5',
      C2: '=B2*10', C3: '=B3*10', C4: '=B4*10+$B$2' },
    sheet: { af: { r: 0, c1: 0, c2: 2, crit: {} } }, sel: 'A1',
    via: (p) => p.click('#grid .fbtn[data-fc="1"]'),
    dialog: (p) => dialogButton(p, 'Urutkan Z → A'),
    expect: async (p, cs) => {
      assert.deepEqual(['C2', 'C3', 'C4'].map((r) => cs[at(r)].v), ['=B2*10', '=B3*10+$B$2', '=B4*10']);
      assert.deepEqual(await p.evaluate(() => { newPass(); return [1, 2, 3].map((r) => cellVal(0, r, 2)); }), [90, 59, 20]);
    },
  },
  // Literal find and replace: "(" is text, "$&" is inserted as typed, one undo step for all.
  replaceAllLiteral: {
    cells: { A1: 'f(x)', A2: 'g(y)', A3: 'tanpa', B1: '125' }, sel: 'A1',
    via: async (p) => {
      await p.keyboard.press('Control+h');
      assert.equal(await p.evaluate(() => document.activeElement.id), 'sr');
      await p.fill('#sq', '(');
      await p.fill('#sr', '$&[');
      await p.click('#sAll');
    },
    expect: async (p, cs) => {
      assert.deepEqual([cs[at('A1')].v, cs[at('A2')].v, cs[at('A3')].v], ['f$&[x)', 'g$&[y)', 'tanpa']);
      assert.equal(await p.evaluate(() => document.getElementById('sInfo').textContent), '2 diganti');
      await p.fill('#sq', '1.5');
      await p.click('#sNext');
      assert.equal(await p.evaluate(() => document.getElementById('sInfo').textContent), 'Tidak ditemukan');
      await p.keyboard.press('Escape');
      assert.equal(await p.evaluate(() => document.getElementById('sfind').hidden), true);
    },
  },
  findNextWraps: {
    cells: { A1: 'Apel', C3: 'apel merah', B5: 'APEL' }, sel: 'D3',
    via: async (p) => {
      await menuEntry(p, 'Edit', 'Cari');
      await p.fill('#sq', 'apel');
      await p.keyboard.press('Enter');
    },
    expect: async (p) => {
      assert.equal(await p.evaluate(() => document.getElementById('sInfo').textContent), '3 ditemukan');
      assert.deepEqual(await p.evaluate(() => A), { r: 4, c: 1 });
      await p.keyboard.press('Enter');
      assert.deepEqual(await p.evaluate(() => A), { r: 0, c: 0 });
      await p.click('#scase');
      await p.click('#sNext');
      assert.equal(await p.evaluate(() => document.getElementById('sInfo').textContent), '1 ditemukan');
      await p.click('#sClose');
    },
    undo: false,
  },
  replaceOne: {
    cells: { A1: 'satu satu', A2: 'satu' }, sel: 'A1',
    via: async (p) => {
      await p.keyboard.press('Control+h');
      await p.fill('#sq', 'satu');
      await p.fill('#sr', 'dua');
      await p.click('#sRep');
    },
    expect: async (p, cs) => {
      assert.deepEqual([cs[at('A1')].v, cs[at('A2')].v], ['dua dua', 'satu']);
      assert.deepEqual(await p.evaluate(() => A), { r: 1, c: 0 });
      await p.click('#sClose');
    },
  },
  noteDialog: {
    cells: { A1: 'x' }, sel: 'A1',
    via: (p) => menuEntry(p, 'Sisipkan', 'Catatan…'),
    dialog: async (p) => {
      assert.equal(await p.evaluate(() => document.querySelector('.dlg h3').textContent), 'Catatan sel A1');
      await p.fill('.dlg textarea', '  bayar <b>besok</b>  ');
      await dialogButton(p, 'Simpan');
    },
    expect: async (p, cs) => {
      assert.equal(cs[at('A1')].n, 'bayar <b>besok</b>');
      assert.equal((await menuState(p, 'Sisipkan'))['Edit catatan…'].dis, false);
    },
  },
  noteRemove: {
    cells: { A1: { v: '', n: 'lama' } }, sel: 'A1',
    via: (p) => menuEntry(p, 'Sisipkan', 'Edit catatan…'),
    dialog: async (p) => {
      assert.equal(await p.evaluate(() => document.querySelector('.dlg textarea').value), 'lama');
      await dialogButton(p, 'Hapus catatan');
    },
    expect: async (p, cs) => assert.equal(cs[at('A1')], undefined),
  },
  // Saving the list from one cell changes only that cell's part of the range.
  listFromOneCell: {
    sheet: { dv: [{ r: [0, 0, 4, 0], l: ['Lunas', 'Belum'] }] }, sel: 'A3',
    via: (p) => menuEntry(p, 'Data', 'Daftar pilihan (dropdown)…'),
    dialog: async (p) => {
      assert.equal(await p.evaluate(() => document.querySelector('.dlg textarea').value), 'Lunas\nBelum');
      await p.fill('.dlg textarea', 'Ya\nTidak\nYa\n\n');
      await dialogButton(p, 'Simpan');
    },
    expect: async (p, cs, sh) => {
      assert.deepEqual(sh.dv, [{ r: [0, 0, 1, 0], l: ['Lunas', 'Belum'] }, { r: [3, 0, 4, 0], l: ['Lunas', 'Belum'] }, { r: [2, 0, 2, 0], l: ['Ya', 'Tidak'] }]);
      assert.equal(await toastText(p), 'Daftar pilihan disimpan');
    },
  },
  removeDuplicatesMenu: {
    cells: { A1: 'Nama', B1: 'Kota', A2: 'Ani', B2: 'Bogor', A3: 'ani', B3: 'BOGOR', A4: 'Budi', B4: 'Depok', A6: 'Ani', B6: 'Bogor', D2: 'luar' },
    sel: 'A1:B6',
    via: (p) => menuEntry(p, 'Data', 'Hapus duplikat…'),
    dialog: (p) => p.click('.dlg .btn.pri'),
    expect: async (p, cs) => {
      assert.deepEqual(['A2', 'A3', 'A4', 'A5', 'A6'].map((r) => (cs[at(r)] || {}).v), ['Ani', 'Budi', undefined, undefined, undefined]);
      assert.equal(cs[at('D2')].v, 'luar');
      assert.equal(await toastText(p), '2 baris duplikat dihapus, 3 tersisa');
    },
  },
  // The current region reaches the whole of a long table.
  removeDuplicatesLongTable: {
    cells: Object.fromEntries([['A1', 'No'], ...Array.from({ length: 2000 }, (_, i) => ['A' + (i + 2), String(i % 1000)])]),
    sheet: { rows: 3000 }, sel: 'A5',
    via: (p) => menuEntry(p, 'Data', 'Hapus duplikat…'),
    dialog: (p) => p.click('.dlg .btn.pri'),
    expect: async (p) => assert.equal(await toastText(p), '1000 baris duplikat dihapus, 1000 tersisa'),
    undo: false,
  },
  formatAsTable: {
    cells: { A1: 'H1', B1: 'H2', A2: '1', A3: '2', A4: '3', A5: { v: '4', s: { c: '#ffffff', bg: '#000000' } } },
    sel: 'A1',
    via: (p) => menuEntry(p, 'Format', 'Format sebagai tabel…'),
    dialog: (p) => p.click('.dlg .tsty[data-r="t0"]'),
    expect: async (p, cs, sh) => {
      assert.deepEqual(styleOf(cs, 'A1'), { bo: { t: 1, b: 1, l: 1, r: 1 }, bg: '#4472c4', c: '#ffffff', b: 1 });
      assert.equal(styleOf(cs, 'B2').bg, '#d9e1f2');
      assert.equal(styleOf(cs, 'A3').bg, undefined);
      assert.equal(styleOf(cs, 'A4').bg, '#d9e1f2');
      assert.deepEqual(styleOf(cs, 'A5'), { bo: { t: 1, b: 1, l: 1, r: 1 } });
      assert.deepEqual(sh.af, { r: 0, c1: 0, c2: 1, crit: {} });
    },
  },
  pageSetupMargins: {
    sel: 'A1',
    via: (p) => menuEntry(p, 'Berkas', 'Pengaturan halaman…'),
    dialog: async (p) => {
      await p.fill('.dlg input[name="mt"]', '1,5');
      await p.fill('.dlg input[name="mb"]', '9');
      await p.fill('.dlg input[name="ml"]', 'abc');
      await p.selectOption('.dlg select[name="sz"]', 'F4');
      await p.selectOption('.dlg select[name="rep"]', '2');
      await dialogButton(p, 'Simpan');
    },
    expect: async (p, cs, sh) => {
      assert.deepEqual(sh.ps, { sz: 'F4', or: 'p', fit: '', rep: 2, grid: 0, ctr: 0, mt: 15, mb: 80, ml: 18, mr: 18 });
      assert.deepEqual(await p.evaluate(() => pvConf('sheet')), { W: 215, H: 330, mt: 15, mb: 80, ml: 18, mr: 18 });
    },
  },
  columnWidthDialog: {
    sel: 'B1:C1',
    via: (p) => menuEntry(p, 'Format', 'Lebar kolom…'),
    dialog: async (p) => { await p.fill('.dlg input', '5000'); await dialogButton(p, 'Terapkan'); },
    expect: async (p, cs, sh) => assert.deepEqual(sh.colW, { 1: 1000, 2: 1000 }),
    undo: false,
  },
  rowHeightDialog: {
    sel: 'A2:A3',
    via: (p) => menuEntry(p, 'Format', 'Tinggi baris…'),
    dialog: async (p) => { await p.fill('.dlg input', '40'); await dialogButton(p, 'Terapkan'); },
    expect: async (p, cs, sh) => assert.deepEqual(sh.rowH, { 1: 40, 2: 40 }),
    undo: false,
  },
  autofitMenu: {
    cells: { A1: 'sebuah teks yang cukup panjang sekali' }, sel: 'A1',
    via: (p) => menuEntry(p, 'Format', 'Lebar kolom otomatis'),
    expect: async (p, cs, sh) => assert.ok(sh.colW[0] > 150 && sh.colW[0] < 400, 'width ' + sh.colW[0]),
    undo: false,
  },
  conditionalFormatEqualTyped: {
    cells: { A1: '1500', A2: '15', A3: '12.5' }, sel: 'A1:A3',
    via: (p) => menuEntry(p, 'Format', 'Format bersyarat…'),
    dialog: async (p) => {
      assert.ok(await p.evaluate(() => document.querySelector('.dlg').textContent.includes('Belum ada aturan di lembar ini.')));
      await p.selectOption('.dlg select[name="cft"]', 'eq');
      await p.fill('.dlg input[name="cfa"]', '1.500');
      await dialogButton(p, 'Tambahkan aturan');
    },
    expect: async (p, cs, sh) => {
      assert.deepEqual(sh.cf, [{ r: [0, 0, 2, 0], t: 'eq', a: '1.500', st: { bg: '#ffc7ce', c: '#9c0006' } }]);
      assert.deepEqual(await p.evaluate(() => [0, 1].map((r) => !!cfStyle(cur(), 0, r, 0, cellVal(0, r, 0)))), [true, false]);
      await p.evaluate(() => { cur().cf[0].a = '12,5'; });
      assert.equal(await p.evaluate(() => !!cfStyle(cur(), 0, 2, 0, cellVal(0, 2, 0))), true);
      await p.evaluate(() => { cur().cf[0].a = '1.500'; });
    },
  },
  conditionalFormatNeedsValueAndDeletes: {
    sheet: { cf: [{ r: [0, 0, 3, 0], t: 'bt', a: '1', b: '5', st: { c: '#c00000' } }] }, sel: 'A1:A4',
    via: (p) => menuEntry(p, 'Format', 'Format bersyarat…'),
    dialog: async (p) => {
      assert.ok(await p.evaluate(() => document.querySelector('.dlg .cfl').textContent.includes('Di antara 1 dan 5')));
      await p.selectOption('.dlg select[name="cft"]', 'gt');
      await dialogButton(p, 'Tambahkan aturan');
      assert.equal(await toastText(p), 'Isi nilainya dulu');
      await menuEntry(p, 'Format', 'Format bersyarat…');
      await p.click('.dlg [data-del="0"]');
      await p.waitForSelector('.dlg');
      await p.keyboard.press('Escape');
    },
    expect: async (p, cs, sh) => assert.deepEqual(sh.cf, []),
  },
  functionDialog: {
    sel: 'B2',
    via: (p) => button(p, 'fx'),
    dialog: async (p) => {
      assert.equal(await p.evaluate(() => document.querySelectorAll('.dlg .fxi').length), 68);
      await p.fill('.dlg input[name="fxq"]', 'vlookup');
      assert.equal(await p.evaluate(() => [...document.querySelectorAll('.dlg .fxi')].filter((b) => !b.hidden).length), 1);
      await p.click('.dlg .fxi:has-text("VLOOKUP")');
      await p.waitForFunction(() => editing);
    },
    expect: async (p) => assert.equal(await p.evaluate(() => cellEd().value), '=VLOOKUP('),
    focus: false, undo: false,
  },
  // The painter armed on a 1 x 2 pattern repeats it over A2:D2.
  formatPainter: {
    cells: { A1: { v: 'a', s: { b: 1 } }, B1: { v: 'b', s: { bg: '#ff0000' } }, C2: { v: 'x', s: { i: 1 } } }, sel: 'A1:B1',
    via: async (p) => {
      await button(p, 'painter');
      assert.equal(await toastText(p), 'Kuas format aktif: pilih sel tujuan. Esc untuk batal.');
      const xy = (ref) => p.evaluate(({ r, c }) => { ensure(r, c); const b = visTd(r, c).getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2 }; }, rc(ref));
      const a = await xy('A2');
      const d = await xy('D2');
      await p.mouse.move(a.x, a.y);
      await p.mouse.down();
      await p.mouse.move(d.x, d.y);
      await p.mouse.up();
    },
    expect: async (p, cs) => {
      assert.deepEqual(['A2', 'B2', 'C2', 'D2'].map((r) => styleOf(cs, r)), [{ b: 1 }, { bg: '#ff0000' }, { b: 1 }, { bg: '#ff0000' }]);
      assert.equal(cs[at('C2')].v, 'x');
      assert.equal(await p.evaluate(() => PAINT), null);
    },
  },
  chartButton: {
    cells: { A1: 'x', B1: '1' }, sel: 'A1:B1',
    via: (p) => button(p, 'chart'),
    expect: async (p) => {
      assert.equal(await p.evaluate(() => document.querySelector('.dlg h3')?.textContent), 'Grafik');
      await p.keyboard.press('Escape');
      assert.equal(await p.evaluate(() => !!document.querySelector('.dlg')), false);
    },
    focus: false, undo: false,
  },
  chartMenu: {
    cells: { A1: 'x', B1: '1' }, sel: 'A1:B1',
    via: (p) => menuEntry(p, 'Sisipkan', 'Grafik…'),
    expect: async (p) => {
      assert.equal(await p.evaluate(() => !!document.querySelector('.dlg')), true, 'the chart dialog opens from the menu');
      await p.keyboard.press('Escape');
    },
    focus: false, undo: false,
  },
  // Menu states computed on opening.
  menuStates: {
    cells: { A1: { v: 'x', s: { b: 1, al: 'right' } } }, sel: 'A1',
    via: async () => {},
    expect: async (p) => {
      const f = await menuState(p, 'Format');
      assert.deepEqual([f.Tebal.on, f.Miring.on, f['Rata kanan'].on, f['Rata tengah (vertikal)'].on, f['Pisahkan sel'].dis, f['Angka: Umum'].on],
        [true, false, true, true, true, true]);
      const s = await menuState(p, 'Sisipkan');
      assert.equal(s['Hapus lembar ini…'].dis, true);
      const d = await menuState(p, 'Data');
      assert.deepEqual([d.Filter.on, d['Hapus semua filter'].dis], [false, true]);
      const b = await menuState(p, 'Berkas');
      assert.ok(b['Simpan sebagai Excel'] && b['Pengaturan halaman…'] && b['Kembali ke Beranda']);
    },
    undo: false,
  },
  // A toolbar button pressed while the editor is open commits it first and keeps the keys.
  toolbarCommitsEditor: {
    sel: 'A1',
    via: async (p) => {
      await p.keyboard.type('halo');
      assert.equal(await p.evaluate(() => editing), true);
      await button(p, 'b');
    },
    expect: async (p, cs) => {
      assert.deepEqual(cs[at('A1')], { v: 'halo', s: { b: 1 } });
      assert.equal(await p.evaluate(() => editing), false);
      await p.keyboard.type('z');
      await p.keyboard.press('Enter');
      assert.equal((await cells(p))[at('A1')].v, 'z');
    },
    undo: false,
  },
};

// File content never runs as markup in a dialog: a filter value, a note and a list entry holding
// markup from an opened file are shown as text.
export async function dialogsEscapeFileContent(page) {
  const bad = '<img src=x onerror="window.__xss=1">';
  await page.evaluate((b) => openFileObj(new File(['Nama;Status\r\nAni;"' + b.replace(/"/g, '""') + '"\r\nBudi;Ya\r\n'], 'data.csv')), bad);
  await page.waitForFunction(() => S.app === 'sheet' && document.querySelector('#grid td'));
  await select(page, 'A1');
  await page.keyboard.press('Control+Shift+L');
  await settle(page);
  await page.click('#grid .fbtn[data-fc="1"]');
  await page.waitForSelector('.dlg');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.ov img').length), 0);
  assert.ok(await page.evaluate((b) => [...document.querySelectorAll('.dlg .aflist label')].some((l) => l.textContent.trim() === b), bad));
  await page.keyboard.press('Escape');
  // A note and a list as a file would bring them, written as one step of the history so the
  // auto-save text (already built for the opened file) hears of it.
  await page.evaluate((b) => { pushHist('sheet'); cur().cells[CK(1, 0)].n = b; cur().dv = [{ r: [1, 1, 1, 1], l: [b] }]; histClose(); }, bad);
  await select(page, 'A2');
  await menuEntry(page, 'Sisipkan', 'Edit catatan…');
  await page.waitForSelector('.dlg');
  assert.equal(await page.evaluate(() => document.querySelector('.dlg textarea').value), bad);
  await page.keyboard.press('Escape');
  await select(page, 'B2');
  await menuEntry(page, 'Data', 'Daftar pilihan (dropdown)…');
  await page.waitForSelector('.dlg');
  assert.equal(await page.evaluate(() => document.querySelector('.dlg textarea').value), bad);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.ov img').length), 0);
  await page.keyboard.press('Escape');
  await settle(page);
  assert.equal(await page.evaluate(() => window.__xss === undefined), true);
}

// A filter choice larger than what a reload keeps is refused instead of hiding rows later.
export async function filterChoiceBounded(page) {
  const cellsBig = { A1: 'No' };
  for (let i = 0; i < 5003; i++) cellsBig['A' + (i + 2)] = 'v' + i;
  await openSheet(page, book(cellsBig, { af: { r: 0, c1: 0, c2: 0, crit: {} }, rows: 6000 }));
  await page.click('#grid .fbtn[data-fc="0"]');
  await page.waitForSelector('.dlg');
  assert.ok(await page.evaluate(() => document.querySelectorAll('.dlg .aflist input').length < 100), 'only the values in view are drawn');
  await page.fill('.dlg input[name="afq"]', 'v4999');
  await page.click('.dlg .aflist label:has-text("v4999") input');
  await dialogButton(page, 'Terapkan');
  assert.equal(await toastText(page), 'Pilih paling banyak 5.000 nilai');
  assert.deepEqual((await sheet(page)).af.crit, {});
}

export const SCENARIOS = {};
for (const [name, k] of Object.entries(CASES)) SCENARIOS[name] = (page) => runCase(page, k);
SCENARIOS.dialogsEscapeFileContent = dialogsEscapeFileContent;
SCENARIOS.filterChoiceBounded = filterChoiceBounded;

// The scenarios in n parts of about equal size (the WebKitGTK runs take one part per file, so each
// file stays within its time limit).
export function scenarioPart(i, n) {
  const names = Object.keys(SCENARIOS);
  const size = Math.ceil(names.length / n);
  return Object.fromEntries(names.slice(i * size, (i + 1) * size).map((k) => [k, SCENARIOS[k]]));
}
