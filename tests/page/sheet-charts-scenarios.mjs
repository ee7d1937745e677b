// Chart scenarios that run in Chromium and, through the real shell, in WebKitGTK: the toolbar's
// "Grafik" and the dialog by keyboard, the SVG preview and the PNG drawn by the engine (also from
// hostile cell texts), and the linked picture redrawn after an edit. Each takes a page-like object.
import assert from 'node:assert/strict';
import { openSheet, clickCell, withChartCanvas } from './grid-helpers.mjs';

const cellsOf = (rows) => {
  const cells = {};
  rows.forEach((row, r) => row.forEach((v, c) => { cells[r + ',' + c] = { v: String(v) }; }));
  return cells;
};
const settle = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0))));
// The size of the first chart picture of the sheet, as the engine decodes it.
const pngSize = (page) => page.evaluate(() => new Promise((ok) => {
  const img = new Image();
  img.onload = () => ok([img.naturalWidth, img.naturalHeight]);
  img.onerror = () => ok(null);
  img.src = cur().imgs[0].src;
}));
const previewDrawn = (page) => page.waitForFunction(() => {
  const img = document.querySelector('.chartdlg .chpv img');
  return !!img && img.complete && img.naturalWidth > 0;
});

export async function chartFromToolbarByKeyboard(page) {
  await openSheet(page, { sheets: [{ name: 'Lembar1', cells: cellsOf([['Bulan', 'Penjualan', 'Biaya'], ['Jan', 100, 80], ['Feb', 120, 90]]) }], active: 0 });
  await clickCell(page, 'A1');
  await page.keyboard.down('Shift');
  await clickCell(page, 'C3');
  await page.keyboard.up('Shift');
  await page.click('#tb-sheet [data-c="chart"]');
  await previewDrawn(page);
  await settle(page);
  assert.equal(await page.evaluate(() => document.activeElement.name), 'type');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.type('Laba & rugi');
  await page.waitForFunction(() => decodeURIComponent(document.querySelector('.chartdlg .chpv img').src).includes('Laba &amp; rugi'));
  await previewDrawn(page);
  // On through the axis and series fields to the first action.
  for (let i = 0; i < 5; i++) await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Sisipkan ke lembar kerja');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.querySelector('.ov') && (cur().imgs || []).length === 1);
  assert.deepEqual(await pngSize(page), [1440, 840]);
  assert.equal(await page.evaluate(() => cur().imgs[0].ch.title), 'Laba & rugi');
  assert.equal(await page.evaluate(() => document.activeElement === gridWrap()), true);
  await page.keyboard.press('Escape');
  await clickCell(page, 'A6');
  await page.keyboard.type('77');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => cur().cells[CK(5, 0)].v), '77');
}

export async function hostileTextsStillDraw(page) {
  const rows = [['Kota', 'R&D "1"', '<img src=x onerror="window.__ran=1">'], ['A & B', 1, 2], ['\uD83D\uDE00'.repeat(13), 3, 4], ['\uD800x\u0002', 5, 6]];
  await openSheet(page, { sheets: [{ name: '<b>R&D</b>', cells: cellsOf(rows) }], active: 0 });
  await page.evaluate(() => { SEL = { r1: 0, c1: 0, r2: 3, c2: 2 }; renderSel(); });
  for (const type of ['bar', 'hbar', 'pie', 'radar']) {
    const png = await page.evaluate(async (t) => {
      const ch = { R: chartRange(), type: t, title: '<script>x</script> & "y"', by: 'col', xt: '<i>', yt: '' };
      return svgToPng(chSVG(ch, chD(ch)), 720, 420).then((u) => u.slice(0, 22), (e) => 'error ' + e);
    }, type);
    assert.equal(png, 'data:image/png;base64,', type);
  }
  await page.click('#tb-sheet [data-c="chart"]');
  await previewDrawn(page);
  assert.equal(await page.evaluate(() => !!window.__ran || !!document.querySelector('.chartdlg img[src="x"]')), false);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => !document.querySelector('.ov') && document.activeElement === gridWrap()), true);
}

export async function linkedChartRedrawsAfterAnEdit(page) {
  await openSheet(page, { sheets: [{ name: 'Lembar1', cells: cellsOf([['Bulan', 'Nilai'], ['Jan', 10], ['Feb', 20]]) }], active: 0 });
  await page.evaluate(() => { SEL = { r1: 0, c1: 0, r2: 2, c2: 1 }; renderSel(); });
  await page.click('#tb-sheet [data-c="chart"]');
  await previewDrawn(page);
  await page.click('.chartdlg [data-ch="sheet"]');
  await page.waitForFunction(() => !document.querySelector('.ov') && (cur().imgs || []).length === 1);
  await page.evaluate(() => { window.__src0 = cur().imgs[0].src; });
  await page.keyboard.press('Escape');
  await clickCell(page, 'B3');
  await page.keyboard.type('45');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => cur().imgs[0].src !== window.__src0);
  assert.deepEqual(await page.evaluate(() => JSON.parse(cur().imgs[0].ch.sig).series[0].vals), [10, 45]);
  assert.deepEqual(await pngSize(page), [1440, 840]);
  assert.equal(await page.evaluate(() => document.querySelector('#imglayer .simg img').src === cur().imgs[0].src), true);
}

// The white point dots of a line, an area and a radar reach the PNG over their lines.
export async function pointDotsAreDrawn(page) {
  await openSheet(page, { sheets: [{ name: 'Lembar1', cells: cellsOf([['Bulan', 'Penjualan'], ['Jan', 1], ['Feb', 3], ['Mar', 2], ['Apr', 4]]) }], active: 0 });
  await withChartCanvas(page);
  for (const type of ['line', 'area', 'radar']) {
    const px = await page.evaluate(async (t) => {
      const svg = chartSVG(t, chartData({ si: 0, r1: 0, c1: 0, r2: 4, c2: 1 }), '', 720, 420, {});
      const pts = new DOMParser().parseFromString(svg, 'image/svg+xml').querySelector('polyline[marker-start]').getAttribute('points').split(' ');
      const g = await window.__chartCanvas(svg);
      // Each point's centre is the dot's white, not the line's colour.
      return pts.map((p) => { const [x, y] = p.split(',').map(Number); return [...g.getImageData(Math.round(2 * x), Math.round(2 * y), 1, 1).data.slice(0, 3)]; });
    }, type);
    assert.equal(px.length, 4, type);
    for (const rgb of px) assert.ok(rgb.every((v) => v >= 235), type + ' ' + JSON.stringify(px));
  }
}
