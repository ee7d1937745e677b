// Writing PowerPoint files (.pptx) through PptxGenJS, then numbering the shapes and adding the
// slide transitions and click-by-click entrance animations in the package it made. Every text
// handed to the library is made safe for XML first: it escapes text but not font names, and a
// single control character makes other programs drop the rest of a slide.

const PPTX_MIME = 'application/vnd.openxmlformats-officedocument.presentationml.presentation';
// Characters XML 1.0 forbids, and surrogate halves standing alone (written as invalid UTF-8).
const PPTX_BAD_CHARS = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
const PPTX_DASH = { dash: 'dash', dot: 'sysDot' };
const PPTX_SHADOW = { type: 'outer', blur: 6, offset: 3, angle: 45, opacity: 0.35, color: '000000' };

function xmlSafe(s) {
  return String(s == null ? '' : s).replace(PPTX_BAD_CHARS, '');
}

// A font name the library can write as it is; others give the fallback.
function pptxFace(name, fallback) {
  const f = xmlSafe(name).trim();
  return f && !/[&<>"]/.test(f) ? f : fallback;
}

const pptxIn = (px) => Math.round(px / 96 * 1000) / 1000;

// CSS colour -> six upper-case hex digits, or null.
// A size in pixels as points, to the hundredth the file keeps: whole points turned the 58 px of a
// new title into 44 pt, read back as 58.67 px.
const pptxPt = (px) => Math.round(px * 75) / 100;

function rgbHex(c) {
  const s = String(c || '').trim();
  const m = /^#([0-9a-f]{6})$/i.exec(s);
  if (m) return m[1].toUpperCase();
  const r = /^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})/i.exec(s);
  if (r) return [r[1], r[2], r[3]].map((v) => Math.min(255, +v).toString(16).padStart(2, '0')).join('').toUpperCase();
  return null;
}

// Rich text -> the library's runs ({text, options}).
function htmlRuns(html) {
  const doc = new DOMParser().parseFromString('<body>' + (html || '') + '</body>', 'text/html');
  const runs = [];
  const last = () => runs[runs.length - 1];
  const endLine = () => { if (runs.length && !last().options.breakLine) last().options.breakLine = true; };
  const BLOCK = /^(div|p|li|ul|ol|h[1-6])$/;
  const walk = (node, ctx, depth) => {
    if (depth > 64) return;
    for (const n of node.childNodes) {
      if (n.nodeType === 3) {
        const text = xmlSafe(n.nodeValue.replace(/\u200b/g, '').replace(/[\r\n\t]+/g, ' '));
        if (!text) continue;
        const o = {};
        if (ctx.b) o.bold = true;
        if (ctx.size) o.fontSize = ctx.size;
        if (ctx.face) o.fontFace = ctx.face;
        if (ctx.i) o.italic = true;
        if (ctx.u) o.underline = { style: 'sng' };
        if (ctx.li) o.bullet = ctx.num ? { type: 'number' } : true;
        if (ctx.color) o.color = ctx.color;
        runs.push({ text, options: o });
        continue;
      }
      if (n.nodeType !== 1) continue;
      const tag = n.localName;
      if (tag === 'br') {
        if (!runs.length || last().options.breakLine) runs.push({ text: '', options: ctx.li ? { bullet: ctx.num ? { type: 'number' } : true } : {} });
        last().options.breakLine = true;
        continue;
      }
      const c = Object.assign({}, ctx);
      const st = n.style || {};
      const col = rgbHex(st.color) || (tag === 'font' ? rgbHex(n.getAttribute('color')) : null);
      if (col) c.color = col;
      const fam = pptxFirstFamily(st.fontFamily || (tag === 'font' ? n.getAttribute('face') : ''));
      if (fam) c.face = pptxFace(fam, ctx.face);
      const fw = st.fontWeight;
      if (tag === 'b' || tag === 'strong' || fw === 'bold' || (+fw >= 600)) c.b = true;
      else if (fw === 'normal' || (fw && +fw < 600)) c.b = false;
      const fsz = /^([\d.]+)(px|pt)$/.exec(st.fontSize || '');
      if (fsz) c.size = pptxPt(fsz[2] === 'px' ? +fsz[1] : +fsz[1] / 0.75);
      if (tag === 'i' || tag === 'em' || st.fontStyle === 'italic') c.i = true;
      if (tag === 'u' || /underline/.test(st.textDecoration || '') || /underline/.test(st.textDecorationLine || '')) c.u = true;
      if (tag === 'li') c.li = true;
      if (tag === 'ol') c.num = true;
      if (tag === 'ul') c.num = false;
      const block = BLOCK.test(tag);
      if (block) endLine();
      walk(n, c, depth + 1);
      if (block) endLine();
    }
  };
  walk(doc.body, {}, 0);
  if (runs.length) delete last().options.breakLine;
  return runs.filter((r, i) => r.text || r.options.breakLine || i === runs.length - 1);
}

