// The writers of the word processor: a Word package built from the rendered page (its computed
// styles and layout boxes), a standalone web page and plain text.

const DX_BLOCK_TAGS = new Set(['P', 'DIV', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE', 'PRE', 'UL', 'OL', 'LI',
  'TABLE', 'HR', 'SECTION', 'ARTICLE', 'HEADER', 'FOOTER', 'FIGURE', 'ADDRESS', 'CENTER', 'DL', 'DT', 'DD']);
const DX_BLOCK_SEL = Array.from(DX_BLOCK_TAGS).join(',').toLowerCase();
const DX_HEADING = { H1: 'Heading1', H2: 'Heading2', H3: 'Heading3', H4: 'Heading3', H5: 'Heading3', H6: 'Heading3' };
const DX_MAX_DEPTH = 200;
const DX_MAX_PX = 604;

const dxIsBlock = (n) => n.nodeType === 1 && DX_BLOCK_TAGS.has(n.tagName);

// Only these link targets become links in the file; anything else keeps its text only.
const dxLinkOk = (href) => /^\s*(https?:|mailto:|tel:)/i.test(String(href || ''));

// Layout is read through offset sizes and positions, which both engines give in the page's own
// pixels whatever the zoom (their bounding rectangles follow different zoom rules).
function dxLeftInPage(el) {
  let x = 0;
  for (let e = el; e && e !== page; e = e.offsetParent) {
    if (!page.contains(e)) return 0;
    x += e.offsetLeft;
  }
  return x;
}

// The writing context of one package.
function dxContext() {
  const pageCs = getComputedStyle(page);
  return {
    base: dxColor(pageCs.color),
    padLeft: parseFloat(pageCs.paddingLeft || '0'),
    rels: [],          // added relationships of the document part
    media: [],         // {name, base64}
    lists: [],         // numbering instances 3, 4, …
    pics: 0,
    rpr: new Map(),    // element -> run properties XML
    relId() { return 'rId' + (100 + this.rels.length + 1); },
  };
}

// --- runs ---------------------------------------------------------------------------------------

function dxRunProps(el, ctx) {
  const known = ctx.rpr.get(el);
  if (known !== undefined) return known;
  const cs = getComputedStyle(el);
  let x = '';
  const font = dxFirstFont(cs.fontFamily);
  if (font) x += `<w:rFonts w:ascii="${xe(font)}" w:hAnsi="${xe(font)}" w:cs="${xe(font)}"/>`;
  const weight = cs.fontWeight;
  if (weight === 'bold' || parseInt(weight, 10) >= 600) x += '<w:b/>';
  if (cs.fontStyle === 'italic' || /^oblique/.test(cs.fontStyle)) x += '<w:i/>';
  let under = false, strike = false, hl = null, va = null;
  for (let e = el; e && e !== page; e = e.parentElement) {
    const ecs = e === el ? cs : getComputedStyle(e);
    const deco = ecs.textDecorationLine || ecs.textDecoration || '';
    const tag = e.tagName;
    if (tag === 'U' || /underline/.test(deco)) under = true;
    if (tag === 'S' || tag === 'STRIKE' || tag === 'DEL' || /line-through/.test(deco)) strike = true;
    const block = DX_BLOCK_TAGS.has(tag) || tag === 'TD' || tag === 'TH';
    if (!hl && !block) hl = dxColor(ecs.backgroundColor);
    if (!va && (tag === 'SUB' || tag === 'SUP')) va = tag === 'SUB' ? 'subscript' : 'superscript';
    if (block) break;
  }
  if (strike) x += '<w:strike/>';
  const color = dxColor(cs.color);
  if (color && color !== ctx.base) x += `<w:color w:val="${color}"/>`;
  let sz = Math.round(parseFloat(cs.fontSize) * 1.5);
  if (va) sz = Math.round(sz / 0.75);
  if (sz > 0) x += `<w:sz w:val="${sz}"/><w:szCs w:val="${sz}"/>`;
  if (under) x += '<w:u w:val="single"/>';
  if (hl) x += `<w:shd w:val="clear" w:color="auto" w:fill="${hl}"/>`;
  if (va) x += `<w:vertAlign w:val="${va}"/>`;
  const out = x ? `<w:rPr>${x}</w:rPr>` : '';
  ctx.rpr.set(el, out);
  return out;
}

