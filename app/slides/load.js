// Load rules of a deck from outside the editor (stored work, project files, the slide reader):
// every field is checked, clamped or dropped, and never throws on bad content.

const DECK_EL_TYPES = ['text', 'shape', 'img', 'line', 'tbl'];
const DECK_TXT_AL = ['left', 'center', 'right', 'justify'];
const DECK_TBL_AL = ['left', 'center', 'right'];
const DECK_VAS = ['top', 'middle', 'bottom'];
// Load limits; the editor keeps within them so that nothing is cut when the deck comes back.
const DECK_MAX_SLIDES = 500;
const DECK_MAX_ROWS = 50;
const DECK_MAX_COLS = 20;

const ldObj = (v) => v != null && typeof v === 'object' && !Array.isArray(v);
const ldText = (v) => (v == null ? '' : typeof v === 'string' ? v : typeof v === 'object' ? '' : String(v));
const ldNum = (v, lo, hi, d) => Math.min(hi, Math.max(lo, NUM(v, d)));
const ldOne = (v, list, d) => (list.includes(v) ? v : d);

// Text the cleaner would give back unchanged: no markup, only the entities it writes itself, and
// nothing the HTML parser drops or rewrites (leading white space, NUL, CR, no-break spaces).
const DECK_PLAIN = /^(?:[^<>&\u0000\t\n\f\r \u00a0\ufeff]|&(?:amp|lt|gt);)(?:[^<>&\u0000\r\u00a0]|&(?:amp|lt|gt);)*$/;

// Rich text from outside always passes the page's one cleaner (plain text needs no parsing: a
// table of 1,000 cells would otherwise parse 1,000 documents).
function deckRichText(v) {
  const h = ldText(v);
  if (!h) return '';
  if (DECK_PLAIN.test(h)) return h;
  if (typeof cleanHTML === 'function') return cleanHTML(h);
  const box = document.createElement('div');
  box.textContent = new DOMParser().parseFromString(h, 'text/html').body.textContent || '';
  return box.innerHTML;
}

