// Page settings of a document: paper table, defaults, the effective settings, the header and footer
// previews, the decoration layers and the load rules of a stored document. No DOM here except the
// call of cleanHTML in sanitizeDoc.

const DPAPER = { A4: [210, 297], F4: [215, 330], Letter: [216, 279], Legal: [216, 356], A5: [148, 210] };
const DPS0 = { sz: 'A4', or: 'p', mt: 25, mb: 25, ml: 22, mr: 22, hdr: '', ftr: '', ha: 'center', pn: '', pnf: 'n', pn1: 1 };
const DOC_HA = ['left', 'center', 'right'];
const DOC_PN = ['', 'fc', 'fr', 'hr'];
const DOC_PNF = ['n', 'h', 'hn'];
const DECO_MAX = 12;

const docNumIn = (v, lo, hi, dflt) => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? Math.min(hi, Math.max(lo, n)) : dflt;
};

// The effective page settings: the defaults overlaid with the document's own (or the given) settings.
function dps(ps) {
  if (ps === undefined) ps = typeof S !== 'undefined' && S && S.doc ? S.doc.ps : null;
  return Object.assign({}, DPS0, ps && typeof ps === 'object' ? ps : {});
}

// Paper width and height in mm for settings p; landscape swaps them; an unknown paper is A4.
function docPaperMM(p) {
  const [w, h] = DPAPER[p.sz] && Object.prototype.hasOwnProperty.call(DPAPER, p.sz) ? DPAPER[p.sz] : DPAPER.A4;
  return p.or === 'l' ? [h, w] : [w, h];
}

// The page-number text shown in the on-screen preview.
function docPnText(p) {
  return p.pnf === 'h' ? 'Halaman 1' : p.pnf === 'hn' ? 'Halaman 1 dari …' : '1';
}

// Header and footer preview texts: [header, footer].
function docHfPreview(p) {
  const add = (base, on) => (on ? (base ? base + '   ' : '') + docPnText(p) : base);
  return [add(p.hdr || '', p.pn === 'hr'), add(p.ftr || '', p.pn === 'fc' || p.pn === 'fr')];
}

// The background layers for decorations: the key of the drawn set and the three CSS lists, the last
// entry first so that it is drawn on top. Sources are validated again: only quoted data URLs of
// pictures reach the style. When the key equals `known` only the key is returned, so that the large
// sources are not read on every change.
function decoLayers(p, pageH, known) {
  const list = (Array.isArray(p.deco) ? p.deco : []).filter((d) => d && d.src);
  if (!list.length) return null;
  const key = [pageH, list.length].concat(list.map((d) => [d.x, d.y, d.w, d.h, String(d.src).length].join(','))).join('|');
  if (key === known) return { key };
  const img = [], pos = [], size = [];
  for (let i = list.length - 1; i >= 0; i--) {
    const d = list[i];
    const url = cssDataURL(d.src);
    if (!url) continue;
    const n = (v, lo, hi, dflt) => docNumIn(v, lo, hi, dflt);
    img.push(url);
    pos.push(`${n(d.x, -300, 800, 0)}mm ${n(d.y, -300, 800, 0)}mm`);
    size.push(`${n(d.w, 0.5, 900, 10)}mm ${n(d.h, 0.5, 900, 10)}mm`);
  }
  if (!img.length) return null;
  return { key, dbi: img.join(', '), dbp: pos.join(', '), dbs: size.join(', ') };
}

// Centimetres for a margin field: at most two decimals, trailing zeros dropped, decimal comma.
function docCmField(mm) {
  return String(Math.round(mm * 10) / 100).replace('.', ',');
}

// A margin field read back: comma or point, to mm with one decimal, not a number gives 0, 0..80.
function docMmFromField(v) {
  const cm = parseFloat(String(v == null ? '' : v).trim().replace(',', '.'));
  if (!Number.isFinite(cm)) return 0;
  return Math.min(80, Math.max(0, Math.round(cm * 100) / 10));
}

