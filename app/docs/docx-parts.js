// The fixed parts of a Word package and the helpers that need no DOM: XML escaping, CSS lengths in
// Word's units, colours, styles, numbering, header and footer paragraphs and the section.

const DX_NS_W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const DX_NS_R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const DX_NS_WP = 'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing';
const DX_NS_A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const DX_NS_PIC = 'http://schemas.openxmlformats.org/drawingml/2006/picture';
const DX_REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';
const DX_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const DX_DOC_NS = `xmlns:w="${DX_NS_W}" xmlns:r="${DX_NS_R}" xmlns:wp="${DX_NS_WP}" xmlns:a="${DX_NS_A}" xmlns:pic="${DX_NS_PIC}"`;

// Characters XML 1.0 does not allow (LibreOffice refuses a file holding one) and halves of
// surrogate pairs standing alone.
const DX_BAD_CHARS = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

function xmlText(s) {
  return String(s == null ? '' : s).replace(DX_BAD_CHARS, '');
}

// Escapes a text or attribute value for XML, dropping what XML cannot hold.
function xe(s) {
  return xmlText(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);
}

// Twips per unit of a CSS length.
const DX_TWIPS = { px: 15, pt: 20, pc: 240, in: 1440, cm: 567, mm: 56.7, q: 14.175 };

// A CSS length in twips: absolute units by their size, em and rem by the font size in px, percent
// of a base width in px. Null when it is not a length.
function cssTwips(value, fontPx, basePx) {
  const m = /^\s*(-?(?:\d+\.?\d*|\.\d+))\s*([a-z%]*)\s*$/i.exec(String(value == null ? '' : value));
  if (!m) return null;
  const v = parseFloat(m[1]);
  const unit = m[2].toLowerCase();
  if (!unit) return v === 0 ? 0 : null;
  if (DX_TWIPS[unit]) return Math.round(v * DX_TWIPS[unit]);
  if (unit === 'em' || unit === 'rem') return Math.round(v * (fontPx || 16) * 15);
  if (unit === '%') return Math.round(v / 100 * (basePx || 0) * 15);
  return null;
}

// An own line height as Word spacing: a plain number, em or percent is a multiple (200 per line,
// the page's 1.5 being 300); a length is a minimum height in twips.
function cssLineSpacing(value) {
  const s = String(value == null ? '' : value).trim();
  const m = /^(\d+\.?\d*|\.\d+)\s*([a-z%]*)$/i.exec(s);
  if (!m) return null;
  const v = parseFloat(m[1]);
  if (!(v > 0)) return null;
  const unit = m[2].toLowerCase();
  if (!unit || unit === 'em' || unit === 'rem') return { line: Math.round(v * 200), rule: 'auto' };
  if (unit === '%') return { line: Math.round(v * 2), rule: 'auto' };
  const tw = cssTwips(s, 16, 0);
  return tw > 0 ? { line: tw, rule: 'atLeast' } : null;
}

// A computed rgb()/rgba() colour as six upper-case hex digits; none for transparent or malformed.
function dxColor(css) {
  const m = /^rgba?\(([^)]*)\)$/.exec(String(css || '').trim());
  if (!m) return null;
  const n = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
  if (n.length < 3 || n.slice(0, 3).some((x) => !Number.isFinite(x))) return null;
  if (n.length > 3 && n[3] === 0) return null;
  return n.slice(0, 3).map((x) => Math.max(0, Math.min(255, Math.round(x))).toString(16).padStart(2, '0')).join('').toUpperCase();
}

const dxMmTw = (mm) => Math.round(mm * 56.7);

// --- styles and numbering -----------------------------------------------------------------------

