// The spreadsheet's command table: every toolbar button, menu entry, context-menu entry and
// shortcut acts through SHEETACT. Commands that change the workbook push one undo step first and
// end with a repaint or rebuild and the work-state save.

// The border kind of the toolbar's border button.
let LASTBD = 'all';

// Border kinds in menu order: [kind, label, icon].
const BDLIST = [
  ['all', 'Semua garis', 'bAll'],
  ['allThick', 'Semua garis + garis luar tebal', 'bAllT'],
  ['out', 'Garis luar', 'bOut'],
  ['outThick', 'Garis luar tebal', 'bThick'],
  ['in', 'Garis dalam', 'bIn'],
  ['b', 'Garis bawah', 'bB'],
  ['bThick', 'Garis bawah tebal', 'bBT'],
  ['bDouble', 'Garis bawah ganda', 'bBD'],
  ['tDouble', 'Garis atas ganda', 'bTD'],
  ['lDouble', 'Garis kiri ganda', 'bLD'],
  ['rDouble', 'Garis kanan ganda', 'bRD'],
  ['outDouble', 'Garis luar ganda', 'bOD'],
  ['t', 'Garis atas', 'bT'],
  ['tbThick', 'Garis atas & bawah tebal', 'bTB'],
  ['l', 'Garis kiri', 'bL'],
  ['r', 'Garis kanan', 'bR'],
  ['none', 'Tanpa garis', 'bNone'],
];

// What each kind does to one cell: e holds the cell's place on the selection's edges
// ({T, B, L, R}), bo its four sides (codes 0..3) to change.
const BDRULE = {
  all: (bo) => { bo.t = bo.b = bo.l = bo.r = 1; },
  allThick: (bo, e) => { bo.t = e.T ? 2 : 1; bo.b = e.B ? 2 : 1; bo.l = e.L ? 2 : 1; bo.r = e.R ? 2 : 1; },
  out: (bo, e) => bdOuter(bo, e, 1),
  outThick: (bo, e) => bdOuter(bo, e, 2),
  in: (bo, e) => { if (!e.T) bo.t = 1; if (!e.B) bo.b = 1; if (!e.L) bo.l = 1; if (!e.R) bo.r = 1; },
  b: (bo, e) => { if (e.B) bo.b = 1; },
  bThick: (bo, e) => { if (e.B) bo.b = 2; },
  bDouble: (bo, e) => { if (e.B) bo.b = 3; },
  tDouble: (bo, e) => { if (e.T) bo.t = 3; },
  lDouble: (bo, e) => { if (e.L) bo.l = 3; },
  rDouble: (bo, e) => { if (e.R) bo.r = 3; },
  outDouble: (bo, e) => bdOuter(bo, e, 3),
  t: (bo, e) => { if (e.T) bo.t = 1; },
  tbThick: (bo, e) => { if (e.T) bo.t = 1; if (e.B) bo.b = 2; },
  l: (bo, e) => { if (e.L) bo.l = 1; },
  r: (bo, e) => { if (e.R) bo.r = 1; },
  none: (bo) => { bo.t = bo.b = bo.l = bo.r = 0; },
};

function bdOuter(bo, e, code) {
  if (e.T) bo.t = code;
  if (e.B) bo.b = code;
  if (e.L) bo.l = code;
  if (e.R) bo.r = code;
}

const BD_MAX = 50000;
const MERGE_MAX = 100000;
const HIDE_ROWS_MAX = 5001;
const AUTOFIT_COLS_MAX = 201;

function cellHasEntry(cell) {
  return !!cell && cell.v !== '' && cell.v != null;
}

