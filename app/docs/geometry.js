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

// The document block of the state validator: any value in, a complete document record out.
function sanitizeDoc(d) {
  if (!d || typeof d !== 'object') d = {};
  const o = {};
  if (typeof d.file === 'string' && d.file.length < 4096) o.file = d.file;
  o.title = String(d.title == null ? '' : d.title).slice(0, 200);
  const html = typeof d.html === 'string' ? cleanHTML(d.html) : '';
  o.html = html.trim() ? html : '<p><br></p>';
  if (d.ps && typeof d.ps === 'object' && !Array.isArray(d.ps)) o.ps = docSanitizePs(d.ps);
  return o;
}
