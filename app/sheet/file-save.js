// Writing the workbook as .xlsx, part by part, and the active sheet as .csv (the form that
// Indonesian-locale spreadsheet programs read directly).

const XLSX_MIME = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
const XW_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const XW_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const XW_R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const XW_PR = 'http://schemas.openxmlformats.org/package/2006/relationships';
const XW_PAPER = { A4: 9, F4: 14, A5: 11, Letter: 1, Legal: 5 };
const XW_FMT = { date: 'dd/mm/yyyy', dlong: 'd mmmm yyyy', time: 'hh:mm', n2: '#,##0.00', rp: '"Rp "#,##0' };
const XW_BUILTIN = { n0: 3, pct: 10, txt: 49 };
const XW_LINE = { 1: 'thin', 2: 'medium', 3: 'double', 4: 'thick' };
const XW_OPS = { gt: 'greaterThan', lt: 'lessThan', ge: 'greaterThanOrEqual', le: 'lessThanOrEqual', eq: 'equal',
  ne: 'notEqual' };
// Error codes other programs know; our own (#CIRC!, #ERROR!) are cached as #VALUE!.
const XW_ERRS = new Set(['#NULL!', '#DIV/0!', '#VALUE!', '#REF!', '#NAME?', '#NUM!', '#N/A']);

// Text for XML: characters XML does not allow dropped, unpaired surrogates replaced (one makes the
// UTF-8 of the part invalid), then the markup characters escaped.
const XE_ANY = /[\u0000-\u001f&<>"\ud800-\udfff\ufffe\uffff]/;
function XE(s) {
  const t = String(s);
  // Most texts need nothing done.
  if (!XE_ANY.test(t)) return t;
  return t
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]/g, '')
    .replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '\ufffd')
    .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// The first n UTF-16 units of s, never ending inside a surrogate pair.
function cutText(s, n) {
  const t = String(s);
  if (t.length <= n) return t;
  const code = t.charCodeAt(n - 1);
  return t.slice(0, code >= 0xd800 && code <= 0xdbff ? n - 1 : n);
}

function xwColor(c) {
  let h = String(c).replace('#', '');
  if (h.length === 3 || h.length === 4) h = h.slice(0, 3).split('').map((x) => x + x).join('');
  return 'FF' + h.slice(0, 6).toUpperCase();
}

// The names sheets get in the file: cut to 31, unique ignoring case.
function xwNames(sheets) {
  const taken = new Set();
  return sheets.map((sh, i) => {
    const n = sheetNameFree(cutText(sh.name || '', 31) || shName(i + 1), i, taken);
    taken.add(n.toLowerCase());
    return n;
  });
}

