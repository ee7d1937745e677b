// Layout of an .xlsx package beyond values: fonts, fills, borders, alignment, number formats, sizes,
// merges, panes, hidden rows and columns, filters, list validations, conditional formats, page
// setup, notes and pictures (with the chart each picture stands for). Worksheets can be large, so
// they are scanned as text; the small parts are parsed as XML.

// The default colour palette of the .xlsx and .xls formats, indices 0 to 63.
const XL_PALETTE = ['000000', 'FFFFFF', 'FF0000', '00FF00', '0000FF', 'FFFF00', 'FF00FF', '00FFFF', '000000', 'FFFFFF',
  'FF0000', '00FF00', '0000FF', 'FFFF00', 'FF00FF', '00FFFF', '800000', '008000', '000080', '808000', '800080', '008080',
  'C0C0C0', '808080', '9999FF', '993366', 'FFFFCC', 'CCFFFF', '660066', 'FF8080', '0066CC', 'CCCCFF', '000080', 'FF00FF',
  'FFFF00', '00FFFF', '800080', '800000', '008080', '0000FF', '00CCFF', 'CCFFFF', 'CCFFCC', 'FFFF99', '99CCFF', 'FF99CC',
  'CC99FF', 'FFCC99', '3366FF', '33CCCC', '99CC00', 'FFCC00', 'FF9900', 'FF6600', '666699', '969696', '003366', '339966',
  '003300', '333300', '993300', '993366', '333399', '333333'];
const XL_LINE = { thin: 1, hair: 1, dotted: 1, dashed: 1, dashDot: 1, dashDotDot: 1, medium: 2, mediumDashed: 2,
  mediumDashDot: 2, mediumDashDotDot: 2, slantDashDot: 2, double: 3, thick: 4 };
const XL_PAPER = { 9: 'A4', 14: 'F4', 11: 'A5', 1: 'Letter', 5: 'Legal' };
const XL_FONT_OK = /^[A-Za-z0-9_ .-]{1,40}$/;
const XL_IMG_MAX = 50;
const XL_IMG_B64 = 7000000;
// All pictures of one workbook together, as base64 characters.
const XL_IMGS_B64 = 40000000;
const CHART_PREFIX = 'dovira-chart:';

// Direct children of el with the given local name.
function xlKids(el, name) {
  const out = [];
  if (!el) return out;
  for (let c = el.firstElementChild; c; c = c.nextElementSibling) if (c.localName === name) out.push(c);
  return out;
}
const xlKid = (el, name) => xlKids(el, name)[0] || null;
const xlAll = (el, name) => (el ? Array.from(el.getElementsByTagNameNS('*', name)) : []);

// An attribute by local name, whatever its prefix (r:id, r:embed).
function xlAttr(el, name) {
  if (!el) return null;
  if (el.hasAttribute(name)) return el.getAttribute(name);
  for (const a of el.attributes) if (a.localName === name) return a.value;
  return null;
}

const xlHex2 = (n) => Math.max(0, Math.min(255, Math.round(n))).toString(16).padStart(2, '0');

// A colour element to "#rrggbb", or null.
function xlColor(el, theme) {
  if (!el) return null;
  let hex = null;
  const rgb = el.getAttribute('rgb');
  if (rgb) hex = rgb.slice(-6);
  else if (el.hasAttribute('theme')) hex = theme[Number(el.getAttribute('theme'))] || null;
  else if (el.hasAttribute('indexed')) hex = XL_PALETTE[Number(el.getAttribute('indexed'))] || null;
  if (!hex || !/^[0-9a-fA-F]{6}$/.test(hex)) return null;
  const t = Number(el.getAttribute('tint') || 0);
  const ch = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)).map((v) =>
    (t < 0 ? v * (1 + t) : t > 0 ? v + (255 - v) * t : v));
  return '#' + ch.map(xlHex2).join('');
}

function xlTheme(pkg) {
  const doc = pkgXml(pkg.text('xl/theme/theme1.xml'));
  const scheme = doc && xlAll(doc, 'clrScheme')[0];
  if (!scheme) return [];
  return ['lt1', 'dk1', 'lt2', 'dk2', 'accent1', 'accent2', 'accent3', 'accent4', 'accent5', 'accent6', 'hlink', 'folHlink']
    .map((n) => {
      const el = xlKid(scheme, n);
      const c = el && el.firstElementChild;
      return (c && (c.getAttribute('lastClr') || c.getAttribute('val'))) || '000000';
    });
}

