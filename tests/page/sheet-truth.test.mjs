// Real workbooks keep their numbers: each formula of a workbook LibreOffice made (as .xlsx, .xls and
// .ods) computes in the page what LibreOffice computed, and the .xlsx we write computes the same
// again when LibreOffice reads it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import JSZip from 'jszip';
import { openPage, useBrowser, ROOT } from './harness.mjs';
import { SOFFICE, convert } from '../fixtures/sheet/files.mjs';
import { namesBook, book1904Times, accentBook, mergesBook, arrayBook, sharedXlsx, oldXls, mergesXlsx, mergesManyXlsx, errorsXlsx } from '../fixtures/sheet/truth.mjs';
import { xlsNamesBase, XLS_NAME_CASES, xlsNamesCase } from '../fixtures/sheet/xls-names.mjs';

const XLSX = createRequire(import.meta.url)(join(ROOT, 'node_modules', 'xlsx'));
const skip = SOFFICE ? false : 'LibreOffice (soffice) is not installed';
const DIR = mkdtempSync(join(tmpdir(), 'dovira-sheettruth-'));

// name -> { fods text, cells that the page leaves as "#NAME?", all: numbers typed in count too,
// d1904: the book counts from 1904 (a date shows the same day, so its serial is 1462 higher here) }
// A book made by hand (made: [extension, its maker]) is read by LibreOffice for the truth; said: what
// the opening message says before "Dibuka".
const BOOKS = {
  nama: { fods: namesBook, unresolved: ['Data!J1'] },
  waktu: { fods: book1904Times, unresolved: [], all: true, d1904: true },
  larik: { fods: arrayBook, unresolved: [], said: '1 rumus array menampilkan hasil yang tersimpan di berkas' },
  bersama: { made: ['xlsx', sharedXlsx], unresolved: [] },
  excel95: { made: ['xls', () => oldXls(5)], unresolved: [], all: true,
    said: 'Berkas Excel 5.0/95: hanya nilai, rumus, dan format angka yang dibuka; huruf, warna, garis, sel gabungan, lebar kolom, dan tinggi baris tidak ikut' },
  // Error values stored without a formula, and formulas over them; LibreOffice also makes the .xls
  // and .ods of it (also).
  galat: { made: ['xlsx', errorsXlsx], also: ['xls', 'ods'], unresolved: [], all: true },
  excel4: { made: ['xls', () => oldXls(4)], unresolved: [], all: true,
    said: 'Berkas Excel 4.0 atau lebih lama: hanya nilai, rumus, dan format angka yang dibuka; huruf, warna, garis, lebar kolom, dan tinggi baris tidak ikut' },
};
// Hand-mended .xls cases: the block of names and links (XLS_NAME_CASES), whether a cell's formula
// is one the library stops at, what the opening message says first, and cells whose value differs
// from LibreOffice's by design (a formula left out shows the result the file stored).
const XLS_CASES = {
  'nama-token': { block: 'nama-token', said: '3 nama tidak terbaca dan dilewati' },
  'nama-luar': { block: 'nama-luar', said: '1 rujukan ke buku kerja lain tidak terbaca (#REF!)' },
  // LibreOffice reads these links without the workbook list as unknown names; here they read as
  // the file wrote them (the list's entry for this workbook is the only one it can mean).
  'tanpa-daftar': { block: 'tanpa-daftar', said: null, differs: { 'Data!C1': 60, 'Lain!B1': 11 } },
  'nama-addin': { block: 'nama-addin', said: '1 rujukan ke buku kerja lain tidak terbaca (#REF!)' },
  'rumus-rusak': { block: 'nama-token', badCell: true, said: 'Rumus berkas tidak terbaca: nilai yang tersimpan di berkas ditampilkan', stored: ['Data!D1'] },
};
const OFFSET_1904 = 1462;
const FILES = {};
// LibreOffice makes every file before the browser starts: its runs hold this process, and a browser
// starting meanwhile would wait past its time limit on a loaded machine.
async function makeFiles() {
  const src = join(DIR, 'src');
  mkdirSync(src, { recursive: true });
  // Each LibreOffice run costs seconds of start-up, so a run converts every file going to one format.
  const paths = Object.entries(BOOKS).filter(([, b]) => b.fods).map(([name, b]) => { const p = join(src, name + '.fods'); writeFileSync(p, b.fods()); return p; });
  const merged = join(src, 'gabung.fods');
  writeFileSync(merged, mergesBook());
  const handMade = Object.entries(BOOKS).filter(([, x]) => x.made);
  for (const [name, b] of handMade) {
    const [ext, make] = b.made;
    FILES[name + '.' + ext] = await make();
    writeFileSync(join(src, name + '.' + ext), FILES[name + '.' + ext]);
  }
  const truth = convert(handMade.map(([name, b]) => join(src, name + '.' + b.made[0])), 'xlsx:Calc MS Excel 2007 XML', DIR, 'truth');
  for (const [name] of handMade) FILES['truth-' + name] = readFileSync(truth(name + '.xlsx'));
  // The books LibreOffice also saves as .xls and .ods (also), and the many merges made here.
  const many = join(src, 'banyak.xlsx');
  FILES['banyak.xlsx'] = await mergesManyXlsx();
  writeFileSync(many, FILES['banyak.xlsx']);
  const alsoTo = (to) => handMade.filter(([, b]) => (b.also || []).includes(to)).map(([name, b]) => join(src, name + '.' + b.made[0]));
  const alsoXls = convert([...alsoTo('xls'), many], 'xls:MS Excel 97', DIR, 'also-xls');
  const alsoOds = convert([...alsoTo('ods'), many], 'ods', DIR, 'also-ods');
  for (const [name, b] of handMade) {
    for (const to of b.also || []) FILES[name + '.' + to] = readFileSync((to === 'xls' ? alsoXls : alsoOds)(name + '.' + to));
  }
  FILES['banyak.xls'] = readFileSync(alsoXls('banyak.xls'));
  FILES['banyak.ods'] = readFileSync(alsoOds('banyak.ods'));
  // Excel 97-2003 workbooks with the names and links other programs write start from xlsnama.xls.
  const xn = join(src, 'xlsnama.fods');
  writeFileSync(xn, xlsNamesBase());
  const x = convert([...paths, merged], 'xlsx:Calc MS Excel 2007 XML', DIR, 'xlsx');
  const b = convert([...paths, merged, xn], 'xls:MS Excel 97', DIR, 'xls');
  const o = convert([...paths, merged], 'ods', DIR, 'ods');
  const accent = join(src, 'aksen.fods');
  writeFileSync(accent, accentBook());
  // Field separator, text delimiter, character set (76 UTF-8, 1 Windows-1252, 65535 UTF-16).
  for (const [tag, opts] of Object.entries({ utf16: '9,34,65535,1', cp1252: '59,34,1,1', tab: '9,34,76,1' })) {
    FILES['aksen-' + tag + '.csv'] = readFileSync(convert([accent], 'csv:Text - txt - csv (StarCalc):' + opts, DIR, 'csv-' + tag)('aksen.csv'));
  }
  FILES['gabung.xlsx'] = readFileSync(x('gabung.xlsx'));
  FILES['gabung.xls'] = readFileSync(b('gabung.xls'));
  FILES['gabung.ods'] = readFileSync(o('gabung.ods'));
  // The cases of names and links, each read by LibreOffice.
  const base = readFileSync(b('xlsnama.xls'));
  const made = join(DIR, 'xlsnama-cases');
  mkdirSync(made, { recursive: true });
  for (const name of Object.keys(XLS_CASES)) {
    const c = XLS_CASES[name];
    FILES[name + '.xls'] = await xlsNamesCase(base, XLS_NAME_CASES[c.block], !!c.badCell);
    writeFileSync(join(made, name + '.xls'), FILES[name + '.xls']);
  }
  const xt = convert(Object.keys(XLS_CASES).map((n) => join(made, n + '.xls')), 'xlsx:Calc MS Excel 2007 XML', DIR, 'xlsnama-truth');
  for (const name of Object.keys(XLS_CASES)) FILES['truth-' + name] = readFileSync(xt(name + '.xlsx'));
  for (const name of Object.keys(BOOKS).filter((n) => BOOKS[n].fods)) {
    FILES[name + '.xlsx'] = readFileSync(x(name + '.xlsx'));
    FILES[name + '.xls'] = readFileSync(b(name + '.xls'));
    FILES[name + '.ods'] = readFileSync(o(name + '.ods'));
  }
}
if (SOFFICE) await makeFiles();

