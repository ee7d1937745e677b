// The spreadsheet grid: the active sheet drawn as an HTML table inside #gridwrap.
//
// Only the cells in view are in the table. Spacer rows and columns stand for the rest, so the
// scroll range is the full sheet while the number of table cells is bounded by the window size.
// Row and column positions come from a small index (custom heights and hidden rows are the only
// exceptions to the 24 px rhythm), so finding a position never walks the sheet.

// View state, one set per window.
let A = { r: 0, c: 0 };
let SEL = { r1: 0, c1: 0, r2: 0, c2: 0 };
let MIDX = new Map();
let RN = 0;
let shown = new Set();
let FHID = new Set();
let SHOWF = false;
let ZOOM = 1;
let CFC = new Map();
let CPMARK = null;
let SIMG = null;
let editing = false;
let PAINT = null;

const ROWCH = 120;
const RHD = 24;
const CWD = 100;
const RHW = 46;
const HEADH = 24;
// Rows and columns drawn beyond the visible ones, so small scrolls need no redraw.
const OVR = 24;
const OVC = 6;
// Rows a scroll frame adds at most on each side, and the row margin of a redrawn window.
const ROWSTEP = 6;
// Rows per bucket of the merge index.
const MBK = 64;

// Geometry of the active sheet, rebuilt by buildGrid and after size changes.
const GEO = { sh: null, rows: 0, cols: 0, ex: [], exd: [], cx: [0], frR: 0, frC: 0 };
// The drawn window: rows r0..r1 and columns c0..c1 besides the frozen ones.
let WIN = null;
// Drawn rows: row index -> tr, and per row the sheet column of each table cell (-1 for others).
let ROWEL = new Map();
let ROWCOLS = new Map();
// What the drawn table was made from: the text of everything but its rows (table, frame), and
// each drawn row's text; a repaint of the same window replaces only the rows whose text changed.
const ROWTEXT = new WeakMap();
const ROWTINT = /^(<tr[^>]*><th data-r="\d+") class="hl"/;
let WINTEXT = { table: null, head: null, frame: null };

function norm(s = SEL) {
  return { r1: Math.min(s.r1, s.r2), c1: Math.min(s.c1, s.c2), r2: Math.max(s.r1, s.r2), c2: Math.max(s.c1, s.c2) };
}

function gridEl() { return document.getElementById('grid'); }
function gridWrap() { return document.getElementById('gridwrap'); }

function hidR(sh, r) {
  return !!((sh.hr && sh.hr[r]) || (sh === GEO.sh && FHID.has(r)));
}

function hidC(sh, c) {
  return !!(sh.hc && sh.hc[c]);
}

function rowHt(sh, r) {
  if (hidR(sh, r)) return 0;
  const h = sh.rowH && sh.rowH[r];
  return h > 0 ? h : RHD;
}

function colWd(sh, c) {
  if (hidC(sh, c)) return 0;
  const w = sh.colW && sh.colW[c];
  return w > 0 ? w : CWD;
}

// Rebuilds the position index of rows and columns.
function geoIndex() {
  const sh = cur();
  GEO.sh = sh;
  GEO.rows = sh.rows;
  GEO.cols = sh.cols;
  const odd = new Set();
  for (const k of Object.keys(sh.rowH || {})) odd.add(+k);
  for (const k of Object.keys(sh.hr || {})) odd.add(+k);
  for (const r of FHID) odd.add(r);
  const ex = [...odd].filter((r) => r >= 0 && r < sh.rows).sort((a, b) => a - b);
  const exd = [0];
  for (const r of ex) exd.push(exd[exd.length - 1] + rowHt(sh, r) - RHD);
  GEO.ex = ex;
  GEO.exd = exd;
  const cx = [0];
  for (let c = 0; c < sh.cols; c++) cx.push(cx[c] + colWd(sh, c));
  GEO.cx = cx;
  const f = sh.frz || {};
  GEO.frR = Math.min(Math.max(0, f.r | 0), sh.rows);
  GEO.frC = Math.min(Math.max(0, f.c | 0), sh.cols);
}