function deckFontName(v) {
  const f = ldText(v).replace(/["\\<>;{}]/g, '').slice(0, 60).trim();
  return f || null;
}

function deckSanEl(o, ids) {
  if (!ldObj(o)) return null;
  const t = ldOne(o.t, DECK_EL_TYPES, 'text');
  let id = ldText(o.id).replace(/[^A-Za-z0-9_-]/g, '').slice(0, 20);
  while (!id || ids.has(id)) id = uid();
  ids.add(id);
  const e = { id, t, x: NUM(o.x, 0), y: NUM(o.y, 0) };
  if (t === 'line') {
    e.w = ldNum(o.w, -5000, 5000, 100);
    e.h = ldNum(o.h, -5000, 5000, 0);
  } else {
    e.w = ldNum(o.w, 1, 5000, 100);
    e.h = ldNum(o.h, 1, 5000, 50);
  }
  const rot = ((Math.round(NUM(o.rot, 0)) % 360) + 360) % 360;
  if (rot) e.rot = rot;
  const op = NUM(o.op, 1);
  if (op < 1) e.op = Math.max(0.05, op);
  if (o.sh) e.sh = 1;
  const ln = COLOR(o.ln);
  if (ln) e.ln = ln;
  if (o.lw != null) e.lw = ldNum(o.lw, 0.5, 30, 2);
  if (o.ld === 'dash' || o.ld === 'dot') e.ld = o.ld;
  if (ldObj(o.an) && Object.prototype.hasOwnProperty.call(ANIMS, o.an.t)) e.an = { t: o.an.t, o: NUM(o.an.o, 1) };
  if (t === 'text' || t === 'shape') {
    e.html = deckRichText(o.html);
    e.fs = ldNum(o.fs, 6, 300, 24);
    e.b = o.b ? 1 : 0;
    e.al = ldOne(o.al, DECK_TXT_AL, 'left');
    if (o.ph != null) e.ph = ldText(o.ph);
    const ff = deckFontName(o.ff);
    if (ff) e.ff = ff;
    if (o.nw) e.nw = 1;
    if (DECK_VAS.includes(o.va)) e.va = o.va;
    if (o.lh != null) e.lh = ldNum(o.lh, 0.8, 3, 1.25);
    e.fill = COLOR(o.fill);
    const c = COLOR(o.c);
    if (c) e.c = c;
    if (t === 'shape') {
      e.shape = Object.prototype.hasOwnProperty.call(SHP, o.shape) ? o.shape : 'rect';
      if (o.nf) e.nf = 1;
    }
  } else if (t === 'img') {
    const src = picIntern(o.src);
    if (!src || src.startsWith(PIC_REF)) return null;
    e.src = src;
    if (o.fit === 'cover' || o.fit === 'fill') e.fit = o.fit;
    if (o.fh) e.fh = 1;
    if (o.rad != null) e.rad = ldNum(o.rad, 0, 500, 0);
  } else if (t === 'line') {
    if (o.ae) e.ae = 1;
    if (o.as) e.as = 1;
  } else {
    const rows = (Array.isArray(o.cells) ? o.cells : []).filter(Array.isArray).slice(0, DECK_MAX_ROWS)
      .map((r) => r.slice(0, DECK_MAX_COLS).map(deckRichText));
    const width = Math.max(1, ...rows.map((r) => r.length));
    for (const r of rows) while (r.length < width) r.push('');
    e.cells = rows.length ? rows : [['']];
    e.hdr = o.hdr === 0 ? 0 : 1;
    e.band = o.band === 0 ? 0 : 1;
    e.fs = ldNum(o.fs, 6, 200, 18);
    e.al = ldOne(o.al, DECK_TBL_AL, 'left');
    const fill = COLOR(o.fill), c = COLOR(o.c), ff = deckFontName(o.ff);
    if (fill) e.fill = fill;
    if (c) e.c = c;
    if (ff) e.ff = ff;
  }
  return e;
}

function deckSanSlide(o, ids) {
  if (!ldObj(o)) return null;
  const s = { bg: COLOR(o.bg), notes: ldText(o.notes), els: [] };
  if (Array.isArray(o.els)) for (const x of o.els) {
    const e = deckSanEl(x, ids);
    if (e) s.els.push(e);
  }
  if (o.tr && typeof o.tr === 'string' && Object.prototype.hasOwnProperty.call(TRANS, o.tr)) s.tr = o.tr;
  if (o.hid === 1 || o.hid === true) s.hid = 1;
  return s;
}

// The deck block of the work-state validator.
function sanitizeDeck(o) {
  if (!ldObj(o)) o = {};
  const d = {};
  if (typeof o.file === 'string' && o.file.length < 4096) d.file = o.file;
  d.title = ldText(o.title).slice(0, 200);
  d.theme = ldNum(Math.round(NUM(o.theme, 0)), 0, THEMES.length - 1, 0);
  const ids = new Set();
  d.slides = [];
  if (Array.isArray(o.slides)) for (const x of o.slides) {
    if (d.slides.length >= DECK_MAX_SLIDES) break;
    const s = deckSanSlide(x, ids);
    if (s) d.slides.push(s);
  }
  if (!d.slides.length) d.slides.push(newSlideOf('title'));
  d.cur = ldNum(Math.round(NUM(o.cur, 0)), 0, d.slides.length - 1, 0);
  if (ldObj(o.ft)) {
    const ft = { num: o.ft.num ? 1 : 0, date: o.ft.date ? 1 : 0, txt: ldText(o.ft.txt).slice(0, 120),
      skip1: o.ft.skip1 ? 1 : 0 };
    if (ft.num || ft.date || ft.txt) d.ft = ft;
  }
  return d;
}