const env = useBrowser();

// A number format that shows a calendar day.
const dateFormat = (z) => { const t = String(z || '').replace(/"[^"]*"|\[[^\]]*\]|\\./g, ''); return /[dy]/i.test(t) || (/m/i.test(t) && !/[hs]/i.test(t)); };

// LibreOffice's values of every formula cell (with all, of every number too) of an .xlsx it wrote:
// "Sheet!A1" -> value; a date of a book counting from 1904 as the serial that day has here.
function values(buf, book = {}) {
  const wb = XLSX.read(buf, { cellFormula: true, cellNF: true });
  const from1904 = !!(wb.Workbook && wb.Workbook.WBProps && wb.Workbook.WBProps.date1904);
  const out = {};
  for (const sn of wb.SheetNames) {
    const ws = wb.Sheets[sn];
    for (const ref of Object.keys(ws)) {
      if (ref[0] === '!') continue;
      const c = ws[ref];
      // Every cell of an array formula's range counts, not only the one that holds the formula.
      if (!c.f && !c.F && !(book.all && c.t === 'n')) continue;
      out[sn + '!' + ref] = c.t === 'e' ? c.w : c.t === 'n' && from1904 && dateFormat(c.z) ? c.v + OFFSET_1904 : c.v;
    }
  }
  return out;
}

async function openFile(page, name, buffer) {
  await page.evaluate(() => { document.getElementById('toast').textContent = ''; return true; });
  await page.setInputFiles('#fileIn', { name, mimeType: 'application/octet-stream', buffer });
  await page.waitForFunction(() => /Dibuka|tidak bisa dibuka/.test(document.getElementById('toast').textContent));
  return page.evaluate(() => document.getElementById('toast').textContent);
}

// The page's values of the cells named: "Sheet!A1" -> value (errors as their code).
function pageValues(page, refs) {
  return page.evaluate((list) => {
    newPass();
    const out = {};
    for (const key of list) {
      const [sn, a1] = key.split('!');
      const si = sheetIdx(sn);
      const m = /^([A-Z]+)(\d+)$/.exec(a1);
      const v = si < 0 ? undefined : cellVal(si, Number(m[2]) - 1, COLI(m[1]));
      out[key] = isErr(v) ? v.err : v;
    }
    return out;
  }, refs);
}

const same = (x, y) => (typeof x === 'number' && typeof y === 'number' ? Math.abs(x - y) <= 1e-9 * Math.max(1, Math.abs(x)) : x === y);

function differences(ours, truth, skipRefs = []) {
  const diff = [];
  for (const [ref, want] of Object.entries(truth)) {
    if (skipRefs.includes(ref)) continue;
    if (!same(ours[ref], want)) diff.push(`${ref}: ours ${JSON.stringify(ours[ref])}, LibreOffice ${JSON.stringify(want)}`);
  }
  return diff;
}

// Our .xlsx of the open workbook, its cached results taken out so that LibreOffice must compute.
async function oursRecalculated(page, tag, book) {
  const bytes = await page.evaluate(async () => Array.from(new Uint8Array(await (await buildXlsx()).arrayBuffer())));
  const zip = await JSZip.loadAsync(Buffer.from(bytes));
  for (const n of Object.keys(zip.files).filter((k) => /^xl\/worksheets\/sheet\d+\.xml$/.test(k))) {
    const xml = await zip.file(n).async('string');
    zip.file(n, xml.replace(/(<\/f>|<f\b[^>]*\/>)<v>[^<]*<\/v>/g, '$1'));
  }
  const dir = join(DIR, 'ours-' + tag);
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'kami.xlsx'), await zip.generateAsync({ type: 'nodebuffer' }));
  const back = convert([join(dir, 'kami.xlsx')], 'xlsx:Calc MS Excel 2007 XML', DIR, 'back-' + tag);
  return values(readFileSync(back('kami.xlsx')), book);
}