// The first family of a computed font list, unquoted (a quoted name may hold commas and escapes).
function dxFirstFont(list) {
  const s = String(list || '').trim();
  const q = s[0];
  if (q !== '"' && q !== "'") return (s.split(',')[0] || '').trim();
  let out = '';
  for (let i = 1; i < s.length; i++) {
    const c = s[i];
    if (c === '\\' && i + 1 < s.length) out += s[++i];
    else if (c === q) break;
    else out += c;
  }
  return out.trim();
}

const DX_BR_RUN = '<w:r><w:br/></w:r>';

function dxTextRun(text, rpr) {
  return `<w:r>${rpr}<w:t xml:space="preserve">${xe(text)}</w:t></w:r>`;
}

// The stored form of a picture: its data URL when it is PNG, JPEG or GIF, else drawn as PNG.
function dxPictureData(img) {
  const url = imgDataURL(img.getAttribute('src') || '');
  if (url) {
    const m = /^data:image\/(png|jpeg|gif);base64,(.*)$/.exec(url);
    return { ext: m[1] === 'jpeg' ? 'jpg' : m[1], base64: m[2] };
  }
  try {
    if (!img.complete || !img.naturalWidth) return null;
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    c.getContext('2d').drawImage(img, 0, 0);
    const png = c.toDataURL('image/png');
    return { ext: 'png', base64: png.slice(png.indexOf(',') + 1) };
  } catch {
    return null;
  }
}

function dxPictureRun(img, ctx) {
  const data = dxPictureData(img);
  if (!data) return '';
  const k = ++ctx.pics;
  const file = `image${k}.${data.ext}`;
  ctx.media.push({ name: file, base64: data.base64 });
  const rid = ctx.relId();
  ctx.rels.push({ id: rid, type: 'image', target: 'media/' + file });
  let w = img.offsetWidth, h = img.offsetHeight;
  if (!(w > 0 && h > 0)) { w = img.naturalWidth; h = img.naturalHeight; }
  if (!(w > 0 && h > 0)) { w = 300; h = 200; }
  if (w > DX_MAX_PX) { h = h * DX_MAX_PX / w; w = DX_MAX_PX; }
  return dxInlineRun(k, rid, file, Math.round(w * 9525), Math.round(h * 9525));
}

// A picture the editor shows on a line of its own (the picture bar's left, centre and right) is
// written as a paragraph of its own with that alignment: inside the text's paragraph it would sit
// beside the text, at the left. Its run is marked in the list of runs with the alignment.
const DX_LINE_MARK = '\u0001';

function dxPictureLine(img) {
  const cs = getComputedStyle(img);
  if (cs.display !== 'block' || cs.float !== 'none' || cs.position === 'absolute' || cs.position === 'fixed') return null;
  const side = (own, used) => (own === 'auto' ? Infinity : parseFloat(used) || 0);
  const l = side(img.style.marginLeft, cs.marginLeft), r = side(img.style.marginRight, cs.marginRight);
  return l > 1 && r > 1 ? 'center' : l > 1 ? 'right' : 'left';
}

function dxLineOf(run) {
  if (!run.startsWith(DX_LINE_MARK)) return null;
  const end = run.indexOf(DX_LINE_MARK, 1);
  return { jc: run.slice(1, end), run: run.slice(end + 1) };
}

