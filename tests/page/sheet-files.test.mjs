// Spreadsheet files in Chromium, driven through the controls: files made by LibreOffice Calc open
// with their values, formulas, formats and layout (a table per format); what we write is read back
// by LibreOffice; hostile files are refused with a message and nothing open is lost.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { deflateRawSync } from 'node:zlib';
import JSZip from 'jszip';
import { openPage, useBrowser, ROOT, loadBound } from './harness.mjs';
import { SOFFICE, makeSheetFiles, convert } from '../fixtures/sheet/files.mjs';

const XLSX = createRequire(import.meta.url)(join(ROOT, 'node_modules', 'xlsx'));
const skip = SOFFICE ? false : 'LibreOffice (soffice) is not installed';
const DIR = mkdtempSync(join(tmpdir(), 'dovira-sheetfiles-'));
let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });
// LibreOffice's files, made once by the first test that needs them (a failure fails only those).
let made;
function files() {
  if (!made) {
    try {
      made = { files: makeSheetFiles(DIR) };
    } catch (e) {
      made = { error: e };
    }
  }
  if (made.error) throw made.error;
  return made.files;
}

const toastText = (page) => page.evaluate(() => document.getElementById('toast').textContent);

// Opens a file through the page's file input, as the browser's picker delivers it; waits for the
// toast that ends the attempt.
async function openFile(page, name, buffer) {
  await page.evaluate(() => { document.getElementById('toast').textContent = ''; return true; });
  await page.setInputFiles('#fileIn', { name, mimeType: 'application/octet-stream', buffer });
  await page.waitForFunction(() => /^(Dibuka|Berkas tidak bisa dibuka)/.test(document.getElementById('toast').textContent));
  return toastText(page);
}

// What the grid would show and keep, for the cells and sheets the tables name.
function snapshot(page) {
  return page.evaluate(() => {
    const wb = S.sheet;
    return {
      names: wb.sheets.map((s) => s.name),
      sheets: wb.sheets.map((sh, si) => {
        const cells = {};
        for (const k of Object.keys(sh.cells)) {
          const r = CKR(k), c = CKC(k);
          const cell = sh.cells[k];
          const v = cellVal(si, r, c);
          cells[COLN(c) + (r + 1)] = { v: cell.v, show: dispText(si, r, c), type: v === null ? 'null' : isErr(v) ? 'err' : typeof v,
            s: cell.s || null, n: cell.n || null };
        }
        return { cells, merges: sh.merges, frz: sh.frz, colW: sh.colW, rowH: sh.rowH, hr: sh.hr, hc: sh.hc, af: sh.af, dv: sh.dv,
          ps: sh.ps, cf: sh.cf, imgs: (sh.imgs || []).map((im) => ({ r: im.r, c: im.c, w: im.w, h: im.h, png: /^data:image\/png;base64,/.test(im.src), ch: im.ch || null })),
          rows: sh.rows, cols: sh.cols };
      }),
    };
  });
}

// Expected cells of the main workbook: A1 reference, shown text, and the value's type.
const SHOWN = [
  ['A1', 'Nama', 'string'], ['B2', '1.500', 'number'], ['C2', '17/08/2026', 'number'], ['D2', '12,5%', 'number'],
  ['E2', 'Rp 150.000', 'number'], ['B3', '2,50', 'number'], ['C3', '31 Januari 2026', 'number'], ['E3', '10:30', 'number'],
  ['B4', '1.502,50', 'number'], ['C4', '3005', 'number'], ['D4', '62,5%', 'number'], ['E4', '30', 'number'], ['F4', '8', 'number'],
  // Text that looks like a number stays text; a number formatted as text stays a number.
  ['A5', '0.00E+00', 'string'], ['B5', '1.500', 'string'], ['C5', '1234567890123456', 'string'], ['D5', '007', 'string'],
  ['E5', 'TRUE', 'string'], ['F5', '42', 'number'],
  ['A6', 'a;b', 'string'], ['B6', 'FALSE', 'boolean'], ['C6', '30', 'number'], ['D6', 'besar;sekali', 'string'], ['E6', '3', 'number'],
  ['A8', 'Gabungan', 'string'],
];

// Per format: what its layout reader brings (the .ods reader takes values, formulas, formats and merges).
const FORMATS = [
  { file: 'contoh.xlsx', styles: true, dv: true, notes: true, imgs: true, ps: true, widths: true },
  { file: 'contoh.xls', styles: true, dv: false, notes: false, imgs: false, ps: true, widths: true },
  { file: 'contoh.ods', styles: false, dv: false, notes: false, imgs: false, ps: false, widths: false },
];