// The style a cell with style s0 (or none) gets when f changes its sides, e being its place on
// the selection's edges: BD_SAME when nothing changes, null when no style is left. Legacy all-thin
// marks become the four sides; sides set to 0 are dropped.
const BD_SAME = {};
function bdStyle(s0, f, e) {
  const old = s0 && s0.bo ? s0.bo : s0 && s0.bd ? BD_ALL : null;
  const bo = old ? { t: old.t | 0, b: old.b | 0, l: old.l | 0, r: old.r | 0 } : { t: 0, b: 0, l: 0, r: 0 };
  f(bo, e);
  if (old && !s0.bd && bo.t === (old.t | 0) && bo.b === (old.b | 0) && bo.l === (old.l | 0) && bo.r === (old.r | 0) &&
      Object.keys(old).length === (bo.t ? 1 : 0) + (bo.b ? 1 : 0) + (bo.l ? 1 : 0) + (bo.r ? 1 : 0)) return BD_SAME;
  if (!old && !bo.t && !bo.b && !bo.l && !bo.r) return BD_SAME;
  const next = {};
  if (bo.t) next.t = bo.t;
  if (bo.b) next.b = bo.b;
  if (bo.l) next.l = bo.l;
  if (bo.r) next.r = bo.r;
  const s = s0 ? { ...s0 } : {};
  delete s.bd;
  if (bo.t || bo.b || bo.l || bo.r) s.bo = next;
  else delete s.bo;
  return styleEmpty(s) ? null : s;
}

// Changes the sides of many cells through f. The new style depends only on the old style object
// and the cell's place on the edges, so cells that shared a style (or had none) share the new one:
// styles are never changed in place, only replaced. Each changed cell is a new object written
// straight into the raw map of the open step, which keeps the old one.
function bdEditor(raw, f) {
  const memo = new Map();
  const plain = [];
  return (k, e) => {
    const had = raw[k];
    const s0 = (had && had.s) || null;
    const i = (e ? (e.T ? 1 : 0) | (e.B ? 2 : 0) | (e.L ? 4 : 0) | (e.R ? 8 : 0) : 0);
    let list = plain;
    if (s0) {
      list = memo.get(s0);
      if (!list) memo.set(s0, (list = []));
    }
    let s = list[i];
    if (s === undefined) s = list[i] = bdStyle(s0, f, e);
    if (s === BD_SAME) return;
    if (!had) {
      if (s) histPut(raw, k, { v: '', s });
      return;
    }
    let cell;
    if (s) cell = { ...had, s };
    else {
      cell = { ...had };
      delete cell.s;
    }
    histPut(raw, k, !cellHasEntry(cell) && !cell.s && !cell.n ? null : cell);
  };
}

function setBorders(kind) {
  const rule = BDRULE[kind];
  if (!rule) return;
  const n = norm();
  if (selArea(n) > BD_MAX) { toast('Pilihan terlalu besar untuk diberi garis tepi'); return; }
  pushHist();
  const sh = cur();
  const raw = histRaw(sh.cells);
  saveCellsMany(raw, selArea(n));
  const edit = bdEditor(raw, rule);
  const e = { T: false, B: false, L: false, R: false };
  for (let r = n.r1; r <= n.r2; r++) {
    e.T = r === n.r1;
    e.B = r === n.r2;
    for (let c = n.c1; c <= n.c2; c++) {
      e.L = c === n.c1;
      e.R = c === n.c2;
      edit(CK(r, c), e);
    }
  }
  if (kind === 'none') {
    const side = {};
    const clear = (r, c, s) => {
      if (r < 0 || c < 0 || r >= sh.rows || c >= sh.cols) return;
      side[s] = side[s] || bdEditor(raw, (bo) => { bo[s] = 0; });
      side[s](CK(r, c), null);
    };
    for (let c = n.c1; c <= n.c2; c++) { clear(n.r1 - 1, c, 'b'); clear(n.r2 + 1, c, 't'); }
    for (let r = n.r1; r <= n.r2; r++) { clear(r, n.c1 - 1, 'r'); clear(r, n.c2 + 1, 'l'); }
  }
  sheetRestyled();
}

function borderMenu(anchor) {
  menu(anchor || document.querySelector('#tb-sheet [data-c="bdMenu"]') || atPoint(0, 0), BDLIST.map(([kind, label, ic]) => ({
    label, ic, fn: () => { LASTBD = kind; setBorders(kind); focusGrid(); },
  })), { left: true });
}