function dxStylesXml() {
  const head = (id, n, sz, lvl) => `<w:style w:type="paragraph" w:styleId="${id}"><w:name w:val="heading ${n}"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>` +
    `<w:pPr><w:keepNext/><w:spacing w:before="240" w:after="80"/><w:outlineLvl w:val="${lvl}"/></w:pPr><w:rPr><w:b/><w:sz w:val="${sz}"/><w:szCs w:val="${sz}"/></w:rPr></w:style>`;
  return DX_HEAD + `<w:styles xmlns:w="${DX_NS_W}">` +
    '<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:eastAsia="Calibri" w:cs="Calibri"/>' +
    '<w:sz w:val="24"/><w:szCs w:val="24"/><w:lang w:val="id-ID"/></w:rPr></w:rPrDefault>' +
    '<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="300" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>' +
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>' +
    head('Heading1', 1, 44, 0) + head('Heading2', 2, 32, 1) + head('Heading3', 3, 26, 2) +
    '<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/><w:basedOn w:val="Normal"/>' +
    '<w:pPr><w:pBdr><w:left w:val="single" w:sz="18" w:space="8" w:color="C9C9C9"/></w:pBdr><w:ind w:left="500"/></w:pPr>' +
    '<w:rPr><w:i/><w:color w:val="555555"/></w:rPr></w:style>' +
    '<w:style w:type="paragraph" w:styleId="Code"><w:name w:val="Code"/><w:basedOn w:val="Normal"/>' +
    '<w:pPr><w:shd w:val="clear" w:color="auto" w:fill="F4F4F4"/><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr>' +
    '<w:rPr><w:rFonts w:ascii="Consolas" w:hAnsi="Consolas" w:cs="Consolas"/><w:sz w:val="21"/><w:szCs w:val="21"/></w:rPr></w:style>' +
    '<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/>' +
    '<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>' +
    '</w:styles>';
}

// Abstract list definitions 0-7, each with nine levels: [format, text] per level.
const DX_BULLETS = ['•', '◦', '▪'];
function dxAbstractLevels(a) {
  const out = [];
  for (let l = 0; l < 9; l++) {
    if (a === 0) out.push(['bullet', DX_BULLETS[l % 3], true]);
    else if (a === 1) out.push([['decimal', 'lowerLetter', 'lowerRoman'][l % 3], `%${l + 1}.`]);
    else if (a >= 2 && a <= 5) out.push(l === 0 ? [['lowerLetter', 'upperLetter', 'lowerRoman', 'upperRoman'][a - 2], '%1.'] : ['decimal', `%${l + 1}.`]);
    else out.push(['bullet', a === 6 ? '◦' : '▪', l === 0]);
  }
  return out;
}

// The abstract definition a list style uses: ordered formats 1-5, circle and square bullets 6-7.
const DX_LIST_ABSTRACT = { decimal: 1, 'lower-alpha': 2, 'lower-latin': 2, 'upper-alpha': 3, 'upper-latin': 3,
  'lower-roman': 4, 'upper-roman': 5, circle: 6, square: 7 };

// lists: [{abstract, start}] for instances 3, 4, … in order of appearance.
function dxNumberingXml(lists) {
  let x = DX_HEAD + `<w:numbering xmlns:w="${DX_NS_W}">`;
  for (let a = 0; a < 8; a++) {
    x += `<w:abstractNum w:abstractNumId="${a}"><w:multiLevelType w:val="hybridMultilevel"/>`;
    dxAbstractLevels(a).forEach(([fmt, text, arial], l) => {
      x += `<w:lvl w:ilvl="${l}"><w:start w:val="1"/><w:numFmt w:val="${fmt}"/><w:lvlText w:val="${xe(text)}"/><w:lvlJc w:val="left"/>` +
        `<w:pPr><w:ind w:left="${720 * (l + 1)}" w:hanging="360"/></w:pPr>` +
        (arial ? '<w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:cs="Arial" w:hint="default"/></w:rPr>' : '') + '</w:lvl>';
    });
    x += '</w:abstractNum>';
  }
  x += '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>';
  lists.forEach((l, i) => {
    x += `<w:num w:numId="${i + 3}"><w:abstractNumId w:val="${l.abstract}"/>` +
      `<w:lvlOverride w:ilvl="0"><w:startOverride w:val="${Math.max(0, Math.round(l.start))}"/></w:lvlOverride></w:num>`;
  });
  return x + '</w:numbering>';
}