// A table cell's text: one decoding pass, so "&lt;" typed by a user stays "&lt;".
function pptxCellText(html) {
  const ENT = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ' };
  let s = String(html || '').replace(/<br\s*\/?>/gi, '\n').replace(/<\/(div|p|li)\s*>/gi, '\n').replace(/<[^>]*>/g, '');
  s = s.replace(/&(#x[0-9a-f]{1,6}|#\d{1,7}|[a-z]+);/gi, (m, e) => {
    if (e[0] === '#') {
      const cp = e[1] === 'x' || e[1] === 'X' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
      return cp > 0 && cp <= 0x10ffff ? String.fromCodePoint(cp).replace(/\u00a0/g, ' ') : m;
    }
    const v = ENT[e.toLowerCase()];
    return v === undefined ? m : v;
  });
  s = xmlSafe(s.replace(/\u00a0/g, ' ')).replace(/\n+$/, '');
  return s.trim() ? s : '';
}

// The natural size of a picture: read from its header, else decoded (once per source).
const PPTX_NAT = new Map();
function pptxNatural(src) {
  if (!PPTX_NAT.has(src)) {
    const head = imageSize(picHead(src));
    PPTX_NAT.set(src, head ? Promise.resolve(head) : new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(img.naturalWidth > 0 && img.naturalHeight > 0 ? { w: img.naturalWidth, h: img.naturalHeight } : null);
      img.onerror = () => resolve(null);
      img.src = picURL(src) || src;
    }));
  }
  return PPTX_NAT.get(src);
}

// A picture's options. Contain: a box of the picture's aspect, centred; cover: the library's
// crop taken from the natural size (its own "cover" assumes the picture has the box's aspect).
async function pptxPicOpts(el, o) {
  const nat = el.fit === 'fill' ? null : await pptxNatural(el.src);
  if (!nat) return o;
  const bw = el.w, bh = el.h;
  if (el.fit === 'cover') {
    const s = Math.max(bw / nat.w, bh / nat.h);
    const iw = nat.w * s, ih = nat.h * s;
    o.w = pptxIn(iw);
    o.h = pptxIn(ih);
    o.sizing = { type: 'crop', x: pptxIn((iw - bw) / 2), y: pptxIn((ih - bh) / 2), w: pptxIn(bw), h: pptxIn(bh) };
    return o;
  }
  const s = Math.min(bw / nat.w, bh / nat.h);
  const w = nat.w * s, h = nat.h * s;
  o.x = pptxIn(el.x + (bw - w) / 2);
  o.y = pptxIn(el.y + (bh - h) / 2);
  o.w = pptxIn(w);
  o.h = pptxIn(h);
  return o;
}