// Load rules of page settings read from outside.
function docSanitizePs(ps) {
  const o = {
    sz: typeof ps.sz === 'string' && Object.prototype.hasOwnProperty.call(DPAPER, ps.sz) ? ps.sz : 'A4',
    or: ps.or === 'l' ? 'l' : 'p',
  };
  for (const k of ['mt', 'mb', 'ml', 'mr']) o[k] = docNumIn(typeof ps[k] === 'number' ? ps[k] : NaN, 0, 80, 20);
  o.hdr = String(ps.hdr == null ? '' : ps.hdr).slice(0, 300);
  o.ftr = String(ps.ftr == null ? '' : ps.ftr).slice(0, 300);
  o.ha = DOC_HA.includes(ps.ha) ? ps.ha : 'center';
  o.pn = DOC_PN.includes(ps.pn) ? ps.pn : '';
  o.pnf = DOC_PNF.includes(ps.pnf) ? ps.pnf : 'n';
  o.pn1 = ps.pn1 ? 1 : 0;
  if (Array.isArray(ps.deco)) {
    const deco = [];
    for (const d of ps.deco) {
      if (deco.length >= DECO_MAX) break;
      if (!d || typeof d !== 'object') continue;
      const src = imgDataURL(d.src);
      if (!src) continue;
      const n = (v, lo, hi, dflt) => (typeof v === 'number' ? docNumIn(v, lo, hi, dflt) : dflt);
      deco.push({ src, x: n(d.x, -300, 800, 0), y: n(d.y, -300, 800, 0), w: n(d.w, 0.5, 900, 10), h: n(d.h, 0.5, 900, 10) });
    }
    if (deco.length) o.deco = deco;
  }
  return o;
}

// Markup known to be clean: a record whose html is the text kept under this key came from the
// cleaner or from the editor's own page. Anything else (a record read from the work state, or a copy
// made through JSON, which drops the key) is cleaned before it goes into the page; a later change of
// html without the key leaves the two different, so a record is never taken for clean by mistake.
const DOC_CLEAN = Symbol('clean markup');

function docKnownClean(d) {
  return !!d && typeof d === 'object' && typeof d.html === 'string' && d[DOC_CLEAN] === d.html;
}

function docSetClean(d) {
  if (d && typeof d === 'object' && typeof d.html === 'string') d[DOC_CLEAN] = d.html;
  return d;
}

// Stored markup is cleaned at once only while it is short and the task has cleaned little: a work
// state holding a long document (12 MB of markup for 40,000 paragraphs) was cleaned whole before the
// program showed anything, 4.6 s in Chromium and 22 s in WebKitGTK on a loaded machine. Longer
// markup stays as stored, a text that is never parsed, until the document is opened: it is then
// cleaned a slice per task as it goes into the page (docLoadHTML), and a state write meanwhile
// writes it back as it was read.
const DOC_CLEAN_NOW = 32768;
const DOC_CLEAN_TASK = 131072;
const DOC_CLEAN_SPENT = { chars: 0, reset: false };

function docCleanNow(html) {
  if (html.length > DOC_CLEAN_NOW || DOC_CLEAN_SPENT.chars + html.length > DOC_CLEAN_TASK) return false;
  DOC_CLEAN_SPENT.chars += html.length;
  if (!DOC_CLEAN_SPENT.reset) {
    DOC_CLEAN_SPENT.reset = true;
    setTimeout(() => { DOC_CLEAN_SPENT.chars = 0; DOC_CLEAN_SPENT.reset = false; }, 0);
  }
  return true;
}

// The document block of the state validator: any value in, a complete document record out. Its
// markup is clean (and marked so), or kept as it came for docLoadHTML to clean (see above).
function sanitizeDoc(d) {
  if (!d || typeof d !== 'object') d = {};
  const o = {};
  if (typeof d.file === 'string' && d.file.length < 4096) o.file = d.file;
  o.title = String(d.title == null ? '' : d.title).slice(0, 200);
  const raw = typeof d.html === 'string' ? d.html : '';
  if (raw.length && !docCleanNow(raw)) {
    o.html = raw;
  } else {
    const html = cleanHTML(raw);
    o.html = html.trim() ? html : '<p><br></p>';
    docSetClean(o);
  }
  if (d.ps && typeof d.ps === 'object' && !Array.isArray(d.ps)) o.ps = docSanitizePs(d.ps);
  return o;
}
