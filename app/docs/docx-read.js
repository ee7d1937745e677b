// Word documents (.docx) into the editor: the body as markup for the page, and the page settings with
// the pictures and watermarks of the header and footer as decorations. The package is opened through
// the zip guard (sizes counted while inflating, no DTD); the markup still goes through cleanHTML.

const DOCX_W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const DOCX_R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const DOCX_HL = {
  yellow: '#ffff00', green: '#00ff00', cyan: '#00ffff', magenta: '#ff00ff', blue: '#0000ff', red: '#ff0000',
  darkBlue: '#000080', darkCyan: '#008080', darkGreen: '#008000', darkMagenta: '#800080', darkRed: '#800000',
  darkYellow: '#808000', darkGray: '#808080', lightGray: '#c0c0c0', black: '#000000',
};
const DOCX_PIC = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', webp: 'image/webp' };
const DOCX_DECO_PIC = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif' };
// A Word package's parts are text and pictures; these caps keep a crafted file from filling memory.
// Blocks: paragraphs, list items and table cells written; nesting: tables and inline containers.
const DOCX_LIM = { part: 48 * 1048576, total: 160 * 1048576, blocks: 60000, depth: 24, tables: 6, notes: 5000 };
const DOCX_PB = '\uE000';
const DOCX_PICMARK = '\uE001';
const DOCX_NOTE = '\uE002';

const docxTw2pt = (v) => Math.round(v / 2) / 10;
const docxNum = (v) => {
  const n = Number(v);
  return Number.isFinite(n) ? n : NaN;
};
// Colours reach styles only as three or six hex digits.
const docxHex = (v) => (typeof v === 'string' && /^(?:[0-9a-f]{3}|[0-9a-f]{6})$/i.test(v) ? '#' + v.toLowerCase() : null);

// Child elements by local name, in any namespace.
function docxKids(el, name) {
  const out = [];
  if (!el) return out;
  for (let c = el.firstElementChild; c; c = c.nextElementSibling) if (c.localName === name) out.push(c);
  return out;
}
function docxKid(el, name) {
  if (!el) return null;
  for (let c = el.firstElementChild; c; c = c.nextElementSibling) if (c.localName === name) return c;
  return null;
}
function docxAll(el, name) {
  return el ? Array.from(el.getElementsByTagNameNS('*', name)) : [];
}
function docxFirst(el, name) {
  return el ? el.getElementsByTagNameNS('*', name)[0] || null : null;
}
// An attribute in the word-processing namespace, else by its prefixed name.
function docxAttr(el, name) {
  if (!el) return null;
  const v = el.getAttributeNS(DOCX_W, name);
  return v !== null && v !== '' ? v : el.getAttribute('w:' + name);
}
function docxToggle(el) {
  if (!el) return null;
  const v = docxAttr(el, 'val');
  return !(v === '0' || v === 'false' || v === 'none');
}

// Parses one XML part; a part that does not parse throws, so the caller can fall back.
function docxXml(pkg, path) {
  const text = pkg.text(path);
  if (text === null || text === undefined) return null;
  const doc = pkgXml(text);
  if (!doc) throw new Error('bagian XML rusak: ' + path);
  return doc;
}

// Relationships of one part: Id -> {target, type, external}.
function docxRels(pkg, path) {
  const rels = new Map();
  const doc = docxXml(pkg, path);
  if (!doc) return rels;
  for (const r of docxAll(doc, 'Relationship')) {
    rels.set(r.getAttribute('Id'), {
      target: r.getAttribute('Target') || '',
      type: r.getAttribute('Type') || '',
      external: r.getAttribute('TargetMode') === 'External',
    });
  }
  return rels;
}