// Top of row r (unzoomed, from the first body row).
function rowY(r) {
  const ex = GEO.ex;
  let lo = 0;
  let hi = ex.length;
  while (lo < hi) {
    const m = (lo + hi) >> 1;
    if (ex[m] < r) lo = m + 1;
    else hi = m;
  }
  return r * RHD + GEO.exd[lo];
}

// The row whose band holds y (the last row starting at or before y), skipping zero-height rows.
function rowAt(y) {
  let lo = 0;
  let hi = GEO.rows - 1;
  if (y <= 0) return 0;
  while (lo < hi) {
    const m = (lo + hi + 1) >> 1;
    if (rowY(m) <= y) lo = m;
    else hi = m - 1;
  }
  return lo;
}

function colX(c) { return GEO.cx[Math.max(0, Math.min(c, GEO.cols))]; }

function colAt(x) {
  const cx = GEO.cx;
  let lo = 0;
  let hi = GEO.cols - 1;
  if (x <= 0) return 0;
  while (lo < hi) {
    const m = (lo + hi + 1) >> 1;
    if (cx[m] <= x) lo = m;
    else hi = m - 1;
  }
  return lo;
}

// Merge index: rows bucketed by MBK, each bucket listing the merges that reach it.
function indexMerges() {
  MIDX = new Map();
  for (const m of cur().merges || []) {
    for (let b = Math.floor(m[0] / MBK); b <= Math.floor(m[2] / MBK); b++) {
      let l = MIDX.get(b);
      if (!l) MIDX.set(b, (l = []));
      l.push(m);
    }
  }
}

function mAt(r, c) {
  const l = MIDX.get(Math.floor(r / MBK));
  if (!l) return null;
  for (const m of l) if (r >= m[0] && r <= m[2] && c >= m[1] && c <= m[3]) return m;
  return null;
}

// Merges that meet the rectangle.
function mergesIn(r1, c1, r2, c2) {
  const out = new Set();
  for (let b = Math.floor(r1 / MBK); b <= Math.floor(r2 / MBK); b++) {
    for (const m of MIDX.get(b) || []) if (m[0] <= r2 && m[2] >= r1 && m[1] <= c2 && m[3] >= c1) out.add(m);
  }
  return [...out];
}

function rowsCut(n) {
  const sh = cur();
  let v = Math.min(n, sh.rows);
  for (let pass = 0; pass < 100; pass++) {
    let grew = false;
    for (const m of sh.merges || []) if (m[0] < v && m[2] >= v) { v = Math.min(sh.rows, m[2] + 1); grew = true; }
    if (!grew) break;
  }
  return v;
}

function dvAt(r, c) {
  for (const d of cur().dv || []) {
    const q = d.r;
    if (q && r >= q[0] && r <= q[2] && c >= q[1] && c <= q[3]) return d;
  }
  return null;
}

function dispText(si, r, c) {
  const sh = S.sheet.sheets[si];
  const cell = sh && sh.cells[CK(r, c)];
  if (!cell) return '';
  return disp(cellVal(si, r, c), cell.s && cell.s.nf, cell.v);
}

// Starts a fresh recalculation pass: values are recomputed from the stored entries.
function newPass() {
  if (typeof CALC === 'undefined') return;
  if (CALC instanceof Map) CALC.clear();
  else CALC = Object.create(null);
}

// The filter's last row: the lowest row below its header with an entry in its columns, never past
// the last row of the range it was set on (rows under it, such as totals, stay out of it).
function afLast(sh) {
  const af = sh.af;
  if (!af) return -1;
  const end = Number.isInteger(af.r2) && af.r2 >= af.r ? af.r2 : Infinity;
  let last = af.r;
  for (const k of Object.keys(sh.cells)) {
    const r = CKR(k);
    const c = CKC(k);
    if (r > last && r <= end && c >= af.c1 && c <= af.c2) {
      const cell = sh.cells[k];
      if (cell && cell.v !== '' && cell.v != null) last = r;
    }
  }
  return last;
}

function computeFilter(sh, si) {
  const hid = new Set();
  const af = sh.af;
  if (!af || !af.crit) return hid;
  const cols = Object.keys(af.crit).map(Number).filter((c) => Array.isArray(af.crit[c]));
  if (!cols.length) return hid;
  newPass();
  const last = afLast(sh);
  const sets = cols.map((c) => [c, new Set(af.crit[c].map(String))]);
  for (let r = af.r + 1; r <= last; r++) {
    for (const [c, keep] of sets) {
      // Criteria hold texts cut as a loaded file's are, so a long value matches after a reload too.
      if (!keep.has(sanCut(dispText(si, r, c), 500))) { hid.add(r); break; }
    }
  }
  return hid;
}