// The current region around one cell: the rectangle grows by a row or column on any side whose
// line (with its diagonal corners) holds an entry, until nothing grows. Each side keeps growing
// within a pass, so a long table takes a few passes, not one per row.
function curRegion(r, c) {
  const sh = cur();
  const raw = histRaw(sh.cells);
  const has = (y, x) => y >= 0 && x >= 0 && y < sh.rows && x < sh.cols && cellHasEntry(raw[CK(y, x)]);
  const rowHas = (y, x1, x2) => { for (let x = Math.max(0, x1); x <= Math.min(sh.cols - 1, x2); x++) if (has(y, x)) return true; return false; };
  const colHas = (x, y1, y2) => { for (let y = Math.max(0, y1); y <= Math.min(sh.rows - 1, y2); y++) if (has(y, x)) return true; return false; };
  const g = { r1: r, c1: c, r2: r, c2: c };
  for (let grew = true; grew;) {
    grew = false;
    while (g.r1 > 0 && rowHas(g.r1 - 1, g.c1 - 1, g.c2 + 1)) { g.r1--; grew = true; }
    while (g.r2 < sh.rows - 1 && rowHas(g.r2 + 1, g.c1 - 1, g.c2 + 1)) { g.r2++; grew = true; }
    while (g.c1 > 0 && colHas(g.c1 - 1, g.r1 - 1, g.r2 + 1)) { g.c1--; grew = true; }
    while (g.c2 < sh.cols - 1 && colHas(g.c2 + 1, g.r1 - 1, g.r2 + 1)) { g.c2++; grew = true; }
  }
  return g;
}

// The selection, or the current region of a single selected cell.
function selOrRegion() {
  const n = norm();
  if (n.r1 === n.r2 && n.c1 === n.c2) return curRegion(n.r1, n.c1);
  return n;
}

function mergeSel(centre) {
  const n = norm();
  if (n.r1 === n.r2 && n.c1 === n.c2) { toast('Pilih beberapa sel untuk digabung'); return; }
  if (selArea(n) > MERGE_MAX) { toast('Rentang terlalu besar untuk digabung'); return; }
  const sh = cur();
  const raw = histRaw(sh.cells);
  let others = false;
  for (const k of selKeys(n, raw)) {
    const [r, c] = k;
    if ((r !== n.r1 || c !== n.c1) && cellHasEntry(raw[CK(r, c)])) { others = true; break; }
  }
  const go = () => {
    pushHist();
    const live = cur();
    live.merges = (live.merges || []).filter((m) => !(m[0] <= n.r2 && m[2] >= n.r1 && m[1] <= n.c2 && m[3] >= n.c1));
    for (const [r, c] of selKeys(n, histRaw(live.cells))) {
      if (r === n.r1 && c === n.c1) continue;
      const k = CK(r, c);
      const cell = live.cells[k];
      if (!cell) continue;
      if (styleEmpty(cell.s) && !cell.n) delete live.cells[k];
      else cell.v = '';
    }
    live.merges.push([n.r1, n.c1, n.r2, n.c2]);
    if (centre) {
      const k = CK(n.r1, n.c1);
      const cell = live.cells[k] || (live.cells[k] = { v: '' });
      cell.s = { ...(cell.s || {}), al: 'center' };
    }
    A = { r: n.r1, c: n.c1 };
    emptyParseCache();
    buildGrid();
    persistSoon();
    focusGrid();
  };
  if (!others) { go(); return; }
  dialog({
    title: 'Gabungkan sel?',
    body: '<p>Hanya isi sel kiri atas yang disimpan. Isi sel lain di pilihan ini akan dihapus.</p>',
    ok: 'Gabungkan',
  }).then((res) => {
    if (res && res.r === 'ok') go();
    else focusGrid();
  });
}

// [r, c] of the selection's stored cells (every position of a small selection).
function selKeys(n, raw) {
  const out = [];
  if (selArea(n) > 5000) {
    for (const k of Object.keys(raw)) {
      const r = CKR(k);
      const c = CKC(k);
      if (r >= n.r1 && r <= n.r2 && c >= n.c1 && c <= n.c2) out.push([r, c]);
    }
  } else {
    for (let r = n.r1; r <= n.r2; r++) for (let c = n.c1; c <= n.c2; c++) if (raw[CK(r, c)]) out.push([r, c]);
  }
  return out;
}