for (const fmt of FORMATS) {
  test(`${fmt.file} made by LibreOffice opens with its values, formulas, formats and layout`, { skip }, async () => {
    const page = await openPage(browser, server.url, { context: { timezoneId: 'America/Los_Angeles' } });
    try {
      assert.match(await openFile(page, fmt.file, files()[fmt.file]), /^Dibuka: contoh\./);
      const snap = await snapshot(page);
      const st = await page.evaluate(() => ({ app: S.app, title: S.sheet.title, unsaved: UNSAVED.sheet, undo: H.sheet.u.length }));
      assert.deepEqual(st, { app: 'sheet', title: 'contoh', unsaved: false, undo: 0 });
      assert.deepEqual(snap.names.slice(0, 2), ['Data Utama', 'Lain']);
      const data = snap.sheets[0];
      const bad = [];
      for (const [a1, shown, type] of SHOWN) {
        const c = data.cells[a1];
        if (!c || c.show !== shown || c.type !== type) bad.push(`${a1}: ${c ? `${JSON.stringify(c.show)} ${c.type}` : 'missing'}, want ${JSON.stringify(shown)} ${type}`);
      }
      assert.deepEqual(bad, []);
      assert.equal(data.cells.B4.v, '=SUM(B2:B3)');
      assert.match(data.cells.D4.v, /^=SUM\(\$D\$2:\$D\$3\)$/);
      assert.match(data.cells.E4.v, /^=Lain!A1\+Lain!\$A\$2$/);
      assert.match(data.cells.A6.v, /"a;b"/, 'a ";" inside a text literal stays');
      assert.equal(data.cells.B5.s && data.cells.B5.s.nf, 'txt');
      assert.notEqual(data.cells.F5.s && data.cells.F5.s.nf, 'txt');
      assert.deepEqual(data.merges, [[7, 0, 7, 2]]);
      assert.deepEqual(snap.sheets[1].cells.B1.show, '1502,5', 'a formula on another sheet refers back by name');
      if (fmt.file.endsWith('.ods')) {
        // Names cut to 31 characters stay unique, and formulas follow them.
        assert.deepEqual(snap.names.slice(2), ['Anggaran Belanja Tahunan Kantor', 'Anggaran Belanja Tahunan Kan_3']);
        assert.match(data.cells.E6.v, /^='Anggaran Belanja Tahunan Kantor'!A1\+'Anggaran Belanja Tahunan Kan_3'!A1$/);
      }
      if (fmt.styles) {
        const a1 = data.cells.A1.s;
        assert.equal(a1.b, 1);
        assert.equal(a1.bg, '#ffff00');
        assert.equal(a1.al, 'center');
        assert.deepEqual(a1.bo, { l: 1, r: 1, t: 1, b: 1 });
        const a2 = data.cells.A2.s;
        assert.deepEqual([a2.i, a2.u, a2.c, a2.fs, a2.ff], [1, 1, '#ff0000', 14, 'DejaVu Serif']);
        const a3 = data.cells.A3.s;
        assert.deepEqual([a3.wr, a3.va, a3.bo && a3.bo.b], [1, 'top', 4]);
        assert.deepEqual(data.hr, { 9: 1 });
        assert.deepEqual(data.hc, { 6: 1 });
        assert.ok(Math.abs(data.rowH[7] - 38) <= 2, 'row 8 is 1 cm tall: ' + data.rowH[7]);
        // 4 cm is 17.86 characters of the default font; a character counts 7 px, plus 5 of padding.
        assert.ok(Math.abs(data.colW[0] - 130) <= 2, 'column A is 4 cm wide: ' + data.colW[0]);
      }
      if (fmt.ps) {
        const ps = data.ps;
        assert.deepEqual([ps.sz, ps.or, ps.fit, ps.grid, ps.ctr], ['A4', 'l', 'w', 1, 1]);
      }
      if (fmt.dv) assert.deepEqual(data.dv, [{ r: [1, 5, 2, 5], l: ['Ya', 'Tidak'] }]);
      if (fmt.notes) assert.equal(data.cells.A2.n, 'Catatan beras');
      if (fmt.imgs) {
        assert.equal(data.imgs.length, 1);
        assert.deepEqual([data.imgs[0].r, data.imgs[0].c, data.imgs[0].png], [1, 7, true]);
      }
      if (fmt.file.endsWith('.xlsx')) assert.deepEqual(snap.sheets[1].af && [snap.sheets[1].af.r, snap.sheets[1].af.c1, snap.sheets[1].af.c2], [0, 0, 1]);
      // What opened is what a restart keeps.
      const again = await page.evaluate(() => { const kept = JSON.parse(JSON.stringify(S.sheet)); return JSON.stringify(sanitizeCommon(kept, sanitizeSheet(kept))) === JSON.stringify(S.sheet); });
      assert.equal(again, true);
      assert.deepEqual(page.errors.map(String), []);
    } finally {
      await page.context().close();
    }
  });
}