// The runs of inline content. pre: inside preformatted text. Nested block elements give their
// content (they are flattened into the runs).
function dxRuns(nodes, ctx, pre, depth = 0) {
  const out = [];
  for (const n of nodes) {
    if (n.nodeType === 3) {
      const rpr = dxRunProps(n.parentElement, ctx);
      if (pre) {
        n.data.split('\n').forEach((piece, i) => {
          if (i) out.push(DX_BR_RUN);
          if (piece) out.push(dxTextRun(piece, rpr));
        });
      } else {
        const t = xmlText(n.data).replace(/[ \t\n\r\f\u200B]+/g, ' ');
        if (t && t !== ' ' || t === ' ' && out.length) out.push(dxTextRun(t, rpr));
      }
      continue;
    }
    if (n.nodeType !== 1) continue;
    const tag = n.tagName;
    if (tag === 'BR') { out.push(DX_BR_RUN); continue; }
    if (tag === 'IMG') {
      const r = dxPictureRun(n, ctx);
      const jc = r && dxPictureLine(n);
      if (r) out.push(jc ? DX_LINE_MARK + jc + DX_LINE_MARK + r : r);
      continue;
    }
    if (depth > DX_MAX_DEPTH) { if (n.textContent) out.push(dxTextRun(n.textContent, '')); continue; }
    const kids = dxRuns(Array.from(n.childNodes), ctx, pre || tag === 'PRE', depth + 1);
    if (tag === 'A' && dxLinkOk(n.getAttribute('href')) && kids.length) {
      // A picture on its own line inside a link stays in the link's line.
      for (let i = 0; i < kids.length; i++) if (dxLineOf(kids[i])) kids[i] = dxLineOf(kids[i]).run;
      const rid = ctx.relId();
      ctx.rels.push({ id: rid, type: 'hyperlink', target: n.getAttribute('href').trim(), external: true });
      out.push(`<w:hyperlink r:id="${rid}">${kids.join('')}</w:hyperlink>`);
    } else {
      out.push(...kids);
    }
  }
  return out;
}

// --- paragraphs ---------------------------------------------------------------------------------

// Paragraph properties from the element's own style and computed layout. opts: {cell, num, level}.
function dxParaProps(el, ctx, opts) {
  let x = '';
  const tag = el.tagName;
  let style = DX_HEADING[tag] || (tag === 'PRE' ? 'Code' : null);
  if (!style && el !== page) {
    const q = el.closest('blockquote');
    if (q && docInPage(q) && !q.hasAttribute('style')) style = 'Quote';
  }
  if (style) x += `<w:pStyle w:val="${style}"/>`;
  if (opts.num) x += `<w:numPr><w:ilvl w:val="${Math.min(8, opts.level || 0)}"/><w:numId w:val="${opts.num}"/></w:numPr>`;
  if (opts.border) x += opts.border;
  const own = el === page ? null : el.style;
  const cs = getComputedStyle(el);
  const fontPx = parseFloat(cs.fontSize) || 16;
  const width = el.parentElement ? el.parentElement.clientWidth : 0;
  let spacing = '';
  if (opts.cell && !(own && own.marginBottom)) spacing = ' w:before="0" w:after="0"';
  else if (own) {
    const before = own.marginTop ? cssTwips(own.marginTop, fontPx, width) : null;
    const after = own.marginBottom ? cssTwips(own.marginBottom, fontPx, width) : null;
    if (before !== null && before >= 0) spacing += ` w:before="${before}"`;
    if (after !== null && after >= 0) spacing += ` w:after="${after}"`;
  }
  const lh = own && own.lineHeight ? cssLineSpacing(own.lineHeight) : null;
  if (lh) spacing += ` w:line="${lh.line}" w:lineRule="${lh.rule}"`;
  if (spacing) x += `<w:spacing${spacing}/>`;
  let ind = '';
  const indent = own && own.textIndent ? cssTwips(own.textIndent, fontPx, width) : null;
  if (indent) ind += indent > 0 ? ` w:firstLine="${indent}"` : ` w:hanging="${-indent}"`;
  if (el !== page && !opts.cell && !opts.num && !indent && !el.closest('li,td,th,blockquote')) {
    const left = dxLeftInPage(el) - ctx.padLeft;
    if (left > 4) ind = ` w:left="${Math.round(left) * 15}"` + ind;
  }
  if (ind) x += `<w:ind${ind}/>`;
  const ta = cs.textAlign;
  const jc = ta === 'center' ? 'center' : ta === 'right' || ta === 'end' ? 'right' : ta === 'justify' ? 'both' : null;
  if (jc) x += `<w:jc w:val="${jc}"/>`;
  return x ? `<w:pPr>${x}</w:pPr>` : '';
}