function unmergeSel() {
  const n = norm();
  const sh = cur();
  const hit = (m) => m[0] <= n.r2 && m[2] >= n.r1 && m[1] <= n.c2 && m[3] >= n.c1;
  if (!(sh.merges || []).some(hit)) { toast('Tidak ada sel gabungan di pilihan ini'); return; }
  pushHist();
  const live = cur();
  live.merges = live.merges.filter((m) => !hit(m));
  emptyParseCache();
  buildGrid();
  persistSoon();
}

function mergeToggle() {
  const n = norm();
  if (mergesIn(n.r1, n.c1, n.r2, n.c2).length) unmergeSel();
  else mergeSel(true);
}

// Hidden rows and columns.
function hideRows() {
  const n = norm();
  pushHist();
  const sh = cur();
  sh.hr = { ...(sh.hr || {}) };
  for (let r = n.r1; r <= Math.min(n.r2, n.r1 + HIDE_ROWS_MAX - 1); r++) sh.hr[r] = 1;
  buildGrid();
  persistSoon();
}

function hideCols() {
  const n = norm();
  pushHist();
  const sh = cur();
  sh.hc = { ...(sh.hc || {}) };
  for (let c = n.c1; c <= n.c2; c++) sh.hc[c] = 1;
  buildGrid();
  persistSoon();
}

// Unhides every hidden row or column when the selection covers them all, else those from one
// before to one after the selection (so selecting around a hidden one shows it).
function showHidden(rows) {
  const n = norm();
  pushHist();
  const sh = cur();
  const key = rows ? 'hr' : 'hc';
  const all = rows ? n.r1 === 0 && n.r2 === sh.rows - 1 : n.c1 === 0 && n.c2 === sh.cols - 1;
  const a = rows ? n.r1 : n.c1;
  const b = rows ? n.r2 : n.c2;
  const next = {};
  for (const k of Object.keys(sh[key] || {})) if (!all && (+k < a - 1 || +k > b + 1)) next[k] = sh[key][k];
  sh[key] = next;
  buildGrid();
  persistSoon();
}

function setFreeze(r, c) {
  const sh = cur();
  sh.frz = r || c ? { r, c } : null;
  buildGrid();
  const w = gridWrap();
  if (w) { w.scrollTop = 0; w.scrollLeft = 0; }
  renderSel();
  persistSoon();
  toast(r || c ? 'Baris/kolom dibekukan. Gulir untuk mencoba.' : 'Bekuan dilepas');
}

function setZoom(z) {
  const v = Number(z);
  if (!(v > 0)) return;
  ZOOM = Math.round(Math.min(2, Math.max(0.5, v)) * 100) / 100;
  buildGrid();
  applyFreeze();
  renderSel();
  toast('Perbesaran ' + Math.round(ZOOM * 100) + '%', 1200);
}

// AutoSum: a column selection is summed below it; else the numbers above, else to the left of the
// active cell; else the editor starts a SUM.
function autoSum() {
  const n = norm();
  const sh = cur();
  const si = S.sheet.active;
  newPass();
  const numAt = (r, c) => histQuiet(() => typeof cellVal(si, r, c) === 'number');
  if (n.r2 > n.r1 && n.c1 === n.c2) {
    // At the sheet's last row the sum goes into the last selected cell, over the cells above it:
    // a formula never sums its own cell.
    const atEnd = n.r2 >= sh.rows - 1;
    const tr = atEnd ? n.r2 : n.r2 + 1;
    const last = atEnd ? n.r2 - 1 : n.r2;
    const f = '=SUM(' + cellRef(n.r1, n.c1) + ':' + cellRef(last, n.c1) + ')';
    selectCell(tr, n.c1);
    setCell(tr, n.c1, f);
    return;
  }
  let top = A.r;
  while (top > 0 && numAt(top - 1, A.c)) top--;
  if (top < A.r) { setCell(A.r, A.c, '=SUM(' + cellRef(top, A.c) + ':' + cellRef(A.r - 1, A.c) + ')'); return; }
  let left = A.c;
  while (left > 0 && numAt(A.r, left - 1)) left--;
  if (left < A.c) { setCell(A.r, A.c, '=SUM(' + cellRef(A.r, left) + ':' + cellRef(A.r, A.c - 1) + ')'); return; }
  startEdit(true, '=SUM(');
}