const xlOn = (el) => !!el && el.getAttribute('val') !== '0' && el.getAttribute('val') !== 'false';

// styles.xml: one CellStyle per cellXfs entry, and the differential formats of conditional rules.
function xlStyles(pkg, theme) {
  const doc = pkgXml(pkg.text('xl/styles.xml'));
  if (!doc) return { xf: [], dxf: [] };
  const root = doc.documentElement;
  const fmts = {};
  for (const f of xlAll(xlKid(root, 'numFmts'), 'numFmt')) fmts[f.getAttribute('numFmtId')] = f.getAttribute('formatCode') || '';
  const fonts = xlKids(xlKid(root, 'fonts'), 'font').map((f) => {
    const st = {};
    if (xlOn(xlKid(f, 'b'))) st.b = 1;
    if (xlOn(xlKid(f, 'i'))) st.i = 1;
    if (xlOn(xlKid(f, 'strike'))) st.st = 1;
    const u = xlKid(f, 'u');
    if (u && u.getAttribute('val') !== 'none') st.u = 1;
    const sz = Number(xlAttr(xlKid(f, 'sz'), 'val'));
    if (Number.isFinite(sz) && sz > 0 && sz !== 11) st.fs = Math.min(409, Math.max(6, sz));
    const name = xlAttr(xlKid(f, 'name'), 'val');
    if (name && name !== 'Calibri' && XL_FONT_OK.test(name)) st.ff = name;
    const c = xlColor(xlKid(f, 'color'), theme);
    if (c && c !== '#000000') st.c = c;
    return st;
  });
  const fills = xlKids(xlKid(root, 'fills'), 'fill').map((f) => {
    const p = xlKid(f, 'patternFill');
    const type = p && p.getAttribute('patternType');
    if (!p || !type || type === 'none' || type === 'gray125') return null;
    return xlColor(xlKid(p, 'fgColor'), theme);
  });
  const borders = xlKids(xlKid(root, 'borders'), 'border').map((b) => {
    const out = {};
    for (const [side, names] of [['l', ['left', 'start']], ['r', ['right', 'end']], ['t', ['top']], ['b', ['bottom']]]) {
      for (const n of names) {
        const code = XL_LINE[xlAttr(xlKid(b, n), 'style')];
        if (code) { out[side] = code; break; }
      }
    }
    return Object.keys(out).length ? out : null;
  });
  const nfOfId = (id) => {
    const n = Number(id);
    if (n === 49) return 'txt';
    if ((n >= 18 && n <= 21) || (n >= 45 && n <= 47)) return 'time';
    const code = fmts[id];
    if (typeof code === 'string') {
      if (/h+:mm/i.test(code)) return 'time';
      if (/mmmm/i.test(code)) return 'dlong';
    }
    return null;
  };
  const xf = xlKids(xlKid(root, 'cellXfs'), 'xf').map((x) => {
    const st = Object.assign({}, fonts[Number(x.getAttribute('fontId'))] || {});
    const bg = fills[Number(x.getAttribute('fillId'))];
    if (bg) st.bg = bg;
    const bo = borders[Number(x.getAttribute('borderId'))];
    if (bo) st.bo = Object.assign({}, bo);
    const al = xlKid(x, 'alignment');
    if (al) {
      const h = al.getAttribute('horizontal');
      const hv = { center: 'center', centerContinuous: 'center', right: 'right', left: 'left', justify: 'justify', distributed: 'justify' }[h];
      if (hv) st.al = hv;
      const v = { top: 'top', center: 'middle', bottom: 'bottom' }[al.getAttribute('vertical')];
      if (v) st.va = v;
      const w = al.getAttribute('wrapText');
      if (w === '1' || w === 'true') st.wr = 1;
    }
    const nf = nfOfId(x.getAttribute('numFmtId'));
    if (nf) st.nf = nf;
    return Object.keys(st).length ? st : null;
  });
  const dxf = xlKids(xlKid(root, 'dxfs'), 'dxf').map((d) => {
    const st = {};
    const font = xlKid(d, 'font');
    if (font && xlOn(xlKid(font, 'b'))) st.b = 1;
    const c = font && xlColor(xlKid(font, 'color'), theme);
    if (c) st.c = c;
    const p = xlKid(xlKid(d, 'fill'), 'patternFill');
    const bg = p && (xlColor(xlKid(p, 'bgColor'), theme) || xlColor(xlKid(p, 'fgColor'), theme));
    if (bg) st.bg = bg;
    return st;
  });
  return { xf, dxf };
}