// --- header, footer and section -----------------------------------------------------------------

function dxField(instr, shown) {
  return `<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> ${instr} </w:instrText></w:r>` +
    `<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>${shown}</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>`;
}

function dxPlainRun(text) {
  return `<w:r><w:t xml:space="preserve">${xe(text)}</w:t></w:r>`;
}

// The runs of a page number in form n ("1"), h ("Halaman 1") or hn ("Halaman 1 dari 5").
function dxPageNumRuns(form) {
  if (form === 'h') return dxPlainRun('Halaman ') + dxField('PAGE', '1');
  if (form === 'hn') return dxPlainRun('Halaman ') + dxField('PAGE', '1') + dxPlainRun(' dari ') + dxField('NUMPAGES', '1');
  return dxField('PAGE', '1');
}

const DX_JC = { left: 'left', center: 'center', right: 'right' };

// One header or footer paragraph: alignment, the text in grey at 10 pt, then the number.
function dxHfPara(align, text, num) {
  let x = `<w:p><w:pPr><w:jc w:val="${DX_JC[align] || 'center'}"/></w:pPr>`;
  if (text) x += `<w:r><w:rPr><w:color w:val="666666"/><w:sz w:val="20"/></w:rPr><w:t xml:space="preserve">${xe(text)}</w:t></w:r>`;
  if (num) x += (text ? '<w:r><w:tab/></w:r>' : '') + num;
  return x + '</w:p>';
}

// Which header and footer parts the page settings need, as paragraph XML: {h1, f1, h2, f2, first}.
// With the number left off the first page, the first-page pair keeps the header and footer text.
function dxHeaderFooterPlan(p, hasDeco) {
  const num = p.pn ? dxPageNumRuns(p.pnf) : '';
  const ha = DX_JC[p.ha] ? p.ha : 'center';
  const out = { h1: null, f1: null, h2: null, f2: null, first: false };
  if (p.hdr || p.pn === 'hr' || hasDeco) {
    if (p.pn === 'hr' && !p.hdr) out.h1 = dxHfPara('right', '', num);
    else out.h1 = dxHfPara(p.pn === 'hr' ? 'right' : ha, p.hdr, p.pn === 'hr' ? num : '');
  }
  const fnum = p.pn === 'fc' || p.pn === 'fr';
  const falign = p.pn === 'fc' ? 'center' : 'right';
  if (p.ftr || fnum) {
    if (p.ftr && fnum) out.f1 = dxHfPara(ha, p.ftr, '') + dxHfPara(falign, '', num);
    else if (p.ftr) out.f1 = dxHfPara(ha, p.ftr, '');
    else out.f1 = dxHfPara(falign, '', num);
  }
  if (p.pn && !p.pn1) {
    out.first = true;
    out.h2 = p.hdr ? dxHfPara(ha, p.hdr, '') : '<w:p/>';
    out.f2 = p.ftr ? dxHfPara(ha, p.ftr, '') : '<w:p/>';
  }
  return out;
}

// The body of a header or footer part; decoration drawings go right after the first paragraph's
// properties.
function dxHfPart(kind, paras, decoRuns) {
  let body = paras;
  if (decoRuns) {
    const i = body.indexOf('</w:pPr>');
    if (i >= 0) body = body.slice(0, i + 8) + decoRuns + body.slice(i + 8);
    else body = body.replace(/^<w:p\/>|^<w:p>/, `<w:p>${decoRuns}`);
  }
  return DX_HEAD + `<w:${kind} ${DX_DOC_NS}>${body}</w:${kind}>`;
}

