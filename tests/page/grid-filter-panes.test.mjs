// A filter set on a selected range, pictures over frozen panes and the filter list's placement,
// each driven by the user's keys, buttons and menus.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, openPage } from './harness.mjs';
import { openSheet, book, select, rc } from './grid-helpers.mjs';

const env = useBrowser();
const toastText = (page) => page.evaluate(() => document.getElementById('toast').textContent);
const shown = (page, refs) => page.evaluate((list) => list.map(({ r, c }) => dispText(S.sheet.active, r, c)), refs.map(rc));
const settle = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0))));

async function withPage(run) {
  const page = await openPage(env.browser, env.server.url);
  try {
    await run(page);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
}

// Twelve months with two total rows right under them.
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'Mei', 'Jun', 'Jul', 'Agu', 'Sep', 'Okt', 'Nov', 'Des'];
function monthsBook() {
  const cells = { A1: 'Bulan', B1: 'Nilai', A14: 'Jumlah', B14: '=SUM(B2:B13)', A15: 'Rata-rata', B15: '=AVERAGE(B2:B13)' };
  MONTHS.forEach((m, i) => { cells['A' + (i + 2)] = m; cells['B' + (i + 2)] = String(((i * 7) % 13) + 1); });
  return book(cells);
}

async function openFilterList(page, c) {
  await page.click(`#grid .fbtn[data-fc="${c}"]`);
  await page.waitForSelector('.dlg .aflist');
}

test('a filter set on a selection of rows leaves the total rows under it out of sorting and filtering', () => withPage(async (page) => {
  await openSheet(page, monthsBook());
  await select(page, 'A1', 'B13');
  await page.keyboard.press('Control+Shift+L');
  assert.equal(await toastText(page), 'Filter aktif: klik tombol ▾ di baris judul');
  assert.deepEqual(await page.evaluate(() => cur().af), { r: 0, c1: 0, c2: 1, crit: {}, r2: 12 });

  // The value list holds the months' values only, not the totals 84 and 7.
  await openFilterList(page, 1);
  const values = await page.evaluate(() => [...document.querySelectorAll('.dlg .aflist label')].map((l) => l.textContent.trim()));
  assert.deepEqual(values, ['1', '2', '3', '4', '5', '6', '8', '9', '10', '11', '12', '13']);
  await page.click('.dlg button:text-is("Urutkan Z → A")');
  await settle(page);
  assert.deepEqual(await shown(page, ['A2', 'B2', 'A13', 'B13']), ['Des', '13', 'Jan', '1']);
  assert.deepEqual(await shown(page, ['A14', 'B14', 'A15', 'B15']), ['Jumlah', '84', 'Rata-rata', '7']);

  // Filtering hides months only; the totals stay in view.
  await openFilterList(page, 0);
  await page.click('.dlg .aflist label:has-text("Jan") input');
  await page.click('.dlg button:text-is("Terapkan")');
  await settle(page);
  assert.equal(await toastText(page), '1 baris disembunyikan oleh filter');
  assert.deepEqual(await page.evaluate(() => [...FHID]), [12]);
  assert.deepEqual(await page.evaluate(() => [13, 14].map((r) => !!td(r, 0) && td(r, 0).getClientRects().length > 0)), [true, true]);
  assert.equal(await page.evaluate(() => document.activeElement === gridWrap()), true);

  // A row inserted inside the range widens it; the totals stay outside.
  await select(page, 'A5');
  await page.click('#mb-sheet .mb:text-is("Sisipkan")');
  await page.click('.menu .mi:has(.ml:text-is("Baris di atas"))');
  await settle(page);
  assert.equal(await page.evaluate(() => cur().af.r2), 13);
  assert.equal(await page.evaluate(() => afLast(cur())), 13);
}));

test('the range of a filter set on a selection comes back from the saved .xlsx; a single cell still takes its whole region', () => withPage(async (page) => {
  await openSheet(page, monthsBook());
  await select(page, 'B7');
  await page.keyboard.press('Control+Shift+L');
  assert.deepEqual(await page.evaluate(() => cur().af), { r: 0, c1: 0, c2: 1, crit: {} });
  await page.keyboard.press('Control+Shift+L');
  await select(page, 'A1', 'B13');
  await page.keyboard.press('Control+Shift+L');
  const bytes = await page.evaluate(async () => [...new Uint8Array(await (await buildXlsx()).arrayBuffer())]);
  await page.setInputFiles('#fileIn', { name: 'bulan.xlsx', mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
  await page.waitForFunction(() => /^(Dibuka|Berkas tidak bisa dibuka)/.test(document.getElementById('toast').textContent), null, { timeout: 60000 });
  assert.equal(await toastText(page), 'Dibuka: bulan.xlsx');
  assert.deepEqual(await page.evaluate(() => [cur().af.r, cur().af.r2, afLast(cur())]), [0, 12, 12]);
  await openFilterList(page, 1);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.dlg .aflist label').length), 12);
}));