// Font size one step up or down the size list; past its ends +4 or -1 (at least 6).
function fontStep(up) {
  const cell = cur().cells[CK(A.r, A.c)];
  const now = Number(cell && cell.s && cell.s.fs) || 11;
  let next;
  if (up) next = FSIZES.find((x) => x > now) || now + 4;
  else next = [...FSIZES].reverse().find((x) => x < now) || Math.max(6, now - 1);
  styleSel((s) => { s.fs = next === 11 ? null : next; });
}

// The format painter: armed with the selection's styles, applied to the next selection.
const PAINT_H = 200;
const PAINT_W = 50;

function painterToggle() {
  if (PAINT) {
    PAINT = null;
    toast('Kuas format dibatalkan', 1500);
    updSheetTb();
    return;
  }
  const n = norm();
  const h = Math.min(PAINT_H, n.r2 - n.r1 + 1);
  const w = Math.min(PAINT_W, n.c2 - n.c1 + 1);
  const sh = cur();
  const st = [];
  for (let i = 0; i < h; i++) {
    const row = [];
    for (let j = 0; j < w; j++) {
      const cell = sh.cells[CK(n.r1 + i, n.c1 + j)];
      row.push(cell && !styleEmpty(cell.s) ? histCopy(cell.s) : null);
    }
    st.push(row);
  }
  PAINT = { h, w, st };
  updSheetTb();
  toast('Kuas format aktif: pilih sel tujuan. Esc untuk batal.', 2500);
}

function applyPaint() {
  const p = PAINT;
  if (!p) return;
  PAINT = null;
  const n = norm();
  const r2 = Math.min(n.r2, n.r1 + 5000);
  const c2 = Math.min(n.c2, n.c1 + 200);
  pushHist();
  const sh = cur();
  for (let r = n.r1; r <= r2; r++) {
    for (let c = n.c1; c <= c2; c++) {
      const k = CK(r, c);
      const st = p.st[(r - n.r1) % p.h][(c - n.c1) % p.w];
      const cell = sh.cells[k];
      if (st) {
        if (cell) cell.s = histCopy(st);
        else sh.cells[k] = { v: '', s: histCopy(st) };
      } else if (cell) {
        delete cell.s;
        if (!cellHasEntry(cell) && !cell.n) delete sh.cells[k];
      }
    }
  }
  sheetChanged();
}

// Widest displayed text of a column in its cells' fonts, as the column's width.
let FITCTX = null;
function autofitCol(c) {
  const sh = cur();
  const si = S.sheet.active;
  if (!FITCTX) FITCTX = document.createElement('canvas').getContext('2d');
  const g = gridEl();
  const base = g ? getComputedStyle(g) : null;
  const baseFamily = base ? base.fontFamily : 'Calibri, Carlito, sans-serif';
  const baseSize = base ? base.fontSize : '11pt';
  let widest = -1;
  newPass();
  histQuiet(() => {
    for (const k of Object.keys(histRaw(sh.cells))) {
      if (CKC(k) !== c) continue;
      const r = CKR(k);
      const m = mAt(r, c) || (sh.merges || []).find((q) => r >= q[0] && r <= q[2] && c >= q[1] && c <= q[3]);
      if (m && m[3] > m[1]) continue;
      const cell = sh.cells[k];
      if (!cellHasEntry(cell)) continue;
      const s = cell.s || {};
      const text = SHOWF && isFormula(cell.v) ? cell.v : disp(cellVal(si, r, c), s.nf, cell.v);
      FITCTX.font = (s.i ? 'italic ' : '') + (s.b ? '700 ' : '') + (s.fs ? s.fs + 'pt ' : baseSize + ' ') + (s.ff ? fontCSS(s.ff) : baseFamily);
      for (const line of String(text).split('\n')) widest = Math.max(widest, FITCTX.measureText(line).width);
    }
  });
  sh.colW = { ...(sh.colW || {}) };
  if (widest < 0) delete sh.colW[c];
  else sh.colW[c] = Math.min(800, Math.max(30, Math.ceil(widest + 16)));
}

