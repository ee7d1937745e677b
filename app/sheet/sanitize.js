// Repairs a workbook that comes from storage or a file: every field is checked, clamped or
// dropped, never reported. The work-state loader calls sanitizeSheet for the sheet block.

const SAN_NF = ['n0', 'n2', 'rp', 'pct', 'date', 'dlong', 'time', 'txt'];
const SAN_AL = ['left', 'center', 'right', 'justify'];
const SAN_VA = ['top', 'middle', 'bottom'];
const SAN_CF = ['gt', 'lt', 'ge', 'le', 'eq', 'ne', 'bt', 'tx', 'dup', 'uniq', 'top', 'bot', 'avgA', 'avgB',
  'blank', 'nblank', 'bar', 'scale'];
// Only the lengths a colour can have when drawn (3, 4, 6 or 8 digits).
const SAN_COLOR = /^#(?:[0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;
const SAN_IMG = /^data:image\/(?:png|jpg|jpeg|gif);base64,[A-Za-z0-9+/=]*$/i;

const sanIsObj = (o) => o !== null && typeof o === 'object' && !Array.isArray(o);
const sanClamp = (v, lo, hi, d) => {
  const n = Math.round(Number(v));
  return Number.isFinite(n) && v !== null && v !== '' && typeof v !== 'boolean' ? Math.min(hi, Math.max(lo, n)) : d;
};
// The same without rounding, for values kept to a fraction (page margins in tenths of a mm).
const sanClampNum = (v, lo, hi, d) => {
  const n = Number(v);
  return Number.isFinite(n) && v !== null && v !== '' && typeof v !== 'boolean' ? Math.min(hi, Math.max(lo, n)) : d;
};
const sanCut = (v, n) => String(v).slice(0, n);
const sanNatural = (v) => Number.isInteger(v) && v >= 0;
const sanRect = (r) => Array.isArray(r) && r.length === 4 && r.every(sanNatural) && r[2] >= r[0] && r[3] >= r[1];

// Keys of digits only, each value passed through fix (undefined drops it).
function sanDigitMap(o, fix) {
  const out = {};
  if (!sanIsObj(o)) return out;
  for (const k of Object.keys(o)) {
    if (!/^\d+$/.test(k)) continue;
    const v = fix(o[k]);
    if (v !== undefined) out[k] = v;
  }
  return out;
}

function sanBorders(st) {
  const src = sanIsObj(st.bo) ? st.bo : st.bd ? BD_ALL : null;
  if (!src) return null;
  const out = {};
  for (const side of ['t', 'b', 'l', 'r']) if ([1, 2, 3, 4].includes(src[side])) out[side] = src[side];
  return Object.keys(out).length ? out : null;
}

function sanStyle(st) {
  if (!sanIsObj(st)) return null;
  const out = {};
  for (const k of ['b', 'i', 'u', 'st', 'wr']) if (st[k]) out[k] = 1;
  for (const k of ['c', 'bg']) if (typeof st[k] === 'string' && SAN_COLOR.test(st[k])) out[k] = st[k];
  if (SAN_AL.includes(st.al)) out.al = st.al;
  if (SAN_VA.includes(st.va)) out.va = st.va;
  if (SAN_NF.includes(st.nf)) out.nf = st.nf;
  if (st.fs) {
    const n = Number(st.fs);
    out.fs = Number.isFinite(n) && typeof st.fs !== 'boolean' ? Math.min(409, Math.max(6, n)) : 11;
  }
  if (typeof st.ff === 'string' && /^[A-Za-z0-9_ .-]{1,40}$/.test(st.ff)) out.ff = st.ff;
  const bo = sanBorders(st);
  if (bo) out.bo = bo;
  return Object.keys(out).length ? out : null;
}

// A short text read by JSON.parse may be one the engine keeps in its string table (as it does
// with keys); a copy of its own is not, and so costs nothing at each garbage collection.
function sanOwnText(t) {
  return t.length > 1 && t.length <= 12 ? (' ' + t).slice(1) : t;
}