// A relationship target as a path in the zip: absolute without its slash, else under word/ with
// "folder/.." steps collapsed.
function docxPath(target) {
  if (target.startsWith('/')) return target.slice(1);
  let p = ('word/' + target).replace(/^word\/\/+/, 'word/');
  for (let prev = ''; prev !== p;) { prev = p; p = p.replace(/(^|\/)(?!\.\.\/)[^/]+\/\.\.\//, '$1'); }
  return p;
}

function docxB64(u8) {
  let s = '';
  for (let i = 0; i < u8.length; i += 0x8000) s += String.fromCharCode.apply(null, u8.subarray(i, i + 0x8000));
  return btoa(s);
}

// A picture of the package as a data URL of its type (png, jpeg, gif; bmp and webp turned into PNG,
// which the editor keeps), or null. Each path is read once.
async function docxPicture(ctx, path, types) {
  const ext = (path.split('.').pop() || '').toLowerCase();
  const type = types[ext];
  if (!type) return null;
  const key = path + '|' + (types === DOCX_PIC ? 'b' : 'd');
  if (ctx.pics.has(key)) return ctx.pics.get(key);
  const job = (async () => {
    const u8 = ctx.pkg.bytes(path);
    if (!u8 || !u8.length) return null;
    if (type === 'image/bmp' || type === 'image/webp') return docxToPng(u8, type);
    return 'data:' + type + ';base64,' + docxB64(u8);
  })().catch(() => null);
  ctx.pics.set(key, job);
  return job;
}

// Pictures larger than this many pixels are left out rather than decoded.
const DOCX_MAX_PIXELS = 25e6;

async function docxToPng(u8, type) {
  // Read where there is no page to draw on (the reader worker): the page converts it afterwards.
  if (typeof document === 'undefined') return typeof readerLater === 'function' ? readerLater({ kind: 'png', bytes: u8.slice(), type }) : null;
  if (typeof createImageBitmap !== 'function') return null;
  const bmp = await createImageBitmap(new Blob([u8], { type }));
  try {
    if (!bmp.width || !bmp.height || bmp.width * bmp.height > DOCX_MAX_PIXELS) return null;
    const c = document.createElement('canvas');
    c.width = bmp.width;
    c.height = bmp.height;
    c.getContext('2d').drawImage(bmp, 0, 0);
    return c.toDataURL('image/png');
  } finally {
    if (bmp.close) bmp.close();
  }
}

// Styles: the document defaults and each style by id with its chain through basedOn.
function docxStyles(doc) {
  const st = { size: 11, font: null, byId: new Map() };
  if (!doc) return st;
  const rd = docxFirst(docxFirst(doc, 'rPrDefault'), 'rPr');
  const sz = docxNum(docxAttr(docxKid(rd, 'sz'), 'val'));
  if (sz > 0) st.size = sz / 2;
  const fonts = docxKid(rd, 'rFonts');
  if (fonts && docxAttr(fonts, 'ascii')) st.font = docxAttr(fonts, 'ascii');
  for (const s of docxAll(doc, 'style')) {
    const id = docxAttr(s, 'styleId');
    if (!id) continue;
    st.byId.set(id, {
      name: String(docxAttr(docxKid(s, 'name'), 'val') || '').toLowerCase(),
      basedOn: docxAttr(docxKid(s, 'basedOn'), 'val'),
      pPr: docxKid(s, 'pPr'),
      rPr: docxKid(s, 'rPr'),
      tblPr: docxKid(s, 'tblPr'),
      type: docxAttr(s, 'type'),
    });
  }
  return st;
}

// The style and its ancestors, root first, at most 10 deep.
function docxChain(st, id) {
  const out = [];
  const seen = new Set();
  for (let s = id; s && out.length < 10 && !seen.has(s); s = st.byId.get(s)?.basedOn) {
    seen.add(s);
    const def = st.byId.get(s);
    if (!def) break;
    out.unshift(def);
  }
  return out;
}

// A paragraph property: the paragraph's own, else the nearest style in its chain that has it.
function docxPProp(pPr, chain, name) {
  const own = docxKid(pPr, name);
  if (own) return own;
  for (let i = chain.length - 1; i >= 0; i--) {
    const v = docxKid(chain[i].pPr, name);
    if (v) return v;
  }
  return null;
}

// Numbering: numId -> levels {fmt, text, start}; a level's start replaced by the num's override.
function docxNumbering(doc) {
  const nums = new Map();
  if (!doc) return nums;
  const abs = new Map();
  for (const a of docxAll(doc, 'abstractNum')) {
    const levels = new Map();
    for (const l of docxKids(a, 'lvl')) {
      const sv = docxAttr(docxKid(l, 'start'), 'val');
      const start = sv === null || sv === '' ? 1 : docxNum(sv);
      levels.set(String(docxAttr(l, 'ilvl') || '0'), {
        fmt: docxAttr(docxKid(l, 'numFmt'), 'val') || 'decimal',
        text: docxAttr(docxKid(l, 'lvlText'), 'val') || '',
        start: Number.isInteger(start) && start >= 0 ? Math.min(start, 1e6) : 1,
      });
    }
    abs.set(docxAttr(a, 'abstractNumId'), levels);
  }
  for (const n of docxAll(doc, 'num')) {
    const base = abs.get(docxAttr(docxKid(n, 'abstractNumId'), 'val'));
    if (!base) { nums.set(docxAttr(n, 'numId'), new Map()); continue; }
    const levels = new Map([...base].map(([k, v]) => [k, { ...v }]));
    for (const o of docxKids(n, 'lvlOverride')) {
      const sv = docxAttr(docxKid(o, 'startOverride'), 'val');
      const start = sv === null || sv === '' ? NaN : docxNum(sv);
      const k = String(docxAttr(o, 'ilvl') || '0');
      if (Number.isInteger(start) && start >= 0 && levels.has(k)) levels.get(k).start = Math.min(start, 1e6);
    }
    nums.set(docxAttr(n, 'numId'), levels);
  }
  return nums;
}

// Run formatting over property sets applied in order (later ones win).
function docxRunCSS(sets) {
  const f = {};
  for (const rPr of sets) {
    if (!rPr) continue;
    for (const k of ['b', 'i', 'strike', 'caps']) {
      const t = docxToggle(docxKid(rPr, k));
      if (t !== null) f[k] = t;
    }
    const u = docxKid(rPr, 'u');
    if (u) f.u = docxAttr(u, 'val') !== 'none';
    const color = docxKid(rPr, 'color');
    if (color) {
      const v = docxAttr(color, 'val');
      if (v === 'auto') delete f.color;
      else if (docxHex(v)) f.color = docxHex(v);
    }
    const sz = docxNum(docxAttr(docxKid(rPr, 'sz'), 'val'));
    if (sz > 0) f.size = Math.min(sz / 2, 400);
    const font = docxAttr(docxKid(rPr, 'rFonts'), 'ascii');
    if (font) f.font = font;
    const hl = docxKid(rPr, 'highlight');
    if (hl) {
      const v = docxAttr(hl, 'val');
      if (Object.prototype.hasOwnProperty.call(DOCX_HL, v)) f.bg = DOCX_HL[v]; else delete f.bg;
    }
    const shd = docxKid(rPr, 'shd');
    const fill = shd && docxAttr(shd, 'fill');
    if (fill && fill !== 'auto' && docxHex(fill)) f.bg = docxHex(fill);
    const va = docxAttr(docxKid(rPr, 'vertAlign'), 'val');
    if (va) f.va = va;
  }
  return f;
}

// The run's text wrapped in its formatting, measured against the paragraph's base format.
function docxWrapRun(html, f, base) {
  if (!html) return '';
  const style = [];
  if (f.color && f.color !== '#000000') style.push('color:' + f.color);
  if (f.size && f.size !== base.size) style.push('font-size:' + f.size + 'pt');
  if (f.font && f.font !== base.font) style.push('font-family:' + fontCSS(f.font));
  if (f.bg) style.push('background-color:' + f.bg);
  if (f.caps) style.push('text-transform:uppercase');
  let h = html;
  if (f.b && !base.b) h = '<b>' + h + '</b>';
  if (f.i) h = '<i>' + h + '</i>';
  if (f.u) h = '<u>' + h + '</u>';
  if (f.strike) h = '<s>' + h + '</s>';
  if (f.va === 'superscript') h = '<sup>' + h + '</sup>';
  else if (f.va === 'subscript') h = '<sub>' + h + '</sub>';
  if (style.length) h = '<span style="' + esc(style.join(';')) + '">' + h + '</span>';
  return h;
}

// A picture in the body: a marker now, the img once every picture has been read. el is the blip (or
// VML imagedata); box is the drawing it belongs to, whose extent sizes it unless the drawing holds
// several pictures (a group), when the picture's own size is taken.
function docxPicMark(ctx, box, blip, several) {
  const id = blip.getAttributeNS(DOCX_R, 'embed') || blip.getAttributeNS(DOCX_R, 'id') ||
    blip.getAttribute('r:embed') || blip.getAttribute('r:id');
  const rel = id && ctx.rels.get(id);
  if (!rel || rel.external) return '';
  // A picture type the editor does not show (a metafile) is counted by the caller.
  if (!DOCX_PIC[(rel.target.split('.').pop() || '').toLowerCase()]) return null;
  let cx = NaN;
  // A picture inside a group (or one of several) has its own size.
  let pic = blip.parentNode;
  while (pic && pic !== box && pic.localName !== 'pic') pic = pic.parentNode;
  const grouped = pic && pic !== box && pic.parentNode && /^(wgp|grpSp|wpc)$/.test(pic.parentNode.localName);
  if (several || grouped) {
    const ext = pic && pic !== box ? docxFirst(docxFirst(pic, 'xfrm'), 'ext') : null;
    cx = ext ? docxNum(ext.getAttribute('cx')) : NaN;
  } else {
    const ext = docxFirst(box, 'extent');
    cx = ext ? docxNum(ext.getAttribute('cx')) : NaN;
  }
  const anchor = box.localName === 'anchor' ? box : docxFirst(box, 'anchor');
  let cls = '';
  if (anchor) {
    const al = docxFirst(anchor, 'align');
    cls = al && al.textContent.trim() === 'right' ? 'fr' : 'fl';
  }
  ctx.picList.push({ path: docxPath(rel.target), w: cx > 0 ? Math.min(700, Math.round(cx / 9525)) : 0, cls });
  return DOCX_PICMARK + (ctx.picList.length - 1) + DOCX_PICMARK;
}

// Kinds of drawing the editor cannot hold, by the data their graphic names; each is counted and
// named in the opening message.
function docxGraphicKind(uri) {
  if (/\/(chart|chartex)$/.test(uri)) return 'chart';
  if (/\/diagram$/.test(uri)) return 'smartart';
  return null;
}

// A drawing (DrawingML, VML, an embedded object, or the chosen branch of alternate content): its
// pictures as markers, and its text boxes queued to follow the paragraph. Answers {html, found}.
// Walked with a stack; text boxes are not entered (their own paragraphs hold their pictures) and
// the other branch of nested alternate content is passed over.
function docxDrawing(ctx, el) {
  const blips = [];
  const boxes = [];
  let skip = null;
  const stack = [el];
  let seen = 0;
  while (stack.length && seen++ < 20000) {
    const n = stack.pop();
    const name = n.localName;
    if (n !== el) {
      if (name === 'txbxContent') { boxes.push(n); continue; }
      if (name === 'Fallback') continue;
      if (name === 'Choice' && n.parentNode && n.parentNode.localName === 'AlternateContent' && n !== docxKid(n.parentNode, 'Choice')) continue;
      if (name === 'blip' || name === 'imagedata') { blips.push(n); continue; }
    }
    if (name === 'graphicData') skip = skip || docxGraphicKind(n.getAttribute('uri') || '');
    for (let c = n.lastElementChild; c; c = c.previousElementSibling) stack.push(c);
  }
  let html = '';
  let other = 0;
  for (const b of blips) {
    const m = docxPicMark(ctx, el, b, blips.length > 1);
    if (m === null) other++; else html += m;
  }
  // An embedded object whose picture is not one the editor shows (a metafile) is named as an
  // object; other such pictures as pictures.
  if (!html && el.localName === 'object') skip = skip || 'object';
  else if (other) for (let k = 0; k < other; k++) docxSkip(ctx, 'picture');
  if (skip && !html && !boxes.length) return { html: '', found: false, skip };
  for (const b of boxes) ctx.txbx.push(b);
  return { html, found: !!(html || boxes.length), skip: null };
}

// Alternate content: the first choice, else (when it gave nothing the editor can hold and named
// nothing) the fallback.
function docxAlternate(ctx, ac) {
  const read = (branch) => {
    let html = '';
    let found = false;
    let skip = null;
    if (!branch) return { html, found, skip };
    for (let c = branch.firstElementChild; c; c = c.nextElementSibling) {
      const r = docxDrawing(ctx, c);
      html += r.html;
      found = found || r.found;
      skip = skip || r.skip;
    }
    return { html, found, skip };
  };
  const first = read(docxKid(ac, 'Choice'));
  if (first.found) return first.html;
  const second = first.skip ? { found: false } : read(docxKid(ac, 'Fallback'));
  if (second.found) return second.html;
  docxSkip(ctx, first.skip || second.skip);
  return '';
}

function docxSkip(ctx, kind) {
  if (kind) ctx.skipped[kind] = (ctx.skipped[kind] || 0) + 1;
}

// The content of one run.
function docxRun(ctx, r, pStyleChain) {
  let text = '';
  for (let c = r.firstElementChild; c; c = c.nextElementSibling) {
    switch (c.localName) {
      case 't': case 'delText': text += esc(c.textContent); break;
      case 'tab': text += '\u2003'; break;
      case 'br': case 'cr': text += docxAttr(c, 'type') === 'page' ? DOCX_PB : '<br>'; break;
      case 'noBreakHyphen': text += '\u2011'; break;
      case 'sym': text += '•'; break;
      case 'drawing': case 'pict': case 'object': {
        const d = docxDrawing(ctx, c);
        docxSkip(ctx, d.skip);
        text += d.html;
        break;
      }
      case 'AlternateContent': text += docxAlternate(ctx, c); break;
      case 'footnoteReference': case 'endnoteReference': text += docxNoteRef(ctx, c); break;
      case 'fldChar': {
        // Shown results of fields are kept; only the field instructions are skipped (instrText).
        break;
      }
      default: break;
    }
  }
  if (!text) return '';
  const rPr = docxKid(r, 'rPr');
  const rs = docxAttr(docxKid(rPr, 'rStyle'), 'val');
  const sets = pStyleChain.map((s) => s.rPr);
  if (rs) for (const s of docxChain(ctx.st, rs)) sets.push(s.rPr);
  sets.push(rPr);
  const f = docxRunCSS(sets);
  // The page-break marks stay between the wrapped pieces; a note's mark is a plain superscript
  // number whatever the run's formatting (its style raises it already).
  const wrap = (t) => t.split(DOCX_PB).map((piece) => docxWrapRun(piece, f, ctx.base)).join(DOCX_PB);
  if (!text.includes(DOCX_NOTE)) return wrap(text);
  return text.split(DOCX_NOTE).map((piece, i) => (i % 2 ? '<sup>' + piece + '</sup>' : wrap(piece))).join('');
}

// A footnote or endnote reference: its number in one sequence over both kinds, in the order the
// marks stand in the text; the notes' texts follow the body as a list in that order.
function docxNoteRef(ctx, el) {
  const id = docxAttr(el, 'id');
  if (id === null || ctx.notes.length >= DOCX_LIM.notes) return '';
  ctx.notes.push({ kind: el.localName === 'endnoteReference' ? 'endnote' : 'footnote', id });
  return DOCX_NOTE + ctx.notes.length + DOCX_NOTE;
}

// The texts of the notes referenced in the body, as a numbered list.
function docxNotes(ctx) {
  if (!ctx.notes.length) return '';
  const parts = {};
  const part = (kind) => {
    if (parts[kind] !== undefined) return parts[kind];
    let path = 'word/' + kind + 's.xml';
    for (const r of ctx.rels.values()) if (!r.external && r.type.endsWith('/' + kind + 's')) { path = docxPath(r.target); break; }
    const byId = new Map();
    const doc = docxXml(ctx.pkg, path);
    if (doc) for (const n of docxAll(doc, kind)) if (!byId.has(docxAttr(n, 'id'))) byId.set(docxAttr(n, 'id'), n);
    parts[kind] = byId;
    return byId;
  };
  const items = [];
  for (const note of ctx.notes) {
    const el = part(note.kind).get(note.id);
    const box = docxBox();
    if (el && !ctx.cut) {
      docxBlocks(ctx, box, el, 1);
      docxFlushTail(ctx, box);
      docxCloseLists(box);
    }
    let html = box.out.join('');
    // Plain paragraphs of a note become lines of its item.
    const paras = html.match(/<p(?: [^>]*)?>(?:(?!<\/?p[ >]|<(?:table|ul|ol|h\d|blockquote)[ >]).)*?<\/p>/gs);
    if (paras && paras.join('') === html) {
      html = paras.map((x) => x.replace(/^<p[^>]*>|<\/p>$/g, '')).filter((x) => x && x !== '<br>').join('<br>');
    }
    items.push('<li>' + (html || '<br>') + '</li>');
  }
  return '<ol>' + items.join('') + '</ol>';
}

// Inline content of a paragraph or an inline container.
function docxInline(ctx, el, chain, depth) {
  let out = '';
  if (depth > DOCX_LIM.depth) return out;
  for (let c = el.firstElementChild; c; c = c.nextElementSibling) {
    switch (c.localName) {
      case 'r': out += docxRun(ctx, c, chain); break;
      case 'hyperlink': {
        const inner = docxInline(ctx, c, chain, depth + 1);
        const id = c.getAttributeNS(DOCX_R, 'id') || c.getAttribute('r:id');
        const rel = id && ctx.rels.get(id);
        if (rel && rel.external && /^(https?:|mailto:)/i.test(rel.target) && inner) out += '<a href="' + esc(rel.target) + '">' + inner + '</a>';
        else out += inner;
        break;
      }
      case 'fldSimple': case 'smartTag': case 'ins': case 'moveTo': case 'customXml':
        out += docxInline(ctx, c, chain, depth + 1);
        break;
      case 'sdt': out += docxInline(ctx, docxKid(c, 'sdtContent') || c.ownerDocument.createElement('x'), chain, depth + 1); break;
      case 'oMath': case 'oMathPara': {
        // An equation keeps its characters as plain text, in italics; the message says so.
        let t = '';
        for (const x of docxAll(c, 't')) { t += x.textContent; if (t.length > 20000) break; }
        if (t.trim()) { out += '<i>' + esc(t) + '</i>'; docxSkip(ctx, 'math'); }
        break;
      }
      case 'AlternateContent': out += docxAlternate(ctx, c); break;
      default: break;
    }
  }
  return out;
}

// The element and style attribute of a paragraph.
function docxParaShape(ctx, p, chain, inList) {
  const pPr = docxKid(p, 'pPr');
  const name = chain.length ? chain[chain.length - 1].name : '';
  let tag = 'p';
  const m = /^heading (\d)/.exec(name);
  if (name === 'title') tag = 'h1';
  else if (m) tag = 'h' + Math.max(1, Math.min(3, Number(m[1])));
  else if (name.includes('quote')) tag = 'blockquote';
  else {
    // An outline level (the paragraph's own, else its style's) of 0-2 makes a heading too.
    const lvl = docxAttr(docxPProp(pPr, chain, 'outlineLvl'), 'val');
    if (/^[0-2]$/.test(String(lvl))) tag = 'h' + (Number(lvl) + 1);
  }
  const style = [];
  const jc = docxAttr(docxPProp(pPr, chain, 'jc'), 'val');
  if (jc === 'center') style.push('text-align:center');
  else if (jc === 'right' || jc === 'end') style.push('text-align:right');
  else if (jc === 'both' || jc === 'distribute') style.push('text-align:justify');
  const sp = docxPProp(pPr, chain, 'spacing');
  if (sp) {
    const after = docxNum(docxAttr(sp, 'after'));
    if (after >= 0) style.push('margin-bottom:' + docxTw2pt(after) + 'pt');
    const before = docxNum(docxAttr(sp, 'before'));
    if (before > 0) style.push('margin-top:' + docxTw2pt(before) + 'pt');
    const line = docxNum(docxAttr(sp, 'line'));
    const rule = docxAttr(sp, 'lineRule');
    if (line > 0 && (!rule || rule === 'auto')) {
      const ratio = Math.round(line / 200 * 100) / 100;
      if (Math.abs(ratio - 1.5) > 0.02) style.push('line-height:' + clamp(ratio, 0.8, 4));
    }
  }
  const ind = docxKid(pPr, 'ind');
  if (ind && !inList) {
    const left = docxNum(docxAttr(ind, 'left') ?? docxAttr(ind, 'start'));
    if (left > 0) style.push('margin-left:' + docxTw2pt(left) + 'pt');
    const first = docxNum(docxAttr(ind, 'firstLine'));
    const hang = docxNum(docxAttr(ind, 'hanging'));
    if (first > 0) style.push('text-indent:' + (first / 567).toFixed(2) + 'cm');
    else if (hang > 0) style.push('text-indent:-' + docxTw2pt(hang) + 'pt');
  }
  const base = ctx.paraBase(chain);
  if (tag === 'p' && base.size !== 12) style.push('font-size:' + base.size + 'pt');
  if (base.font && !/^(calibri|carlito)$/i.test(base.font)) style.push('font-family:' + fontCSS(base.font));
  if (base.color && base.color !== '#000000') style.push('color:' + base.color);
  return { tag, style: style.join(';'), base, bold: tag === 'p' && base.b };
}

// One container's output (the body or a table cell) with its stack of open lists.
function docxBox() {
  return { out: [], lists: [] };
}

function docxCloseLists(box, level = -1) {
  while (box.lists.length && box.lists[box.lists.length - 1].level > level) {
    const l = box.lists.pop();
    box.out.push('</li></' + l.el + '>');
  }
}

function docxBlock(ctx) {
  if (++ctx.blocks > DOCX_LIM.blocks) {
    ctx.cut = true;
    return false;
  }
  return true;
}

// A paragraph, then the paragraphs of the text boxes and shapes anchored in it. Text boxes are not
// read when the paragraph is read flat (their paragraphs are then read in document order).
function docxPara(ctx, box, p, depth = 0) {
  const outer = ctx.txbx;
  ctx.txbx = [];
  try {
    docxPara1(ctx, box, p);
    if (ctx.flat) return;
    for (const t of ctx.txbx) {
      if (ctx.cut) break;
      docxBlocks(ctx, box, t, depth + 1);
    }
  } finally {
    ctx.txbx = outer;
  }
}

// A drop cap held back from its own frame joins the paragraph that follows; with none, it stands
// alone.
function docxFlushTail(ctx, box) {
  if (!ctx.drop) return;
  box.out.push('<p>' + ctx.drop + '</p>');
  ctx.drop = '';
}

function docxPara1(ctx, box, p) {
  if (!docxBlock(ctx)) return;
  const pPr = docxKid(p, 'pPr');
  const sid = docxAttr(docxKid(pPr, 'pStyle'), 'val') || 'Normal';
  const chain = docxChain(ctx.st, sid);
  // Runs are measured against the base format of their own paragraph.
  ctx.base = ctx.paraBase(chain);
  if (docxToggle(docxPProp(pPr, chain, 'pageBreakBefore'))) {
    docxCloseLists(box);
    box.out.push('<div class="pb"></div>');
  }
  // Numbered: own numPr, or the style chain's when the paragraph has a style.
  let numPr = docxKid(pPr, 'numPr');
  if (!numPr && docxKid(pPr, 'pStyle')) numPr = docxPProp(null, chain, 'numPr');
  const numId = numPr ? docxAttr(docxKid(numPr, 'numId'), 'val') : null;
  const levels = numId && numId !== '0' ? ctx.nums.get(numId) : null;
  let content = docxInline(ctx, p, chain, 0);
  const dropCap = docxAttr(docxKid(pPr, 'framePr'), 'dropCap');
  if (dropCap === 'drop' || dropCap === 'margin') {
    ctx.drop += content.split(DOCX_PB).join('');
    return;
  }
  if (ctx.drop) {
    content = ctx.drop + content;
    ctx.drop = '';
  }
  const lvl = levels ? Math.max(0, Math.min(8, parseInt(docxAttr(docxKid(numPr, 'ilvl'), 'val') || '0', 10) || 0)) : 0;
  const def = levels ? levels.get(String(lvl)) || { fmt: 'decimal', start: 1 } : null;
  // A level that shows no number (headings numbered "none" by their outline) is no list.
  if (def && def.fmt !== 'none') {
    const shape = docxParaShape(ctx, p, chain, true);
    docxListItem(ctx, box, numId, lvl, def, shape, content.split(DOCX_PB).join(''));
    return;
  }
  docxCloseLists(box);
  const shape = docxParaShape(ctx, p, chain, false);
  const hasPb = content.includes(DOCX_PB);
  let inner = content.split(DOCX_PB).join('');
  if (inner && shape.bold) inner = '<b>' + inner + '</b>';
  box.out.push('<' + shape.tag + (shape.style ? ' style="' + esc(shape.style) + '"' : '') + '>' + (inner || '<br>') + '</' + shape.tag + '>');
  if (hasPb) box.out.push('<div class="pb"></div>');
}

const DOCX_OLTYPE = { lowerLetter: 'lower-alpha', upperLetter: 'upper-alpha', lowerRoman: 'lower-roman', upperRoman: 'upper-roman' };

function docxListItem(ctx, box, numId, lvl, def, shape, content) {
  const el = def.fmt === 'bullet' ? 'ul' : 'ol';
  const top = () => box.lists[box.lists.length - 1];
  if (top() && top().level > lvl) docxCloseLists(box, lvl);
  let open = true;
  if (top() && top().level === lvl) {
    if (top().el !== el || (el === 'ol' && lvl === 0 && top().numId !== numId)) {
      docxCloseLists(box, lvl - 1);
    } else {
      box.out.push('</li>');
      open = false;
    }
  }
  const key = numId + '|' + lvl;
  const count = ctx.counters.get(key) || 0;
  if (open) {
    const attrs = [];
    if (el === 'ol') {
      const start = def.start + count;
      if (start !== 1) attrs.push('start="' + start + '"');
      if (DOCX_OLTYPE[def.fmt]) attrs.push('style="list-style-type:' + DOCX_OLTYPE[def.fmt] + '"');
    }
    box.out.push('<' + el + (attrs.length ? ' ' + attrs.join(' ') : '') + '>');
    box.lists.push({ el, level: lvl, numId });
  }
  ctx.counters.set(key, count + 1);
  for (let d = lvl + 1; d <= 8; d++) ctx.counters.delete(numId + '|' + d);
  box.out.push('<li' + (shape.style ? ' style="' + esc(shape.style) + '"' : '') + '>' + (content || '<br>'));
}

// Tables: grid widths, borders, spans and vertical merges; nested tables below a depth are flattened.
function docxTable(ctx, box, tbl, depth) {
  docxFlushTail(ctx, box);
  docxCloseLists(box);
  if (depth >= DOCX_LIM.tables) {
    docxFlat(ctx, box, tbl);
    return;
  }
  const tblPr = docxKid(tbl, 'tblPr');
  const widths = docxKids(docxKid(tbl, 'tblGrid'), 'gridCol').map((g) => Math.max(0, docxNum(docxAttr(g, 'w')) || 0));
  const sum = widths.reduce((a, b) => a + b, 0);
  const borders = docxKid(tblPr, 'tblBorders');
  let nob;
  if (borders) {
    nob = ['top', 'left', 'bottom', 'right', 'insideH', 'insideV'].every((side) => {
      const b = docxKid(borders, side) || (side === 'left' ? docxKid(borders, 'start') : side === 'right' ? docxKid(borders, 'end') : null);
      const v = b && docxAttr(b, 'val');
      return !b || v === 'nil' || v === 'none';
    });
  } else {
    const sid = docxAttr(docxKid(tblPr, 'tblStyle'), 'val') || '';
    const sname = ctx.st.byId.get(sid)?.name || '';
    nob = !(/grid|table/i.test(sid) || /grid/i.test(sname));
  }
  // Grid positions of every cell, then the row spans of merges that start.
  const rows = docxKids(tbl, 'tr').map((tr) => {
    let col = 0;
    return docxKids(tr, 'tc').map((tc) => {
      const tcPr = docxKid(tc, 'tcPr');
      const span = Math.max(1, Math.min(1000, parseInt(docxAttr(docxKid(tcPr, 'gridSpan'), 'val') || '1', 10) || 1));
      const vm = docxKid(tcPr, 'vMerge');
      const cell = { tc, tcPr, col, span, vm: vm ? (docxAttr(vm, 'val') === 'restart' ? 'start' : 'cont') : null };
      col += span;
      return cell;
    });
  });
  const out = ['<table' + (nob ? ' class="nob"' : '') + '>'];
  if (sum > 0) out.push('<colgroup>' + widths.map((w) => '<col style="width:' + (w / sum * 100).toFixed(2) + '%">').join('') + '</colgroup>');
  out.push('<tbody>');
  rows.forEach((row, ri) => {
    out.push('<tr>');
    for (const cell of row) {
      if (cell.vm === 'cont') continue;
      if (!docxBlock(ctx)) break;
      let rowspan = 1;
      if (cell.vm === 'start') {
        for (let k = ri + 1; k < rows.length; k++) {
          const below = rows[k].find((c) => c.col === cell.col);
          if (!below || below.vm !== 'cont') break;
          rowspan++;
        }
      }
      const style = [];
      const fill = docxAttr(docxKid(cell.tcPr, 'shd'), 'fill');
      if (fill && fill !== 'auto' && docxHex(fill)) style.push('background-color:' + docxHex(fill));
      const va = docxAttr(docxKid(cell.tcPr, 'vAlign'), 'val');
      if (va === 'center') style.push('vertical-align:middle');
      else if (va === 'bottom') style.push('vertical-align:bottom');
      const inner = docxBox();
      docxBlocks(ctx, inner, cell.tc, depth + 1);
      docxCloseLists(inner);
      let html = inner.out.join('');
      const one = /^<p>((?:(?!<\/?p[ >]).)*)<\/p>$/s.exec(html);
      if (one) html = one[1];
      out.push('<td' + (cell.span > 1 ? ' colspan="' + cell.span + '"' : '') + (rowspan > 1 ? ' rowspan="' + rowspan + '"' : '') +
        (style.length ? ' style="' + esc(style.join(';')) + '"' : '') + '>' + (html || '<br>') + '</td>');
    }
    out.push('</tr>');
  });
  out.push('</tbody></table>');
  box.out.push(out.join(''));
}

// The block children of the body, a cell, or a container inside them.
function docxBlocks(ctx, box, el, depth) {
  if (depth > DOCX_LIM.depth) {
    docxFlat(ctx, box, el);
    return;
  }
  for (let c = el.firstElementChild; c && !ctx.cut; c = c.nextElementSibling) docxBlockKid(ctx, box, c, depth);
}

// One block child of the body, a cell or a container.
function docxBlockKid(ctx, box, c, depth) {
  switch (c.localName) {
    case 'p': docxPara(ctx, box, c, depth); break;
    case 'tbl': docxTable(ctx, box, c, depth); break;
    case 'sdt': { const sc = docxKid(c, 'sdtContent'); if (sc) docxBlocks(ctx, box, sc, depth + 1); break; }
    case 'customXml': case 'ins': case 'moveTo': docxBlocks(ctx, box, c, depth + 1); break;
    default: break;
  }
}

// Content nested deeper than kept (tables in tables in ...): its paragraphs one after another, found
// without recursion, text box paragraphs among them in document order; the other branch of
// alternate content is passed over.
function docxFlat(ctx, box, el) {
  const was = ctx.flat;
  ctx.flat = true;
  try {
    const stack = [el];
    while (stack.length && !ctx.cut) {
      const n = stack.pop();
      if (n !== el && n.localName === 'p') docxPara(ctx, box, n);
      if (n.localName === 'Fallback') continue;
      for (let c = n.lastElementChild; c; c = c.previousElementSibling) stack.push(c);
    }
  } finally {
    ctx.flat = was;
  }
}

const docxHa = (jc) => (jc === 'right' || jc === 'end' ? 'right' : jc === 'center' ? 'center' : 'left');

// Text of a header or footer part: paragraphs joined by a space; field instructions and shown field
// results left out, so "Halaman 1 dari 3" reads "Halaman dari" and the page number is set instead.
function docxHfText(doc) {
  const paras = [];
  let page = false;
  let align = null;
  for (const p of docxAll(doc, 'p')) {
    let t = '';
    let inField = 0;
    let showing = false;
    const walk = (el) => {
      for (let c = el.firstElementChild; c; c = c.nextElementSibling) {
        const n = c.localName;
        if (n === 'fldChar') {
          const type = docxAttr(c, 'fldCharType');
          if (type === 'begin') { inField++; showing = false; } else if (type === 'separate') showing = true;
          else if (type === 'end') { inField = Math.max(0, inField - 1); showing = false; }
        } else if (n === 'instrText') {
          if (/PAGE/.test(c.textContent)) page = true;
        } else if (n === 'fldSimple') {
          if (/PAGE/.test(c.getAttributeNS(DOCX_W, 'instr') || c.getAttribute('w:instr') || '')) page = true;
        } else if (n === 't') {
          if (!inField || !showing) t += c.textContent;
        } else if (n !== 'pPr' && n !== 'rPr' && n !== 'p') walk(c);
      }
    };
    walk(p);
    paras.push(t);
    if (align === null) {
      const jc = docxAttr(docxKid(docxKid(p, 'pPr'), 'jc'), 'val');
      if (jc) align = jc;
    }
  }
  return wordHfText(paras.join(' '), page, align && docxHa(align));
}

function docxPageSettings(ctx, sect) {
  const ps = { ...DPS0 };
  if (!sect) return ps;
  const pgSz = docxKid(sect, 'pgSz');
  if (pgSz) {
    wordPagePaper(ps, docxNum(docxAttr(pgSz, 'w')) / 56.7, docxNum(docxAttr(pgSz, 'h')) / 56.7,
      docxAttr(pgSz, 'orient') === 'landscape');
  }
  const mar = docxKid(sect, 'pgMar');
  if (mar) {
    for (const [k, a] of [['mt', 'top'], ['mb', 'bottom'], ['ml', 'left'], ['mr', 'right']]) {
      const v = docxNum(docxAttr(mar, a));
      if (Number.isFinite(v)) ps[k] = clamp(Math.round(v / 56.7 * 10) / 10, 0, 80);
    }
  }
  for (const ref of docxKids(sect, 'headerReference')) {
    if (docxAttr(ref, 'type') !== 'default') continue;
    const doc = docxRefPart(ctx, ref);
    if (!doc) continue;
    wordPageHeader(ps, docxHfText(doc));
  }
  for (const ref of docxKids(sect, 'footerReference')) {
    if (docxAttr(ref, 'type') !== 'default') continue;
    const doc = docxRefPart(ctx, ref);
    if (!doc) continue;
    wordPageFooter(ps, docxHfText(doc));
  }
  if (docxKid(sect, 'titlePg')) ps.pn1 = 0;
  return ps;
}

function docxRefPath(ctx, ref) {
  const id = ref.getAttributeNS(DOCX_R, 'id') || ref.getAttribute('r:id');
  const rel = id && ctx.rels.get(id);
  if (!rel || rel.external) return null;
  return rel.target.startsWith('/') ? rel.target.slice(1) : 'word/' + rel.target;
}

function docxRefPart(ctx, ref) {
  const path = docxRefPath(ctx, ref);
  return path ? docxXml(ctx.pkg, path) : null;
}

// Lengths of a VML style in mm.
function docxVmlLen(v) {
  const m = /^\s*(-?[\d.]+)\s*(pt|in|cm|mm|px)?\s*$/i.exec(String(v || ''));
  if (!m) return 0;
  const n = Number(m[1]);
  if (!Number.isFinite(n)) return 0;
  return n * { pt: 25.4 / 72, in: 25.4, cm: 10, mm: 1, px: 25.4 / 96 }[(m[2] || 'pt').toLowerCase()];
}

// The picture of a text watermark: the text stretched over the shape, rotated, as a PNG.
async function docxWatermark(text, { x, y, w, h, color, opacity, rot, font }) {
  const W = Math.round(w * 4);
  const H = Math.round(h * 4);
  if (!(W > 0 && H > 0) || W > 8000 || H > 8000) return null;
  const r = rot * Math.PI / 180;
  const BW = Math.ceil(Math.abs(W * Math.cos(r)) + Math.abs(H * Math.sin(r)));
  const BH = Math.ceil(Math.abs(W * Math.sin(r)) + Math.abs(H * Math.cos(r)));
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="' + BW + '" height="' + BH + '" viewBox="0 0 ' + BW + ' ' + BH + '">' +
    '<text x="' + BW / 2 + '" y="' + BH / 2 + '" text-anchor="middle" dominant-baseline="central" font-size="' + (0.9 * H).toFixed(1) +
    '" font-family="' + esc(fontCSS(font)) + '" fill="' + esc(color) + '" fill-opacity="' + opacity +
    '" textLength="' + W + '" lengthAdjust="spacingAndGlyphs" transform="rotate(' + rot + ' ' + BW / 2 + ' ' + BH / 2 + ')">' +
    esc(text) + '</text></svg>';
  try {
    const src = await svgToPng(svg, BW, BH);
    const cx = x + w / 2;
    const cy = y + h / 2;
    return { src, x: cx - BW / 8, y: cy - BH / 8, w: BW / 4, h: BH / 4 };
  } catch (e) {
    return null;
  }
}

// Decorations of the header and footer parts: anchored and inline pictures, VML pictures and text
// watermarks, in mm on the page, at most 12.
async function docxDeco(zip, sect, rels, x) {
  const out = [];
  if (!sect) return out;
  const pgSz = x.kid(sect, 'pgSz');
  const pw = docxNum(x.attr(pgSz, 'w')) / 56.7 || 210;
  const ph = docxNum(x.attr(pgSz, 'h')) / 56.7 || 297;
  const mar = x.kid(sect, 'pgMar');
  const m = (a, d) => {
    const v = docxNum(x.attr(mar, a));
    return Number.isFinite(v) ? v / 56.7 : d;
  };
  const [ml, mr, mt, mb] = [m('left', 25.4), m('right', 25.4), m('top', 25.4), m('bottom', 25.4)];
  const refs = [...x.kids(sect, 'headerReference').map((r) => [r, 'h']), ...x.kids(sect, 'footerReference').map((r) => [r, 'f'])];
  for (const [ref, kind] of refs) {
    if (out.length >= DECO_MAX) break;
    if (x.attr(ref, 'type') !== 'default') continue;
    const id = ref.getAttributeNS(DOCX_R, 'id') || ref.getAttribute('r:id');
    const rel = id && rels.get(id);
    if (!rel || rel.external) continue;
    const path = rel.target.startsWith('/') ? rel.target.slice(1) : 'word/' + rel.target;
    const doc = x.xml(path);
    if (!doc) continue;
    const slash = path.lastIndexOf('/');
    const prels = x.rels(path.slice(0, slash + 1) + '_rels/' + path.slice(slash + 1) + '.rels');
    const pic = async (blip) => {
      const rid = blip && (blip.getAttributeNS(DOCX_R, 'embed') || blip.getAttributeNS(DOCX_R, 'id') || blip.getAttribute('r:embed') || blip.getAttribute('r:id'));
      const r = rid && prels.get(rid);
      if (!r || r.external) return null;
      return x.picture(docxPath(r.target));
    };
    const dist = kind === 'h' ? (docxNum(x.attr(mar, 'header')) / 56.7 || 12.5) : ph - (docxNum(x.attr(mar, 'footer')) / 56.7 || 12.5);
    // DrawingML: anchored pictures first, then inline ones.
    for (const tag of ['anchor', 'inline']) {
      for (const d of x.all(doc, tag)) {
        if (out.length >= DECO_MAX) break;
        const ext = x.kids(d, 'extent')[0] || x.first(d, 'extent');
        const cx = ext ? docxNum(ext.getAttribute('cx')) : 0;
        const cy = ext ? docxNum(ext.getAttribute('cy')) : 0;
        if (!(cx > 0 && cy > 0)) continue;
        const src = await pic(x.first(d, 'blip'));
        if (!src) continue;
        const w = cx / 36000;
        const h = cy / 36000;
        let px;
        let py;
        if (tag === 'inline') {
          let p = d.parentNode;
          while (p && p.localName !== 'p') p = p.parentNode;
          const jc = p ? x.attr(x.kid(x.kid(p, 'pPr'), 'jc'), 'val') : null;
          px = jc === 'center' ? (pw - w) / 2 : jc === 'right' || jc === 'end' ? pw - mr - w : ml;
          py = kind === 'h' ? dist : dist - h;
        } else {
          const axis = (el, horiz, size) => {
            if (!el) return horiz ? ml : dist;
            const from = el.getAttribute('relativeFrom');
            let span;
            if (horiz) span = from === 'page' ? [0, pw] : from === 'leftMargin' ? [0, ml] : from === 'rightMargin' ? [pw - mr, mr] : [ml, pw - ml - mr];
            else span = from === 'page' ? [0, ph] : from === 'topMargin' ? [0, mt] : from === 'bottomMargin' ? [ph - mb, mb] : from === 'margin' ? [mt, ph - mt - mb] : [dist, 0];
            const al = x.kids(el, 'align')[0];
            if (al) {
              const a = al.textContent.trim();
              if (a === 'center') return span[0] + (span[1] - size) / 2;
              if (a === 'right' || a === 'bottom' || a === 'outside') return span[0] + span[1] - size;
              return span[0];
            }
            const off = docxNum((x.kids(el, 'posOffset')[0] || {}).textContent);
            return span[0] + (Number.isFinite(off) ? off / 36000 : 0);
          };
          px = axis(x.kids(d, 'positionH')[0], true, w);
          py = axis(x.kids(d, 'positionV')[0], false, h);
        }
        out.push({ src, x: px, y: py, w, h });
      }
    }
    // VML shapes (outside the fallback of alternate content).
    for (const sh of x.all(doc, 'shape')) {
      if (out.length >= DECO_MAX) break;
      let inFallback = false;
      for (let p = sh.parentNode; p && p.nodeType === 1; p = p.parentNode) if (p.localName === 'Fallback') { inFallback = true; break; }
      if (inFallback) continue;
      const st = {};
      for (const part of String(sh.getAttribute('style') || '').split(';')) {
        const i = part.indexOf(':');
        if (i > 0) st[part.slice(0, i).trim()] = part.slice(i + 1).trim();
      }
      const w = docxVmlLen(st.width);
      const h = docxVmlLen(st.height);
      if (!(w > 0 && h > 0)) continue;
      const hs = st['mso-position-horizontal-relative'] === 'page' ? [0, pw] : [ml, pw - ml - mr];
      const vrel = st['mso-position-vertical-relative'];
      const vs = vrel === 'page' ? [0, ph] : vrel === 'margin' ? [mt, ph - mt - mb] : [dist, 0];
      const ha = st['mso-position-horizontal'];
      const va = st['mso-position-vertical'];
      const px = ha === 'center' ? hs[0] + (hs[1] - w) / 2 : ha === 'right' ? hs[0] + hs[1] - w : hs[0] + docxVmlLen(st['margin-left']);
      const py = va === 'center' ? vs[0] + (vs[1] - h) / 2 : va === 'bottom' ? vs[0] + vs[1] - h : vs[0] + docxVmlLen(st['margin-top']);
      const img = x.kids(sh, 'imagedata')[0];
      const src = img ? await pic(img) : null;
      if (src) { out.push({ src, x: px, y: py, w, h }); continue; }
      const tp = x.kids(sh, 'textpath')[0];
      const text = tp && tp.getAttribute('string');
      if (!text) continue;
      const fc = sh.getAttribute('fillcolor') || '';
      const color = /^#[0-9a-f]{3,6}$/i.test(fc) ? fc : '#c0c0c0';
      const fill = x.kids(sh, 'fill')[0];
      let opacity = 0.5;
      if (fill && fill.getAttribute('opacity') !== null) {
        const o = parseFloat(fill.getAttribute('opacity'));
        opacity = Number.isFinite(o) ? clamp(o, 0.05, 1) : 0.5;
      }
      const rot = Number.isFinite(parseFloat(st.rotation)) ? parseFloat(st.rotation) : 0;
      const tst = {};
      for (const part of String(tp.getAttribute('style') || '').split(';')) {
        const i = part.indexOf(':');
        if (i > 0) tst[part.slice(0, i).trim()] = part.slice(i + 1).trim();
      }
      const font = String(tst['font-family'] || 'Calibri').replace(/["']/g, '').trim() || 'Calibri';
      const mark = await x.watermark(text.slice(0, 200), { x: px, y: py, w, h, color, opacity, rot, font });
      if (mark) out.push(mark);
    }
  }
  return out.slice(0, DECO_MAX);
}

// Reads a .docx: bytes (or a package already opened by the zip guard) -> {html, ps, cut}. Throws on a
// package without a body or with broken XML, so the caller can try another reader.
async function readDocx(input) {
  const pkg = input && typeof input.text === 'function' && typeof input.bytes === 'function' ? input : await pkgOpen(input, DOCX_LIM);
  const bodyText = pkg.text('word/document.xml');
  if (bodyText === null || bodyText === undefined) throw new Error('bukan dokumen Word: word/document.xml tidak ada');
  const st = docxStyles(docxXml(pkg, 'word/styles.xml'));
  const baseCache = new Map();
  const ctx = {
    pkg, st, pics: new Map(), picList: [], blocks: 0, cut: false, counters: new Map(),
    txbx: [], drop: '', flat: false, notes: [], skipped: {},
    rels: docxRels(pkg, 'word/_rels/document.xml.rels'),
    nums: docxNumbering(docxXml(pkg, 'word/numbering.xml')),
    base: { size: st.size, font: st.font, b: false },
    paraBase(chain) {
      const key = chain.map((s) => s.name).join('\n');
      if (!baseCache.has(key)) {
        const f = docxRunCSS(chain.map((s) => s.rPr));
        baseCache.set(key, { size: f.size || st.size, font: f.font || st.font, b: !!f.b, color: f.color || null });
      }
      return baseCache.get(key);
    },
  };
  // The body is converted a block at a time as it is parsed: a large body's whole tree, held until
  // the end, left the reader worker collecting garbage for nearly half of its time.
  const box = docxBox();
  let topSect = null;
  const got = pkgXmlStream(bodyText, 'body', (c) => {
    if (c.localName === 'sectPr') topSect = c;
    if (!ctx.cut) docxBlockKid(ctx, box, c, 0);
  }, 'sectPr');
  if (!got) throw new Error('bagian XML rusak: word/document.xml');
  const bodyEl = got.el;
  if (!bodyEl) throw new Error('bukan dokumen Word: isi dokumen tidak ada');
  docxFlushTail(ctx, box);
  docxCloseLists(box);
  box.out.push(docxNotes(ctx));
  let html = box.out.join('');
  // What the editor cannot hold is named: comments, and bodies after the first (a malformed package).
  const extra = got.count - 1;
  if (extra > 0) ctx.skipped.body = extra;
  let comments = 0;
  for (const r of ctx.rels.values()) {
    if (r.external || !r.type.endsWith('/comments')) continue;
    const doc = docxXml(pkg, docxPath(r.target));
    comments += doc ? docxAll(doc, 'comment').length : 0;
  }
  if (comments) ctx.skipped.comment = comments;
  // Pictures: read (and converted) once each, then put in place of their markers.
  const srcs = await Promise.all(ctx.picList.map((p) => docxPicture(ctx, p.path, DOCX_PIC)));
  html = html.replace(new RegExp(DOCX_PICMARK + '(\\d+)' + DOCX_PICMARK, 'g'), (m, i) => {
    const p = ctx.picList[Number(i)];
    const src = srcs[Number(i)];
    if (!p || !src) return '';
    const style = (p.w ? 'width:' + p.w + 'px;' : '') + 'max-width:100%';
    return '<img src="' + esc(src) + '" alt="" style="' + style + '"' + (p.cls ? ' class="' + p.cls + '"' : '') + '>';
  });
  const sect = topSect || got.last || null;
  const ps = docxPageSettings(ctx, sect);
  try {
    const deco = await docxDeco(pkg, sect, ctx.rels, {
      kid: docxKid, kids: docxKids, all: docxAll, first: docxFirst, attr: docxAttr,
      xml: (path) => docxXml(pkg, path),
      rels: (path) => docxRels(pkg, path),
      picture: (path) => docxPicture(ctx, path, DOCX_DECO_PIC),
      watermark: docxWatermark,
    });
    if (deco.length) ps.deco = deco;
  } catch (e) {
    console.warn('docxDeco', e);
  }
  return { html: html || '<p><br></p>', ps, cut: ctx.cut, skipped: ctx.skipped };
}