function autofitSel() {
  const n = norm();
  for (let c = n.c1; c <= Math.min(n.c2, n.c1 + AUTOFIT_COLS_MAX - 1); c++) autofitCol(c);
  buildGrid();
  persistSoon();
}

function autoRowHeights() {
  const n = norm();
  const sh = cur();
  sh.rowH = { ...(sh.rowH || {}) };
  for (let r = n.r1; r <= Math.min(n.r2, n.r1 + 5000); r++) delete sh.rowH[r];
  buildGrid();
  persistSoon();
}

function clearFormats() {
  styleSel((s) => { for (const k of Object.keys(s)) delete s[k]; });
}

// Removes the selection's cells, entries, styles and notes alike.
function clearAll() {
  pushHist();
  const sh = cur();
  for (const [r, c] of selKeys(norm(), histRaw(sh.cells))) delete sh.cells[CK(r, c)];
  sheetChanged();
}

function setAlign(v) {
  const cell = cur().cells[CK(A.r, A.c)];
  const on = !!(cell && cell.s && cell.s.al === v);
  styleSel((s) => { s.al = on ? null : v; });
}

function setVAlign(v) {
  styleSel((s) => { s.va = v === 'middle' || !v ? null : v; });
}

function colourOf(id, fallback) {
  const el = document.getElementById(id);
  return el && el.value ? el.value : fallback;
}

function toggleGridlines() {
  pushHist();
  S.sheet.nogrid = S.sheet.nogrid === 1 ? 0 : 1;
  buildGrid();
  persistSoon();
}

// A new filter over range g. Set on a selection of several rows it covers those rows only; from a
// single cell it reaches down to the last row with an entry in its columns.
function afOver(g) {
  const n = norm();
  const af = { r: g.r1, c1: g.c1, c2: g.c2, crit: {} };
  if (n.r2 > n.r1 && g.r2 > g.r1) af.r2 = g.r2;
  return af;
}

// The filter command: off when the sheet has one, else on over the selection or current region.
function filterToggle() {
  const sh = cur();
  if (sh.af) {
    pushHist();
    cur().af = null;
    buildGrid();
    persistSoon();
    toast('Filter dimatikan');
    return;
  }
  const g = selOrRegion();
  if (g.r1 === g.r2 && !cellHasEntry(sh.cells[CK(g.r1, g.c1)])) { toast('Pilih tabel (dengan baris judul) dulu'); return; }
  pushHist();
  cur().af = afOver(g);
  buildGrid();
  persistSoon();
  toast('Filter aktif: klik tombol ▾ di baris judul');
}

function clearAllFilters() {
  const sh = cur();
  if (!sh.af || !Object.keys(sh.af.crit || {}).length) return;
  pushHist();
  const live = cur();
  live.af = { ...live.af, crit: {} };
  buildGrid();
  persistSoon();
}

function insertRows(after) {
  const n = norm();
  const count = Math.min(1000, n.r2 - n.r1 + 1);
  shiftRC('r', after ? n.r2 + 1 : n.r1, count);
}

function insertCols(after) {
  const n = norm();
  const count = Math.min(100, n.c2 - n.c1 + 1);
  shiftRC('c', after ? n.c2 + 1 : n.c1, count);
}

function sheetImage() {
  Promise.resolve(pickImage()).then((im) => { if (im && im.src) sheetAddImage(im); }).catch(() => {});
}

// A new chart from the selection (the chart dialog).
function sheetChart() {
  return chartDialog();
}