// The cells of a sheet, under number keys, from their stored "row,column" form (or from a map
// already under number keys); cells past the workbook's limits are not kept.
function sanCells(cells, out = {}) {
  if (!sanIsObj(cells)) return out;
  for (const t of Object.keys(cells)) {
    let k = cellKeyOf(t);
    if (k < 0 && /^\d{1,9}$/.test(t) && CKR(t) < ROWS_MAX && CKC(t) < COLS_MAX) k = Number(t);
    if (k < 0) continue;
    const src = sanIsObj(cells[t]) ? cells[t] : {};
    const cell = { v: src.v === null || src.v === undefined ? '' : sanOwnText(String(src.v)) };
    const s = sanStyle(src.s);
    if (s) cell.s = s;
    if (typeof src.n === 'string' && src.n !== '') cell.n = src.n.slice(0, 5000);
    if (src.e === 1 && ERR_CODE.test(cell.v)) cell.e = 1;
    sanArray(src, cell);
    out[k] = cell;
  }
  return out;
}

// An array formula's range on its anchor ([rows, columns], with the result a file kept), and the
// offset to the anchor on its other cells.
function sanArray(src, cell) {
  const ar = src.ar;
  if (Array.isArray(ar) && ar.length === 2 && ar.every((x) => Number.isInteger(x) && x >= 1 && x <= 1000000) && ar[0] * ar[1] <= 500000) {
    cell.ar = [ar[0], ar[1]];
    if (typeof src.av === 'string') cell.av = src.av.slice(0, 32767);
    return;
  }
  const ao = src.ao;
  if (Array.isArray(ao) && ao.length === 2 && ao.every(sanNatural) && ao[0] < 1000000 && ao[1] < 1000000 && ao[0] + ao[1] > 0) cell.ao = [ao[0], ao[1]];
}

function sanStyleCF(st) {
  const out = {};
  if (!sanIsObj(st)) return out;
  if (typeof st.bg === 'string' && SAN_COLOR.test(st.bg)) out.bg = st.bg;
  if (typeof st.c === 'string' && SAN_COLOR.test(st.c)) out.c = st.c;
  if (st.b) out.b = 1;
  return out;
}

function sanChart(ch) {
  if (!sanIsObj(ch) || !sanIsObj(ch.R)) return undefined;
  const R = ch.R;
  const extra = typeof chExtra === 'function' ? chExtra(ch) : sanChartExtra(ch);
  return { R: { si: sanClamp(R.si, 0, 199, 0), r1: sanClamp(R.r1, 0, 99999, 0), c1: sanClamp(R.c1, 0, 999, 0),
    r2: sanClamp(R.r2, 0, 99999, 0), c2: sanClamp(R.c2, 0, 999, 0) }, ...extra,
  title: sanCut(ch.title === undefined || ch.title === null ? '' : ch.title, 200), by: ch.by === 'row' ? 'row' : 'col', sig: '' };
}

// The chart's own fields, for when the chart code is not part of this build.
function sanChartExtra(o) {
  const types = typeof CHT_OK !== 'undefined' ? CHT_OK : ['bar', 'sbar', 'hbar', 'line', 'area', 'pie', 'radar'];
  const out = { type: types.includes(o.type) ? o.type : 'bar', xt: sanCut(o.xt == null ? '' : o.xt, 80),
    yt: sanCut(o.yt == null ? '' : o.yt, 80) };
  if (Array.isArray(o.sn) && o.sn.some((x) => x !== null && x !== undefined && x !== '')) {
    out.sn = o.sn.slice(0, 50).map((x) => (x === null || x === undefined || x === '' ? null : sanCut(x, 80)));
  }
  return out;
}

function sanImage(im) {
  if (!sanIsObj(im) || typeof im.src !== 'string' || !SAN_IMG.test(im.src)) return null;
  let id = typeof im.id === 'string' ? im.id.replace(/[^A-Za-z0-9_-]/g, '').slice(0, 40) : '';
  if (!id) id = typeof uid === 'function' ? uid() : Math.random().toString(36).slice(2, 9);
  const out = { id, src: im.src, r: sanClamp(im.r, 0, 99999, 0), c: sanClamp(im.c, 0, 999, 0),
    dx: sanClamp(im.dx, 0, 5000, 0), dy: sanClamp(im.dy, 0, 5000, 0), w: sanClamp(im.w, 8, 5000, 100),
    h: sanClamp(im.h, 8, 5000, 100) };
  const ch = sanChart(im.ch);
  if (ch) out.ch = ch;
  return out;
}