function dxPara(el, nodes, ctx, opts) {
  const runs = dxRuns(nodes, ctx, el.tagName === 'PRE' || !!el.closest('pre'));
  // A list item keeps its pictures in its own line, with its number.
  if (opts.num) runs.forEach((r, i) => { if (dxLineOf(r)) runs[i] = dxLineOf(r).run; });
  if (!runs.some(dxLineOf)) {
    if (runs.length && runs[runs.length - 1] === DX_BR_RUN) runs.pop();
    return `<w:p>${dxParaProps(el, ctx, opts)}${runs.join('')}</w:p>`;
  }
  // Pictures on lines of their own split the paragraph; the text around them keeps its properties.
  const out = [];
  let part = [];
  const blank = (r) => r === DX_BR_RUN || r === dxTextRun(' ', '') || /^<w:r>(<w:rPr>.*<\/w:rPr>)?<w:t xml:space="preserve"> <\/w:t><\/w:r>$/.test(r);
  const flush = () => {
    while (part.length && blank(part[part.length - 1])) part.pop();
    while (part.length && blank(part[0])) part.shift();
    if (part.length) out.push(`<w:p>${dxParaProps(el, ctx, opts)}${part.join('')}</w:p>`);
    part = [];
  };
  for (const r of runs) {
    const line = dxLineOf(r);
    if (!line) { part.push(r); continue; }
    flush();
    const space = opts.cell ? '<w:spacing w:before="0" w:after="0"/>' : '';
    out.push(`<w:p><w:pPr>${space}<w:jc w:val="${line.jc}"/></w:pPr>${line.run}</w:p>`);
  }
  flush();
  return out.join('');
}

// --- blocks -------------------------------------------------------------------------------------

function dxTocParas(toc) {
  const out = [];
  for (const p of toc.children) {
    const text = p.textContent.replace(/\s+/g, ' ').trim();
    if (!text) continue;
    if (p.classList.contains('tt')) {
      out.push(`<w:p><w:pPr><w:spacing w:after="60"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr><w:t xml:space="preserve">${xe(text)}</w:t></w:r></w:p>`);
      continue;
    }
    const m = /\bt(\d)\b/.exec(p.className);
    const level = m ? Number(m[1]) : 1;
    const ind = level > 1 ? `<w:ind w:left="${(level - 1) * 360}"/>` : '';
    out.push(`<w:p><w:pPr><w:spacing w:after="60"/>${ind}</w:pPr>${dxPlainRun(text)}</w:p>`);
  }
  return out;
}

// The numbering instance of a list: a new one for numbered and circle or square lists.
function dxListNum(list, ctx) {
  const type = getComputedStyle(list).listStyleType;
  if (list.tagName === 'OL') {
    const a = DX_LIST_ABSTRACT[type];
    const start = list.hasAttribute('start') && Number.isFinite(list.start) ? list.start : 1;
    ctx.lists.push({ abstract: a && a <= 5 ? a : 1, start });
    return ctx.lists.length + 2;
  }
  if (type === 'circle' || type === 'square') {
    ctx.lists.push({ abstract: DX_LIST_ABSTRACT[type], start: 1 });
    return ctx.lists.length + 2;
  }
  return 1;
}

function dxList(list, ctx, out, level, depth) {
  if (depth > DX_MAX_DEPTH) { out.push(`<w:p>${dxTextRun(list.textContent, '')}</w:p>`); return; }
  const num = dxListNum(list, ctx);
  for (const li of list.children) {
    if (li.tagName !== 'LI') {
      // A list straight inside a list (older documents, pasted markup) is still one level deeper.
      if (li.tagName === 'UL' || li.tagName === 'OL') dxList(li, ctx, out, level + 1, depth + 1);
      else if (dxIsBlock(li)) dxBlock(li, ctx, out, {}, depth + 1);
      continue;
    }
    const own = Array.from(li.childNodes).filter((n) => !(n.nodeType === 1 && (n.tagName === 'UL' || n.tagName === 'OL')));
    // An item that only carries a sub-list (a first item indented) gives no numbered empty line.
    const bare = own.length < li.childNodes.length &&
      own.every((n) => (n.nodeType === 1 ? n.tagName === 'BR' || !/^(IMG|TABLE|HR)$/.test(n.tagName) && docBlank(n) : !n.data.trim()));
    if (!bare) out.push(dxPara(li, own, ctx, { num, level }));
    for (const sub of li.children) {
      if (sub.tagName === 'UL' || sub.tagName === 'OL') dxList(sub, ctx, out, level + 1, depth + 1);
    }
  }
}