const SHEETACT = {
  undo: () => undo('sheet'),
  redo: () => undo('sheet', true),
  cut: () => copyToSystem(true),
  copy: () => copyToSystem(false),
  paste: () => (CLIP ? pasteAt(null, false) : toast('Salin sel dulu, atau tekan Ctrl+V')),
  pasteValues: () => (CLIP ? pasteAt(null, true) : toast('Salin sel dulu')),
  b: () => toggleStyle('b'),
  i: () => toggleStyle('i'),
  u: () => toggleStyle('u'),
  st: () => toggleStyle('st'),
  wr: () => toggleStyle('wr'),
  al: (v) => setAlign(v),
  va: (v) => setVAlign(v),
  fc: () => { const v = colourOf('sFcIn', '#c62828'); styleSel((s) => { s.c = v; }); },
  bg: () => { const v = colourOf('sBgIn', '#fff3b0'); styleSel((s) => { s.bg = v; }); },
  fontUp: () => fontStep(true),
  fontDown: () => fontStep(false),
  clearfmt: clearFormats,
  bdLast: () => setBorders(LASTBD),
  bdMenu: (v, btn) => borderMenu(btn),
  merge: mergeToggle,
  autofit: autofitSel,
  today: () => enterToday(),
  now: () => enterNow(),
  painter: painterToggle,
  filter: filterToggle,
  showF: () => toggleShowF(),
  hideRows,
  showRows: () => showHidden(true),
  hideCols,
  showCols: () => showHidden(false),
  note: () => noteDialog(),
  zoom: (v) => setZoom(v),
  sum: autoSum,
  fx: () => fxDialog(),
  sortA: () => sortSel(false),
  sortD: () => sortSel(true),
  chart: sheetChart,
  insRow: () => insertRows(false),
  insCol: () => insertCols(false),
  delRow: () => { const n = norm(); shiftRC('r', n.r1, -(n.r2 - n.r1 + 1)); },
  delCol: () => { const n = norm(); shiftRC('c', n.c1, -(n.c2 - n.c1 + 1)); },
  print: () => { commitEdits(); doPrint(); },
  image: sheetImage,
  ff: (v) => styleSel((s) => { s.ff = v && v !== 'Calibri' ? v : null; }),
  fs: (v) => styleSel((s) => { s.fs = Number(v) > 0 && Number(v) !== 11 ? Number(v) : null; }),
  nf: (v) => styleSel((s) => { s.nf = v || null; }),
};

// The toolbar's selects and colour inputs; the buttons are wired with the grid.
function sheetCmdWire() {
  const ff = document.getElementById('sFf');
  if (ff && !ff.options.length) {
    for (const [name] of FONTS) ff.add(new Option(name, name));
    // Each entry shows in its own font from the first time the list is used: styled at once, the
    // thirty fonts were looked up when the spreadsheet was first shown, a tenth of a second and more
    // in WebKitGTK.
    const preview = () => {
      for (const o of ff.options) if (!o.style.fontFamily) o.style.fontFamily = fontCSS(o.value);
    };
    for (const type of ['pointerdown', 'mousedown', 'keydown', 'focus']) ff.addEventListener(type, preview, { once: true });
  }
  const fs = document.getElementById('sFs');
  if (fs && !fs.options.length) for (const n of FSIZES) fs.add(new Option(String(n), String(n)));
  // A colour is applied once, when it is chosen; dragging in the picker only recolours the swatch.
  const swatch = (btnId, inId, name) => {
    const input = document.getElementById(inId);
    if (!input || input.dataset.wired) return;
    input.dataset.wired = '1';
    const paint = () => { const bar = document.querySelector('#' + btnId + ' i'); if (bar) bar.style.background = input.value; };
    input.addEventListener('input', paint);
    input.addEventListener('change', () => {
      paint();
      if (!S.sheet || !sheetShown() || (editing && !commitEdit())) return;
      SHEETACT[name]();
      focusGrid();
    });
  };
  swatch('sFc', 'sFcIn', 'fc');
  swatch('sBg', 'sBgIn', 'bg');
}

sheetCmdWire();