// Which rows and columns are drawn besides the frozen ones, for the current scroll position.
function wantWin(pad, padC = pad) {
  const w = gridWrap();
  const z = ZOOM || 1;
  const st = w.scrollTop / z;
  const sl = w.scrollLeft / z;
  // A grid not on screen yet (drawn before its app is shown) is taken as large as it was last time
  // beside the window's size, or as large as the window.
  if (w.clientHeight) WRAPGAP = { h: window.innerHeight - w.clientHeight, w: window.innerWidth - w.clientWidth };
  const vh = (w.clientHeight || Math.max(HEADH * 2, window.innerHeight - WRAPGAP.h) || 600) / z;
  const vw = (w.clientWidth || Math.max(RHW * 2, window.innerWidth - WRAPGAP.w) || 1000) / z;
  const fh = rowY(GEO.frR);
  const fw = colX(GEO.frC);
  const lastR = GEO.rows - 1;
  const lastC = GEO.cols - 1;
  const r0 = Math.max(GEO.frR, rowAt(st + fh) - pad);
  const r1 = Math.min(lastR, rowAt(st + vh - HEADH) + pad);
  const c0 = Math.max(GEO.frC, colAt(sl + fw) - padC);
  const c1 = Math.min(lastC, colAt(sl + vw - RHW) + padC);
  return { r0, r1: Math.max(r0, r1), c0, c1: Math.max(c0, c1) };
}

// How much smaller than the window the grid's view was when last measured.
let WRAPGAP = { h: 0, w: 0 };

function winCovers(w) {
  return WIN && w.r0 >= WIN.r0 && w.r1 <= WIN.r1 && w.c0 >= WIN.c0 && w.c1 <= WIN.c1;
}

function ensureRows(n) {
  RN = Math.max(RN, Math.min(n, cur().rows));
}

// Scroll handling: at most once per animation frame, redraw only when the view left the window.
const lazyRows = oncePerFrame(() => gridScrolled());

function gridScrolled() {
  if (!GEO.sh || GEO.sh !== cur()) return;
  // A jump or a move across columns redraws a window with a small row margin; otherwise the
  // window follows vertically a few rows per frame, so no frame does much.
  const need = wantWin(0);
  if (!WIN || need.c0 < WIN.c0 || need.c1 > WIN.c1 || need.r0 < WIN.r0 || need.r1 > WIN.r1) {
    drawWin(wantWin(ROWSTEP, OVC), true);
  } else {
    const want = wantWin(OVR);
    const r0 = want.r0 < WIN.r0 ? Math.max(want.r0, WIN.r0 - ROWSTEP) : want.r0;
    const r1 = want.r1 > WIN.r1 ? Math.min(want.r1, WIN.r1 + ROWSTEP) : want.r1;
    if (r0 !== WIN.r0 || r1 !== WIN.r1) drawWin({ r0, r1, c0: WIN.c0, c1: WIN.c1 }, true);
  }
  if (GEO.frR || GEO.frC || editing) renderSel(true);
  // The rows beyond the view follow a step per frame until the margin is whole again.
  gridFillSoon();
}