// Column widths in twips over the table width W: the displayed width of the first single-span
// cell of each column (others get the average), each at least 200.
function dxColWidths(g, ncols, W, ctx) {
  const px = new Array(ncols).fill(0);
  for (const [cell, p] of g.pos) {
    if (p.cs !== 1 || px[p.c]) continue;
    px[p.c] = cell.offsetWidth;
  }
  const known = px.filter((v) => v > 0);
  const avg = known.length ? known.reduce((a, b) => a + b, 0) / known.length : 1;
  const w = px.map((v) => (v > 0 ? v : avg));
  const sum = w.reduce((a, b) => a + b, 0) || 1;
  return w.map((v) => Math.max(200, Math.round(v / sum * W)));
}

function dxTable(table, ctx, out, depth) {
  const g = tblGridCompact(tblGrid(table));
  const ncols = Math.max(1, g.cols);
  const p = dps();
  const paper = docPaperMM(p);
  const W = Math.max(200 * ncols, dxMmTw(paper[0] - p.ml - p.mr));
  const cols = dxColWidths(g, ncols, W, ctx);
  const span = (c, n) => cols.slice(c, c + n).reduce((a, b) => a + b, 0);
  const border = table.classList.contains('nob')
    ? ['top', 'left', 'bottom', 'right', 'insideH', 'insideV'].map((s) => `<w:${s} w:val="nil"/>`).join('')
    : ['top', 'left', 'bottom', 'right', 'insideH', 'insideV'].map((s) => `<w:${s} w:val="single" w:sz="4" w:space="0" w:color="9A9A9A"/>`).join('');
  let x = `<w:tbl><w:tblPr><w:tblW w:w="${span(0, ncols)}" w:type="dxa"/><w:tblBorders>${border}</w:tblBorders><w:tblLayout w:type="fixed"/>` +
    '<w:tblCellMar><w:top w:w="60" w:type="dxa"/><w:left w:w="110" w:type="dxa"/><w:bottom w:w="60" w:type="dxa"/><w:right w:w="110" w:type="dxa"/></w:tblCellMar></w:tblPr>' +
    `<w:tblGrid>${cols.map((w) => `<w:gridCol w:w="${w}"/>`).join('')}</w:tblGrid>`;
  const first = g.rows[0] && g.rows[0].cells[0];
  const headRow = !!(first && first.tagName === 'TH');
  g.rows.forEach((tr, r) => {
    x += '<w:tr>' + (r === 0 && headRow ? '<w:trPr><w:tblHeader/></w:trPr>' : '');
    for (let c = 0; c < ncols;) {
      const cell = g.occ[r][c];
      if (!cell) {
        x += `<w:tc><w:tcPr><w:tcW w:w="${cols[c]}" w:type="dxa"/></w:tcPr><w:p/></w:tc>`;
        c++;
        continue;
      }
      const q = g.pos.get(cell);
      const gs = q.cs > 1 ? `<w:gridSpan w:val="${q.cs}"/>` : '';
      if (q.r < r) {
        x += `<w:tc><w:tcPr><w:tcW w:w="${span(c, q.cs)}" w:type="dxa"/>${gs}<w:vMerge/></w:tcPr><w:p/></w:tc>`;
      } else {
        const fill = dxColor(getComputedStyle(cell).backgroundColor);
        const inner = [];
        dxContainer(cell, ctx, inner, { cell: true }, depth + 1);
        if (!inner.length || /<\/w:tbl>$/.test(inner[inner.length - 1])) inner.push('<w:p/>');
        x += `<w:tc><w:tcPr><w:tcW w:w="${span(c, q.cs)}" w:type="dxa"/>${gs}${q.rs > 1 ? '<w:vMerge w:val="restart"/>' : ''}` +
          `${fill ? `<w:shd w:val="clear" w:color="auto" w:fill="${fill}"/>` : ''}</w:tcPr>${inner.join('')}</w:tc>`;
      }
      c += q.cs;
    }
    x += '</w:tr>';
  });
  out.push(x + '</w:tbl>');
}