// Style tables built while the sheets are written; each distinct piece of XML is stored once.
function xwStyleBook() {
  const list = (first) => ({ items: first.slice(), at: new Map(first.map((x, i) => [x, i])) });
  const add = (l, xml) => {
    let i = l.at.get(xml);
    if (i === undefined) { i = l.items.length; l.items.push(xml); l.at.set(xml, i); }
    return i;
  };
  const fonts = list(['<font><sz val="11"/><name val="Calibri"/><family val="2"/></font>']);
  const fills = list(['<fill><patternFill patternType="none"/></fill>', '<fill><patternFill patternType="gray125"/></fill>']);
  const borders = list(['<border><left/><right/><top/><bottom/><diagonal/></border>']);
  const xfs = list(['<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>']);
  const dxfs = list([]);
  const fmts = new Map();
  const cache = new Map();
  // Cells often share one style object; the JSON text is made once per object.
  const seen = new WeakMap();
  const numFmt = (nf) => {
    if (XW_BUILTIN[nf] !== undefined) return XW_BUILTIN[nf];
    if (!XW_FMT[nf]) return 0;
    if (!fmts.has(nf)) fmts.set(nf, 164 + fmts.size);
    return fmts.get(nf);
  };
  return {
    xf(st) {
      if (!st) return 0;
      if (typeof st === 'object') {
        const id = seen.get(st);
        if (id !== undefined) return id;
      }
      const key = JSON.stringify(st);
      const got = cache.get(key);
      if (got !== undefined) {
        if (typeof st === 'object') seen.set(st, got);
        return got;
      }
      let font = '<font>';
      if (st.b) font += '<b/>';
      if (st.i) font += '<i/>';
      if (st.st) font += '<strike/>';
      if (st.u) font += '<u/>';
      font += '<sz val="' + (st.fs || 11) + '"/>';
      if (st.c) font += '<color rgb="' + xwColor(st.c) + '"/>';
      font += '<name val="' + XE(st.ff || 'Calibri') + '"/><family val="2"/></font>';
      const fontId = add(fonts, font);
      const fillId = st.bg ? add(fills, '<fill><patternFill patternType="solid"><fgColor rgb="' + xwColor(st.bg) +
        '"/><bgColor indexed="64"/></patternFill></fill>') : 0;
      const bo = st.bo || (st.bd ? BD_ALL : null);
      let borderId = 0;
      if (bo) {
        const side = (n, code) => (XW_LINE[code] ? '<' + n + ' style="' + XW_LINE[code] + '"><color auto="1"/></' + n + '>' : '<' + n + '/>');
        borderId = add(borders, '<border>' + side('left', bo.l) + side('right', bo.r) + side('top', bo.t) + side('bottom', bo.b) + '<diagonal/></border>');
      }
      const fmtId = st.nf ? numFmt(st.nf) : 0;
      let align = '';
      if (st.al || st.va || st.wr) {
        align = '<alignment' + (st.al ? ' horizontal="' + st.al + '"' : '') +
          (st.va ? ' vertical="' + (st.va === 'middle' ? 'center' : st.va) + '"' : '') + (st.wr ? ' wrapText="1"' : '') + '/>';
      }
      const xml = '<xf numFmtId="' + fmtId + '" fontId="' + fontId + '" fillId="' + fillId + '" borderId="' + borderId +
        '" xfId="0"' + (fmtId ? ' applyNumberFormat="1"' : '') + ' applyFont="1"' + (fillId ? ' applyFill="1"' : '') +
        (borderId ? ' applyBorder="1"' : '') + (align ? ' applyAlignment="1">' + align + '</xf>' : '/>');
      const id = add(xfs, xml);
      cache.set(key, id);
      if (typeof st === 'object') seen.set(st, id);
      return id;
    },
    dxf(st) {
      if (!st || !Object.keys(st).length) return -1;
      let x = '<dxf>';
      if (st.b || st.c) x += '<font>' + (st.b ? '<b/>' : '') + (st.c ? '<color rgb="' + xwColor(st.c) + '"/>' : '') + '</font>';
      if (st.bg) x += '<fill><patternFill patternType="solid"><fgColor rgb="' + xwColor(st.bg) + '"/><bgColor rgb="' + xwColor(st.bg) + '"/></patternFill></fill>';
      return add(dxfs, x + '</dxf>');
    },
    xml() {
      let s = XW_HEAD + '<styleSheet xmlns="' + XW_NS + '">';
      if (fmts.size) {
        s += '<numFmts count="' + fmts.size + '">';
        for (const [nf, id] of fmts) s += '<numFmt numFmtId="' + id + '" formatCode="' + XE(XW_FMT[nf]) + '"/>';
        s += '</numFmts>';
      }
      const block = (name, l) => '<' + name + ' count="' + l.items.length + '">' + l.items.join('') + '</' + name + '>';
      s += block('fonts', fonts) + block('fills', fills) + block('borders', borders);
      s += '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>';
      s += block('cellXfs', xfs);
      s += '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>';
      if (dxfs.items.length) s += block('dxfs', dxfs);
      return s + '</styleSheet>';
    },
  };
}

const xwA1 = (r, c) => COLN(c) + (r + 1);
const xwRef = (q) => xwA1(q[0], q[1]) + (q[2] !== q[0] || q[3] !== q[1] ? ':' + xwA1(q[2], q[3]) : '');
const xwAbs = (q) => '$' + COLN(q[1]) + '$' + (q[0] + 1) + ':$' + COLN(q[3]) + '$' + (q[2] + 1);