// A picture anchored to the page behind the text: mm geometry, drawing id and relationship id.
function dxAnchorRun(d, i, id, rid, file) {
  const e = (mm) => Math.round(mm * 36000);
  return `<w:r><w:drawing><wp:anchor distT="0" distB="0" distL="0" distR="0" simplePos="0" relativeHeight="${251658240 + i}" behindDoc="1" locked="0" layoutInCell="1" allowOverlap="1">` +
    `<wp:simplePos x="0" y="0"/><wp:positionH relativeFrom="page"><wp:posOffset>${e(d.x)}</wp:posOffset></wp:positionH>` +
    `<wp:positionV relativeFrom="page"><wp:posOffset>${e(d.y)}</wp:posOffset></wp:positionV>` +
    `<wp:extent cx="${e(d.w)}" cy="${e(d.h)}"/><wp:effectExtent l="0" t="0" r="0" b="0"/><wp:wrapNone/>` +
    `<wp:docPr id="${id}" name="Hiasan ${i + 1}"/><wp:cNvGraphicFramePr/>` + dxGraphic(file, rid, e(d.w), e(d.h)) + '</wp:anchor></w:drawing></w:r>';
}

function dxGraphic(file, rid, cx, cy) {
  return `<a:graphic><a:graphicData uri="${DX_NS_PIC}"><pic:pic><pic:nvPicPr><pic:cNvPr id="0" name="${xe(file)}"/><pic:cNvPicPr/></pic:nvPicPr>` +
    `<pic:blipFill><a:blip r:embed="${rid}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>` +
    `<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>`;
}

// An inline picture run: extent in EMU, drawing id k, relationship and file name.
function dxInlineRun(k, rid, file, cx, cy) {
  return `<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="${cx}" cy="${cy}"/>` +
    `<wp:docPr id="${k}" name="Gambar ${k}"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect="1"/></wp:cNvGraphicFramePr>` +
    dxGraphic(file, rid, cx, cy) + '</wp:inline></w:drawing></w:r>';
}

// Section properties: header and footer references, paper, margins and the first-page switch.
function dxSectPr(p, refs, paperMM) {
  const [w, h] = paperMM;
  let x = '<w:sectPr>';
  for (const [kind, type, rid] of refs) x += `<w:${kind}Reference w:type="${type}" r:id="${rid}"/>`;
  x += `<w:pgSz w:w="${dxMmTw(w)}" w:h="${dxMmTw(h)}"${p.or === 'l' ? ' w:orient="landscape"' : ''}/>`;
  x += `<w:pgMar w:top="${dxMmTw(p.mt)}" w:right="${dxMmTw(p.mr)}" w:bottom="${dxMmTw(p.mb)}" w:left="${dxMmTw(p.ml)}"` +
    ` w:header="${dxMmTw(Math.min(12.5, p.mt / 2))}" w:footer="${dxMmTw(Math.min(12.5, p.mb / 2))}" w:gutter="0"/>`;
  if (refs.some((r) => r[1] === 'first')) x += '<w:titlePg/>';
  return x + '</w:sectPr>';
}

function dxContentTypes(parts) {
  let x = DX_HEAD + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>' +
    '<Default Extension="jpg" ContentType="image/jpeg"/><Default Extension="gif" ContentType="image/gif"/>' +
    '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>' +
    '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>' +
    '<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>';
  for (const name of parts) {
    const kind = name.startsWith('header') ? 'header' : 'footer';
    x += `<Override PartName="/word/${name}" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.${kind}+xml"/>`;
  }
  return x + '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/></Types>';
}

function dxRels(list) {
  return DX_HEAD + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    list.map((r) => `<Relationship Id="${xe(r.id)}" Type="${r.type.startsWith('http') ? r.type : DX_REL + r.type}" Target="${xe(r.target)}"${r.external ? ' TargetMode="External"' : ''}/>`).join('') +
    '</Relationships>';
}

function dxCoreXml(title, now) {
  const when = new Date(now).toISOString().replace(/\.\d+Z$/, 'Z');
  return DX_HEAD + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" ' +
    'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' +
    `<dc:title>${xe(title)}</dc:title><dc:creator>Dovira</dc:creator>` +
    `<dcterms:created xsi:type="dcterms:W3CDTF">${when}</dcterms:created></cp:coreProperties>`;
}