// Relationships of a part: Id -> resolved package path (relative to the part's folder).
function xlRels(pkg, part) {
  const slash = part.lastIndexOf('/');
  const dir = part.slice(0, slash + 1);
  const relsPath = dir + '_rels/' + part.slice(slash + 1) + '.rels';
  const doc = pkgXml(pkg.text(relsPath));
  const out = {};
  if (!doc) return null;
  for (const r of xlAll(doc, 'Relationship')) {
    if (r.getAttribute('TargetMode') === 'External') continue;
    out[r.getAttribute('Id')] = { path: xlResolve(dir, r.getAttribute('Target') || ''), type: r.getAttribute('Type') || '' };
  }
  return out;
}

function xlResolve(dir, target) {
  const parts = (target[0] === '/' ? target.slice(1) : dir + target).split('/');
  const out = [];
  for (const p of parts) {
    if (p === '..') out.pop();
    else if (p !== '.' && p !== '') out.push(p);
  }
  return out.join('/');
}

const xlA1 = (ref) => {
  const m = /^\$?([A-Z]{1,3})\$?(\d+)$/i.exec(String(ref).trim());
  return m ? { r: Number(m[2]) - 1, c: COLI(m[1]) } : null;
};
function xlRange(ref) {
  const [a, b] = String(ref).split(':');
  const p = xlA1(a);
  const q = b ? xlA1(b) : p;
  if (!p || !q) return null;
  return [Math.min(p.r, q.r), Math.min(p.c, q.c), Math.max(p.r, q.r), Math.max(p.c, q.c)];
}

const xlTruthy = (v) => v === '1' || v === 'true';

// Our own conditional rules back from their .xlsx form.
const XL_CF_OPS = { greaterThan: 'gt', lessThan: 'lt', greaterThanOrEqual: 'ge', lessThanOrEqual: 'le', equal: 'eq',
  notEqual: 'ne', between: 'bt' };

function xlCfOperand(f) {
  if (f === undefined || f === null) return '';
  const t = xmlUnesc(f).trim();
  const q = /^"((?:[^"]|"")*)"$/.exec(t);
  return q ? q[1].replace(/""/g, '"') : t;
}

function xlCf(body, dxf) {
  const out = [];
  const re = /<conditionalFormatting\b([^>]*)>([\s\S]*?)<\/conditionalFormatting>/g;
  let m;
  while ((m = re.exec(body)) && out.length < 200) {
    const sq = xmlAttrs(m[1]).sqref || '';
    const rule = /<cfRule\b([^>]*?)(\/>|>([\s\S]*?)<\/cfRule>)/.exec(m[2]);
    const rng = xlRange(sq.split(/\s+/)[0]);
    if (!rule || !rng) continue;
    const a = xmlAttrs(rule[1]);
    const fs = [...(rule[3] || '').matchAll(/<formula>([\s\S]*?)<\/formula>/g)].map((x) => x[1]);
    let t = null;
    let x = '';
    let y = '';
    switch (a.type) {
      case 'cellIs': t = XL_CF_OPS[a.operator] || null; x = xlCfOperand(fs[0]); y = xlCfOperand(fs[1]); break;
      case 'containsText': t = 'tx'; x = a.text || ''; break;
      case 'duplicateValues': t = 'dup'; break;
      case 'uniqueValues': t = 'uniq'; break;
      case 'top10': t = xlTruthy(a.bottom) ? 'bot' : 'top'; x = a.rank || '10'; break;
      case 'aboveAverage': t = a.aboveAverage === '0' || a.aboveAverage === 'false' ? 'avgB' : 'avgA'; break;
      case 'containsBlanks': t = 'blank'; break;
      case 'notContainsBlanks': t = 'nblank'; break;
      case 'dataBar': t = 'bar'; break;
      case 'colorScale': t = 'scale'; break;
    }
    if (!t) continue;
    const st = a.dxfId !== undefined && dxf[Number(a.dxfId)] ? Object.assign({}, dxf[Number(a.dxfId)]) : {};
    out.push({ r: rng, t, a: x, b: y, st });
  }
  return out;
}