function buildGrid() {
  const t = gridEl();
  if (!t || !S || !S.sheet) return;
  const sh = cur();
  for (const k of ['merges', 'cf', 'dv']) if (!Array.isArray(sh[k])) sh[k] = [];
  for (const k of ['rowH', 'hr', 'hc', 'ps', 'colW']) if (!sh[k] || typeof sh[k] !== 'object') sh[k] = {};
  indexMerges();
  FHID = histQuiet(() => computeFilter(sh, S.sheet.active));
  if (A.r >= sh.rows || A.c >= sh.cols) {
    A = { r: 0, c: 0 };
    SEL = { r1: 0, c1: 0, r2: 0, c2: 0 };
  }
  geoIndex();
  RN = rowsCut(Math.min(sh.rows, Math.max(ROWCH, A.r + 40)));
  t.style.zoom = ZOOM === 1 ? '' : String(ZOOM);
  t.classList.toggle('nogrid', S.sheet.nogrid === 1);
  shown = new Set();
  WIN = null;
  const w = gridWrap();
  // A view scrolled for an earlier sheet may lie past this one's end; the active cell comes into view.
  if (w.scrollTop > rowY(sh.rows) * ZOOM || w.scrollLeft > colX(sh.cols) * ZOOM) { w.scrollTop = 0; w.scrollLeft = 0; }
  ensure(A.r, A.c, true);
  // First the rows in view; the rows beyond them come a few per frame once these are on screen, so
  // the first display lays out and paints half the cells it used to.
  drawWin(wantWin(0, OVC));
  applyFreeze();
  if (typeof renderTabs === 'function') renderTabs();
  if (typeof renderSheetImgs === 'function') renderSheetImgs();
  requestAnimationFrame(() => renderSel());
  gridFillSoon();
}

// Draws the rows beyond the view (OVR on each side) a step per frame, after the first display.
let FILLWAIT = false;

function gridFillSoon() {
  if (FILLWAIT) return;
  FILLWAIT = true;
  requestAnimationFrame(() => setTimeout(() => { FILLWAIT = false; gridFill(); }, 0));
}

function gridFill() {
  if (!GEO.sh || GEO.sh !== cur() || !WIN || !gridEl() || !gridEl().isConnected) return;
  const w = gridWrap();
  // Not on screen (behind the home view): the rows come when the grid is scrolled or shown again.
  if (!w || !w.clientHeight) return;
  const want = wantWin(OVR);
  if (want.r0 >= WIN.r0 && want.r1 <= WIN.r1) return;
  gridScrolled();
  gridFillSoon();
}

// Repaints the drawn cells in a new pass; noStatus when the caller redraws the status line itself.
function refreshCells(noStatus) {
  if (!GEO.sh) return;
  if (GEO.sh !== cur() || GEO.rows !== cur().rows || GEO.cols !== cur().cols) { buildGrid(); return; }
  drawWin(WIN || wantWin(OVR, OVC));
  if (!noStatus && sheetShown()) histQuiet(sheetStatus);
}

function sheetChanged() {
  refreshCells(true);
  renderSel();
  persistSoon();
}

// After a change of styles alone: the cells are repainted, while the selection's figures in the
// status line (sums over a possibly large selection) stay as they are.
function sheetRestyled() {
  if (!GEO.sh || GEO.sh !== cur() || GEO.rows !== cur().rows || GEO.cols !== cur().cols) { sheetChanged(); return; }
  drawWin(WIN || wantWin(OVR, OVC));
  renderSel(true);
  updSheetTb();
  const n = norm();
  if (n.r1 === n.r2 && n.c1 === n.c2 && sheetShown()) histQuiet(sheetStatus);
  persistSoon();
}

// Draws the table for window w: header, frozen rows, spacer, window rows, spacer.
// Draws window w; scrolling passes moved = true, which lets rows still in view stay as they are.
function drawWin(w, moved) {
  histQuiet(() => drawWinNow(w, moved));
}