// A .xls whose last sheet holds an embedded chart's own BOF ... EOF right after its BOF.
function xlsWithChart(buf) {
  const cfb = XLSX.CFB.read(buf, { type: 'buffer' });
  const e = XLSX.CFB.find(cfb, '/Workbook');
  const u8 = Buffer.from(e.content);
  let last = -1;
  for (let p = 0; p + 4 <= u8.length;) {
    const type = u8.readUInt16LE(p);
    const len = u8.readUInt16LE(p + 2);
    if (type === 0x0085) last = u8.readUInt32LE(p + 4);
    if (type === 0x000a) break;
    p += 4 + len;
  }
  const at = last + 4 + u8.readUInt16LE(last + 2);
  const chart = Buffer.alloc(24);
  chart.writeUInt16LE(0x0809, 0); chart.writeUInt16LE(16, 2); chart.writeUInt16LE(0x0600, 4); chart.writeUInt16LE(0x0020, 6);
  chart.writeUInt16LE(0x000a, 20);
  e.content = Buffer.concat([u8.subarray(0, at), chart, u8.subarray(at)]);
  e.size = e.content.length;
  return Buffer.from(XLSX.CFB.write(cfb, { type: 'buffer' }));
}

test('.xls: the records after an embedded chart are still read', { skip }, async () => {
  const page = await openPage(browser, server.url);
  try {
    assert.match(await openFile(page, 'grafik.xls', xlsWithChart(files()['contoh.xls'])), /^Dibuka: grafik\.xls$/);
    const ps = await page.evaluate(() => S.sheet.sheets.map((sh) => [sh.ps.sz, sh.ps.or]));
    assert.deepEqual(ps, [['A4', 'l'], ['A4', 'l'], ['A4', 'l'], ['A4', 'l']]);
  } finally {
    await page.context().close();
  }
});

test('a workbook counting dates from 1904 opens on the right dates', { skip }, async () => {
  const page = await openPage(browser, server.url);
  try {
    await openFile(page, 'tanggal1904.xlsx', files()['tanggal1904.xlsx']);
    const got = await page.evaluate(() => [dispText(0, 0, 0), dispText(0, 0, 1)]);
    assert.deepEqual(got, ['17/08/2026', '5']);
  } finally {
    await page.context().close();
  }
});