function sanPageSetup(ps) {
  if (!sanIsObj(ps) || !Object.keys(ps).length) return {};
  return { sz: ['A4', 'F4', 'A5', 'Letter', 'Legal'].includes(ps.sz) ? ps.sz : 'A4', or: ps.or === 'l' ? 'l' : 'p',
    fit: ps.fit === 'w' || ps.fit === 'p' ? ps.fit : '', rep: sanClamp(ps.rep, 0, 50, 0), grid: ps.grid ? 1 : 0,
    ctr: ps.ctr ? 1 : 0, mt: sanClampNum(ps.mt, 0, 80, 19), mb: sanClampNum(ps.mb, 0, 80, 19),
    ml: sanClampNum(ps.ml, 0, 80, 18), mr: sanClampNum(ps.mr, 0, 80, 18) };
}

function sanSheet(src, pos) {
  const o = sanIsObj(src) ? src : {};
  const name = (typeof o.name === 'string' ? o.name : '').replace(/[[\]:*?/\\]/g, '').slice(0, 31);
  const sh = newSheet(name || 'Lembar' + (pos + 1));
  sh.rows = sanClamp(o.rows, 1000, ROWS_MAX, 1000);
  sh.cols = sanClamp(o.cols, 130, COLS_MAX, 130);
  sh.colW = sanDigitMap(o.colW, (v) => sanClamp(v, 20, 2000, 100));
  sh.rowH = sanDigitMap(o.rowH, (v) => sanClamp(v, 8, 800, 24));
  sh.cells = sanCells(o.cells);
  sh.hr = sanDigitMap(o.hr, (v) => (v ? 1 : undefined));
  sh.hc = sanDigitMap(o.hc, (v) => (v ? 1 : undefined));
  const af = o.af;
  if (sanIsObj(af) && Number.isInteger(af.r) && Number.isInteger(af.c1) && Number.isInteger(af.c2) && af.c2 >= af.c1) {
    sh.af = { r: af.r, c1: af.c1, c2: af.c2, crit: sanDigitMap(af.crit, (l) =>
      (Array.isArray(l) ? l.slice(0, 5000).map((x) => sanCut(x, 500)) : undefined)) };
    if (Number.isInteger(af.r2) && af.r2 >= af.r) sh.af.r2 = af.r2;
  }
  if (Array.isArray(o.cf)) {
    sh.cf = o.cf.slice(0, 200).filter((x) => sanIsObj(x) && sanRect(x.r) && (typeof CFTYPES !== 'undefined' ? CFTYPES : SAN_CF).includes(x.t)).map((x) => ({
      r: x.r.slice(), t: x.t, a: sanCut(x.a === undefined || x.a === null ? '' : x.a, 200),
      b: sanCut(x.b === undefined || x.b === null ? '' : x.b, 200), st: sanStyleCF(x.st) }));
  }
  if (Array.isArray(o.dv)) {
    sh.dv = o.dv.slice(0, 200).filter((x) => sanIsObj(x) && sanRect(x.r) && Array.isArray(x.l))
      .map((x) => ({ r: x.r.slice(), l: x.l.slice(0, 500).map((e) => sanCut(e, 200)) }));
  }
  if (Array.isArray(o.imgs)) {
    const imgs = o.imgs.slice(0, 50).map(sanImage).filter(Boolean);
    if (imgs.length) sh.imgs = imgs;
  }
  sh.ps = sanPageSetup(o.ps);
  if (Array.isArray(o.merges)) {
    sh.merges = o.merges.slice(0, 5000).filter((m) => sanRect(m) && m[2] < sh.rows && m[3] < sh.cols &&
      (m[2] - m[0] + 1) * (m[3] - m[1] + 1) <= 100000).map((m) => m.slice());
  }
  if (sanIsObj(o.frz)) {
    const r = sanClamp(o.frz.r, 0, 200, 0);
    const c = sanClamp(o.frz.c, 0, 50, 0);
    if (r || c) sh.frz = { r, c };
  }
  return sh;
}

function sanitizeSheet(wb) {
  const o = sanIsObj(wb) ? wb : {};
  const out = { title: sanCut(o.title === undefined || o.title === null ? '' : o.title, 200), sheets: [], active: 0 };
  if (typeof o.file === 'string' && o.file.length < 4096) out.file = o.file;
  const list = Array.isArray(o.sheets) ? o.sheets.slice(0, SHEETS_MAX) : [];
  out.sheets = list.length ? list.map(sanSheet) : [newSheet('Lembar1')];
  out.active = sanClamp(o.active, 0, out.sheets.length - 1, 0);
  if (o.nogrid === 1) out.nogrid = 1;
  return out;
}