for (const [name, book] of Object.entries(BOOKS)) {
  for (const ext of book.made ? [book.made[0], ...(book.also || [])] : ['xlsx', 'xls', 'ods']) {
    test(`${name}.${ext}: every formula computes what LibreOffice computed, before and after our .xlsx`, { skip }, async () => {
      const page = await openPage(env.browser, env.server.url);
      try {
        const truth = values(FILES['truth-' + name] || FILES[name + '.xlsx'], book);
        const shown = await openFile(page, name + '.' + ext, FILES[name + '.' + ext]);
        const ours = await pageValues(page, Object.keys(truth));
        assert.deepEqual(differences(ours, truth, book.unresolved), []);
        for (const ref of book.unresolved) assert.equal(ours[ref], '#NAME?', ref);
        if (book.unresolved.length) assert.match(shown, new RegExp('^' + book.unresolved.length + ' rumus memakai nama yang tidak bisa dihitung \\(#NAME\\?\\) · Dibuka: '));
        else if (book.said) assert.equal(shown, book.said + ' · Dibuka: ' + name + '.' + ext);
        else assert.match(shown, /^Dibuka: /);
        const again = await oursRecalculated(page, name + '-' + ext, book);
        assert.deepEqual(differences(again, truth, book.unresolved), []);
        assert.deepEqual(page.errors.map(String), []);
      } finally {
        await page.context().close();
      }
    });
  }
}

