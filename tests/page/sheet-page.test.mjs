// The engine inside the built page, in Chromium: names in place, Indonesian number display from the
// browser's own locale data, and a deep chain under the browser's stack.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage } from './harness.mjs';

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

test('the page script carries the engine and computes in the browser', async () => {
  const page = await openPage(browser, server.url, { waitReady: false });
  const got = await page.evaluate(() => {
    const names = ['cellVal', 'disp', 'normInput', 'parseDateInput', 'editTxt', 'mapRefs', 'shiftF', 'renameSheetRefs',
      'relangSheets', 'toExcelF', 'sanitizeSheet', 'newSheet', 'fmtText', 'terbilang'];
    // eslint-disable-next-line no-eval
    const missing = names.filter((n) => { try { return typeof (0, eval)(n) !== 'function'; } catch { return true; } });
    const keep = S.sheet;
    try {
      const sh = newSheet('Lembar1');
      sh.rows = 20000;
      sh.cells[CK(0, 0)] = { v: '1' };
      for (let r = 1; r < 20000; r++) sh.cells[CK(r, 0)] = { v: '=A' + r + '+1' };
      sh.cells[CK(0, 1)] = { v: '=SUM(A1:A20000)/A20000' };
      S.sheet = { title: '', sheets: [sh], active: 0 };
      CALC = new Map();
      return { missing, chain: cellVal(0, 19999, 0), mean: cellVal(0, 0, 1),
        shown: [disp(1234567.5, 'n2'), disp(-150000, 'rp'), disp(0.125, 'pct'), disp(1234567.4, 'n0'),
          fmtText(1234.5, '#,##0'), fmtText(0.256, '0.0%'), disp(46251, 'dlong')] };
    } finally {
      S.sheet = keep;
      CALC = new Map();
    }
  });
  assert.deepEqual(got.missing, []);
  assert.equal(got.chain, 20000);
  assert.equal(got.mean, 10000.5);
  assert.deepEqual(got.shown, ['1.234.567,50', '-Rp 150.000', '12,5%', '1.234.567', '1.235', '25,6%', '17 Agustus 2026']);
});

// Typing that begins in a cell before the sheet view's first frame (a busy machine) keeps the keys
// in the cell when that frame comes.
test('a cell typed into before the first frame keeps the keys', async () => {
  const page = await openPage(browser, server.url);
  try {
    const at = await page.evaluate(() => new Promise((done) => {
      setApp('sheet');
      startEdit(true, 'a');
      cellEd().focus();
      requestAnimationFrame(() => setTimeout(() => done(document.activeElement.id)));
    }));
    assert.equal(at, 'cellEd');
    await page.keyboard.type('bc');
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => ({ v: S.sheet.sheets[0].cells[CK(0, 0)].v, a: [A.r, A.c] })), { v: 'abc', a: [1, 0] });
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});