// A worksheet's layout from its XML text.
function xlSheet(pkg, path, name, xf, dxf, si, pics) {
  let xml = pkg.text(path);
  if (xml === null) return null;
  // Elements written with a prefix for the worksheet's own namespace (<x:mergeCell>) read as the rest.
  const pre = /<([A-Za-z_][\w.-]*):worksheet\b/.exec(xml);
  if (pre) xml = xml.replace(new RegExp('<(/?)' + pre[1] + ':', 'g'), '<$1');
  const lay = { name, styles: {}, merges: [], rowH: {}, colW: {}, dcw: null, frz: null, hr: {}, hc: {}, af: null, dv: [],
    cf: [], ps: null, notes: {}, imgs: [] };
  const dataAt = xml.indexOf('<sheetData');
  let dataEnd = xml.indexOf('</sheetData>');
  // A sheet without cells may write <sheetData/>: what follows it (merges, filters) is still there.
  if (dataEnd < 0 && dataAt >= 0) {
    const gt = xml.indexOf('>', dataAt);
    if (gt > 0 && xml[gt - 1] === '/') dataEnd = gt + 1;
  }
  const head = dataAt < 0 ? xml : xml.slice(0, dataAt);
  const tail = dataEnd < 0 ? '' : xml.slice(dataEnd);
  // Rows and their cells, in order, up to the copied area.
  if (dataAt >= 0) {
    const re = /<row\b([^>]*)>|<c\b([^>]*?)\/?>/g;
    re.lastIndex = dataAt;
    let m;
    let rowNo = 0;
    while ((m = re.exec(xml))) {
      if (dataEnd >= 0 && m.index > dataEnd) break;
      if (m[1] !== undefined) {
        const a = m[1];
        const rm = /\br="(\d+)"/.exec(a);
        rowNo = rm ? Number(rm[1]) - 1 : rowNo + 1;
        if (rowNo >= OPEN_ROWS) break;
        if (/\bcustomHeight="(?:1|true)"/.test(a)) {
          const ht = /\bht="([\d.]+)"/.exec(a);
          if (ht) lay.rowH[rowNo] = Math.min(800, Math.max(8, Math.round(Number(ht[1]) * 4 / 3)));
        }
        if (/\bhidden="(?:1|true)"/.test(a)) lay.hr[rowNo] = 1;
        continue;
      }
      const a = m[2];
      const s = /\bs="(\d+)"/.exec(a);
      if (!s) continue;
      const r = /\br="([A-Z]{1,3})(\d+)"/.exec(a);
      if (!r) continue;
      const c = COLI(r[1]);
      const st = xf[Number(s[1])];
      if (st && c < OPEN_COLS) lay.styles[(Number(r[2]) - 1) + ',' + c] = st;
    }
  }
  const fmt = /<sheetFormatPr\b([^>]*)>/.exec(head);
  if (fmt) {
    const a = xmlAttrs(fmt[1]);
    if (a.defaultColWidth) lay.dcw = Math.round(Number(a.defaultColWidth) * 7 + 5);
    else lay.dcw = Math.round((Number(a.baseColWidth || 8) + 0.43) * 7 + 5);
    if (!Number.isFinite(lay.dcw)) lay.dcw = null;
  }
  for (const m of head.matchAll(/<col\b([^>]*)>/g)) {
    const a = xmlAttrs(m[1]);
    const lo = Math.max(1, Number(a.min) || 1) - 1;
    const hi = Math.min(Number(a.max) || lo + 1, 1001) - 1;
    const w = Number(a.width);
    if (Number.isFinite(w) && a.width !== undefined) {
      const px = Math.min(2000, Math.max(20, Math.round(w * 7 + 5)));
      for (let c = lo; c <= hi; c++) lay.colW[c] = px;
    }
    if (xlTruthy(a.hidden)) for (let c = lo; c <= Math.min(hi, lo + 200); c++) lay.hc[c] = 1;
  }
  const pane = /<pane\b([^>]*)>/.exec(head);
  if (pane) {
    const a = xmlAttrs(pane[1]);
    if (a.state === 'frozen' || a.state === 'frozenSplit') {
      const r = Math.min(200, Math.max(0, Math.round(Number(a.ySplit) || 0)));
      const c = Math.min(50, Math.max(0, Math.round(Number(a.xSplit) || 0)));
      if (r || c) lay.frz = { r, c };
    }
  }
  for (const m of tail.matchAll(/<mergeCell\b([^>]*)>/g)) {
    const rng = xlRange(xmlAttrs(m[1]).ref || '');
    if (!rng) continue;
    if (lay.merges.length < OPEN_MERGES) lay.merges.push(rng);
    else lay.mergesCut = (lay.mergesCut || 0) + 1;
  }
  const af = /<autoFilter\b([^>]*)>/.exec(tail);
  if (af) {
    const rng = xlRange(xmlAttrs(af[1]).ref || '');
    if (rng) {
      lay.af = { r: rng[0], c1: rng[1], c2: rng[3], crit: {} };
      if (rng[2] > rng[0]) lay.af.r2 = rng[2];
      // Filter criteria are not taken over, so every row shows.
      lay.hr = {};
    }
  }
  for (const m of tail.matchAll(/<dataValidation\b([^>]*)>([\s\S]*?)<\/dataValidation>/g)) {
    const a = xmlAttrs(m[1]);
    if (a.type !== 'list') continue;
    const f1 = /<(?:\w+:)?formula1>([\s\S]*?)<\/(?:\w+:)?formula1>/.exec(m[2]);
    const q = f1 && /^\s*"([\s\S]*)"\s*$/.exec(xmlUnesc(f1[1]));
    if (!q) continue;
    const l = q[1].replace(/""/g, '"').split(',').map((x) => x.trim()).filter((x) => x !== '');
    for (const ref of String(a.sqref || '').split(/\s+/)) {
      const rng = xlRange(ref);
      if (rng && lay.dv.length < 200) lay.dv.push({ r: rng, l: l.slice() });
    }
  }
  lay.cf = xlCf(tail, dxf);
  const setup = /<pageSetup\b([^>]*)>/.exec(tail);
  if (setup) {
    const a = xmlAttrs(setup[1]);
    // Other writers spell the flags "true" where we write "1".
    const fit = /fitToPage="(?:1|true)"/.test(head) || /fitToPage="(?:1|true)"/.test(tail);
    const po = /<printOptions\b([^>]*)>/.exec(tail);
    const pa = po ? xmlAttrs(po[1]) : {};
    const mg = /<pageMargins\b([^>]*)>/.exec(tail);
    const ma = mg ? xmlAttrs(mg[1]) : {};
    const mm = (v, d) => (v === undefined || !Number.isFinite(Number(v)) ? d : Math.round(Number(v) * 254) / 10);
    lay.ps = { sz: XL_PAPER[Number(a.paperSize)] || 'A4', or: a.orientation === 'landscape' ? 'l' : 'p',
      fit: fit ? (a.fitToHeight === '0' ? 'w' : 'p') : '', rep: 0, grid: xlTruthy(pa.gridLines) ? 1 : 0,
      ctr: xlTruthy(pa.horizontalCentered) ? 1 : 0, mt: mm(ma.top, 19), mb: mm(ma.bottom, 19), ml: mm(ma.left, 18),
      mr: mm(ma.right, 18) };
  }
  const rels = xlRels(pkg, path) || {};
  for (const id of Object.keys(rels)) {
    const rel = rels[id];
    if (/\/comments$/.test(rel.type)) Object.assign(lay.notes, xlNotes(pkg, rel.path));
    else if (/\/drawing$/.test(rel.type)) {
      try {
        xlPictures(pkg, rel.path, si, lay.imgs, pics);
      } catch (e) {
        console.error(e);
      }
    }
  }
  return lay;
}