// Two colours "#rrggbb" blended by t (0 = the first, 1 = the second).
function mix(a, b, t) {
  const pa = parseInt(String(a).slice(1, 7), 16), pb = parseInt(String(b).slice(1, 7), 16);
  let out = '#';
  for (const sh of [16, 8, 0]) {
    const x = (pa >> sh) & 255, y = (pb >> sh) & 255;
    out += Math.round(x * (1 - t) + y * t).toString(16).padStart(2, '0');
  }
  return out;
}

function pptxBlend(hex, t) {
  if (!/^#[0-9a-f]{6}$/i.test(hex || '')) return '888888';
  return rgbHex(mix(hex, '#ffffff', t)) || '888888';
}

async function pptxAddEl(slide, el, k, env) {
  const name = 'dvr_' + k;
  const box = { x: pptxIn(el.x), y: pptxIn(el.y), w: pptxIn(el.w), h: pptxIn(el.h) };
  const transparency = el.op != null && el.op < 1 ? Math.round((1 - el.op) * 100) : 0;
  const th = env.th;
  if (el.t === 'img') {
    const o = Object.assign({ data: String(el.src).replace(/^data:/, ''), objectName: name, transparency }, box);
    if (el.rot) o.rotate = el.rot;
    if (el.fh) o.flipH = true;
    if (el.sh) o.shadow = Object.assign({}, PPTX_SHADOW);
    slide.addImage(await pptxPicOpts(el, o));
    return true;
  }
  if (el.t === 'line') {
    const x = Math.min(el.x, el.x + el.w), y = Math.min(el.y, el.y + el.h);
    const o = { x: pptxIn(x), y: pptxIn(y), w: Math.max(0.001, pptxIn(Math.abs(el.w))), h: pptxIn(Math.abs(el.h)),
      objectName: name, line: { color: rgbHex(el.ln) || env.ink, width: Math.round((el.lw || 3) * 0.75 * 100) / 100,
        dashType: PPTX_DASH[el.ld] || 'solid', transparency } };
    if (el.w < 0) o.flipH = true;
    if (el.h < 0) o.flipV = true;
    if (el.as) o.line.beginArrowType = 'triangle';
    if (el.ae) o.line.endArrowType = 'triangle';
    if (el.rot) o.rotate = el.rot;
    if (el.sh) o.shadow = Object.assign({}, PPTX_SHADOW);
    slide.addShape('line', o);
    return true;
  }
  if (el.t === 'tbl') {
    const hc = el.fill || th.acc;
    const hcHex = rgbHex(hc) || env.acc;
    const band = pptxBlend(hc, 0.84);
    const rows = el.cells.map((row, r) => row.map((h) => {
      const o = {};
      const k2 = el.hdr ? r - 1 : r;
      if (el.hdr && r === 0) {
        o.fill = { color: hcHex };
        o.color = isLight(hc) ? '1D1D1F' : 'FFFFFF';
        o.bold = true;
      } else if (el.band && k2 % 2 === 1) o.fill = { color: band };
      return { text: pptxCellText(h), options: o };
    }));
    const cols = el.cells[0].length || 1;
    slide.addTable(rows, Object.assign({}, box, { colW: Array(cols).fill(Math.round(box.w / cols * 1000) / 1000),
      fontSize: pptxPt(el.fs), fontFace: pptxFace(el.ff, env.face), color: rgbHex(el.c) || env.ink,
      align: el.al || 'left', valign: 'middle', border: { type: 'solid', pt: 0.75, color: 'A6A6A6' }, objectName: name }));
    return true;
  }
  const shape = el.t === 'shape';
  const runs = htmlRuns(el.html);
  if (!shape && !runs.length && !el.fill && !el.ln) return false;
  const fillC = shape ? (el.nf ? null : el.fill || th.acc) : el.fill;
  const color = el.c ? rgbHex(el.c) : shape ? (el.nf ? env.ink : (isLight(fillC) ? '1D1D1F' : 'FFFFFF')) : env.ink;
  const o = Object.assign({}, box, {
    fontSize: pptxPt(el.fs), color: color || env.ink, align: el.al || 'left',
    valign: el.va || (shape ? 'middle' : 'top'), fontFace: pptxFace(el.ff, env.face), bold: !!el.b,
    margin: [9, 9, 6, 6], fit: 'none', objectName: name,
  });
  if (el.rot) o.rotate = el.rot;
  if (el.ln) o.line = { color: rgbHex(el.ln) || env.ink, width: Math.round((el.lw || 2) * 0.75 * 100) / 100, dashType: PPTX_DASH[el.ld] || 'solid' };
  if (el.sh) o.shadow = Object.assign({}, PPTX_SHADOW);
  // el.lh is the on-screen line height in font sizes (1.25 when never chosen); a file's single spacing
  // (100 %) is 1.2 of them, as the reader takes it, so a save and reopen keeps the spacing.
  o.lineSpacingMultiple = Math.round((el.lh || 1.25) / 1.2 * 10000) / 10000;
  if (shape) {
    o.shape = (SHP[el.shape] || SHP.rect).preset;
    if (el.shape === 'round') o.rectRadius = 0.23;
  }
  if (fillC && rgbHex(fillC)) o.fill = { color: rgbHex(fillC), transparency };
  slide.addText(runs.length ? runs : [{ text: '', options: {} }], o);
  return true;
}

function pptxFooter(slide, d, i, env) {
  const ft = d.ft;
  if (!ft || (ft.skip1 && i === 0)) return;
  const o = (x, w, al) => ({ x: pptxIn(x), y: pptxIn(494), w: pptxIn(w), h: pptxIn(32), fontSize: 11, color: env.ink,
    fontFace: env.face, transparency: 30, align: al, margin: [0, 0, 0, 0] });
  if (ft.date) {
    slide.addText(new Date().toLocaleDateString('id-ID', { day: 'numeric', month: 'long', year: 'numeric' }), o(28, 300, 'left'));
  }
  if (ft.txt && xmlSafe(ft.txt).trim()) slide.addText(xmlSafe(ft.txt), o(280, 400, 'center'));
  if (ft.num) slide.addText(String(i + 1), o(832, 100, 'right'));
}

// --- package post-processing ----------------------------------------------------------------------

const PPTX_TR_XML = { fade: '<p:fade/>', push: '<p:push dir="l"/>', wipe: '<p:wipe dir="r"/>', zoom: '<p:zoom/>',
  cover: '<p:cover dir="l"/>' };

// Entrance effects: preset, subtype and the effect body for a shape id and the next node id.
function pptxEffect(kind, spid, nid) {
  const tgt = `<p:tgtEl><p:spTgt spid="${spid}"/></p:tgtEl>`;
  const fade = () => `<p:animEffect transition="in" filter="fade"><p:cBhvr><p:cTn id="${nid()}" dur="500"/>${tgt}</p:cBhvr></p:animEffect>`;
  const anim = (attr, from, to) => `<p:anim calcmode="lin" valueType="num"><p:cBhvr additive="base"><p:cTn id="${nid()}" dur="500" fill="hold"/>` +
    `${tgt}<p:attrNameLst><p:attrName>${attr}</p:attrName></p:attrNameLst></p:cBhvr><p:tavLst>` +
    `<p:tav tm="0"><p:val><p:strVal val="${from}"/></p:val></p:tav><p:tav tm="100000"><p:val><p:strVal val="${to}"/></p:val></p:tav></p:tavLst></p:anim>`;
  switch (kind) {
    case 'fade': return { id: 10, sub: 0, body: fade };
    case 'flyB': return { id: 2, sub: 4, body: () => anim('ppt_x', '#ppt_x', '#ppt_x') + anim('ppt_y', '1+#ppt_h/2', '#ppt_y') };
    case 'flyL': return { id: 2, sub: 8, body: () => anim('ppt_x', '0-#ppt_w/2', '#ppt_x') + anim('ppt_y', '#ppt_y', '#ppt_y') };
    case 'zoom': return { id: 53, sub: 16, body: () => anim('ppt_w', '0', '#ppt_w') + anim('ppt_h', '0', '#ppt_h') + fade() };
    case 'wipe': return { id: 22, sub: 8, body: () => `<p:animEffect transition="in" filter="wipe(left)"><p:cBhvr><p:cTn id="${nid()}" dur="500"/>${tgt}</p:cBhvr></p:animEffect>` };
    default: return { id: 1, sub: 0, body: () => '' };
  }
}

function pptxTiming(list) {
  let n = 2;
  const nid = () => ++n;
  let groups = '';
  for (const a of list) {
    const eff = pptxEffect(a.kind, a.spid, nid);
    const outer = nid(), mid = nid(), inner = nid(), set = nid();
    groups += `<p:par><p:cTn id="${outer}" fill="hold"><p:stCondLst><p:cond delay="indefinite"/></p:stCondLst><p:childTnLst>` +
      `<p:par><p:cTn id="${mid}" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst>` +
      `<p:par><p:cTn id="${inner}" presetID="${eff.id}" presetClass="entr" presetSubtype="${eff.sub}" fill="hold" nodeType="clickEffect">` +
      '<p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst>' +
      `<p:set><p:cBhvr><p:cTn id="${set}" dur="1" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst></p:cTn>` +
      `<p:tgtEl><p:spTgt spid="${a.spid}"/></p:tgtEl><p:attrNameLst><p:attrName>style.visibility</p:attrName></p:attrNameLst></p:cBhvr>` +
      '<p:to><p:strVal val="visible"/></p:to></p:set>' + eff.body() +
      '</p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par>';
  }
  return '<p:timing><p:tnLst><p:par><p:cTn id="1" dur="indefinite" restart="never" nodeType="tmRoot"><p:childTnLst>' +
    '<p:seq concurrent="1" nextAc="seek"><p:cTn id="2" dur="indefinite" nodeType="mainSeq"><p:childTnLst>' + groups +
    '</p:childTnLst></p:cTn><p:prevCondLst><p:cond evt="onPrev" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond></p:prevCondLst>' +
    '<p:nextCondLst><p:cond evt="onNext" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond></p:nextCondLst></p:seq>' +
    '</p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>';
}

// Renumbers the shapes of one slide and adds its transition and animations.
function pptxPostSlide(xml, info) {
  let id = 0;
  const ids = new Map();
  xml = xml.replace(/<p:cNvPr\b[^>]*>/g, (tag) => {
    const nid = ++id;
    const m = /\bname="([^"]*)"/.exec(tag);
    if (m && !ids.has(m[1])) ids.set(m[1], nid);
    return tag.replace(/\bid="[^"]*"/, `id="${nid}"`);
  });
  let extra = '';
  if (info.tr && PPTX_TR_XML[info.tr]) extra += `<p:transition spd="med">${PPTX_TR_XML[info.tr]}</p:transition>`;
  const anims = info.anims.filter((a) => ids.has(a.name)).map((a) => ({ kind: a.kind, spid: ids.get(a.name) }));
  if (anims.length) extra += pptxTiming(anims);
  if (extra && xml.includes('</p:clrMapOvr>')) {
    xml = xml.replace(/<p:transition\b[^>]*\/>|<p:transition\b[\s\S]*?<\/p:transition>/g, '')
      .replace(/<p:timing\b[\s\S]*?<\/p:timing>/g, '');
    xml = xml.replace('</p:clrMapOvr>', '</p:clrMapOvr>' + extra);
  }
  return xml;
}