test('CSV: LibreOffice\'s file', { skip }, async () => {
  const page = await openPage(browser, server.url);
  try {
    await openFile(page, 'polos.csv', files()['polos.csv']);
    const lo = await page.evaluate(() => ['0,0', '1,1', '1,2', '2,1', '2,2', '3,1', '3,2'].map((k) => {
      const [r, c] = k.split(',').map(Number);
      return dispText(0, r, c);
    }));
    assert.deepEqual(lo, ['Nama', '1500', 'a;b', '2,5', 'kata "kutip"', '-3', 'baris\ndua']);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('CSV: the separator, number and text cases', async () => {
  const page = await openPage(browser, server.url);
  try {
    const CASES = [
      // [file text, cells "r,c" → [shown, type]]
      ['a;b,c;d\r\n1;2', { '0,0': ['a', 'string'], '0,1': ['b,c', 'string'], '0,2': ['d', 'string'], '1,1': ['2', 'number'] }],
      ['a,b;c\n1,2', { '0,0': ['a', 'string'], '0,1': ['b;c', 'string'], '1,1': ['2', 'number'] }],
      ['"1,5";"2,5";x\n1.500;007;12,5%', { '0,0': ['1,5', 'number'], '0,1': ['2,5', 'number'], '1,0': ['1.500', 'number'], '1,1': ['007', 'string'], '1,2': ['12,5%', 'number'] }],
      ['\ufeffid;kode\n1234567890123456;0.00E+00', { '0,0': ['id', 'string'], '1,0': ['1234567890123456', 'string'], '1,1': ['0.00E+00', 'string'] }],
      ['tgl;jam\n17/08/2026;10:30', { '1,0': ['17/08/2026', 'number'], '1,1': ['10:30', 'number'] }],
    ];
    for (const [text, want] of CASES) {
      await openFile(page, 'kasus.csv', Buffer.from(text));
      const got = await page.evaluate((keys) => Object.fromEntries(keys.map((k) => {
        const [r, c] = k.split(',').map(Number);
        const v = cellVal(0, r, c);
        return [k, [dispText(0, r, c), v === null ? 'null' : typeof v]];
      })), Object.keys(want));
      assert.deepEqual(got, want, JSON.stringify(text));
    }
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// Every XML part well formed (xmllint); answers the package's parts.
async function wellFormed(buf, dir) {
  const zip = await JSZip.loadAsync(buf);
  const names = Object.keys(zip.files).filter((n) => !zip.files[n].dir);
  mkdirSync(dir, { recursive: true });
  for (const n of names.filter((x) => /\.(xml|rels|vml)$/.test(x))) {
    const p = join(dir, n.replace(/[/[\]]/g, '_'));
    writeFileSync(p, await zip.file(n).async('nodebuffer'));
    execFileSync('xmllint', ['--noout', p], { stdio: 'pipe' });
  }
  return names;
}

test('saving: .xlsx from the header menu is read back by LibreOffice; .csv reopens as the same cells', { skip }, async () => {
  const page = await openPage(browser, server.url);
  try {
    await openFile(page, 'contoh.xlsx', files()['contoh.xlsx']);
    // A few things the file did not have: a conditional format, a note with a surrogate pair, a long list.
    await page.evaluate(() => {
      const wb = JSON.parse(JSON.stringify(S.sheet));
      const sh = wb.sheets[0];
      sh.cf.push({ r: [1, 1, 3, 1], t: 'gt', a: '2', b: '', st: { bg: '#ffc7ce', c: '#9c0006' } });
      sh.cf.push({ r: [1, 0, 3, 0], t: 'tx', a: 'gu', b: '', st: { b: 1 } });
      sh.cells[CK(11, 0)] = { v: 'catatan', n: 'emoji 😀 ' + '😀'.repeat(3) };
      sh.dv.push({ r: [11, 1, 12, 1], l: Array.from({ length: 60 }, (_, i) => 'pilih"an ' + i) });
      sh.cells[CK(12, 2)] = { v: '=SUM(B2:B3' };
      sh.cells[CK(12, 3)] = { v: '=TERBILANG(1500)' };
      sh.frz = { r: 1, c: 1 };
      applyApp('sheet', wb);
      persistSoon();
      return true;
    });
    await page.click('#bSave');
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('.menu .mi:has-text("Excel")')]);
    assert.equal(dl.suggestedFilename(), 'contoh.xlsx');
    const ours = readFileSync(await dl.path());
    const names = await wellFormed(ours, join(DIR, 'parts'));
    for (const want of ['xl/workbook.xml', 'xl/styles.xml', 'xl/worksheets/sheet1.xml', 'xl/comments1.xml', 'xl/drawings/vmlDrawing1.vml',
      'xl/drawings/drawing1.xml', 'xl/media/img1_1.png', 'docProps/core.xml', 'docProps/app.xml', '[Content_Types].xml']) {
      assert.ok(names.includes(want), want);
    }
    const zip = await JSZip.loadAsync(ours);
    const sheetXml = await zip.file('xl/worksheets/sheet1.xml').async('string');
    const lists = [...sheetXml.matchAll(/<formula1>([^<]*)<\/formula1>/g)].map((m) => m[1].replace(/&quot;/g, '"'));
    assert.ok(lists[1].length <= 250 && lists[1].length >= 230, 'cut to 250: ' + lists[1].length);
    assert.match(lists[1], /^"pilih""an 0,pilih""an 1,[^]*,pilih""an \d+"$/, 'a cut list keeps its closing quote and whole entries');
    assert.match(sheetXml, /<c r="C13"[^>]*t="inlineStr"><is><t xml:space="preserve">=SUM\(B2:B3<\/t>/, 'a formula that does not parse is kept as text');
    assert.match(sheetXml, /<c r="D13"[^>]*t="inlineStr"><is><t xml:space="preserve">seribu lima ratus<\/t>/);

    // LibreOffice recalculates our file; its values equal our cached ones.
    const inDir = join(DIR, 'ours');
    mkdirSync(inDir, { recursive: true });
    writeFileSync(join(inDir, 'kami.xlsx'), ours);
    const back = convert([join(inDir, 'kami.xlsx')], 'xlsx:Calc MS Excel 2007 XML', DIR, 'back');
    const theirsBuf = readFileSync(back('kami.xlsx'));
    const mine = XLSX.read(ours, { cellFormula: true });
    const theirs = XLSX.read(theirsBuf, { cellFormula: true });
    const diff = [];
    for (const sn of mine.SheetNames) {
      const a = mine.Sheets[sn];
      const b = theirs.Sheets[sn];
      assert.ok(b, 'sheet ' + sn + ' survives');
      for (const ref of Object.keys(a).filter((k) => k[0] !== '!' && a[k].f)) {
        const x = a[ref].v;
        const y = b[ref] ? b[ref].v : undefined;
        const same = typeof x === 'number' && typeof y === 'number' ? Math.abs(x - y) <= 1e-9 * Math.max(1, Math.abs(x)) : x === y;
        if (!same) diff.push(`${sn}!${ref} ${a[ref].f}: ours ${x}, LibreOffice ${y}`);
      }
    }
    assert.deepEqual(diff, []);

    // Styles, merges, panes, validations, notes and the rule survive LibreOffice's reading and writing.
    const before = await snapshot(page);
    await openFile(page, 'kembali.xlsx', theirsBuf);
    const after = await snapshot(page);
    const d0 = before.sheets[0];
    const d1 = after.sheets[0];
    for (const a1 of ['A1', 'A2', 'A3', 'B2', 'C2', 'D2', 'E2', 'C3', 'E3']) {
      assert.deepEqual(d1.cells[a1].s, d0.cells[a1].s, a1 + ' style');
      assert.equal(d1.cells[a1].show, d0.cells[a1].show, a1 + ' shown');
    }
    // (Headless LibreOffice keeps no view, so frozen panes are checked on our own file below.)
    assert.deepEqual([d1.merges, d1.hr, d1.hc], [d0.merges, d0.hr, d0.hc]);
    assert.deepEqual(d1.dv[0], d0.dv[0]);
    assert.equal(d1.cells.A2.n, 'Catatan beras');
    assert.equal(d1.cells.A12.n, d0.cells.A12.n, 'a note with emoji survives whole');
    assert.deepEqual(d1.cf.map((x) => [x.t, x.r, x.a]), d0.cf.map((x) => [x.t, x.r, x.a]));
    assert.equal(d1.imgs.length, 1);
    assert.ok(Math.abs(d1.rowH[7] - d0.rowH[7]) <= 1 && Math.abs(d1.colW[0] - d0.colW[0]) <= 2, 'sizes');

    // Our own file opens as what we saved, conditional formats included.
    await openFile(page, 'kami.xlsx', ours);
    const own = await snapshot(page);
    assert.deepEqual(own.sheets[0].cf, before.sheets[0].cf);
    assert.deepEqual(own.sheets[0].frz, { r: 1, c: 1 });
    for (const k of ['merges', 'hr', 'hc', 'ps', 'rowH', 'colW']) assert.deepEqual(own.sheets[0][k], before.sheets[0][k], k);
    assert.deepEqual(own.sheets[0].dv[0], before.sheets[0].dv[0]);
    const kept = own.sheets[0].dv[1].l;
    assert.deepEqual(kept, before.sheets[0].dv[1].l.slice(0, kept.length), 'a long list keeps whole entries');
    assert.deepEqual(own.sheets[0].cells.A12, before.sheets[0].cells.A12);

    // CSV of the active sheet from the same menu; it reopens as the same cells.
    await page.click('#bSave');
    const [csvDl] = await Promise.all([page.waitForEvent('download'), page.click('.menu .mi:has-text("CSV")')]);
    const csv = readFileSync(await csvDl.path());
    assert.deepEqual([...csv.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const text = csv.toString('utf8').slice(1);
    assert.match(text, /^Nama;Nilai;Tanggal;Persen;Uang;Pilihan;;\r\nBeras;1500;17\/08\/2026;"0,125";150000;Ya;;gambar\r\n/);
    assert.match(text, /\r\nGula pasir manis;"2,5";31 Januari 2026;"0,5";10:30;Tidak;;\r\n/);
    assert.match(text, /\r\n"a;b";FALSE;30;"besar;sekali";3;;;\r\n/);
    // Cells named "row,column", as the messages below name them.
    const values = (keys) => page.evaluate((ks) => Object.fromEntries((ks || Object.keys(cur().cells)
      .filter((k) => cur().cells[k].v !== '').map((k) => cellKeyText(k)))
      .map((k) => { const [r, c] = k.split(',').map(Number); const v = cellVal(0, r, c); return [k, isErr(v) ? v.err : v]; })), keys);
    const want = await values();
    await openFile(page, 'kami.csv', csv);
    const got = await values(Object.keys(want));
    // A CSV carries no types: text that reads as a number or a truth value ("1.500", "TRUE") comes back as one.
    const mismatch = Object.keys(want).filter((k) => !['4,1', '4,4'].includes(k) && got[k] !== want[k]).map((k) => `${k}: ${want[k]} -> ${got[k]}`);
    assert.deepEqual(mismatch, []);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// A zip written by hand, so its directory can say what the test wants.
function rawZip(entries) {
  const locals = [];
  const central = [];
  let off = 0;
  for (const e of entries) {
    const name = Buffer.from(e.name);
    const data = e.deflate ? deflateRawSync(e.data, { level: 9 }) : e.data;
    const h = Buffer.alloc(30);
    h.writeUInt32LE(0x04034b50, 0); h.writeUInt16LE(20, 4); h.writeUInt16LE(e.deflate ? 8 : 0, 8);
    h.writeUInt32LE(data.length, 18); h.writeUInt32LE(e.usz ?? e.data.length, 22); h.writeUInt16LE(name.length, 26);
    const c = Buffer.alloc(46);
    c.writeUInt32LE(0x02014b50, 0); c.writeUInt16LE(20, 4); c.writeUInt16LE(20, 6); c.writeUInt16LE(e.deflate ? 8 : 0, 10);
    c.writeUInt32LE(data.length, 20); c.writeUInt32LE(e.usz ?? e.data.length, 24); c.writeUInt16LE(name.length, 28); c.writeUInt32LE(off, 42);
    locals.push(h, name, data);
    central.push(c, name);
    off += 30 + name.length + data.length;
  }
  const cd = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(entries.length, 8); end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(cd.length, 12); end.writeUInt32LE(off, 16);
  return Buffer.concat([...locals, cd, end]);
}

async function withPart(buf, part, edit) {
  const zip = await JSZip.loadAsync(buf);
  zip.file(part, edit(await zip.file(part).async('string')));
  return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' });
}

// A .xls whose Workbook stream's sector chain points back at itself.
function loopingXls(buf) {
  const b = Buffer.from(buf);
  const ss = 1 << b.readUInt16LE(30);
  const dirStart = b.readInt32LE(48);
  const fatSecs = [];
  for (let i = 0; i < 109; i++) { const s = b.readInt32LE(76 + i * 4); if (s >= 0) fatSecs.push(s); }
  const fatAt = (n) => 512 + fatSecs[Math.floor(n / (ss / 4))] * ss + (n % (ss / 4)) * 4;
  for (let e = 0; e < ss / 128; e++) {
    const at = 512 + dirStart * ss + e * 128;
    const nameLen = b.readUInt16LE(at + 64);
    const name = b.toString('utf16le', at, at + Math.max(0, nameLen - 2));
    if (name === 'Workbook') {
      const start = b.readInt32LE(at + 116);
      // The stream's second sector leads back to its first.
      const second = b.readInt32LE(fatAt(start));
      b.writeInt32LE(start, fatAt(second >= 0 ? second : start));
      return b;
    }
  }
  throw new Error('no Workbook entry in the first directory sector');
}

// A small workbook written here, for the cases that only need some valid package to spoil.
function ownWorkbook() {
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['Nama', 'Nilai'], ['a', 1], ['b', 2]]), 'Lembar1');
  return XLSX.write(book, { type: 'buffer', bookType: 'xlsx' });
}

test('hostile files are refused with a message within seconds, and nothing open is lost', async (t) => {
  const page = await openPage(browser, server.url);
  try {
    // LibreOffice's workbook where it could be made (its tests report when it could not); the cases
    // below only spoil some valid package.
    let base = ownWorkbook();
    try {
      if (SOFFICE) base = files()['contoh.xlsx'];
    } catch { /* reported by the tests of LibreOffice's files */ }
    await openFile(page, 'contoh.xlsx', base);
    const openBefore = await page.evaluate(() => OPEN.sheet.length);
    const wb = await withPart(base, 'xl/workbook.xml', (x) => x);
    const bomb = Buffer.alloc(420 * 1048576, 0x41);
    // [name, bytes (or a maker), expected message, needs LibreOffice's file]
    const hostile = [
      // A package whose directory admits its size.
      ['bom.xlsx', rawZip([{ name: 'xl/worksheets/sheet1.xml', data: bomb, deflate: true }]), /terlalu besar/],
      // The same bytes under a directory that lies about them.
      ['bohong.xlsx', rawZip([{ name: 'xl/worksheets/sheet1.xml', data: bomb, deflate: true, usz: 1000 }]), /terlalu besar/],
      ['dtd.xlsx', await withPart(wb, 'xl/workbook.xml', (x) => x.replace('?>', '?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>')), /DTD/],
      ['rusak.xlsx', await withPart(wb, 'xl/worksheets/sheet1.xml', (x) => x.slice(0, Math.floor(x.length / 2))), null],
      ['besar.xlsx', await withPart(wb, 'xl/worksheets/sheet1.xml', (x) => x.replace(/<dimension ref="[^"]*"\/>/, '<dimension ref="A1:XFD1048576"/>')
        .replace('</sheetData>', '<row r="1048576"><c r="XFD1048576" t="n"><v>7</v></c></row></sheetData>')), /^Dibuka \(dibatasi 5\.000 baris × 156 kolom\)$/],
      ['putar.xls', () => loopingXls(files()['contoh.xls']), null, true],
      ['sampah.ods', Buffer.from('bukan zip sama sekali'), /arsip zip rusak/],
    ];
    for (const [name, bytes, want, lo] of hostile) await t.test(name, { skip: lo && skip }, async () => {
      const buf = typeof bytes === 'function' ? bytes() : bytes;
      const started = Date.now();
      const msg = await openFile(page, name, buf);
      const ms = Date.now() - started;
      assert.ok(ms < loadBound(15000), `${name} took ${ms} ms`);
      if (want) assert.match(msg, want, name);
      else assert.match(msg, /^(Dibuka|Berkas tidak bisa dibuka: )/, name);
      if (/^Berkas tidak bisa dibuka/.test(msg)) assert.match(msg, new RegExp('^Berkas tidak bisa dibuka: ' + name.replace('.', '\\.')));
    });
    // The first workbook is still there and unchanged.
    const still = await page.evaluate(() => OPEN.sheet.length);
    assert.ok(still >= openBefore);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('more than 100 sheets open as the first 100 with a message; 5000 rows by 156 columns are the limit', async () => {
  const page = await openPage(browser, server.url);
  try {
    const book = XLSX.utils.book_new();
    for (let i = 0; i < 150; i++) XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['lembar ' + (i + 1)]]), 'L' + (i + 1));
    const many = XLSX.write(book, { type: 'buffer', bookType: 'xlsx' });
    assert.equal(await openFile(page, 'banyak.xlsx', many), 'Dibuka (dibatasi 100 lembar)');
    assert.equal(await page.evaluate(() => S.sheet.sheets.length), 100);
    await page.reload();
    await page.waitForFunction(() => window.__DOVIRA_READY === true);
    const kept = await page.evaluate(() => {
      if (S.sheet.title === 'banyak') return S.sheet.sheets.length;
      const it = RECENT.find((x) => x.app === 'sheet' && x.title === 'banyak');
      return it ? it.data.sheets.length : -1;
    });
    assert.equal(kept, 100, 'a restart keeps what opened');

    const rows = Array.from({ length: 5001 }, (_, r) => [r + 1]);
    rows[0] = Array.from({ length: 157 }, (_, c) => c);
    const big = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(big, XLSX.utils.aoa_to_sheet(rows), 'Besar');
    assert.equal(await openFile(page, 'besar.xlsx', XLSX.write(big, { type: 'buffer', bookType: 'xlsx' })), 'Dibuka (dibatasi 5.000 baris × 156 kolom)');
    const size = await page.evaluate(() => ({ last: cur().cells[CK(4999, 0)].v, beyond: cur().cells[CK(5000, 0)] === undefined, col: cur().cells[CK(0, 155)].v, cut: cur().cells[CK(0, 156)] === undefined }));
    assert.deepEqual(size, { last: '5000', beyond: true, col: '155', cut: true });
  } finally {
    await page.context().close();
  }
});

// A one-sheet package written here, so its rows can be numbered or not and anything can follow
// sheetData. Row r holds A = r, B = one of 1000 shared texts and C = a formula doubling A.
async function rowsXlsx({ rows, numbered = true, dimension = true, beyond = 0, head = '', tail = '' }) {
  const out = [];
  for (let r = 1; r <= rows; r++) {
    const at = (c) => (numbered ? ` r="${c}${r}"` : '');
    out.push(`<row${numbered ? ` r="${r}"` : ''}><c${at('A')}><v>${r}</v></c><c${at('B')} t="s"><v>${r % 1000}</v></c>` +
      `<c${at('C')}><f>A${r}*2</f><v>${r * 2}</v></c></row>`);
  }
  // Rows with a height but no cells after the last one with cells.
  for (let r = rows + 1; r <= rows + beyond; r++) out.push(`<row r="${r}" ht="20" customHeight="1"/>`);
  const NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
  const RT = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';
  const sst = Array.from({ length: 1000 }, (_, i) => `<si><t>teks ${i}</t></si>`).join('');
  const zip = new JSZip();
  zip.file('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>' +
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
    '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' +
    '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>');
  zip.file('_rels/.rels', `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${RT}officeDocument" Target="xl/workbook.xml"/></Relationships>`);
  zip.file('xl/workbook.xml', `<?xml version="1.0" encoding="UTF-8"?><workbook ${NS}><sheets><sheet name="Panjang" sheetId="1" r:id="rId1"/></sheets></workbook>`);
  zip.file('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    `<Relationship Id="rId1" Type="${RT}worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="${RT}sharedStrings" Target="sharedStrings.xml"/></Relationships>`);
  zip.file('xl/sharedStrings.xml', `<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1000" uniqueCount="1000">${sst}</sst>`);
  zip.file('xl/worksheets/sheet1.xml', `<?xml version="1.0" encoding="UTF-8"?><worksheet ${NS}>` + (dimension ? `<dimension ref="A1:C${rows}"/>` : '') + head +
    '<sheetData>' + out.join('') + '</sheetData>' + tail + '</worksheet>');
  return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' });
}

// What follows sheetData reaches past the cut: merges, validations and rules inside the area stay
// (cut at its edge), those wholly beyond are left out; page setup and panes stay.
const AFTER = '<mergeCells count="3"><mergeCell ref="A1:B1"/><mergeCell ref="D4999:D5003"/><mergeCell ref="A6000:B6000"/></mergeCells>' +
  '<conditionalFormatting sqref="A2:A6000"><cfRule type="cellIs" priority="1" operator="greaterThan"><formula>10</formula></cfRule></conditionalFormatting>' +
  '<dataValidations count="2"><dataValidation type="list" allowBlank="1" sqref="D2:D10"><formula1>"Ya,Tidak"</formula1></dataValidation>' +
  '<dataValidation type="list" allowBlank="1" sqref="D7000:D7010"><formula1>"Jauh"</formula1></dataValidation></dataValidations>' +
  '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><pageSetup paperSize="9" orientation="landscape"/>';
const PANE = '<sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>';

test('a 100,000-row .xlsx is cut to 5000 rows before it is parsed, keeping what follows the rows', async () => {
  const CASES = [
    { name: 'panjang.xlsx', file: { rows: 100000, head: PANE, tail: AFTER }, toast: 'Dibuka (dibatasi 5.000 baris × 156 kolom)', handed: 5000,
      layout: { merges: [[0, 0, 0, 1], [4998, 3, 4999, 3]], dv: [{ r: [1, 3, 9, 3], l: ['Ya', 'Tidak'] }], cf: [[1, 0, 4999, 0]], or: 'l', frz: { r: 1, c: 0 } } },
    // Rows without r count on from the row before; without a dimension only the cut tells.
    { name: 'tanpa-nomor.xlsx', file: { rows: 6000, numbered: false, dimension: false }, toast: 'Dibuka (dibatasi 5.000 baris × 156 kolom)', handed: 5000 },
    // Rows beyond the area that hold no cell lose nothing the grid would show.
    { name: 'pas.xlsx', file: { rows: 5000, dimension: false, beyond: 50 }, toast: 'Dibuka: pas.xlsx', handed: 5000 },
    { name: 'kecil.xlsx', file: { rows: 30, tail: AFTER }, toast: 'Dibuka: kecil.xlsx', handed: 30 },
  ];
  const page = await openPage(browser, server.url);
  try {
    // The worksheets the spreadsheet library is given in the reader worker (as the worker cut them),
    // kept to count their rows.
    await page.evaluate(() => {
      const run = readerRun;
      readerRun = async function (kind, msg, transfer) {
        const got = await run.call(this, kind, kind === 'xl' ? Object.assign({}, msg, { handed: true }) : msg, transfer);
        if (kind === 'xl') window.__handed = new Map(got.handed);
        return got;
      };
      return true;
    });
    for (const c of CASES) {
      const buf = await rowsXlsx(c.file);
      assert.equal(await openFile(page, c.name, buf), c.toast, c.name);
      const got = await page.evaluate(async () => {
        const xml = new TextDecoder().decode(window.__handed.get('xl/worksheets/sheet1.xml'));
        const sh = cur();
        const last = Math.max(...Object.keys(sh.cells).map((k) => CKR(k)));
        return { handed: (xml.match(/<row\b/g) || []).length, last, a: dispText(0, last, 0), b: dispText(0, last, 1), f: sh.cells[CK(last, 2)].v,
          shown: dispText(0, last, 2), merges: sh.merges, dv: sh.dv, cf: (sh.cf || []).map((x) => x.r), or: sh.ps && sh.ps.or, frz: sh.frz };
      });
      const rows = Math.min(c.file.rows, 5000);
      assert.equal(got.handed, c.handed, c.name + ': rows handed to the library');
      assert.deepEqual([got.last, got.a, got.b, got.f, got.shown], [rows - 1, String(rows), 'teks ' + (rows % 1000), `=A${rows}*2`, String(rows * 2)], c.name);
      if (c.layout) {
        const { merges, dv, cf, or, frz } = got;
        assert.deepEqual({ merges, dv, cf, or, frz }, c.layout, c.name);
      }
    }
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});