function xlNotes(pkg, path) {
  const doc = pkgXml(pkg.text(path));
  const out = {};
  if (!doc) return out;
  for (const cm of xlAll(doc, 'comment')) {
    const at = xlA1(cm.getAttribute('ref') || '');
    if (!at) continue;
    const text = xlAll(cm, 't').map((t) => t.textContent).join('').trim().slice(0, 5000);
    if (text) out[at.r + ',' + at.c] = text;
  }
  return out;
}

function xlB64(u8) {
  return pkgBase64(u8);
}

function xlPictures(pkg, path, si, imgs, pics) {
  const doc = pkgXml(pkg.text(path));
  if (!doc) return;
  const rels = xlRels(pkg, path) || {};
  const anchors = [...xlKids(doc.documentElement, 'oneCellAnchor'), ...xlKids(doc.documentElement, 'twoCellAnchor')];
  for (const an of anchors) {
    if (imgs.length >= XL_IMG_MAX) break;
    const pic = xlKid(an, 'pic');
    const blip = pic && xlAll(pic, 'blip')[0];
    const rel = blip && rels[xlAttr(blip, 'embed')];
    if (!rel) continue;
    const ext = (/\.(png|jpe?g|gif)$/i.exec(rel.path) || [])[1];
    const data = ext && pkg.bytes(rel.path);
    const b64len = data ? Math.ceil(data.length / 3) * 4 : 0;
    if (!data || b64len > XL_IMG_B64 || pics.used + b64len > XL_IMGS_B64) continue;
    pics.used += b64len;
    const from = xlKid(an, 'from');
    const num = (el, n) => Number((xlKid(el, n) || {}).textContent) || 0;
    const sz = xlAll(pic, 'ext').find((e) => e.hasAttribute('cx')) || xlKid(an, 'ext');
    const cx = sz ? Number(sz.getAttribute('cx')) || 0 : 0;
    const cy = sz ? Number(sz.getAttribute('cy')) || 0 : 0;
    const nv = xlAll(pic, 'cNvPr')[0];
    const type = /^jpe?g$/i.test(ext) ? 'jpeg' : ext.toLowerCase();
    const im = { id: uid(), src: 'data:image/' + type + ';base64,' + xlB64(data), r: num(from, 'row'), c: num(from, 'col'),
      dx: Math.round(num(from, 'colOff') / 9525), dy: Math.round(num(from, 'rowOff') / 9525),
      w: Math.max(8, Math.round(cx / 9525)), h: Math.max(8, Math.round(cy / 9525)) };
    Object.assign(im, chartFromDescr(nv ? nv.getAttribute('descr') || '' : '', si));
    imgs.push(im);
  }
}