// Pictures are stored as they are: deflating photos gains nothing and costs most of the time.
const PPTX_STORED = /^ppt\/media\/.*\.(png|jpe?g|gif|webp)$/i;

// The library writes its package stored: it is read back as it lies, the slides rewritten, and
// written once more with the engine's deflate (the library's own takes most of a second).
// The theme part names the deck's theme, so reading the file back restores it.
const PPTX_THEME_PART = 'ppt/theme/theme1.xml';
function pptxPostTheme(xml, name) {
  return xml.replace(/(<a:theme\b[^>]*?\bname=")[^"]*"/, (m, head) => head + esc(xmlSafe(name)) + '"');
}

async function pptxPost(data, infos, theme) {
  const u8 = new Uint8Array(data);
  const dir = PKG_DEFLATE ? pkgDirectory(u8) : [];
  if (!PKG_DEFLATE || dir.some((e) => e.method !== 0)) return pptxPostZip(u8, infos, theme);
  const dec = new TextDecoder(), enc = new TextEncoder();
  const entries = dir.map((e) => {
    const data = u8.subarray(e.start, e.start + e.csz);
    const m = /^ppt\/slides\/slide(\d+)\.xml$/.exec(e.name);
    const info = m && infos[+m[1] - 1];
    if (info) return { name: e.name, data: enc.encode(pptxPostSlide(dec.decode(data), info)) };
    if (e.name === PPTX_THEME_PART) return { name: e.name, data: enc.encode(pptxPostTheme(dec.decode(data), theme)) };
    return { name: e.name, data, crc: e.crc, store: e.name.endsWith('/') || PPTX_STORED.test(e.name) };
  });
  return pkgZip(entries, PPTX_MIME);
}

async function pptxPostZip(data, infos, theme) {
  const zip = await JSZip.loadAsync(data);
  const tf = zip.file(PPTX_THEME_PART);
  if (tf) zip.file(PPTX_THEME_PART, pptxPostTheme(await tf.async('string'), theme));
  for (let i = 0; i < infos.length; i++) {
    const path = `ppt/slides/slide${i + 1}.xml`;
    const f = zip.file(path);
    if (!f) continue;
    zip.file(path, pptxPostSlide(await f.async('string'), infos[i]));
  }
  for (const name of Object.keys(zip.files)) {
    if (PPTX_STORED.test(name)) zip.file(name, await zip.files[name].async('uint8array'), { compression: 'STORE' });
  }
  return zip.generateAsync({ type: 'blob', mimeType: PPTX_MIME, compression: 'DEFLATE' });
}

// Builds the package of the current deck as a blob.
async function buildPptx() {
  if (typeof endTxEdit === 'function') endTxEdit();
  const d = S.deck, th = T();
  const pres = new PptxGenJS();
  pres.layout = 'LAYOUT_16x9';
  pres.title = xmlSafe(d.title) || 'Presentasi';
  pres.author = 'Dovira';
  const env = { th, face: pptxFace(pptxFirstFamily(th.font), 'Arial'), ink: rgbHex(th.ink) || '000000', acc: rgbHex(th.acc) || '888888' };
  // The package's theme fonts are the deck's, for titles and text alike.
  pres.theme = { headFontFace: env.face, bodyFontFace: env.face };
  const infos = [];
  for (let i = 0; i < d.slides.length; i++) {
    const s = d.slides[i];
    const slide = pres.addSlide();
    slide.background = { color: rgbHex(s.bg) || rgbHex(th.bg) || 'FFFFFF' };
    if (s.hid) slide.hidden = true;
    const anims = [];
    for (let k = 0; k < s.els.length; k++) {
      const el = s.els[k];
      if (await pptxAddEl(slide, el, k, env) && el.an) anims.push({ name: 'dvr_' + k, kind: el.an.t, o: NUM(el.an.o, 1) });
    }
    pptxFooter(slide, d, i, env);
    const notes = xmlSafe(s.notes);
    if (notes.trim()) slide.addNotes(notes);
    anims.sort((a, b) => a.o - b.o);
    infos.push({ tr: s.tr || '', anims });
  }
  const data = await pres.write({ outputType: 'arraybuffer' });
  return pptxPost(data, infos, th.name);
}

async function exportPptx() {
  const blob = await buildPptx();
  return saveFile(fname('pptx'), blob, PPTX_MIME);
}
