// Shared helpers for the grid tests: show the spreadsheet with a workbook, read cells, click cells,
// read the pixels of a chart picture.

// Shows the spreadsheet app with a workbook passed through the page's own sanitizer.
export async function openSheet(page, wb) {
  await page.evaluate((w) => {
    const data = sanitizeSheet(w || { sheets: [newSheet('Lembar1')], active: 0 });
    if (typeof applyApp === 'function' && typeof setApp === 'function') {
      applyApp('sheet', data);
      setApp('sheet');
    } else {
      S.app = 'sheet';
      S.sheet = data;
      document.body.classList.remove('onhome');
      document.body.dataset.app = 'sheet';
      document.querySelectorAll('.app').forEach((a) => a.classList.toggle('on', a.id === 'app-sheet'));
      H.sheet = { u: [], r: [] };
      A = { r: 0, c: 0 };
      SEL = { r1: 0, c1: 0, r2: 0, c2: 0 };
      buildGrid();
    }
    document.getElementById('gridwrap').focus();
  }, wb);
  await page.waitForFunction(() => document.querySelector('#grid td') && document.getElementById('gridwrap').clientHeight > 100);
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => ok())));
}

// A workbook of one sheet with the given cells ({ 'A1': 'x', ... } or raw "r,c" keys).
export function book(cells = {}, more = {}) {
  const out = {};
  for (const [k, v] of Object.entries(cells)) {
    const m = /^([A-Z]+)(\d+)$/.exec(k);
    const key = m ? `${Number(m[2]) - 1},${colIndex(m[1])}` : k;
    out[key] = typeof v === 'object' ? v : { v: String(v) };
  }
  return { sheets: [{ name: 'Lembar1', cells: out, ...more }], active: 0 };
}

export function colIndex(letters) {
  let n = 0;
  for (const ch of letters) n = n * 26 + (ch.charCodeAt(0) - 64);
  return n - 1;
}

export function rc(ref) {
  const m = /^([A-Z]+)(\d+)$/.exec(ref);
  return { r: Number(m[2]) - 1, c: colIndex(m[1]) };
}

// The stored entry of a cell of the active sheet (null when the cell is absent).
export const entry = (page, ref) => page.evaluate(({ r, c }) => {
  const cell = cur().cells[CK(r, c)];
  return cell ? cell.v : null;
}, rc(ref));

export const cellOf = (page, ref) => page.evaluate(({ r, c }) => {
  const cell = cur().cells[CK(r, c)];
  return cell ? JSON.parse(JSON.stringify(cell)) : null;
}, rc(ref));

// The text drawn in a cell's table element.
export const shownText = (page, ref) => page.evaluate(({ r, c }) => {
  const el = visTd(r, c);
  return el ? el.textContent : null;
}, rc(ref));

// The screen centre of a cell.
export async function cellXY(page, ref) {
  return page.evaluate(({ r, c }) => {
    ensure(r, c);
    const el = visTd(r, c);
    const b = el.getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
  }, rc(ref));
}

export async function clickCell(page, ref, opts = {}) {
  const p = await cellXY(page, ref);
  await page.mouse.click(p.x, p.y, opts);
}

export async function select(page, from, to = from) {
  await page.evaluate(([a, b]) => {
    A = { r: a.r, c: a.c };
    SEL = { r1: a.r, c1: a.c, r2: b.r, c2: b.c };
    renderSel();
    document.getElementById('gridwrap').focus();
  }, [rc(from), rc(to)]);
}

export async function typeIn(page, ref, text) {
  await select(page, ref);
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

// Puts window.__chartCanvas(svg) in the page: the PNG the engine draws of a 720 × 420 chart (at
// twice the pixels), on a canvas to read pixels from.
export const withChartCanvas = (page) => page.evaluate(() => {
  window.__chartCanvas = async (svg) => {
    const src = await svgToPng(svg, 720, 420);
    const img = new Image();
    await new Promise((ok, no) => { img.onload = ok; img.onerror = no; img.src = src; });
    const c = document.createElement('canvas');
    c.width = 1440;
    c.height = 840;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return g;
  };
  return true;
});
