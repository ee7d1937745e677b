// Page setup through LibreOffice: a workbook whose sheets carry different page setups (one set
// through "Berkas › Pengaturan halaman…") is saved as .xlsx from the header menu; LibreOffice
// reads it and writes it again as .xlsx, which our reader must bring back with the same page
// setups, and prints it to PDF, whose pages must have each sheet's paper and orientation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import { openPage, useBrowser } from './harness.mjs';
import { openSheet } from './grid-helpers.mjs';
import { SOFFICE, convert } from '../fixtures/sheet/files.mjs';

const skip = SOFFICE ? false : 'LibreOffice (soffice) is not installed';
const env = useBrowser();
const DIR = mkdtempSync(join(tmpdir(), 'dovira-pagesetup-'));

// Paper sizes in mm, as the page setup dialog offers them.
const PAPER = { A4: [210, 297], F4: [215, 330], A5: [148, 210], Letter: [216, 279], Legal: [216, 356] };

// One sheet per case; the first is set through the dialog (fields as typed there).
const CASES = [
  { name: 'Mendatar', ps: { sz: 'A4', or: 'l', fit: 'w', rep: 1, grid: 1, ctr: 1, mt: 10, mb: 12.5, ml: 15, mr: 20 },
    typed: { mt: '1', mb: '1,25', ml: '1.5', mr: '2' } },
  { name: 'Legal', ps: { sz: 'Legal', or: 'p', fit: 'p', rep: 0, grid: 0, ctr: 0, mt: 25, mb: 25, ml: 6, mr: 6 } },
  { name: 'Folio', ps: { sz: 'F4', or: 'l', fit: '', rep: 0, grid: 1, ctr: 0, mt: 19, mb: 19, ml: 18, mr: 18 } },
  { name: 'Surat', ps: { sz: 'Letter', or: 'p', fit: '', rep: 0, grid: 0, ctr: 1, mt: 19, mb: 19, ml: 18, mr: 18 } },
  { name: 'Kecil', ps: { sz: 'A5', or: 'l', fit: 'p', rep: 0, grid: 0, ctr: 0, mt: 5, mb: 7.5, ml: 8, mr: 9.9 } },
];

function workbook() {
  const sheets = CASES.map((k, i) => {
    const cells = { '0,0': { v: 'Judul ' + k.name }, '0,1': { v: 'Nilai' } };
    for (let r = 1; r <= 3; r++) { cells[r + ',0'] = { v: 'Baris ' + r }; cells[r + ',1'] = { v: String(r * (i + 1)) }; }
    return { name: k.name, cells, ...(i ? { ps: k.ps } : {}) };
  });
  return { sheets, active: 0 };
}

// The page sizes of a PDF in points, in page order.
function pdfPages(file) {
  const out = execFileSync('pdfinfo', ['-f', '1', '-l', '100', file], { encoding: 'utf8' });
  return [...out.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts/gm)].map((m) => [Number(m[1]), Number(m[2])]);
}

test('page setups survive LibreOffice: its .xlsx reads back the same, its PDF pages have the paper and orientation', { skip }, async () => {
  const page = await openPage(env.browser, env.server.url);
  let ours;
  try {
    await openSheet(page, workbook());
    const first = CASES[0];
    await page.click('#mb-sheet .mb:text-is("Berkas")');
    await page.click('.menu .mi:has(.ml:text-is("Pengaturan halaman…"))');
    await page.selectOption('.dlg select[name="sz"]', first.ps.sz);
    await page.selectOption('.dlg select[name="or"]', first.ps.or);
    await page.selectOption('.dlg select[name="fit"]', first.ps.fit);
    await page.selectOption('.dlg select[name="rep"]', String(first.ps.rep));
    for (const [k, v] of Object.entries(first.typed)) await page.fill(`.dlg input[name="${k}"]`, v);
    await page.check('.dlg input[name="grid"]');
    await page.check('.dlg input[name="ctr"]');
    await page.click('.dlg button:text-is("Simpan")');
    assert.deepEqual(await page.evaluate(() => S.sheet.sheets.map((sh) => sh.ps)), CASES.map((k) => k.ps), 'stored');
    await page.click('#bSave');
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('.menu .mi:has-text("Excel")')]);
    ours = readFileSync(await dl.path());
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }

  const inDir = join(DIR, 'ours');
  mkdirSync(inDir, { recursive: true });
  writeFileSync(join(inDir, 'halaman.xlsx'), ours);
  const xlsx = convert([join(inDir, 'halaman.xlsx')], 'xlsx:Calc MS Excel 2007 XML', DIR, 'xlsx')('halaman.xlsx');
  const pdf = convert([join(inDir, 'halaman.xlsx')], 'pdf', DIR, 'pdf')('halaman.pdf');

  // (b) One page per sheet, each on its paper, landscape where set so (1 mm = 72 / 25.4 pt). The
  // file names papers by their code, which LibreOffice prints at the paper's inch size (F4 is
  // 215 × 330 mm here and 8.5 × 13 in there): within 3 pt.
  const pages = pdfPages(pdf);
  assert.equal(pages.length, CASES.length, JSON.stringify(pages));
  CASES.forEach((k, i) => {
    const [w, h] = PAPER[k.ps.sz].map((mm) => (mm * 72) / 25.4);
    const want = k.ps.or === 'l' ? [h, w] : [w, h];
    const got = pages[i];
    assert.ok(Math.abs(got[0] - want[0]) < 3 && Math.abs(got[1] - want[1]) < 3,
      `${k.name}: page ${got.join(' x ')} pt, want ${want.map((x) => x.toFixed(1)).join(' x ')} pt`);
  });

  // LibreOffice keeps the rows repeated on every page.
  const back = readFileSync(xlsx);
  const wbXml = await (await JSZip.loadAsync(back)).file('xl/workbook.xml').async('string');
  assert.match(wbXml, /<definedName [^>]*name="_xlnm.Print_Titles"[^>]*localSheetId="0"[^>]*>[^<]*\$1:\$1<\/definedName>|<definedName [^>]*localSheetId="0"[^>]*name="_xlnm.Print_Titles"[^>]*>[^<]*\$1:\$1<\/definedName>/);

  // (a) Our reader brings LibreOffice's file back with the same page setups (rows to repeat are
  // not read from files).
  const again = await openPage(env.browser, env.server.url);
  try {
    await again.setInputFiles('#fileIn', { name: 'kembali.xlsx', mimeType: 'application/octet-stream', buffer: back });
    await again.waitForFunction(() => /^(Dibuka|Berkas tidak bisa dibuka)/.test(document.getElementById('toast').textContent));
    const got = await again.evaluate(() => S.sheet.sheets.map((sh) => [sh.name, sh.ps]));
    assert.deepEqual(got, CASES.map((k) => [k.name, { ...k.ps, rep: 0 }]));
    assert.deepEqual(again.errors.map(String), []);
  } finally {
    await again.context().close();
  }
});