// A list validation's formula: the entries in quotes, at most 250 characters (the .xlsx limit).
// Entries that do not fit are left out whole: a cut entry would become a different one.
function xwListFormula(l) {
  const out = [];
  let len = 0;
  for (const x of l) {
    const e = String(x).replace(/"/g, '""');
    const add = e.length + (out.length ? 1 : 0);
    if (len + add > 248) {
      // An entry too long on its own is cut, never inside a doubled quote or a character.
      if (!out.length) {
        let cut = cutText(e, 248);
        const run = /"+$/.exec(cut);
        if (run && run[0].length % 2) cut = cut.slice(0, -1);
        out.push(cut);
      }
      break;
    }
    out.push(e);
    len += add;
  }
  return '"' + out.join(',') + '"';
}

function xwOperand(a) {
  const v = lit(String(a === undefined || a === null ? '' : a));
  return typeof v === 'number' ? String(v) : '"' + String(a === undefined || a === null ? '' : a).replace(/"/g, '""') + '"';
}

function xwCf(sh, styles) {
  let out = '';
  (sh.cf || []).forEach((rule, i) => {
    const q = rule.r;
    const tl = xwA1(q[0], q[1]);
    const dxf = styles.dxf(rule.st);
    const head = (type, extra = '') => '<cfRule type="' + type + '"' + (dxf >= 0 && !['bar', 'scale'].includes(rule.t) ? ' dxfId="' + dxf + '"' : '') +
      ' priority="' + (i + 1) + '"' + extra;
    let x = '';
    if (XW_OPS[rule.t]) x = head('cellIs', ' operator="' + XW_OPS[rule.t] + '">') + '<formula>' + XE(xwOperand(rule.a)) + '</formula></cfRule>';
    else if (rule.t === 'bt') {
      x = head('cellIs', ' operator="between">') + '<formula>' + XE(xwOperand(rule.a)) + '</formula><formula>' +
        XE(xwOperand(rule.b)) + '</formula></cfRule>';
    } else if (rule.t === 'tx') {
      const a = String(rule.a || '');
      x = head('containsText', ' operator="containsText" text="' + XE(a) + '">') + '<formula>' +
        XE('NOT(ISERROR(SEARCH("' + a.replace(/"/g, '""') + '",' + tl + ')))') + '</formula></cfRule>';
    } else if (rule.t === 'dup') x = head('duplicateValues', '/>');
    else if (rule.t === 'uniq') x = head('uniqueValues', '/>');
    else if (rule.t === 'top' || rule.t === 'bot') {
      const a = lit(String(rule.a || ''));
      const N = Math.max(1, typeof a !== 'number' || a === 0 ? 10 : Math.round(a));
      x = head('top10', ' rank="' + N + '"' + (rule.t === 'bot' ? ' bottom="1"' : '') + '/>');
    } else if (rule.t === 'avgA') x = head('aboveAverage', '/>');
    else if (rule.t === 'avgB') x = head('aboveAverage', ' aboveAverage="0"/>');
    else if (rule.t === 'blank') x = head('containsBlanks', '>') + '<formula>LEN(TRIM(' + tl + '))=0</formula></cfRule>';
    else if (rule.t === 'nblank') x = head('notContainsBlanks', '>') + '<formula>LEN(TRIM(' + tl + '))&gt;0</formula></cfRule>';
    else if (rule.t === 'bar') x = head('dataBar', '>') + '<dataBar><cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar></cfRule>';
    else if (rule.t === 'scale') {
      x = head('colorScale', '>') + '<colorScale><cfvo type="min"/><cfvo type="percentile" val="50"/><cfvo type="max"/>' +
        '<color rgb="FFF8696B"/><color rgb="FFFFEB84"/><color rgb="FF63BE7B"/></colorScale></cfRule>';
    }
    if (x) out += '<conditionalFormatting sqref="' + xwRef(q) + '">' + x + '</conditionalFormatting>';
  });
  return out;
}

// One cell's XML (ref its A1 reference): its value as computed in this pass, and its formula.
function xwCell(si, r, c, cell, s, ref) {
  const sa = s ? ' s="' + s + '"' : '';
  const v = cell.v;
  if (v === '' || v === null || v === undefined) return '<c r="' + ref + '"' + sa + '/>';
  const isF = typeof v === 'string' && v.length > 1 && v[0] === '=';
  // A cell of an array formula: the anchor writes the formula over its range, the others their results.
  const arr = cell.ar !== undefined || cell.ao !== undefined ? arInfo(si, r, c, cell) : null;
  const isArr = !!arr && arr.cell === cell;
  // Plain entries are not memoised: a formula that needs one computes it again in no time.
  const val = isF || arr ? cellVal(si, r, c) : entryVal(cell);
  const inline = (t) => '<c r="' + ref + '"' + sa + ' t="inlineStr"><is><t xml:space="preserve">' + XE(t) + '</t></is></c>';
  let f = '';
  if (isArr) {
    // Read from a file as it is: what our parser cannot read still goes back as the file had it.
    const end = COLN(c + cell.ar[1] - 1) + (r + cell.ar[0]);
    f = '<f t="array" ref="' + ref + ':' + end + '">' + XE(toExcelF(v.slice(1))) + '</f>';
  } else if (isF) {
    // A formula our parser cannot read is kept as its text, not handed to others to "repair".
    if (/TERBILANG\s*\(/i.test(v)) return inline(str(val));
    if (parseF(v.slice(1)) === BAD_TREE) return inline(v);
    f = '<f>' + XE(toExcelF(v.slice(1))) + '</f>';
  }
  if (isErr(val)) return '<c r="' + ref + '"' + sa + ' t="e">' + f + '<v>' + (XW_ERRS.has(val.err) ? val.err : '#VALUE!') + '</v></c>';
  if (typeof val === 'number') return '<c r="' + ref + '"' + sa + '>' + f + '<v>' + (Number.isFinite(val) ? String(val) : '0') + '</v></c>';
  if (typeof val === 'boolean') return '<c r="' + ref + '"' + sa + ' t="b">' + f + '<v>' + (val ? 1 : 0) + '</v></c>';
  if (isF || arr) return '<c r="' + ref + '"' + sa + ' t="str">' + f + '<v>' + XE(str(val)) + '</v></c>';
  return inline(str(val));
}

function xwSheet(si, sh, names, styles, ctx) {
  const wb = S.sheet;
  const rows = new Map();
  let lastR = 0;
  let lastC = 0;
  for (const k of Object.keys(sh.cells)) {
    const cell = sh.cells[k];
    if (!cell) continue;
    const empty = cell.v === '' || cell.v === null || cell.v === undefined;
    if (empty && !cell.s) continue;
    const r = CKR(k);
    const c = CKC(k);
    let row = rows.get(r);
    if (!row) { row = []; rows.set(r, row); }
    row.push(c, cell);
    if (r > lastR) lastR = r;
    if (c > lastC) lastC = c;
  }
  const fhid = sh.af ? computeFilter(sh, si) : new Set();
  newPass();
  const hidden = (r) => (sh.hr && sh.hr[r]) || fhid.has(r);
  const rowSet = new Set(rows.keys());
  for (const r of Object.keys(sh.rowH || {})) rowSet.add(+r);
  for (const r of Object.keys(sh.hr || {})) rowSet.add(+r);
  for (const r of fhid) rowSet.add(r);
  const colNames = [];
  const colName = (c) => colNames[c] || (colNames[c] = COLN(c));
  const data = [];
  for (const r of [...rowSet].sort((a, b) => a - b)) {
    let row = '<row r="' + (r + 1) + '"';
    const h = sh.rowH && sh.rowH[r];
    if (h) row += ' ht="' + (h * 0.75).toFixed(2) + '" customHeight="1"';
    if (hidden(r)) row += ' hidden="1"';
    const cs = rows.get(r);
    if (!cs) { data.push(row + '/>'); continue; }
    // Pairs of column and cell, in column order.
    const order = [];
    for (let j = 0; j < cs.length; j += 2) order.push(j);
    order.sort((a, b) => cs[a] - cs[b]);
    const rowNo = String(r + 1);
    let line = row + '>';
    for (const j of order) {
      const c = cs[j];
      const cell = cs[j + 1];
      line += xwCell(si, r, c, cell, styles.xf(cell.s), colName(c) + rowNo);
    }
    data.push(line + '</row>');
  }
  const cols = new Set([...Object.keys(sh.colW || {}), ...Object.keys(sh.hc || {})].map(Number));
  let colsXml = '';
  if (cols.size) {
    colsXml = '<cols>' + [...cols].sort((a, b) => a - b).map((c) => {
      const px = sh.colW && sh.colW[c] ? sh.colW[c] : 100;
      return '<col min="' + (c + 1) + '" max="' + (c + 1) + '" width="' + Math.max(1, (px - 5) / 7).toFixed(2) +
        '" customWidth="1"' + (sh.hc && sh.hc[c] ? ' hidden="1"' : '') + '/>';
    }).join('') + '</cols>';
  }
  const ps = Object.assign({ sz: 'A4', or: 'p', fit: '', rep: 0, grid: 0, ctr: 0 }, sh.ps || {});
  let x = XW_HEAD + '<worksheet xmlns="' + XW_NS + '" xmlns:r="' + XW_R + '">';
  if (ps.fit) x += '<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>';
  x += '<dimension ref="A1' + (lastR || lastC ? ':' + xwA1(lastR, lastC) : '') + '"/>';
  x += '<sheetViews><sheetView workbookViewId="0"' + (si === wb.active ? ' tabSelected="1"' : '') + (wb.nogrid === 1 ? ' showGridLines="0"' : '');
  const frz = sh.frz;
  if (frz && (frz.r || frz.c)) {
    const pane = frz.r && frz.c ? 'bottomRight' : frz.r ? 'bottomLeft' : 'topRight';
    x += '><pane' + (frz.c ? ' xSplit="' + frz.c + '"' : '') + (frz.r ? ' ySplit="' + frz.r + '"' : '') + ' topLeftCell="' +
      xwA1(frz.r, frz.c) + '" activePane="' + pane + '" state="frozen"/><selection pane="' + pane + '"/></sheetView></sheetViews>';
  } else {
    x += '/></sheetViews>';
  }
  x += '<sheetFormatPr defaultColWidth="13.57" defaultRowHeight="18" customHeight="1"/>' + colsXml;
  x += '<sheetData>' + data.join('') + '</sheetData>';
  const af = sh.af;
  if (af) {
    const last = Math.max(afLast(sh), af.r + 1);
    const q = [af.r, af.c1, last, af.c2];
    x += '<autoFilter ref="' + xwRef(q) + '">';
    for (const c of Object.keys(af.crit || {}).map(Number).sort((a, b) => a - b)) {
      const list = af.crit[c];
      if (!Array.isArray(list) || c < af.c1 || c > af.c2) continue;
      const blank = list.some((t) => t === '');
      x += '<filterColumn colId="' + (c - af.c1) + '"><filters' + (blank ? ' blank="1"' : '') + '>' +
        list.filter((t) => t !== '').map((t) => '<filter val="' + XE(t) + '"/>').join('') + '</filters></filterColumn>';
    }
    x += '</autoFilter>';
    ctx.names.push('<definedName name="_xlnm._FilterDatabase" localSheetId="' + si + '" hidden="1">' + XE(qn(names[si]) + '!' + xwAbs(q)) + '</definedName>');
  }
  const merges = (sh.merges || []).filter((m) => m[2] > m[0] || m[3] > m[1]);
  if (merges.length) x += '<mergeCells count="' + merges.length + '">' + merges.map((m) => '<mergeCell ref="' + xwRef(m) + '"/>').join('') + '</mergeCells>';
  x += xwCf(sh, styles);
  const dv = (sh.dv || []).filter((d) => Array.isArray(d.l));
  if (dv.length) {
    x += '<dataValidations count="' + dv.length + '">' + dv.map((d) => '<dataValidation type="list" allowBlank="1" showInputMessage="1" showErrorMessage="1" sqref="' +
      xwRef(d.r) + '"><formula1>' + XE(xwListFormula(d.l)) + '</formula1></dataValidation>').join('') + '</dataValidations>';
  }
  if (ps.grid || ps.ctr) x += '<printOptions' + (ps.ctr ? ' horizontalCentered="1"' : '') + (ps.grid ? ' gridLines="1"' : '') + '/>';
  const mm = (v, d) => ((Number.isFinite(Number(v)) && v !== undefined && v !== null ? Number(v) : d) / 25.4).toFixed(3);
  x += '<pageMargins left="' + mm(ps.ml, 18) + '" right="' + mm(ps.mr, 18) + '" top="' + mm(ps.mt, 19) + '" bottom="' + mm(ps.mb, 19) +
    '" header="0.3" footer="0.3"/>';
  x += '<pageSetup paperSize="' + (XW_PAPER[ps.sz] || 9) + '" orientation="' + (ps.or === 'l' ? 'landscape' : 'portrait') + '"' +
    (ps.fit ? ' fitToWidth="1" fitToHeight="' + (ps.fit === 'p' ? 1 : 0) + '"' : '') + '/>';
  if (ps.rep > 0) {
    ctx.names.push('<definedName name="_xlnm.Print_Titles" localSheetId="' + si + '">' + XE(qn(names[si]) + '!$1:$' + ps.rep) + '</definedName>');
  }
  const parts = { xml: x, notes: null, imgs: null };
  const notes = [];
  for (const k of Object.keys(sh.cells)) {
    const cell = sh.cells[k];
    if (cell && typeof cell.n === 'string' && cell.n !== '') {
      notes.push([CKR(k), CKC(k), cell.n]);
    }
  }
  notes.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  if (Array.isArray(sh.imgs) && sh.imgs.length) {
    parts.imgs = sh.imgs.filter((im) => im && typeof im.src === 'string' && /^data:image\/(png|jpe?g|gif);base64,/i.test(im.src));
    if (!parts.imgs.length) parts.imgs = null;
  }
  if (notes.length) parts.notes = notes;
  if (parts.imgs) x += '<drawing r:id="rIdDr"/>';
  if (parts.notes) x += '<legacyDrawing r:id="rIdVml"/>';
  parts.xml = x + '</worksheet>';
  return parts;
}

function xwComments(notes) {
  return XW_HEAD + '<comments xmlns="' + XW_NS + '"><authors><author>Dovira</author></authors><commentList>' +
    notes.map(([r, c, t]) => '<comment ref="' + xwA1(r, c) + '" authorId="0"><text><r><t xml:space="preserve">' + XE(t) +
      '</t></r></text></comment>').join('') + '</commentList></comments>';
}

function xwVml(notes, k) {
  let s = '<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" xmlns:x="urn:schemas-microsoft-com:office:excel">' +
    '<o:shapelayout v:ext="edit"><o:idmap v:ext="edit" data="' + k + '"/></o:shapelayout>' +
    '<v:shapetype id="_x0000_t202" coordsize="21600,21600" o:spt="202" path="m,l,21600r21600,l21600,xe"><v:stroke joinstyle="miter"/>' +
    '<v:path gradientshapeok="t" o:connecttype="rect"/></v:shapetype>';
  notes.forEach(([r, c], i) => {
    s += '<v:shape id="_x0000_s' + (k * 1024 + i + 1) + '" type="#_x0000_t202" style="position:absolute;margin-left:59.25pt;margin-top:1.5pt;' +
      'width:120pt;height:60pt;z-index:' + (i + 1) + ';visibility:hidden" fillcolor="#ffffe1" o:insetmode="auto">' +
      '<v:fill color2="#ffffe1"/><v:shadow on="t" color="black" obscured="t"/><v:path o:connecttype="none"/>' +
      '<v:textbox style="mso-direction-alt:auto"><div style="text-align:left"></div></v:textbox>' +
      '<x:ClientData ObjectType="Note"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>' +
      [c + 1, 15, r, 2, c + 3, 15, r + 4, 16].join(', ') + '</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>' + r +
      '</x:Row><x:Column>' + c + '</x:Column></x:ClientData></v:shape>';
  });
  return s + '</xml>';
}

// The chart description a picture carries in its descr attribute.
function xwChartDescr(ch, si) {
  const o = { type: ch.type, title: ch.title || '', by: ch.by === 'row' ? 'row' : 'col' };
  if (ch.xt) o.xt = ch.xt;
  if (ch.yt) o.yt = ch.yt;
  if (Array.isArray(ch.sn) && ch.sn.some((x) => x)) o.sn = ch.sn;
  const R = ch.R || {};
  o.R = { r1: R.r1, c1: R.c1, r2: R.r2, c2: R.c2 };
  o.sh = R.si === si || R.si === undefined ? null : R.si;
  return CHART_PREFIX + JSON.stringify(o);
}

function xwDrawing(imgs, si) {
  const emu = (v) => Math.round((Number(v) || 0) * 9525);
  let s = XW_HEAD + '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" ' +
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="' + XW_R + '">';
  imgs.forEach((im, i) => {
    const cx = emu(im.w);
    const cy = emu(im.h);
    const descr = im.ch ? ' descr="' + xwChartDescr(im.ch, si).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&#39;') + '"' : '';
    s += '<xdr:oneCellAnchor><xdr:from><xdr:col>' + (im.c | 0) + '</xdr:col><xdr:colOff>' + emu(im.dx) + '</xdr:colOff><xdr:row>' +
      (im.r | 0) + '</xdr:row><xdr:rowOff>' + emu(im.dy) + '</xdr:rowOff></xdr:from><xdr:ext cx="' + cx + '" cy="' + cy + '"/>' +
      '<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="' + (i + 2) + '" name="' + (im.ch ? 'Grafik ' : 'Gambar ') + (i + 1) + '"' + descr + '/>' +
      '<xdr:cNvPicPr><a:picLocks noChangeAspect="1"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="rId' + (i + 1) +
      '"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="' + cx + '" cy="' + cy +
      '"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>';
  });
  return s + '</xdr:wsDr>';
}

const xwRels = (list) => XW_HEAD + '<Relationships xmlns="' + XW_PR + '">' + list.map(([id, type, target]) =>
  '<Relationship Id="' + id + '" Type="' + type + '" Target="' + XE(target) + '"/>').join('') + '</Relationships>';
const XW_RT = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';

function xwImgBytes(src) {
  const comma = src.indexOf(',');
  const bin = atob(src.slice(comma + 1));
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

async function buildXlsx() {
  const wb = S.sheet;
  newPass();
  const names = xwNames(wb.sheets);
  const styles = xwStyleBook();
  const ctx = { names: [] };
  const zip = new JSZip();
  const ct = ['<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>',
    '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>',
    '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>',
    '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>'];
  let anyNotes = false;
  const media = new Set();
  let k = 0;
  let d = 0;
  wb.sheets.forEach((sh, i) => {
    const part = xwSheet(i, sh, names, styles, ctx);
    const n = i + 1;
    zip.file('xl/worksheets/sheet' + n + '.xml', part.xml);
    ct.push('<Override PartName="/xl/worksheets/sheet' + n + '.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>');
    const rels = [];
    if (part.notes) {
      k++;
      anyNotes = true;
      zip.file('xl/comments' + k + '.xml', xwComments(part.notes));
      zip.file('xl/drawings/vmlDrawing' + k + '.vml', xwVml(part.notes, k));
      ct.push('<Override PartName="/xl/comments' + k + '.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"/>');
      rels.push(['rIdCm', XW_RT + 'comments', '../comments' + k + '.xml'], ['rIdVml', XW_RT + 'vmlDrawing', '../drawings/vmlDrawing' + k + '.vml']);
    }
    if (part.imgs) {
      d++;
      zip.file('xl/drawings/drawing' + d + '.xml', xwDrawing(part.imgs, i));
      ct.push('<Override PartName="/xl/drawings/drawing' + d + '.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>');
      const drels = part.imgs.map((im, j) => {
        const ext = /^data:image\/(png|jpe?g|gif)/i.exec(im.src)[1].toLowerCase().replace('jpeg', 'jpg');
        media.add(ext);
        const file = 'img' + d + '_' + (j + 1) + '.' + ext;
        zip.file('xl/media/' + file, xwImgBytes(im.src));
        return ['rId' + (j + 1), XW_RT + 'image', '../media/' + file];
      });
      zip.file('xl/drawings/_rels/drawing' + d + '.xml.rels', xwRels(drels));
      rels.push(['rIdDr', XW_RT + 'drawing', '../drawings/drawing' + d + '.xml']);
    }
    if (rels.length) zip.file('xl/worksheets/_rels/sheet' + n + '.xml.rels', xwRels(rels));
  });
  const defaults = ['<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>',
    '<Default Extension="xml" ContentType="application/xml"/>'];
  if (anyNotes) defaults.push('<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>');
  for (const [ext, type] of [['png', 'image/png'], ['jpg', 'image/jpeg'], ['gif', 'image/gif']]) {
    if (media.size) defaults.push('<Default Extension="' + ext + '" ContentType="' + type + '"/>');
  }
  zip.file('[Content_Types].xml', XW_HEAD + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    defaults.join('') + ct.join('') + '</Types>');
  zip.file('_rels/.rels', xwRels([['rId1', XW_RT + 'officeDocument', 'xl/workbook.xml'],
    ['rId2', 'http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties', 'docProps/core.xml'],
    ['rId3', XW_RT + 'extended-properties', 'docProps/app.xml']]));
  const now = new Date().toISOString().replace(/\.\d+Z$/, 'Z');
  zip.file('docProps/core.xml', XW_HEAD + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" ' +
    'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' +
    '<dc:title>' + XE(wb.title || '') + '</dc:title><dcterms:created xsi:type="dcterms:W3CDTF">' + now + '</dcterms:created>' +
    '<dcterms:modified xsi:type="dcterms:W3CDTF">' + now + '</dcterms:modified></cp:coreProperties>');
  zip.file('docProps/app.xml', XW_HEAD + '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">' +
    '<Application>Dovira</Application></Properties>');
  let book = XW_HEAD + '<workbook xmlns="' + XW_NS + '" xmlns:r="' + XW_R + '"><bookViews><workbookView activeTab="' + (wb.active | 0) +
    '"/></bookViews><sheets>' + names.map((n, i) => '<sheet name="' + XE(n) + '" sheetId="' + (i + 1) + '" r:id="rId' + (i + 1) + '"/>').join('') + '</sheets>';
  if (ctx.names.length) book += '<definedNames>' + ctx.names.join('') + '</definedNames>';
  zip.file('xl/workbook.xml', book + '<calcPr calcId="191029" fullCalcOnLoad="1"/></workbook>');
  const n = wb.sheets.length;
  zip.file('xl/_rels/workbook.xml.rels', xwRels([...names.map((_, i) => ['rId' + (i + 1), XW_RT + 'worksheet', 'worksheets/sheet' + (i + 1) + '.xml']),
    ['rId' + (n + 1), XW_RT + 'styles', 'styles.xml']]));
  zip.file('xl/styles.xml', styles.xml());
  return zip.generateAsync({ type: 'blob', mimeType: XLSX_MIME, compression: 'DEFLATE', compressionOptions: { level: 6 } });
}

async function exportXlsx() {
  let blob;
  try {
    blob = await buildXlsx();
  } catch (e) {
    console.error(e);
    toast('Gagal membuat .xlsx');
    return false;
  }
  return saveFile(fname('xlsx'), blob, XLSX_MIME);
}

// --- CSV --------------------------------------------------------------------------------------------

function csvField(si, r, c, cell) {
  const v = cellVal(si, r, c);
  let t;
  if (v === null || v === undefined) t = '';
  else if (isErr(v)) t = v.err;
  else if (typeof v === 'number') {
    const nf = cell && cell.s && cell.s.nf;
    // Dates and times go as the text the sheet shows, which reads back as the same entry.
    t = nf === 'date' || nf === 'dlong' || nf === 'time' ? dispNum(v, nf) : fmtG(v).replace('.', ',');
  } else t = str(v);
  return /[";,\n\r]/.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t;
}

function csvText() {
  const si = S.sheet.active;
  const sh = cur();
  newPass();
  let lastR = -1;
  let lastC = -1;
  for (const k of Object.keys(sh.cells)) {
    const cell = sh.cells[k];
    if (!cell || cell.v === '' || cell.v === null || cell.v === undefined) continue;
    lastR = Math.max(lastR, CKR(k));
    lastC = Math.max(lastC, CKC(k));
  }
  const lines = [];
  for (let r = 0; r <= lastR; r++) {
    const row = [];
    for (let c = 0; c <= lastC; c++) {
      const cell = sh.cells[CK(r, c)];
      row.push(cell && cell.v !== '' ? csvField(si, r, c, cell) : '');
    }
    lines.push(row.join(';'));
  }
  return '\ufeff' + lines.join('\r\n');
}

function exportCsv() {
  return saveFile(fname('csv'), new Blob([csvText()], { type: 'text/csv' }), 'text/csv');
}
