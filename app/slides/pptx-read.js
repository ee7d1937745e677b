// Reading PowerPoint files (.pptx) into a deck: slides with the drawn shapes of their layouts and
// masters, backgrounds, notes, transitions and hidden flags, on the 960 × 540 stage. The package
// passes the shared zip guard (sizes counted while inflating, no DTD); relationships that point
// outside the package are never followed. This reader needs no DOM: it runs in the reader worker,
// and what only the page can draw (a picture decoded and drawn smaller, a crop) it asks for as
// drawing jobs (slides/pptx-open.js shows the result).

const PPTX_DEF_W = 12192000;
const PPTX_DEF_H = 6858000;
const PPTX_NS_R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const PPTX_PIC_TYPES = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif',
  webp: 'image/webp', bmp: 'image/bmp', svg: 'image/svg+xml' };
const PPTX_SCHEME_ALIAS = { tx1: 'dk1', bg1: 'lt1', tx2: 'dk2', bg2: 'lt2' };
const PPTX_TRANS = { fade: 'fade', dissolve: 'fade', push: 'push', pull: 'push', wipe: 'wipe', split: 'wipe',
  strips: 'wipe', zoom: 'zoom', circle: 'zoom', cover: 'cover' };
const PPTX_FRAME_TEXT = '(Grafik/objek ini tidak bisa ditampilkan)';
// A slide part or picture beyond this is not a presentation anyone made by hand; the cap also keeps
// a zip bomb's refusal quick (its bytes are counted while inflating).
const PPTX_LIM = { part: 48 * 1048576, total: 384 * 1048576 };
// Groups nest; deeper nesting than this is not drawn (no recursion on file data without a bound).
const PPTX_MAX_DEPTH = 24;
// Elements of one XML part: a slide holding more is not one a person made, and each element read
// costs the reader memory.
const PPTX_PART_ELEMENTS = 1000000;
// Objects kept on one slide (its layout's and master's drawn shapes included); the rest are left
// out and counted.
const PPTX_MAX_ELS = 2000;
// Characters of one text on a slide (a shape's or text box's, a table cell's): a text box holding
// more overflows any slide and cannot be laid out while the page answers; and of a slide's notes.
// Longer texts are cut and counted.
const PPTX_MAX_TEXT = 10000;
const PPTX_MAX_NOTES = 50000;
// Elements converted for the whole deck (each slide with its layout, master and notes): a deck
// whose slides all repeat one large part stops being read here, and says how many slides it kept.
const PPTX_WORK = 8000000;

// Drawing preset name -> editor shape key.
const PRST = (() => {
  const m = {};
  for (const k of Object.keys(SHP)) m[SHP[k].preset] = k;
  const more = {
    rect: ['flowChartProcess', 'flowChartPredefinedProcess', 'frame', 'bevel'],
    round: ['flowChartAlternateProcess', 'snipRoundRect', 'round2SameRect', 'plaque'],
    diamond: ['flowChartDecision'],
    ellipse: ['flowChartConnector', 'teardrop', 'pie', 'donut', 'chord'],
    star: ['star4', 'star6', 'star7', 'star8', 'star10', 'star12'],
    arrR: ['notchedRightArrow', 'stripedRightArrow'],
    callout: ['wedgeRoundRectCallout', 'wedgeEllipseCallout', 'cloudCallout'],
    oct: ['octagon', 'decagon', 'dodecagon'],
    hex: ['heptagon'],
    plus: ['mathPlus'],
    para: ['flowChartInputOutput'],
    trap: ['flowChartManualOperation'],
  };
  for (const k of Object.keys(more)) for (const p of more[k]) m[p] = k;
  return m;
})();

// --- XML helpers ----------------------------------------------------------------------------------

function pxKid(el, ...names) {
  for (const n of names) {
    if (!el) return null;
    let f = null;
    for (const c of el.children) if (c.localName === n) { f = c; break; }
    el = f;
  }
  return el;
}
function pxKids(el, name) {
  const out = [];
  if (el) for (const c of el.children) if (c.localName === name) out.push(c);
  return out;
}
function pxFind(el, name) {
  return el ? el.getElementsByTagNameNS('*', name)[0] || null : null;
}
function pxAll(el, name) {
  return el ? Array.from(el.getElementsByTagNameNS('*', name)) : [];
}
const pxNum = (v, d) => {
  const n = v == null || v === '' ? NaN : Number(v);
  return Number.isFinite(n) ? n : d;
};

// --- parts and relationships ----------------------------------------------------------------------

function pptxResolve(base, target) {
  target = String(target || '');
  if (target.startsWith('/')) return target.slice(1);
  const parts = base.split('/').slice(0, -1);
  for (const seg of target.split('/')) {
    if (seg === '..') parts.pop();
    else if (seg !== '.' && seg !== '') parts.push(seg);
  }
  return parts.join('/');
}