// Chart settings from a picture's description, when the picture stands for one of our charts.
function chartFromDescr(text, si) {
  const t = String(text === null || text === undefined ? '' : text).replace(/&quot;/g, '"').replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>').replace(/&#39;/g, "'").replace(/&amp;/g, '&');
  if (!t.startsWith(CHART_PREFIX)) return {};
  let o;
  try {
    o = JSON.parse(t.slice(CHART_PREFIX.length));
  } catch (e) {
    return {};
  }
  if (!o || typeof o !== 'object' || !o.R || typeof o.R !== 'object') return {};
  const nat = (v) => Math.max(0, Math.round(Number(v)) || 0);
  const R = { si: o.sh !== null && o.sh !== undefined ? nat(o.sh) : si, r1: nat(o.R.r1), c1: nat(o.R.c1), r2: nat(o.R.r2), c2: nat(o.R.c2) };
  const extra = typeof chExtra === 'function' ? chExtra(o) : sanChartExtra(o);
  return { ch: { R, ...extra, title: String(o.title === undefined || o.title === null ? '' : o.title).slice(0, 200),
    by: o.by === 'row' ? 'row' : 'col', sig: '' } };
}

// The layout records of an .xlsx package (its bytes, or the package already opened), in workbook
// order; null without a workbook part or its relationships.
async function readXlsxStyles(src) {
  const pkg = src && typeof src.text === 'function' ? src : await pkgOpen(src);
  const wbDoc = pkgXml(pkg.text('xl/workbook.xml'));
  const rels = pkg.text('xl/_rels/workbook.xml.rels') === null ? null : xlRels(pkg, 'xl/workbook.xml');
  if (!wbDoc || !rels) return null;
  const theme = xlTheme(pkg);
  const { xf, dxf } = xlStyles(pkg, theme);
  const pics = { used: 0 };
  return xlAll(wbDoc, 'sheet').slice(0, SHEETS_MAX).map((el, i) => {
    const rel = rels[xlAttr(el, 'id')];
    if (!rel || !/\/worksheet$/.test(rel.type) || !pkg.has(rel.path)) return null;
    return xlSheet(pkg, rel.path, el.getAttribute('name') || '', xf, dxf, i, pics);
  });
}