// One block element of the page.
function dxBlock(el, ctx, out, opts, depth) {
  const tag = el.tagName;
  if (depth > DX_MAX_DEPTH) { out.push(`<w:p>${dxTextRun(el.textContent, '')}</w:p>`); return; }
  if (el.classList.contains('pb')) { out.push('<w:p><w:r><w:br w:type="page"/></w:r></w:p>'); return; }
  if (el.classList.contains('toc')) { out.push(...dxTocParas(el)); return; }
  if (tag === 'TABLE') {
    dxTable(el, ctx, out, depth);
    if (!opts.cell) out.push('<w:p><w:pPr><w:spacing w:after="0"/></w:pPr></w:p>');
    return;
  }
  if (tag === 'UL' || tag === 'OL') { dxList(el, ctx, out, 0, depth); return; }
  if (tag === 'HR') {
    out.push('<w:p><w:pPr><w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="999999"/></w:pBdr></w:pPr></w:p>');
    return;
  }
  if (tag !== 'PRE' && el.querySelector(DX_BLOCK_SEL)) { dxContainer(el, ctx, out, opts, depth); return; }
  out.push(dxPara(el, Array.from(el.childNodes), ctx, opts));
}

// The children of a container in order; loose text and inline elements between blocks make one
// paragraph with the container's own paragraph properties.
function dxContainer(el, ctx, out, opts, depth) {
  let loose = [];
  const flush = () => {
    if (loose.some((n) => n.nodeType === 1 || n.data.trim())) out.push(dxPara(el, loose, ctx, opts));
    loose = [];
  };
  for (const n of el.childNodes) {
    if (dxIsBlock(n)) { flush(); dxBlock(n, ctx, out, opts, depth + 1); } else if (n.nodeType === 1 || n.nodeType === 3) loose.push(n);
  }
  flush();
}

// --- the package --------------------------------------------------------------------------------