function pptxRels(rd, part) {
  if (rd.rels.has(part)) return rd.rels.get(part);
  const i = part.lastIndexOf('/');
  const relPath = part.slice(0, i + 1) + '_rels/' + part.slice(i + 1) + '.rels';
  const map = new Map();
  const text = rd.pkg.text(relPath);
  // A relationships part is a flat list: its entries are read from the text without building a tree
  // (a deck listing 100,000 slides has as many entries, and their tree took seconds to build).
  if (typeof text === 'string') {
    PPTX_REL_RE.lastIndex = 0;
    let m;
    while ((m = PPTX_REL_RE.exec(text))) {
      const a = xmlAttrs(m[1]);
      const got = (k) => (Object.prototype.hasOwnProperty.call(a, k) ? a[k] : null);
      const external = (got('TargetMode') || '').toLowerCase() === 'external';
      map.set(got('Id'), { type: got('Type') || '', target: external ? null : pptxResolve(part, got('Target')) });
    }
  }
  rd.rels.set(part, map);
  return map;
}
const PPTX_REL_RE = /<(?:[A-Za-z_][\w.-]*:)?Relationship\b((?:[^>"']|"[^"]*"|'[^']*')*)>/g;

// The first relationship target whose type ends with `kind`.
function pptxRelOf(rd, part, kind) {
  for (const r of pptxRels(rd, part).values()) if (r.target && r.type.endsWith(kind)) return r.target;
  return null;
}

// A part's tree; layouts, masters and the theme are kept for the next slide, slides and notes
// (`once`) are not, so only one slide's tree is held at a time.
function pptxPart(rd, path, once) {
  if (!path) return null;
  if (rd.parts.has(path)) return rd.parts.get(path);
  const doc = rd.pkg.has(path) ? pkgXml(rd.pkg.text(path)) : null;
  if (!once) rd.parts.set(path, doc);
  return doc;
}

// --- colours --------------------------------------------------------------------------------------

function pptxRgbToHsl(r, g, b) {
  const mx = Math.max(r, g, b), mn = Math.min(r, g, b);
  const l = (mx + mn) / 2;
  if (mx === mn) return [0, 0, l];
  const d = mx - mn;
  const s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  let h;
  if (mx === r) h = (g - b) / d + (g < b ? 6 : 0);
  else if (mx === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return [h / 6, s, l];
}
function pptxHslToRgb(h, s, l) {
  if (!s) return [l, l, l];
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
  const f = (t) => {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1 / 6) return p + (q - p) * 6 * t;
    if (t < 1 / 2) return q;
    if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
    return p;
  };
  return [f(h + 1 / 3), f(h), f(h - 1 / 3)];
}

// The colour of a colour element (its first colour child), "#rrggbb", or null.
function pptxColor(rd, holder) {
  if (!holder) return null;
  let c = null;
  for (const ch of holder.children) {
    if (['srgbClr', 'schemeClr', 'sysClr', 'prstClr'].includes(ch.localName)) { c = ch; break; }
  }
  if (!c) return null;
  const val = c.getAttribute('val') || '';
  let hex;
  if (c.localName === 'srgbClr') hex = val;
  else if (c.localName === 'schemeClr') {
    if (val === 'phClr') return null;
    hex = rd.theme.colors[PPTX_SCHEME_ALIAS[val] || val] || '000000';
  } else if (c.localName === 'sysClr') hex = c.getAttribute('lastClr') || '000000';
  else hex = { black: '000000', white: 'FFFFFF', red: 'FF0000' }[val] || '000000';
  if (!/^[0-9a-f]{6}$/i.test(hex)) return null;
  const mods = Array.from(c.children).filter((m) => ['lumMod', 'lumOff', 'tint', 'shade'].includes(m.localName));
  if (!mods.length) return '#' + hex.toLowerCase();
  const n = parseInt(hex, 16);
  const hsl = pptxRgbToHsl((n >> 16) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255);
  let L = hsl[2];
  for (const m of mods) {
    const v = pxNum(m.getAttribute('val'), 100000) / 100000;
    if (m.localName === 'lumMod' || m.localName === 'shade') L *= v;
    else if (m.localName === 'lumOff') L += v;
    else L += (1 - L) * (1 - v);
    L = Math.min(1, Math.max(0, L));
  }
  return '#' + pptxHslToRgb(hsl[0], hsl[1], L)
    .map((x) => Math.round(Math.min(1, Math.max(0, x)) * 255).toString(16).padStart(2, '0')).join('');
}

function pptxAlpha(holder) {
  const c = holder && holder.firstElementChild;
  const a = pxKid(c, 'alpha');
  return a ? pxNum(a.getAttribute('val'), 100000) / 100000 : 1;
}

function pptxTheme(rd) {
  const th = { colors: {}, major: null, minor: null, name: '' };
  const doc = pptxPart(rd, pptxRelOf(rd, 'ppt/presentation.xml', 'theme'));
  if (doc && doc.documentElement) th.name = doc.documentElement.getAttribute('name') || '';
  const scheme = pxFind(doc, 'clrScheme');
  if (scheme) {
    for (const ch of scheme.children) {
      const s = pxKid(ch, 'srgbClr'), y = pxKid(ch, 'sysClr');
      th.colors[ch.localName] = (s && s.getAttribute('val')) || (y && y.getAttribute('lastClr')) || '000000';
    }
  }
  const face = (n) => {
    const l = pxKid(pxFind(doc, n), 'latin');
    const t = l && l.getAttribute('typeface');
    return t ? t : null;
  };
  th.major = face('majorFont');
  th.minor = face('minorFont');
  return th;
}

// --- geometry -------------------------------------------------------------------------------------

// The non-visual properties of any tree child (its first child whose name starts with "nv").
function pptxPh(node) {
  let nv = null;
  for (const c of node.children) if (c.localName.startsWith('nv')) { nv = c; break; }
  const ph = pxKid(nv, 'nvPr', 'ph');
  if (!ph) return null;
  return { type: ph.getAttribute('type') || 'body', idx: ph.getAttribute('idx') };
}

function pptxXfrm(node) {
  if (node.localName === 'graphicFrame') return pxKid(node, 'xfrm');
  if (node.localName === 'grpSp') return pxKid(node, 'grpSpPr', 'xfrm');
  return pxKid(node, 'spPr', 'xfrm');
}

function pptxBoxOf(xf) {
  const off = pxKid(xf, 'off'), ext = pxKid(xf, 'ext');
  if (!off || !ext) return null;
  return { x: pxNum(off.getAttribute('x'), 0), y: pxNum(off.getAttribute('y'), 0),
    w: pxNum(ext.getAttribute('cx'), 0), h: pxNum(ext.getAttribute('cy'), 0),
    rot: pxNum(xf.getAttribute('rot'), 0) / 60000,
    fh: xf.getAttribute('flipH') === '1', fv: xf.getAttribute('flipV') === '1' };
}

// The placeholder on a layout or master that a key matches: same index, else first of the type.
const PPTX_PH_LISTS = new WeakMap();
function pptxPhMatch(doc, key) {
  if (!doc || !key) return null;
  let list = PPTX_PH_LISTS.get(doc);
  if (!list) {
    list = pxAll(doc, 'sp').map((sp) => ({ sp, ph: pptxPh(sp) })).filter((x) => x.ph);
    PPTX_PH_LISTS.set(doc, list);
  }
  if (key.idx != null) {
    const byIdx = list.find((x) => x.ph.idx === key.idx);
    if (byIdx) return byIdx.sp;
  }
  const byType = list.find((x) => x.ph.type === key.type);
  return byType ? byType.sp : null;
}

// An EMU box through the group transforms into stage units.
function pptxPlace(rd, box, map) {
  let b = box;
  for (let i = map.length - 1; i >= 0; i--) b = map[i](b);
  const px = (v) => Math.round(v * rd.k);
  return { x: Math.round(rd.ox + b.x * rd.k), y: Math.round(rd.oy + b.y * rd.k), w: px(b.w), h: px(b.h),
    rot: b.rot, fh: b.fh, fv: b.fv };
}

// --- text -----------------------------------------------------------------------------------------

const pptxSizePx = (rd, sz) => Math.round(sz / 100 * 12700 * rd.k * 100) / 100;

function pptxLvl1Size(node) {
  const d = pxKid(node, 'txBody', 'lstStyle', 'lvl1pPr', 'defRPr');
  const sz = d && pxNum(d.getAttribute('sz'), 0);
  return sz || 0;
}

function pptxTextOf(p) {
  let s = '';
  for (const c of p.children) {
    if (c.localName === 'r' || c.localName === 'fld') s += (pxKid(c, 't') || {}).textContent || '';
    else if (c.localName === 'br') s += '\n';
  }
  return s;
}

// The plain text of paragraphs, one a line, cut (and counted) at `most` characters.
function pptxText(rd, paras, most = PPTX_MAX_TEXT) {
  let out = '';
  for (const p of paras) {
    out += (out ? '\n' : '') + pptxTextOf(p);
    if (out.length > most) {
      if (most === PPTX_MAX_NOTES) rd.notesCut++;
      else rd.textCut++;
      return cutText(out, most);
    }
  }
  return out;
}

// The paragraphs of a text body and what it found: sizes, first colour, alignment, line height.
// Runs keep their own size apart from their other styles: the markup is written once the body's
// main size is known (pptxMainSize).
function pptxBody(rd, txBody, isBody) {
  const out = { html: '', items: [], sizes: [], color: null, al: null, lh: null, any: false };
  let left = PPTX_MAX_TEXT;
  let cut = false;
  for (const p of pxKids(txBody, 'p')) {
    if (left <= 0) { cut = true; break; }
    const pPr = pxKid(p, 'pPr');
    if (!out.al && pPr && pPr.getAttribute('algn')) out.al = pPr.getAttribute('algn');
    const spc = pxFind(pPr, 'lnSpc');
    const pct = pxKid(spc, 'spcPct');
    if (out.lh == null && pct) out.lh = Math.round(pxNum(pct.getAttribute('val'), 100000) / 100000 * 1.2 * 100) / 100;
    const runs = [];
    for (const c of p.children) {
      if (c.localName === 'br') { runs.push(null); continue; }
      if (c.localName !== 'r' && c.localName !== 'fld') continue;
      const t = pxKid(c, 't');
      let text = t ? t.textContent : '';
      if (!text) continue;
      if (text.length > left) {
        cut = true;
        if (left <= 0) continue;
        text = cutText(text, left);
      }
      left -= text.length;
      if (text.trim()) out.any = true;
      const rPr = pxKid(c, 'rPr');
      let st = '';
      let size = null;
      if (rPr) {
        const sz = pxNum(rPr.getAttribute('sz'), 0);
        if (sz) {
          size = pptxSizePx(rd, sz);
          out.sizes.push(size);
        }
        if (rPr.getAttribute('b') === '1') st += 'font-weight:bold;';
        if (rPr.getAttribute('i') === '1') st += 'font-style:italic;';
        const u = rPr.getAttribute('u');
        if (u && u !== 'none') st += 'text-decoration:underline;';
        const col = pptxColor(rd, pxKid(rPr, 'solidFill'));
        if (col) {
          st += `color:${col};`;
          if (!out.color) out.color = col;
        }
        const lat = pxKid(rPr, 'latin');
        const face = lat && lat.getAttribute('typeface');
        if (face && !face.startsWith('+') && face !== rd.themeFace) st += `font-family:${fontCSS(face)};`;
      }
      runs.push({ text, st, size });
    }
    const bu = pPr && (pxKid(pPr, 'buChar') || pxKid(pPr, 'buAutoNum'));
    const list = !!((isBody && !pxKid(pPr, 'buNone')) || bu);
    const algn = pPr && pPr.getAttribute('algn');
    out.items.push({ runs, list, num: !!pxKid(pPr, 'buAutoNum'), al: algn === 'ctr' ? 'center' : algn === 'r' ? 'right' : null });
  }
  if (cut) rd.textCut++;
  return out;
}

// The markup of a body's paragraphs; a run of the main size `main` carries no size of its own, and
// a run without any style of its own is plain text.
function pptxBodyHtml(items, main) {
  const paras = items.map((it) => {
    let html = '';
    for (const r of it.runs) {
      if (!r) { html += '<br>'; continue; }
      const st = (r.size !== null && r.size !== main ? `font-size:${r.size}px;` : '') + r.st;
      html += st ? `<span style="${esc(st)}">${esc(r.text)}</span>` : esc(r.text);
    }
    return { html, list: it.list, num: it.num, al: it.al };
  });
  let out = '';
  let i = 0;
  while (i < paras.length) {
    const it = paras[i];
    if (it.list && it.html) {
      const tag = it.num ? 'ol' : 'ul';
      let lis = '';
      while (i < paras.length && paras[i].list && paras[i].html && paras[i].num === it.num) lis += `<li>${paras[i++].html}</li>`;
      out += `<${tag}>${lis}</${tag}>`;
      continue;
    }
    out += `<div${it.al ? ` style="text-align:${it.al}"` : ''}>${it.html || '<br>'}</div>`;
    i++;
  }
  return out;
}

// The most frequent size (ties to the smaller) and the body's markup without it.
function pptxMainSize(body, base) {
  if (!body.any) return { fs: body.sizes.length ? pptxMostSize(body.sizes) : base, html: '' };
  if (!body.sizes.length) return { fs: base, html: pptxBodyHtml(body.items, null) };
  const best = pptxMostSize(body.sizes);
  return { fs: best, html: pptxBodyHtml(body.items, best) };
}

function pptxMostSize(sizes) {
  const count = new Map();
  for (const s of sizes) count.set(s, (count.get(s) || 0) + 1);
  let best = null;
  for (const [s, n] of count) if (best === null || n > count.get(best) || (n === count.get(best) && s < best)) best = s;
  return best;
}

// --- tree -----------------------------------------------------------------------------------------

// Context of one tree: the part, its layout and master documents, whether placeholders count.
function pptxTree(rd, tree, ctx, map, depth, out) {
  if (!tree || depth > PPTX_MAX_DEPTH) return;
  for (let node of tree.children) {
    // A slide crowded past reason keeps its first objects; the others are counted.
    if (out.length >= PPTX_MAX_ELS) {
      if (node.localName !== 'grpSp' && node.localName !== 'AlternateContent') rd.elsCut++;
      else pptxTree(rd, node.localName === 'grpSp' ? node : pxKid(node, 'Fallback'), ctx, map, depth + 1, out);
      continue;
    }
    if (node.localName === 'AlternateContent') {
      const fb = pxKid(node, 'Fallback');
      if (!fb) continue;
      pptxTree(rd, fb, ctx, map, depth + 1, out);
      continue;
    }
    const ph = pptxPh(node);
    if (ph && !ctx.own) continue;
    const kind = node.localName;
    // Shapes of the slide itself keep their id until the animations are matched to them.
    const at = out.length;
    if (kind === 'grpSp') {
      const xf = pptxXfrm(node);
      const b = pptxBoxOf(xf);
      const chOff = pxKid(xf, 'chOff'), chExt = pxKid(xf, 'chExt');
      const cw = chExt ? pxNum(chExt.getAttribute('cx'), 0) : 0, ch = chExt ? pxNum(chExt.getAttribute('cy'), 0) : 0;
      let inner = map;
      if (b && chOff && chExt && cw > 0 && ch > 0) {
        const cx = pxNum(chOff.getAttribute('x'), 0), cy = pxNum(chOff.getAttribute('y'), 0);
        const sx = b.w / cw, sy = b.h / ch;
        inner = map.concat((c) => ({ x: b.x + (c.x - cx) * sx, y: b.y + (c.y - cy) * sy, w: c.w * sx, h: c.h * sy,
          rot: c.rot, fh: c.fh, fv: c.fv }));
      }
      pptxTree(rd, node, ctx, inner, depth + 1, out);
    } else if (kind === 'sp' || kind === 'cxnSp') {
      const el = pptxShape(rd, node, ctx, map, ph);
      if (el) out.push(el);
    } else if (kind === 'pic') {
      out.push(pptxPicture(rd, node, ctx, map, ph));
    } else if (kind === 'graphicFrame') {
      const el = pptxFrame(rd, node, ctx, map);
      if (el) out.push(el);
    }
    if (ctx.own && kind !== 'grpSp' && out.length > at) {
      const sp = pptxSpId(node);
      out[at] = Promise.resolve(out[at]).then((e) => { if (e && sp) e.sp = sp; return e; });
    }
  }
}

function pptxSpId(node) {
  let nv = null;
  for (const c of node.children) if (c.localName.startsWith('nv')) { nv = c; break; }
  const c = pxKid(nv, 'cNvPr');
  return c ? c.getAttribute('id') : null;
}

// Click-triggered entrances of the slide's timing, in order, onto the elements they name.
const PPTX_ENTR = { 10: 'fade', 53: 'zoom', 22: 'wipe', 1: 'appear' };
function pptxAnims(doc, els) {
  const timing = pxFind(doc.documentElement, 'timing');
  let o = 0;
  for (const tn of pxAll(timing, 'cTn')) {
    if (tn.getAttribute('presetClass') !== 'entr') continue;
    const tgt = pxFind(tn, 'spTgt');
    const spid = tgt && tgt.getAttribute('spid');
    const el = spid && els.find((e) => e.sp === spid && !e.an);
    if (!el) continue;
    const id = pxNum(tn.getAttribute('presetID'), 1), sub = pxNum(tn.getAttribute('presetSubtype'), 0);
    const t = id === 2 ? (sub === 8 ? 'flyL' : 'flyB') : PPTX_ENTR[id] || 'appear';
    el.an = { t, o: ++o };
  }
  for (const e of els) delete e.sp;
}

function pptxOwnBox(node, ctx, ph) {
  let b = pptxBoxOf(pptxXfrm(node));
  if (!b && ph) {
    const lay = pptxPhMatch(ctx.layout, ph), mas = pptxPhMatch(ctx.master, ph);
    b = (lay && pptxBoxOf(pptxXfrm(lay))) || (mas && pptxBoxOf(pptxXfrm(mas)));
  }
  return b;
}

// Pictures are read once per path; answers {src, w, h, type} or null, `src` the mark of a drawing
// job. A picture within the size rule of inserted pictures goes in as it is, its size read from its
// header without decoding it; any other is decoded and drawn smaller by the page (`later`: its size
// is known only then).
function pptxPicSrc(rd, path) {
  if (!path) return Promise.resolve(null);
  if (rd.pics.has(path)) return rd.pics.get(path);
  const ext = (path.split('.').pop() || '').toLowerCase();
  const type = PPTX_PIC_TYPES[ext];
  const bytes = type ? rd.pkg.bytes(path) : null;
  let pic = null;
  if (bytes && bytes.length) {
    const head = imageSize(bytes);
    // A picture kept as it is travels to the page as the bytes of its data URL (bytes move to the
    // page at no cost, a long text is copied there on the page's own thread), with its own bytes
    // to show it by.
    pic = head && imageKept(head.w, head.h, bytes.length, type)
      ? { src: pptxLater({ kind: 'url', bytes: new TextEncoder().encode(pptxDataURL(bytes, type)), raw: bytes.slice(), type, w: head.w, h: head.h }),
        w: head.w, h: head.h, type }
      : { src: pptxLater({ kind: 'pic', bytes: bytes.slice(), type }), w: 0, h: 0, type, later: true };
  }
  const p = Promise.resolve(pic);
  rd.pics.set(path, p);
  return p;
}

// A drawing job for the page: the mark that stands for its result (the reader worker keeps the
// jobs and hands them to the page with its answer).
function pptxLater(job) {
  return typeof readerLater === 'function' ? readerLater(job) : null;
}

// Without a FileReader (and in WebKitGTK a FileReader on a Blob costs a round trip to another
// process).
function pptxDataURL(bytes, type) {
  return 'data:' + type + ';base64,' + pkgBase64(bytes);
}

// The crop of a picture's fill: the shares cut from each side (negative: space added), or null.
function pptxCrop(node) {
  const r = pxKid(pxFind(node, 'blipFill'), 'srcRect');
  if (!r) return null;
  const f = (a) => pxNum(r.getAttribute(a), 0) / 100000;
  const c = { l: f('l'), t: f('t'), r: f('r'), b: f('b') };
  if (Math.abs(c.l) + Math.abs(c.t) + Math.abs(c.r) + Math.abs(c.b) < 0.0005) return null;
  if (c.l + c.r >= 0.999 || c.t + c.b >= 0.999) return null;
  return c;
}

// A crop that only cuts the overflow of a picture scaled to cover its box, centred: what "cover"
// draws. Rounding in the file (crop shares, box sizes) is allowed for.
function pptxIsCover(c, pic, box) {
  if (!(box.w > 0 && box.h > 0)) return false;
  const tol = 0.006;
  if (Math.abs(c.l - c.r) > tol || Math.abs(c.t - c.b) > tol) return false;
  if (Math.min(c.l + c.r, c.t + c.b) > tol || c.l < -tol || c.t < -tol) return false;
  const shown = (pic.w * (1 - c.l - c.r)) / (pic.h * (1 - c.t - c.b));
  return Math.abs(shown / (box.w / box.h) - 1) < 0.02;
}

function pptxEmbed(blip) {
  return blip ? blip.getAttributeNS(PPTX_NS_R, 'embed') || blip.getAttribute('r:embed') : null;
}

function pptxPicture(rd, node, ctx, map, ph) {
  const box = pptxOwnBox(node, ctx, ph);
  if (!box) return null;
  const id = pptxEmbed(pxFind(node, 'blip'));
  const rel = id && pptxRels(rd, ctx.part).get(id);
  const b = pptxPlace(rd, box, map);
  const el = { t: 'img', x: b.x, y: b.y, w: Math.max(4, b.w), h: Math.max(4, b.h), fit: 'fill' };
  if (Math.round(b.rot)) el.rot = Math.round(b.rot);
  if (b.fh) el.fh = 1;
  const crop = pptxCrop(node);
  const path = rel && rel.target;
  // Resolved once all pictures of the file are read; a picture that cannot be shown is counted
  // (one the page draws is counted there when it cannot: `own`).
  return pptxPicSrc(rd, path).then((pic) => {
    if (!pic) {
      if (ctx.own) rd.skipped++;
      return null;
    }
    el.src = pic.src;
    if (ctx.own) el.own = 1;
    let shown = box;
    for (let i = map.length - 1; i >= 0; i--) shown = map[i](shown);
    if (crop && !pic.later && pptxIsCover(crop, pic, shown)) el.fit = 'cover';
    else if (crop) {
      // Drawn by the page: cropped into a picture of its own (or shown with cover sizing, when the
      // picture's size, known only once the page has read it, says the crop is what cover draws).
      el.src = pptxLater({ kind: 'crop', pic: pic.src, w: pic.w, h: pic.h, crop, type: pic.type, box: { w: shown.w, h: shown.h } });
    }
    return el;
  });
}

function pptxFrame(rd, node, ctx, map) {
  const box = pptxOwnBox(node, ctx, null);
  if (!box) return null;
  const b = pptxPlace(rd, box, map);
  const base = { x: b.x, y: b.y, w: Math.max(8, b.w), h: Math.max(8, b.h) };
  const tbl = pxFind(node, 'tbl');
  if (tbl) {
    const all = pxKids(tbl, 'tr');
    const rows = all.slice(0, DECK_MAX_ROWS);
    if (ctx.own && (all.length > DECK_MAX_ROWS || rows.some((tr) => pxKids(tr, 'tc').length > DECK_MAX_COLS))) rd.tablesCut++;
    const cells = rows.map((tr) => pxKids(tr, 'tc').slice(0, DECK_MAX_COLS)
      .map((tc) => esc(pptxText(rd, pxKids(pxKid(tc, 'txBody'), 'p'))).replace(/\n/g, '<br>')));
    const szRun = pxAll(tbl, 'rPr').find((r) => pxNum(r.getAttribute('sz'), 0) > 0);
    const fs = szRun ? clamp(pptxSizePx(rd, pxNum(szRun.getAttribute('sz'), 0)), 8, 60) : 18;
    const el = Object.assign({ t: 'tbl' }, base, { cells: cells.length ? cells : [['']], hdr: 1, band: 1, fs, al: 'left' });
    if (rd.theme.colors.accent1 && /^[0-9a-f]{6}$/i.test(rd.theme.colors.accent1)) el.fill = '#' + rd.theme.colors.accent1.toLowerCase();
    return el;
  }
  if (ctx.own) rd.skipped++;
  return Object.assign({ t: 'shape', shape: 'rect' }, base, { html: esc(PPTX_FRAME_TEXT), fs: 16, b: 0, al: 'center',
    nf: 1, ln: '#999999', lw: 1, ld: 'dash', c: '#888888', va: 'middle' });
}

function pptxShape(rd, node, ctx, map, ph) {
  const box = pptxOwnBox(node, ctx, ph);
  if (!box) return null;
  const spPr = pxKid(node, 'spPr');
  const style = pxKid(node, 'style');
  const prstEl = pxKid(spPr, 'prstGeom');
  const prst = prstEl ? prstEl.getAttribute('prst') || 'rect' : 'rect';
  const isLine = prst === 'line' || prst.includes('Connector') || node.localName === 'cxnSp';
  const b = pptxPlace(rd, box, map);

  // Fill.
  let fill = null, alpha = 1;
  const solid = pxKid(spPr, 'solidFill');
  const grad = pxKid(spPr, 'gradFill');
  const noFill = pxKid(spPr, 'noFill');
  if (solid) { fill = pptxColor(rd, solid); alpha = pptxAlpha(solid); }
  else if (!noFill && !grad && !pxKid(spPr, 'blipFill') && !pxKid(spPr, 'pattFill')) {
    const ref = pxKid(style, 'fillRef');
    if (ref && pxNum(ref.getAttribute('idx'), 0) > 0) fill = pptxColor(rd, ref);
  }
  if (!fill && grad) {
    const gs = pxFind(grad, 'gs');
    fill = pptxColor(rd, gs);
  }
  // Outline.
  let ln = null, lw = null;
  const lnEl = pxKid(spPr, 'ln');
  if (lnEl && !pxKid(lnEl, 'noFill')) {
    ln = pptxColor(rd, pxKid(lnEl, 'solidFill'));
    const w = pxNum(lnEl.getAttribute('w'), NaN);
    lw = Number.isFinite(w) ? Math.max(0.5, Math.round(w * rd.k * 10) / 10) : 1;
    if (!ln) {
      const ref = pxKid(style, 'lnRef');
      if (ref && pxNum(ref.getAttribute('idx'), 0) > 0) ln = pptxColor(rd, ref);
    }
  } else if (!lnEl && isLine) {
    const ref = pxKid(style, 'lnRef');
    if (ref && pxNum(ref.getAttribute('idx'), 0) > 0) { ln = pptxColor(rd, ref); lw = 1.5; }
  }

  if (isLine) {
    const el = { t: 'line', x: b.x, y: b.y, w: b.w, h: b.h, ln: ln || '#404040', lw: lw || 1.5 };
    if (b.fh) { el.x += el.w; el.w = -el.w; }
    if (b.fv) { el.y += el.h; el.h = -el.h; }
    const tail = pxKid(lnEl, 'tailEnd'), head = pxKid(lnEl, 'headEnd');
    if (tail && (tail.getAttribute('type') || 'none') !== 'none') el.ae = 1;
    if (head && (head.getAttribute('type') || 'none') !== 'none') el.as = 1;
    const dash = pxKid(lnEl, 'prstDash');
    const dv = dash ? (dash.getAttribute('val') || '').toLowerCase() : '';
    // Other programs write their own dash patterns as custDash.
    if (dv.includes('dash') || pxKid(lnEl, 'custDash')) el.ld = 'dash';
    else if (dv.includes('dot')) el.ld = 'dot';
    return el;
  }

  // Text.
  const txBody = pxKid(node, 'txBody');
  const type = ph ? ph.type : null;
  const isTitle = type === 'title' || type === 'ctrTitle';
  const isBody = type === 'body' || type === 'obj';
  const layPh = ph ? pptxPhMatch(ctx.layout, ph) : null;
  const masPh = ph ? pptxPhMatch(ctx.master, ph) : null;
  let base = pptxLvl1Size(node) || (layPh && pptxLvl1Size(layPh)) || (masPh && pptxLvl1Size(masPh));
  if (!base && ph && ctx.master) {
    const styles = pxFind(ctx.master, 'txStyles');
    const which = isTitle ? 'titleStyle' : (type === 'body' || type === 'obj' || type === 'subTitle') ? 'bodyStyle' : 'otherStyle';
    const d = pxKid(styles, which, 'lvl1pPr', 'defRPr');
    base = d ? pxNum(d.getAttribute('sz'), 0) : 0;
  }
  base = base ? pptxSizePx(rd, base) : pptxSizePx(rd, isTitle ? 4400 : 1800);
  const body = txBody ? pptxBody(rd, txBody, isBody) : { items: [], sizes: [], any: false };
  const bodyPr = pxKid(txBody, 'bodyPr');
  let anchor = bodyPr && bodyPr.getAttribute('anchor');
  if (!anchor && layPh) {
    const lb = pxKid(layPh, 'txBody', 'bodyPr');
    anchor = lb && lb.getAttribute('anchor');
  }
  const va = anchor === 'ctr' ? 'middle' : anchor === 'b' ? 'bottom' : anchor === 't' ? 'top' : null;
  const main = pptxMainSize(body, base);

  if (!fill && !ln && !body.any) return null;
  const shaped = !!(fill || ln);
  const el = { t: shaped ? 'shape' : 'text', x: b.x, y: b.y, w: Math.max(8, b.w), h: Math.max(8, b.h),
    html: body.any ? main.html : '', fs: clamp(main.fs, 6, 300), b: 0,
    al: body.al === 'ctr' ? 'center' : body.al === 'r' ? 'right' : body.al === 'just' ? 'justify' : 'left', ph: '' };
  if (shaped) {
    el.shape = PRST[prst] || 'rect';
    if (fill) el.fill = fill; else el.nf = 1;
    if (ln) { el.ln = ln; el.lw = lw || 1; }
    if (fill && alpha < 1) el.op = Math.max(0.1, Math.round(alpha * 100) / 100);
  }
  if (va) el.va = va;
  if (Math.round(b.rot)) el.rot = Math.round(b.rot);
  el.lh = clamp(body.lh || 1.2, 0.8, 3);
  if (bodyPr && bodyPr.getAttribute('wrap') === 'none') el.nw = 1;
  const fontRef = pxKid(style, 'fontRef');
  const c = body.color || pptxColor(rd, fontRef) || (fill ? (isLight(fill) ? '#1d1d1f' : '#ffffff') : rd.ink);
  if (c) el.c = c;
  const face = isTitle ? rd.theme.major : rd.theme.minor;
  if (face && face !== rd.themeFace) el.ff = face;
  return el;
}

// --- slides ---------------------------------------------------------------------------------------

function pptxBg(rd, doc) {
  const bg = pxFind(pxFind(doc, 'cSld'), 'bg');
  if (!bg) return null;
  const pr = pxKid(bg, 'bgPr');
  if (pr) {
    const solid = pxKid(pr, 'solidFill');
    if (solid) return { color: pptxColor(rd, solid) };
    const grad = pxKid(pr, 'gradFill');
    if (grad) return { color: pptxColor(rd, pxFind(grad, 'gs')) };
    const blip = pxFind(pxKid(pr, 'blipFill'), 'blip');
    if (blip) return { pic: blip };
    return null;
  }
  const ref = pxKid(bg, 'bgRef');
  return ref ? { color: pptxColor(rd, ref) } : null;
}

// Elements of a part, as the package's scan counted them (0 when not counted).
const pptxElements = (rd, path) => (path && rd.counts && rd.counts.get(path)) || 0;

// One slide; null when its part is missing or does not parse, or (`over`) when reading it would
// take the deck past the reader's work budget.
async function pptxSlide(rd, path) {
  const layoutPath = pptxRelOf(rd, path, 'slideLayout');
  const masterPath = layoutPath ? pptxRelOf(rd, layoutPath, 'slideMaster') : null;
  const notesPath = pptxRelOf(rd, path, 'notesSlide');
  // Each slide converts its layout's and master's shapes again: all of it counts.
  const work = pptxElements(rd, path) + pptxElements(rd, layoutPath) + pptxElements(rd, masterPath) + pptxElements(rd, notesPath);
  if (rd.work + work > PPTX_WORK) return { over: true };
  rd.work += work;
  const doc = pptxPart(rd, path, true);
  if (!doc) return null;
  const layout = pptxPart(rd, layoutPath);
  const master = pptxPart(rd, masterPath);
  const els = [];

  let bgPart = path, bg = pptxBg(rd, doc);
  if (!bg && layout) { bg = pptxBg(rd, layout); bgPart = layoutPath; }
  if (!bg && master) { bg = pptxBg(rd, master); bgPart = masterPath; }
  if (bg && bg.pic) {
    const rel = pptxRels(rd, bgPart).get(pptxEmbed(bg.pic));
    els.push(pptxPicSrc(rd, rel && rel.target).then((pic) => (pic
      ? { t: 'img', x: 0, y: 0, w: STAGE_W, h: STAGE_H, src: pic.src, fit: 'cover' } : null)));
  }

  const tree = (d) => pxKid(pxKid(d && d.documentElement, 'cSld'), 'spTree');
  const hideMaster = doc.documentElement.getAttribute('showMasterSp') === '0' ||
    (layout && layout.documentElement.getAttribute('showMasterSp') === '0');
  const base = { layout, master };
  if (master && !hideMaster) pptxTree(rd, tree(master), Object.assign({}, base, { part: masterPath, own: false }), [], 0, els);
  if (layout) pptxTree(rd, tree(layout), Object.assign({}, base, { part: layoutPath, own: false }), [], 0, els);
  pptxTree(rd, tree(doc), Object.assign({}, base, { part: path, own: true }), [], 0, els);

  const slide = { bg: (bg && bg.color) || '#ffffff', els: (await Promise.all(els)).filter(Boolean), notes: '' };
  pptxAnims(doc, slide.els);
  const notes = pptxPart(rd, notesPath, true);
  if (notes) {
    const sp = pxAll(notes, 'sp').find((s) => { const p = pptxPh(s); return p && p.type === 'body'; });
    if (sp) slide.notes = pptxText(rd, pxKids(pxKid(sp, 'txBody'), 'p'), PPTX_MAX_NOTES).trim();
  }
  const tr = pxFind(doc, 'transition');
  if (tr) {
    const eff = Array.from(tr.children).find((c) => !['sndAc', 'extLst'].includes(c.localName));
    if (eff) slide.tr = PPTX_TRANS[eff.localName] || 'fade';
  }
  if (doc.documentElement.getAttribute('show') === '0') slide.hid = 1;
  return slide;
}

// The budgets of a presentation's XML parts, counted on their bytes before any is parsed (nesting,
// attributes, elements); answers part name -> elements.
function pptxScan(pkg) {
  const counts = new Map();
  for (const n of pkg.names) {
    if (!pkgIsXml(n)) continue;
    const got = xmlScan(pkg.bytes(n), { elements: PPTX_PART_ELEMENTS });
    counts.set(n, got.elements);
  }
  return counts;
}

// Reads an opened package into a deck record; answers {deck, empty, skipped, tablesCut,
// slidesCut, elsCut}. `counts`: the elements of each part (pptxScan).
async function pptxConvert(pkg, name, counts) {
  const rd = { pkg, counts, rels: new Map(), parts: new Map(), pics: new Map(), skipped: 0, tablesCut: 0, elsCut: 0, textCut: 0, notesCut: 0, work: 0 };
  const pres = pptxPart(rd, 'ppt/presentation.xml');
  if (!pres) throw new Error('tidak ada slide');
  const sz = pxFind(pres, 'sldSz');
  let cw = sz ? pxNum(sz.getAttribute('cx'), 0) : 0, ch = sz ? pxNum(sz.getAttribute('cy'), 0) : 0;
  // A size of 0 (or none) would scale everything to nothing or infinity.
  if (!(cw > 0 && ch > 0)) { cw = PPTX_DEF_W; ch = PPTX_DEF_H; }
  rd.k = Math.min(STAGE_W / cw, STAGE_H / ch);
  rd.ox = (STAGE_W - cw * rd.k) / 2;
  rd.oy = (STAGE_H - ch * rd.k) / 2;
  rd.theme = pptxTheme(rd);
  // A deck written here names its theme: it comes back with that theme, and text in the theme's
  // own font follows the theme's font list instead of naming one font.
  const themeNo = THEMES.findIndex((t) => t.name === rd.theme.name);
  rd.themeFace = themeNo >= 0 ? pptxFirstFamily(THEMES[themeNo].font) : null;
  rd.ink = /^[0-9a-f]{6}$/i.test(rd.theme.colors.dk1 || '') ? '#' + rd.theme.colors.dk1.toLowerCase() : '#000000';
  const rels = pptxRels(rd, 'ppt/presentation.xml');
  const slides = [];
  const ids = pxAll(pres, 'sldId');
  let over = false;
  for (const s of ids) {
    if (slides.length >= DECK_MAX_SLIDES) break;
    const rid = s.getAttributeNS(PPTX_NS_R, 'id') || s.getAttribute('r:id');
    const rel = rels.get(rid);
    const slide = rel && rel.target ? await pptxSlide(rd, rel.target) : null;
    if (slide && slide.over) { over = true; break; }
    if (slide) slides.push(slide);
  }
  // A presentation (it names its slide master) that lists no slide at all opens as an empty deck
  // (one blank slide) and says so; a part naming neither, or slides that cannot be read, is refused.
  const empty = !ids.length && pxAll(pres, 'sldMasterId').length > 0;
  if (empty) slides.push({ bg: '#ffffff', els: [], notes: '' });
  if (!slides.length) throw over ? BUDGET_MANY.elements(PPTX_WORK) : pkgFail('tidak ada slide');
  const title = String(name || '').replace(/\.pptx$/i, '');
  return { deck: { title, theme: Math.max(0, themeNo), cur: 0, slides }, empty, skipped: rd.skipped, tablesCut: rd.tablesCut,
    slidesCut: (over || slides.length >= DECK_MAX_SLIDES) && ids.length > slides.length ? ids.length : 0, elsCut: rd.elsCut, textCut: rd.textCut, notesCut: rd.notesCut };
}