function drawWinNow(w, moved) {
  const t = gridEl();
  const sh = cur();
  const old = WIN;
  WIN = w;
  // A repaint recomputes from the stored entries; a scroll keeps this pass's values and rule
  // statistics, which no scroll can change.
  if (!moved) {
    newPass();
    CFC = new Map();
  }
  const ctx = winCtx(sh, w);
  // A vertical move with the same columns keeps the rows still in view and adds only the new ones.
  if (moved && old && old.c0 === w.c0 && old.c1 === w.c1 && w.r0 <= old.r1 && w.r1 >= old.r0 && t.tBodies[0] &&
      !mergesIn(Math.min(w.r0, old.r0), 0, Math.max(w.r1, old.r1), GEO.cols - 1).length) {
    shiftRows(t, ctx, old, w);
    // The header stays as drawn; the rows and spacers are now the new window's, so the next edit
    // can still replace only the rows it changed.
    if (WINTEXT.table === t && WINTEXT.head !== null) WINTEXT.frame = winFrame(WINTEXT.head, ctx);
    return;
  }
  const { cols, nFrozenCols, rows, nFrozenRows } = ctx;
  const out = [];
  out.push('<colgroup><col style="width:' + RHW + 'px">');
  const colHtml = (c) => '<col style="width:' + colWd(sh, c) + 'px">';
  for (let i = 0; i < nFrozenCols; i++) out.push(colHtml(cols[i]));
  out.push('<col style="width:' + ctx.leftW + 'px">');
  for (let i = nFrozenCols; i < cols.length; i++) out.push(colHtml(cols[i]));
  out.push('<col style="width:' + ctx.rightW + 'px"></colgroup>');
  // Header row.
  out.push('<thead><tr class="hd"><th class="cnr"></th>');
  const headTh = (c) => {
    const hl = ctx.selCols && c >= ctx.sel.c1 && c <= ctx.sel.c2 ? ' hl' : '';
    const fz = ctx.fzLeft.has(c) ? ';left:' + ctx.fzLeft.get(c) + 'px' : '';
    return '<th class="ch' + (ctx.fzLeft.has(c) ? ' fzc' : '') + (c === GEO.lastFzC ? ' fze' : '') + hl + '" data-c="' + c + '" style="width:' + colWd(sh, c) + 'px' + fz + '">' + COLN(c) + '<i class="rs"></i></th>';
  };
  for (let i = 0; i < nFrozenCols; i++) out.push(headTh(cols[i]));
  out.push('<th class="csp" style="width:' + ctx.leftW + 'px"></th>');
  for (let i = nFrozenCols; i < cols.length; i++) out.push(headTh(cols[i]));
  out.push('<th class="csp" style="width:' + ctx.rightW + 'px"></th></tr></thead><tbody>');
  ROWCOLS = new Map();
  const painted = new Set();
  // Each row's text, kept without its header's selection tint (headTint sets that on drawn rows).
  const rowText = new Map();
  const row = (r) => {
    const o = [];
    rowHtml(ctx, r, o, painted);
    const h = o.join('');
    rowText.set(r, h.replace(ROWTINT, '$1'));
    return h;
  };
  for (let i = 0; i < nFrozenRows; i++) out.push(row(rows[i]));
  out.push(spacerHtml('tsp', ctx.topH, ctx.ncol));
  for (let i = nFrozenRows; i < rows.length; i++) out.push(row(rows[i]));
  out.push(spacerHtml('bsp', ctx.botH, ctx.ncol));
  out.push('</tbody>');
  let width = RHW + ctx.leftW + ctx.rightW;
  for (const c of cols) width += colWd(sh, c);
  t.style.width = width + 'px';
  shown = painted;
  // The header's selection tint is left out: headTint sets it on the drawn header.
  const head = out.slice(0, out.length - rows.length - 3).join('').replace(/ hl"/g, '"');
  const frame = winFrame(head, ctx);
  // The same window again (an edit, a restyle): only rows that look different are replaced, so
  // the engine lays out and paints those rows instead of the whole table.
  if (!moved && WINTEXT.table === t && WINTEXT.frame === frame && redrawRows(t, rowText)) {
    headTint(ctx.sel);
    return;
  }
  t.innerHTML = out.join('');
  WINTEXT = { table: t, head, frame };
  ROWEL = new Map();
  for (const tr of t.tBodies[0].rows) {
    const th = tr.firstElementChild;
    if (th && th.tagName === 'TH') {
      const r = +th.dataset.r;
      ROWEL.set(r, tr);
      ROWTEXT.set(tr, rowText.get(r));
    }
  }
}

// What a drawn window is apart from its rows' contents: header, spacers and which rows.
function winFrame(head, ctx) {
  return head + '|' + spacerHtml('tsp', ctx.topH, ctx.ncol) + spacerHtml('bsp', ctx.botH, ctx.ncol) + '|' + ctx.rows.join(',');
}

// Replaces the drawn rows whose text changed; false (nothing touched) when the drawn rows are not
// the ones expected.
function redrawRows(t, rowText) {
  const body = t.tBodies[0];
  if (!body || ROWEL.size !== rowText.size) return false;
  for (const [r] of rowText) {
    const tr = ROWEL.get(r);
    if (!tr || tr.parentNode !== body || !ROWTEXT.has(tr)) return false;
  }
  const tpl = document.createElement('template');
  for (const [r, h] of rowText) {
    const tr = ROWEL.get(r);
    if (ROWTEXT.get(tr) === h) continue;
    // Drawn untinted: the caller tints the header cells.
    tpl.innerHTML = '<table><tbody>' + h + '</tbody></table>';
    const fresh = tpl.content.querySelector('tbody').rows[0];
    tr.replaceWith(fresh);
    ROWEL.set(r, fresh);
    ROWTEXT.set(fresh, h);
  }
  return true;
}

function spacerHtml(cls, h, ncol) {
  return '<tr class="rsp ' + cls + '" style="height:' + h + 'px' + (h > 0 ? '' : ';display:none') + '"><td colspan="' + ncol + '"></td></tr>';
}

// What drawing a window needs: its rows and columns, frozen offsets, spacer sizes, merge pieces.
function winCtx(sh, w) {
  const si = S.sheet.active;
  const cols = [];
  for (let c = 0; c < GEO.frC; c++) if (!hidC(sh, c)) cols.push(c);
  const nFrozenCols = cols.length;
  for (let c = w.c0; c <= w.c1; c++) if (!hidC(sh, c)) cols.push(c);
  const rows = [];
  for (let r = 0; r < GEO.frR; r++) if (!hidR(sh, r)) rows.push(r);
  const nFrozenRows = rows.length;
  for (let r = w.r0; r <= w.r1; r++) if (!hidR(sh, r)) rows.push(r);
  GEO.lastFzR = nFrozenRows ? rows[nFrozenRows - 1] : -1;
  GEO.lastFzC = nFrozenCols ? cols[nFrozenCols - 1] : -1;
  const fzTop = new Map();
  for (let i = 0; i < nFrozenRows; i++) fzTop.set(rows[i], HEADH + rowY(rows[i]));
  const fzLeft = new Map();
  for (let i = 0; i < nFrozenCols; i++) fzLeft.set(cols[i], RHW + colX(cols[i]));
  const sel = norm();
  const af = sh.af;
  const span = new Map();
  const covered = new Set();
  const holes = new Map();
  const regionsR = [rows.slice(0, nFrozenRows), rows.slice(nFrozenRows)];
  const regionsC = [cols.slice(0, nFrozenCols), cols.slice(nFrozenCols)];
  for (const rr of regionsR) {
    if (!rr.length) continue;
    for (const cc of regionsC) {
      if (!cc.length) continue;
      for (const m of mergesIn(rr[0], cc[0], rr[rr.length - 1], cc[cc.length - 1])) {
        const mr = rr.filter((r) => r >= m[0] && r <= m[2]);
        const mc = cc.filter((c) => c >= m[1] && c <= m[3]);
        if (!mr.length || !mc.length) continue;
        const anchorIn = mr[0] === m[0] && mc[0] === m[1];
        let w = 0;
        let h = 0;
        for (const c of mc) w += colWd(sh, c);
        for (const r of mr) h += rowHt(sh, r);
        span.set(mr[0] + ',' + mc[0], { rs: mr.length, cs: mc.length, m, anchorIn, w, h });
        for (const r of mr) for (const c of mc) if (r !== mr[0] || c !== mc[0]) covered.add(r + ',' + c);
        // Rows under the anchor keep the merge's width free with one empty, hidden cell.
        for (const r of mr.slice(1)) holes.set(r + ',' + mc[0], w);
      }
    }
  }
  return {
    sh, si, cols, nFrozenCols, rows, nFrozenRows, fzTop, fzLeft, sel, span, covered, holes,
    selCols: sel.c2 - sel.c1 <= 300, selRows: sel.r2 - sel.r1 <= 500,
    af, crit: (af && af.crit) || {}, ncol: cols.length + 3,
    leftW: colX(w.c0) - colX(GEO.frC), rightW: colX(GEO.cols) - colX(w.c1 + 1),
    topH: rowY(w.r0) - rowY(GEO.frR), botH: rowY(GEO.rows) - rowY(w.r1 + 1),
  };
}

function rowHtml(ctx, r, out, painted) {
  const { sh, si, cols, nFrozenCols, sel, af } = ctx;
  const h = rowHt(sh, r);
  const map = [-1];
  const hl = ctx.selRows && r >= sel.r1 && r <= sel.r2 ? ' class="hl"' : '';
  const top = ctx.fzTop.get(r);
  const fz = top !== undefined;
  out.push('<tr' + (fz ? ' class="fzr' + (r === GEO.lastFzR ? ' fzl' : '') + '"' : '') + ' style="height:' + h + 'px' +
    (fz ? ';top:' + top + 'px' : '') + '"><th data-r="' + r + '"' + hl + '>' + (r + 1) + '</th>');
  const cell = (c) => {
    const k = r + ',' + c;
    if (ctx.covered.has(k)) {
      const hole = ctx.holes.get(k);
      if (hole !== undefined) {
        map.push(-1);
        out.push('<td class="mh" style="width:' + hole + 'px' + (ctx.fzLeft.has(c) ? ';left:' + ctx.fzLeft.get(c) + 'px' : '') + '"></td>');
      }
      return;
    }
    map.push(c);
    out.push(cellHtml(sh, si, r, c, ctx.span.get(k), top, ctx.fzLeft.get(c), af && r === af.r && c >= af.c1 && c <= af.c2 ? ctx.crit : null));
    if (painted) painted.add(k);
  };
  for (let i = 0; i < nFrozenCols; i++) cell(cols[i]);
  out.push('<td class="csp" style="width:' + ctx.leftW + 'px"></td>');
  map.push(-1);
  for (let i = nFrozenCols; i < cols.length; i++) cell(cols[i]);
  out.push('<td class="csp" style="width:' + ctx.rightW + 'px"></td></tr>');
  map.push(-1);
  ROWCOLS.set(r, map);
}

// Moves the drawn rows from window a to window b (same columns, overlapping rows).
function shiftRows(t, ctx, a, b) {
  const body = t.tBodies[0];
  for (const [r, tr] of [...ROWEL]) {
    if (r >= GEO.frR && (r < b.r0 || r > b.r1)) {
      tr.remove();
      ROWEL.delete(r);
      ROWCOLS.delete(r);
    }
  }
  const sh = ctx.sh;
  const make = (from, to) => {
    const texts = [];
    const list = [];
    for (let r = from; r <= to; r++) {
      if (hidR(sh, r)) continue;
      const o = [];
      rowHtml(ctx, r, o, null);
      texts.push(o.join(''));
      list.push(r);
    }
    if (!list.length) return null;
    const tpl = document.createElement('template');
    tpl.innerHTML = '<table><tbody>' + texts.join('') + '</tbody></table>';
    const frag = document.createDocumentFragment();
    const trs = [...tpl.content.querySelector('tbody').rows];
    trs.forEach((tr, i) => {
      ROWEL.set(list[i], tr);
      // Kept without the header's selection tint, as a full drawing keeps it.
      ROWTEXT.set(tr, texts[i].replace(ROWTINT, '$1'));
      frag.appendChild(tr);
    });
    return frag;
  };
  const tsp = body.querySelector('tr.tsp');
  const bsp = body.querySelector('tr.bsp');
  if (b.r0 < a.r0) {
    const f = make(b.r0, Math.min(a.r0 - 1, b.r1));
    if (f) tsp.after(f);
  }
  if (b.r1 > a.r1) {
    const f = make(Math.max(a.r1 + 1, b.r0), b.r1);
    if (f) bsp.before(f);
  }
  for (const [sp, h] of [[tsp, ctx.topH], [bsp, ctx.botH]]) {
    sp.style.height = h + 'px';
    sp.style.display = h > 0 ? '' : 'none';
  }
}

// The table cell element of (r, c), drawing its part of the sheet first when it is not in view.
function td(r, c) {
  const sh = cur();
  if (r < 0 || c < 0 || r >= sh.rows || c >= sh.cols) return null;
  let tr = ROWEL.get(r);
  let map = ROWCOLS.get(r);
  if (!tr || !map || map.indexOf(c) < 0) {
    if (hidR(sh, r) || hidC(sh, c)) return null;
    ensure(r, c);
    if (!winHas(r, c)) drawWin(wantWin(OVR, OVC));
    tr = ROWEL.get(r);
    map = ROWCOLS.get(r);
    if (!tr || !map) return null;
  }
  const i = map.indexOf(c);
  return i < 0 ? null : tr.cells[i];
}

function winHas(r, c) {
  if (!WIN) return false;
  const inR = r < GEO.frR || (r >= WIN.r0 && r <= WIN.r1);
  const inC = c < GEO.frC || (c >= WIN.c0 && c <= WIN.c1);
  return inR && inC;
}

function visTd(r, c) {
  const m = mAt(r, c);
  return m ? td(m[0], m[1]) : td(r, c);
}

// Pixel rectangle of a range in scroll coordinates (frozen parts where they show now).
function rectOf(r1, c1, r2, c2) {
  const sh = cur();
  if (!GEO.sh || r1 < 0 || c1 < 0 || r1 >= sh.rows || c1 >= sh.cols) return null;
  r2 = Math.min(r2, sh.rows - 1);
  c2 = Math.min(c2, sh.cols - 1);
  const z = ZOOM || 1;
  const w = gridWrap();
  let y1 = (HEADH + rowY(r1)) * z;
  let y2 = (HEADH + rowY(r2 + 1)) * z;
  let x1 = (RHW + colX(c1)) * z;
  let x2 = (RHW + colX(c2 + 1)) * z;
  if (r1 < GEO.frR) {
    y1 += w.scrollTop;
    y2 = r2 < GEO.frR ? y2 + w.scrollTop : Math.max(y2, (HEADH + rowY(GEO.frR)) * z + w.scrollTop);
  }
  if (c1 < GEO.frC) {
    x1 += w.scrollLeft;
    x2 = c2 < GEO.frC ? x2 + w.scrollLeft : Math.max(x2, (RHW + colX(GEO.frC)) * z + w.scrollLeft);
  }
  return { x: x1, y: y1, w: x2 - x1, h: y2 - y1 };
}

// Scrolls a cell into view, clear of the header row, the row headers and the frozen panes.
function ensure(r, c, noDraw) {
  const w = gridWrap();
  const sh = cur();
  if (!w || r < 0 || c < 0 || r >= sh.rows || c >= sh.cols) return;
  const z = ZOOM || 1;
  const m = mAt(r, c) || [r, c, r, c];
  if (r >= GEO.frR) {
    const top = (HEADH + rowY(m[0])) * z;
    const bot = (HEADH + rowY(m[2] + 1)) * z;
    const clear = (HEADH + 2 + rowY(GEO.frR)) * z;
    if (top - w.scrollTop < clear) w.scrollTop = Math.max(0, top - clear);
    else if (bot - w.scrollTop > w.clientHeight - 2) w.scrollTop = bot - w.clientHeight + 2;
  }
  if (c >= GEO.frC) {
    const left = (RHW + colX(m[1])) * z;
    const right = (RHW + colX(m[3] + 1)) * z;
    const clear = (RHW + 1 + colX(GEO.frC)) * z;
    if (left - w.scrollLeft < clear) w.scrollLeft = Math.max(0, left - clear);
    else if (right - w.scrollLeft > w.clientWidth - 2) w.scrollLeft = right - w.clientWidth + 2;
  }
  if (noDraw) return;
  const need = wantWin(0);
  if (!winCovers(need)) drawWin(wantWin(OVR, OVC));
}

// Sheet cell under a point of the view. Over the headers: null, or with clamp the first row or
// column in view (for drags that continue over the headers).
function gridPointCell(x, y, clamp) {
  const w = gridWrap();
  const b = w.getBoundingClientRect();
  const z = ZOOM || 1;
  let px = (x - b.left) / z;
  let py = (y - b.top) / z;
  if (clamp) {
    px = Math.max(RHW, px);
    py = Math.max(HEADH, py);
  } else if (px < RHW || py < HEADH) {
    return null;
  }
  const st = w.scrollTop / z;
  const sl = w.scrollLeft / z;
  const fh = rowY(GEO.frR);
  const fw = colX(GEO.frC);
  const ry = py - HEADH < fh ? py - HEADH : py - HEADH + st;
  const cx = px - RHW < fw ? px - RHW : px - RHW + sl;
  return { r: rowAt(ry), c: colAt(cx) };
}

const hitCell = (x, y) => gridPointCell(x, y, false);
const hitAny = (x, y) => gridPointCell(x, y, true);
