// A filter set on a selected range, pictures over frozen panes and the filter list's placement,
// each driven by the user's keys, buttons and menus. Each scenario takes a page-like object, so the
// same steps run in Chromium and in WebKitGTK.
import assert from 'node:assert/strict';
import { openSheet, book, select, rc } from './grid-helpers.mjs';

const toastText = (page) => page.evaluate(() => document.getElementById('toast').textContent);
const shown = (page, refs) => page.evaluate((list) => list.map(({ r, c }) => dispText(S.sheet.active, r, c)), refs.map(rc));
const settle = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0))));

// Saves the workbook as .xlsx and opens that file, as the open button does; answers the toast.
async function saveAndReopen(page, name) {
  return page.evaluate(async (name) => {
    const blob = await buildXlsx();
    await openSheetFile(new File([blob], name));
    return document.getElementById('toast').textContent;
  }, name);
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

// A filter set on a selection of rows leaves the total rows under it out of sorting and filtering.
export async function filterOnSelectionLeavesTotals(page) {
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
}

// The range of a filter set on a selection comes back from the saved .xlsx; a single cell still takes its whole region.
export async function filterRangeSavedAndReopened(page) {
  await openSheet(page, monthsBook());
  await select(page, 'B7');
  await page.keyboard.press('Control+Shift+L');
  assert.deepEqual(await page.evaluate(() => cur().af), { r: 0, c1: 0, c2: 1, crit: {} });
  await page.keyboard.press('Control+Shift+L');
  await select(page, 'A1', 'B13');
  await page.keyboard.press('Control+Shift+L');
  assert.equal(await saveAndReopen(page, 'bulan.xlsx'), 'Dibuka: bulan.xlsx');
  assert.deepEqual(await page.evaluate(() => [cur().af.r, cur().af.r2, afLast(cur())]), [0, 12, 12]);
  await openFilterList(page, 1);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.dlg .aflist label').length), 12);
}

// --- pictures over frozen panes -------------------------------------------------------------------

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAIAAADwyuo0AAAAEElEQVR4nGP4z8AARwzIHABvqgf5gNwAKAAAAABJRU5ErkJggg==';

async function menuEntry(page, bar, label) {
  await page.click(`#mb-sheet .mb:text-is("${bar}")`);
  await page.click(`.menu .mi:has(.ml:text-is("${label}"))`);
  await settle(page);
}

// What is drawn on top at a point given in sheet pixels (unzoomed, from the first body cell) as the
// view stands: the id of a picture, or the tag of what covers it.
const topAt = (page, x, y) => page.evaluate(([x, y]) => {
  const w = gridWrap().getBoundingClientRect();
  const el = document.elementFromPoint(w.left + 46 + x, w.top + 24 + y);
  const pic = el && el.closest('.simg');
  return pic ? pic.dataset.id : el ? el.tagName : null;
}, [x, y]);

async function scrollGrid(page, top, left = 0) {
  await page.evaluate(([t, l]) => new Promise((ok) => {
    const w = gridWrap();
    w.scrollTop = t;
    w.scrollLeft = l;
    w.dispatchEvent(new Event('scroll'));
    requestAnimationFrame(() => requestAnimationFrame(ok));
  }), [top, left]);
}

// With the top row frozen a picture scrolls with the cells it covers, under the frozen row.
export async function pictureScrollsUnderFrozenRow(page) {
  // 200 × 150 px from A1 (offset 2, 2): rows 1 to 7 of column A and B.
  await openSheet(page, book({ A1: 'Judul' }, { imgs: [{ id: 'p1', src: PNG, r: 0, c: 0, dx: 2, dy: 2, w: 200, h: 150 }] }));
  await menuEntry(page, 'Tampilan', 'Bekukan baris atas');
  assert.deepEqual(await page.evaluate(() => cur().frz), { r: 1, c: 0 });
  assert.equal(await topAt(page, 50, 100), 'p1');
  assert.equal(await topAt(page, 50, 12), 'p1', 'the part in the frozen row shows');
  await scrollGrid(page, 5 * 24);
  // Sheet y 100 is now 120 px higher on screen: at y 100 lies sheet y 220, past the picture.
  assert.notEqual(await topAt(page, 50, 100), 'p1', 'the picture left with its rows');
  assert.equal(await topAt(page, 50, 100 - 5 * 24 + 24), 'p1', 'its lower part moved up with the rows');
  assert.equal(await topAt(page, 50, 12), 'p1', 'the frozen row keeps its part');
  // Scrolled far away, only the frozen row's part is left.
  await scrollGrid(page, 40 * 24);
  assert.equal(await topAt(page, 50, 12), 'p1');
  assert.notEqual(await topAt(page, 50, 60), 'p1');
}

// A picture inside frozen rows and columns stays visible, also after saving and reopening.
export async function pictureInFrozenCornerStaysVisible(page) {
  await openSheet(page, book({ A1: 'x' }, { imgs: [{ id: 'p2', src: PNG, r: 1, c: 1, dx: 4, dy: 4, w: 120, h: 90 }] }));
  await select(page, 'E12');
  await menuEntry(page, 'Tampilan', 'Bekukan di atas & kiri sel E12');
  assert.deepEqual(await page.evaluate(() => cur().frz), { r: 11, c: 4 });
  // Column B starts at 100 px and row 2 at 24 px: the picture's middle is at 164, 73.
  assert.equal(await topAt(page, 164, 73), 'p2');
  await scrollGrid(page, 10 * 24, 300);
  assert.equal(await topAt(page, 164, 73), 'p2', 'frozen cells do not scroll, nor does the picture on them');
  assert.equal(await saveAndReopen(page, 'beku.xlsx'), 'Dibuka: beku.xlsx');
  assert.deepEqual(await page.evaluate(() => [cur().frz, cur().imgs.length]), [{ r: 11, c: 4 }, 1]);
  await settle(page);
  const id = await page.evaluate(() => cur().imgs[0].id);
  assert.equal(await topAt(page, 164, 73), id);
  // Picked in its pane, it takes the selection and Delete removes it.
  await page.mouse.click(...await page.evaluate(() => { const w = gridWrap().getBoundingClientRect(); return [w.left + 46 + 164, w.top + 24 + 73]; }));
  assert.equal(await page.evaluate(() => SIMG), id);
  await page.keyboard.press('Delete');
  assert.equal(await page.evaluate(() => cur().imgs.length), 0);
}

// The filter list keeps its top edge while a search shortens it.
export async function filterListKeepsTopEdge(page) {
  await openSheet(page, monthsBook());
  await select(page, 'A1', 'B13');
  await page.keyboard.press('Control+Shift+L');
  await openFilterList(page, 0);
  const place = () => page.evaluate(() => {
    const d = document.querySelector('.dlg').getBoundingClientRect();
    return { top: Math.round(d.top), height: Math.round(d.height), sort: Math.round(document.querySelector('.dlg button[data-r="az"]').getBoundingClientRect().top) };
  });
  const before = await place();
  await page.fill('.dlg input[name="afq"]', 'Ja');
  await page.waitForFunction(() => document.querySelectorAll('.dlg .aflist label').length === 1);
  const after = await place();
  assert.ok(after.height < before.height - 100, `the list got shorter: ${before.height} -> ${after.height}`);
  assert.equal(after.top, before.top);
  assert.equal(after.sort, before.sort);
  await page.fill('.dlg input[name="afq"]', '');
  await page.waitForFunction(() => document.querySelectorAll('.dlg .aflist label').length === 12);
  assert.deepEqual(await place(), before);
  await page.keyboard.press('Escape');
  await settle(page);
  assert.equal(await page.evaluate(() => document.activeElement === gridWrap()), true);
}