async function buildDocx() {
  syncDoc();
  docReady();
  const ctx = dxContext();
  const body = [];
  // The selection's marks would reach the file as cell shading: they are off while it is read.
  const marked = Array.from(page.querySelectorAll('.csel'));
  for (const el of marked) el.classList.remove('csel');
  // Widths are read from the page as laid out, at a zoom of 1: WebKitGTK lays a zoomed table out
  // with other column proportions, and the file must not depend on the zoom.
  const zoom = page.style.zoom;
  if (zoom && zoom !== '1') page.style.zoom = '1';
  try {
    dxContainer(page, ctx, body, {}, 0);
  } finally {
    for (const el of marked) el.classList.add('csel');
    page.style.zoom = zoom;
  }
  const p = dps();
  const zip = new JSZip();
  const parts = [];
  const refs = [];
  // Decorations: one picture file each, shared by every header part; drawing ids continue after
  // the body's pictures and differ between the two header parts.
  const decos = [];
  for (const d of Array.isArray(p.deco) ? p.deco : []) {
    const url = d && imgDataURL(d.src);
    if (!url) continue;
    const m = /^data:image\/(png|jpeg|gif);base64,(.*)$/.exec(url);
    const file = `hias${decos.length + 1}.${m[1] === 'jpeg' ? 'jpg' : m[1]}`;
    decos.push({ d, file });
    zip.file('word/media/' + file, m[2], { base64: true });
  }
  let drawingId = Math.max(9000, ctx.pics + 1);
  const plan = dxHeaderFooterPlan(p, decos.length > 0);
  const addPart = (kind, n, paras, type) => {
    const name = `${kind}${n}.xml`;
    let deco = '';
    if (kind === 'header' && decos.length) {
      deco = decos.map((e, i) => dxAnchorRun(e.d, i, drawingId++, 'rIdH' + (i + 1), e.file)).join('');
      zip.file(`word/_rels/${name}.rels`, dxRels(decos.map((e, i) => ({ id: 'rIdH' + (i + 1), type: 'image', target: 'media/' + e.file }))));
    }
    zip.file('word/' + name, dxHfPart(kind === 'header' ? 'hdr' : 'ftr', paras, deco));
    const rid = ctx.relId();
    ctx.rels.push({ id: rid, type: kind, target: name });
    parts.push(name);
    refs.push([kind, type, rid]);
  };
  if (plan.h1) addPart('header', 1, plan.h1, 'default');
  if (plan.f1) addPart('footer', 1, plan.f1, 'default');
  if (plan.first) {
    addPart('header', 2, plan.h2, 'first');
    addPart('footer', 2, plan.f2, 'first');
  }
  const docXml = DX_HEAD + `<w:document ${DX_DOC_NS}><w:body>${body.join('')}${dxSectPr(p, refs, docPaperMM(p))}</w:body></w:document>`;
  zip.file('[Content_Types].xml', dxContentTypes(parts));
  zip.file('_rels/.rels', dxRels([
    { id: 'rId1', type: 'officeDocument', target: 'word/document.xml' },
    { id: 'rId2', type: 'http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties', target: 'docProps/core.xml' },
  ]));
  zip.file('docProps/core.xml', dxCoreXml(S.doc && S.doc.title, Date.now()));
  zip.file('word/document.xml', docXml);
  zip.file('word/styles.xml', dxStylesXml());
  zip.file('word/numbering.xml', dxNumberingXml(ctx.lists));
  zip.file('word/_rels/document.xml.rels', dxRels([
    { id: 'rId1', type: 'styles', target: 'styles.xml' },
    { id: 'rId2', type: 'numbering', target: 'numbering.xml' },
    ...ctx.rels,
  ]));
  for (const m of ctx.media) zip.file('word/media/' + m.name, m.base64, { base64: true });
  return zip.generateAsync({ type: 'blob', mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', compression: 'DEFLATE' });
}

// --- web page and plain text --------------------------------------------------------------------

const DOC_HTML_CSS = 'body{font:12pt/1.5 Calibri,Carlito,Arial,sans-serif;max-width:800px;margin:40px auto;padding:0 20px;color:#1d1d1f}' +
  'table{border-collapse:collapse;width:100%}td,th{border:1px solid #999;padding:4pt 7pt;text-align:left;vertical-align:top}' +
  'th{background:#eef2fb}img{max-width:100%}blockquote{margin-left:18pt;padding-left:12pt;border-left:3px solid #ccc;color:#555;font-style:italic}' +
  'pre{background:#f4f4f4;padding:8pt;white-space:pre-wrap}.pb{break-after:page;page-break-after:always}';

function docHTMLFile() {
  syncDoc();
  const title = (S.doc && S.doc.title) || 'Dokumen';
  const body = S.doc ? S.doc.html : '';
  return '<!DOCTYPE html>\n<html lang="id">\n<head>\n<meta charset="utf-8">\n' +
    '<meta name="viewport" content="width=device-width, initial-scale=1">\n' +
    `<title>${esc(title)}</title>\n<style>${DOC_HTML_CSS}</style>\n</head>\n<body>\n${body}\n</body>\n</html>\n`;
}

// The page's visible text. A page that is not rendered (another app in front) has no layout to
// read it from, so its text is then built from the blocks.
function docPlainText() {
  syncDoc();
  docReady();
  if (page.getClientRects().length) return page.innerText;
  const out = [];
  const walk = document.createTreeWalker(page, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) {
    if (n.nodeType === 3) out.push(n.data.replace(/[ \t\n\r]+/g, ' '));
    else if (n.tagName === 'BR' || DX_BLOCK_TAGS.has(n.tagName) || n.tagName === 'TR') out.push('\n');
    else if (n.tagName === 'TD' || n.tagName === 'TH') out.push('\t');
  }
  return out.join('').replace(/[ \t]*\n[ \t]*/g, '\n').replace(/\n{3,}/g, '\n\n').trim() + '\n';
}