// Workbooks LibreOffice opens open here too, with what was left out named.
for (const [name, c] of Object.entries(XLS_CASES)) {
  test(`${name}.xls: names and links other programs write open with every value LibreOffice shows`, { skip }, async () => {
    const page = await openPage(env.browser, env.server.url);
    try {
      const truth = values(FILES['truth-' + name], { all: true });
      assert.equal(truth['Data!A3'], 30, 'LibreOffice opened the file');
      const shown = await openFile(page, name + '.xls', FILES[name + '.xls']);
      assert.equal(shown, (c.said ? c.said + ' · ' : '') + 'Dibuka: ' + name + '.xls');
      const ours = await pageValues(page, [...Object.keys(truth), ...(c.stored || [])]);
      assert.deepEqual(differences(ours, truth, [...(c.stored || []), ...Object.keys(c.differs || {})]), []);
      for (const ref of c.stored || []) assert.equal(ours[ref], 20, ref);
      for (const [ref, v] of Object.entries(c.differs || {})) assert.equal(ours[ref], v, ref);
      assert.deepEqual(page.errors.map(String), []);
    } finally {
      await page.context().close();
    }
  });
}

// CSV files as LibreOffice writes them in other encodings and with tabs: the same cells.
const CSV_CASES = [
  ['aksen-utf16.csv', /^Dibuka: /],
  ['aksen-cp1252.csv', /^Teks bukan UTF-8, dibaca sebagai Windows-1252 · Dibuka: /],
  ['aksen-tab.csv', /^Dibuka: /],
];
for (const [file, toastRe] of CSV_CASES) {
  test(`${file}: every letter and number arrives in its own cell`, { skip }, async () => {
    const page = await openPage(env.browser, env.server.url);
    try {
      assert.equal(FILES[file][0] === 0xff || file !== 'aksen-utf16.csv', true, 'LibreOffice wrote a byte-order mark');
      assert.match(await openFile(page, file, FILES[file]), toastRe);
      const got = await page.evaluate(() => { newPass(); return [0, 1, 2].map((r) => [0, 1, 2].map((c) => cellVal(0, r, c))); });
      assert.deepEqual(got, [['Kafé', 'Señor', 'Nilai'], ['Müller', 'a;b,c', 1500], ['Ångström', '€ 5', 2.5]]);
      assert.deepEqual(page.errors.map(String), []);
    } finally {
      await page.context().close();
    }
  });
}

for (const ext of ['xlsx', 'xls', 'ods']) {
  test(`gabung.${ext}: merges past the last value and across every column stay merged`, { skip }, async () => {
    const page = await openPage(env.browser, env.server.url);
    try {
      assert.match(await openFile(page, 'gabung.' + ext, FILES['gabung.' + ext]), /^Dibuka/);
      const sh = await page.evaluate(() => ({ merges: cur().merges, rows: cur().rows, cols: cur().cols }));
      assert.deepEqual(sh.merges, [[0, 0, 0, 155], [1500, 0, 1501, 1]]);
      assert.ok(sh.rows >= 1502 && sh.cols >= 156, JSON.stringify(sh));
      // What opened is what a restart keeps.
      assert.equal(await page.evaluate(() => { const kept = JSON.parse(JSON.stringify(S.sheet)); return JSON.stringify(sanitizeCommon(kept, sanitizeSheet(kept))) === JSON.stringify(S.sheet); }), true);
      assert.deepEqual(page.errors.map(String), []);
    } finally {
      await page.context().close();
    }
  });
}

for (const ext of ['xlsx', 'xls', 'ods']) {
  test(`banyak.${ext}: merges past a sheet's limit, and one too large, are named when the file opens`, { skip }, async () => {
    const page = await openPage(env.browser, env.server.url);
    try {
      // LibreOffice's .xls holds blank cells out to column IV, past the columns a sheet opens with.
      const cols = ext === 'xls' ? '5.000 baris × 156 kolom, ' : '';
      assert.equal(await openFile(page, 'banyak.' + ext, FILES['banyak.' + ext]),
        '1 sel gabungan lebih dari 100.000 sel tidak dibuka · Dibuka (dibatasi ' + cols + '5.000 sel gabungan per lembar)');
      // The first 5000 in the file's order stay, less the large one.
      const sh = await page.evaluate(() => ({ n: cur().merges.length, pairs: cur().merges.every((m) => m[0] === m[2] && m[3] - m[1] === 1 && m[0] >= 700) }));
      assert.deepEqual(sh, { n: 4999, pairs: true });
      assert.deepEqual(page.errors.map(String), []);
    } finally {
      await page.context().close();
    }
  });
}

test('merges written with a namespace prefix, and merges of a sheet without cells, stay merged', async () => {
  const page = await openPage(env.browser, env.server.url);
  try {
    assert.match(await openFile(page, 'awalan.xlsx', await mergesXlsx()), /^Dibuka/);
    const got = await page.evaluate(() => S.sheet.sheets.map((sh) => [sh.name, sh.merges]));
    assert.deepEqual(got, [['Awalan', [[0, 0, 0, 3], [2, 1, 3, 2]]], ['Kosong', [[1, 0, 4, 1]]]]);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});
