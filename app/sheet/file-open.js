// Opening spreadsheet files (.xlsx, .xlsm, .xls, .ods, .csv) into a new workbook: values, formulas
// and number formats, then the layout the style readers find. What opens is what a restart keeps:
// the workbook goes through the same repair as a stored one.

// The area copied from a file: 5000 rows, columns A to EZ.
const OPEN_ROWS = 5000;
const OPEN_COLS = 156;
// Merges a sheet keeps, and the most cells one merge may cover (as a stored workbook is checked).
const OPEN_MERGES = 5000;
const OPEN_MERGE_CELLS = 100000;
// Cells created only because a fill or border styles them.
const OPEN_STYLED_MAX = 200001;
const OPEN_XL_ERR = { 0: '#NULL!', 7: '#DIV/0!', 15: '#VALUE!', 23: '#REF!', 29: '#NAME?', 36: '#NUM!', 42: '#N/A',
  43: '#GETTING_DATA' };
const OPEN_COLS_A1 = Array.from({ length: OPEN_COLS }, (_, i) => COLN(i));

// A text read as text stays text: "1.500", "0.00E+00" or a 16-digit id would otherwise be read as
// a number (and lose digits), "TRUE" as a truth value and "=..." as a formula.
function openKeepsText(t) {
  return t[0] === '=' || typeof lit(t) !== 'string';
}

// A number format string to the sheet's own format, the first rule that matches.
function openNfOf(z) {
  if (typeof z !== 'string' || !z || z === 'General') return null;
  if (z.includes('%')) return 'pct';
  if (/rp/i.test(z)) return 'rp';
  if (/(?:dd?|mm?)[/.-](?:m{1,4}|dd?)|yy/i.test(z)) return 'date';
  if (z.includes('0.00') || z.includes('0,00')) return 'n2';
  if (z.includes('#,##0')) return 'n0';
  return null;
}

// Formula text from a file: TRUE() and FALSE() are the truth values (outside text literals).
function openFormula(f) {
  return String(f).replace(/"(?:[^"]|"")*"|(?<![A-Za-z0-9_.])(TRUE|FALSE)\s*\(\s*\)/gi, (m, word) => (word ? word.toUpperCase() : m));
}

// Number cells written in a 1904-date workbook count days from 1 January 1904.
const OPEN_1904 = 1462;

// Whether a number format shows a calendar date (a day, a month or a year), not only a time of day
// or a duration: only those move when a workbook counts from 1904.
function openIsDateFmt(z) {
  if (typeof z !== 'string') return false;
  const t = z.replace(/"[^"]*"|\[[^\]]*\]|\\.|_.|\*./g, '');
  if (/[dy]/i.test(t)) return true;
  return /m/i.test(t) && !/[hs]/i.test(t);
}

// One SheetJS worksheet into a Sheet; keeps the area, flags what lay beyond it.
function openFromSheetJS(ws, name, d1904, info) {
  const sh = newSheet(name);
  sh.protect = new Set();
  if (!ws || !ws['!ref']) return sh;
  const full = XLSX.utils.decode_range(ws['!fullref'] || ws['!ref']);
  if (full.e.r >= OPEN_ROWS || full.e.c >= OPEN_COLS) info.trunc = true;
  const rng = XLSX.utils.decode_range(ws['!ref']);
  const r2 = Math.min(rng.e.r, OPEN_ROWS - 1);
  const c2 = Math.min(rng.e.c, OPEN_COLS - 1);
  let lastR = -1;
  let lastC = -1;
  for (let r = Math.max(0, rng.s.r); r <= r2; r++) {
    const rowNo = String(r + 1);
    for (let c = Math.max(0, rng.s.c); c <= c2; c++) {
      const x = ws[OPEN_COLS_A1[c] + rowNo];
      if (!x) continue;
      let v;
      let num = false;
      let text = false;
      let err = false;
      // A formula that is only an error code (as other programs write an error value) is that value.
      const isF = typeof x.f === 'string' && x.f !== '' && !ERR_CODE.test(x.f.trim());
      // An array formula keeps the results the file holds (for what the engine cannot evaluate).
      const arr = typeof x.F === 'string' && x.F !== '' ? openArrayOf(x.F, r, c) : null;
      if (isF && !arr) {
        v = '=' + openFormula(x.f);
        num = true;
      } else if (x.t === 'b') {
        v = x.v ? 'TRUE' : 'FALSE';
      } else if (x.t === 'e') {
        v = typeof x.w === 'string' && x.w[0] === '#' ? x.w : OPEN_XL_ERR[x.v] || '#N/A';
        err = !isF && ERR_CODE.test(v);
      } else if (x.t === 'n') {
        if (typeof x.v === 'number' && Number.isFinite(x.v)) v = String(d1904 && openIsDateFmt(x.z) ? x.v + OPEN_1904 : x.v);
        else if (!isF) continue;
        num = true;
      } else if (x.t === 'd' && x.v instanceof Date) {
        v = String(serial(x.v));
        num = true;
      } else {
        if (x.v !== undefined && x.v !== null) {
          v = String(x.v);
          text = true;
        } else if (!isF) continue;
      }
      if (isF && arr) {
        if (v !== undefined && v !== '') arr.av = v;
        v = '=' + openFormula(x.f);
        num = true;
        text = false;
      }
      if (v === undefined || v === '') continue;
      const cell = { v };
      if (err) cell.e = 1;
      if (arr && isF && arr.ar) { cell.ar = arr.ar; if (arr.av !== undefined) cell.av = arr.av; }
      if (num) {
        const nf = openNfOf(x.z);
        if (nf) cell.s = { nf };
      } else if (text && openKeepsText(v)) {
        cell.s = { nf: 'txt' };
        sh.protect.add(r + ',' + c);
      }
      sh.cells[r + ',' + c] = cell;
      if (r > lastR) lastR = r;
      if (c > lastC) lastC = c;
    }
  }
  openArrayCells(sh);
  openSize(sh, lastR, lastC);
  return sh;
}

// The array formula range (A1 form) a cell of a file lies in: for its anchor {ar: [rows, columns]},
// for another cell of it {} (marked once every cell is read), null for no range.
function openArrayOf(ref, r, c) {
  let rg;
  try {
    rg = XLSX.utils.decode_range(ref);
  } catch (e) {
    return null;
  }
  if (!rg || !rg.s || !rg.e || rg.s.r !== r || rg.s.c !== c) return {};
  const h = rg.e.r - rg.s.r + 1;
  const w = rg.e.c - rg.s.c + 1;
  return h >= 1 && w >= 1 && h * w <= AR_MAX ? { ar: [h, w] } : null;
}

// The other cells of each array formula point to its anchor, so they show their place in its result.
function openArrayCells(sh) {
  for (const key of Object.keys(sh.cells)) {
    const cell = sh.cells[key];
    if (!Array.isArray(cell.ar)) continue;
    const i = key.indexOf(',');
    const r = +key.slice(0, i);
    const c = +key.slice(i + 1);
    const h = Math.min(cell.ar[0], OPEN_ROWS - r);
    const w = Math.min(cell.ar[1], OPEN_COLS - c);
    for (let dr = 0; dr < h; dr++) {
      for (let dc = 0; dc < w; dc++) {
        const m = (dr || dc) && sh.cells[(r + dr) + ',' + (c + dc)];
        if (m && m.ar === undefined && !(typeof m.v === 'string' && m.v[0] === '=')) m.ao = [dr, dc];
      }
    }
  }
}

function openSize(sh, lastR, lastC) {
  sh.rows = Math.max(1000, lastR + 21);
  sh.cols = Math.max(130, lastC + 3);
}

// The sheet grows to hold its merges (a title merged across every column, a merge below the last
// value): a merge reaching past the sheet's edge would otherwise be dropped when the workbook is
// checked.
function openFitMerges(sh) {
  for (const m of sh.merges) {
    if (m[2] >= sh.rows) sh.rows = m[2] + 1;
    if (m[3] >= sh.cols) sh.cols = m[3] + 1;
  }
}

// --- defined names ------------------------------------------------------------------------------

// Names a workbook defines for a cell, a range or a constant are put into the formulas that use
// them as what they stand for, so those formulas compute as the file intends. A name that stands
// for a formula is put in (in brackets) only when the engine can read it and it holds no relative
// reference; anything else stays a name, which computes "#NAME?", and the cells are counted.

const DN_SCAN = /"(?:[^"]|"")*(?:"|$)|'(?:[^']|'')*(?:'|$)|(?<![A-Za-z0-9_.$!\\])([A-Za-z_\\][A-Za-z0-9_.\\]*)(?![A-Za-z0-9_.\\!(]|\s*\()/g;
const DN_REF = new RegExp('^(?:' + REF_PREFIX + ')?\\$?[A-Za-z]{1,3}\\$?\\d+(?::\\$?[A-Za-z]{1,3}\\$?\\d+)?$|' +
  '^(?:' + REF_PREFIX + ')?\\$?[A-Za-z]{1,3}:\\$?[A-Za-z]{1,3}$');
const DN_MAX = 10000;

// What a name's text becomes inside a formula at (r, c): {text} or null when the engine cannot hold
// it. base is the cell relative parts of the name count from.
function dnSubst(def, r, c) {
  const t = def.text;
  if (def.kind === 'rel') {
    const v = shiftF(t, r - def.base.r, c - def.base.c);
    return /#REF!/.test(v) ? null : v;
  }
  return def.kind === 'abs' ? t : null;
}

function dnKind(text) {
  const t = String(text).trim().replace(/^=/, '');
  if (!t || t.length > 2000 || /#REF!/i.test(t)) return null;
  if (/^-?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?$/i.test(t)) return { kind: 'abs', text: t[0] === '-' ? '(' + t + ')' : t };
  if (/^"(?:[^"]|"")*"$/.test(t)) return { kind: 'abs', text: t };
  if (/^(?:TRUE|FALSE)$/i.test(t)) return { kind: 'abs', text: t.toUpperCase() };
  let rel = false;
  mapRefs(t, (x) => { if (!x.ar || !x.ac) rel = true; return { r: x.r, c: x.c }; });
  if (DN_REF.test(t)) return { kind: rel ? 'rel' : 'abs', text: t };
  if (rel) return null;
  // Every bare word left must be something the engine knows without the name table.
  let unknown = false;
  t.replace(DN_SCAN, (m, id) => {
    if (id !== undefined && !/^(?:[A-Za-z]{1,3}\d*|TRUE|FALSE|BENAR|SALAH)$/i.test(id)) unknown = true;
    return m;
  });
  if (unknown) return null;
  const tree = parseF(t);
  if (!tree || tree.k === 'e') return null;
  return { kind: 'abs', text: '(' + t + ')', formula: true };
}

// names: [{name, text, sheet (index or null for the workbook), base {r, c}}]. Rewrites the formulas
// of sheets; answers how many formula cells still use a name that could not be put in.
function openDefNames(sheets, names) {
  const book = new Map();
  const local = new Map();
  const list = [];
  for (const n of (names || []).slice(0, DN_MAX)) {
    const name = String(n && n.name || '');
    if (!name || /^_xlnm\./i.test(name) || !/^[A-Za-z_\\][A-Za-z0-9_.\\]*$/.test(name)) continue;
    const key = name.toLowerCase();
    const sheet = Number.isInteger(n.sheet) && n.sheet >= 0 ? n.sheet : null;
    list.push({ key, sheet, src: String(n.text === undefined || n.text === null ? '' : n.text), base: n.base || { r: 0, c: 0 } });
  }
  // A name may be written with others (Total = Harga * Jumlah): those that stand for a reference or
  // a constant are put in first, a few rounds deep.
  const plain = new Map();
  for (let round = 0; round < 3; round++) {
    for (const d of list) {
      Object.assign(d, dnKind(d.src) || { kind: null, text: null });
      if (d.kind === 'abs' && !plain.has(d.key)) plain.set(d.key, d.text);
    }
    let changed = false;
    for (const d of list) {
      if (d.kind) continue;
      const t = d.src.replace(DN_SCAN, (m, id) => (id !== undefined && id.toLowerCase() !== d.key && plain.has(id.toLowerCase()) ? plain.get(id.toLowerCase()) : m));
      if (t !== d.src) { d.src = t; changed = true; }
    }
    if (!changed) break;
  }
  for (const d of list) {
    if (d.sheet !== null) local.set(d.sheet + ':' + d.key, d);
    else if (!book.has(d.key)) book.set(d.key, d);
  }
  if (!book.size && !local.size) return 0;
  let unresolved = 0;
  sheets.forEach((sh, si) => {
    for (const key of Object.keys(sh.cells)) {
      const cell = sh.cells[key];
      if (typeof cell.v !== 'string' || cell.v[0] !== '=') continue;
      const r = CKR(key);
      const c = CKC(key);
      let missing = false;
      const v = cell.v.replace(DN_SCAN, (m, id) => {
        if (id === undefined) return m;
        const low = id.toLowerCase();
        const def = local.get(si + ':' + low) || book.get(low);
        if (!def) return m;
        const to = def.kind ? dnSubst(def, r, c) : null;
        if (to === null) { missing = true; return m; }
        return to;
      });
      if (missing) unresolved++;
      if (v !== cell.v) cell.v = v;
    }
  });
  return unresolved;
}

// --- CSV ------------------------------------------------------------------------------------------

// The separator: the one of tab, ";" and "," the first line holds most of (a tie goes to the comma,
// then ";"). Quoted fields are not counted, so a line of quoted decimal commas ("1,5";"2,5") is
// still ";"-separated.
function csvSep(text) {
  let semi = 0;
  let comma = 0;
  let tab = 0;
  let q = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (q) {
      if (ch === '"') q = false;
    } else if (ch === '"') q = true;
    else if (ch === ';') semi++;
    else if (ch === ',') comma++;
    else if (ch === '\t') tab++;
    else if (ch === '\n' || ch === '\r') break;
  }
  if (tab > semi && tab > comma) return '\t';
  return semi > comma ? ';' : ',';
}

// Bytes of a CSV file as text: a byte-order mark names UTF-8 or UTF-16; text that is not valid
// UTF-8 is read as Windows-1252 (what older spreadsheet programs write), and info says so.
function csvDecode(bytes, info) {
  const b = bytes;
  if (b.length >= 2 && b[0] === 0xff && b[1] === 0xfe) return new TextDecoder('utf-16le').decode(b.subarray(2));
  if (b.length >= 2 && b[0] === 0xfe && b[1] === 0xff) return new TextDecoder('utf-16be').decode(b.subarray(2));
  const body = b.length >= 3 && b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf ? b.subarray(3) : b;
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(body);
  } catch (e) {
    info.cp1252 = true;
    return new TextDecoder('windows-1252').decode(body);
  }
}

// Parses CSV text into rows of fields, stopping after maxRows rows; answers {rows, more}.
function csvRows(text, sep, maxRows) {
  const rows = [];
  let row = [];
  let f = '';
  let i = 0;
  const n = text.length;
  let more = false;
  while (i < n) {
    if (rows.length >= maxRows) { more = /\S/.test(text.slice(i)); break; }
    const ch = text[i];
    if (ch === '"' && f === '') {
      let j = i + 1;
      let out = '';
      for (;;) {
        const q = text.indexOf('"', j);
        if (q < 0) { out += text.slice(j); j = n; break; }
        out += text.slice(j, q);
        if (text[q + 1] === '"') { out += '"'; j = q + 2; continue; }
        j = q + 1;
        break;
      }
      f = out;
      i = j;
      // Anything between the closing quote and the separator belongs to the field.
      while (i < n && text[i] !== sep && text[i] !== '\n' && text[i] !== '\r') f += text[i++];
      continue;
    }
    if (ch === sep) { row.push(f); f = ''; i++; continue; }
    if (ch === '\r' || ch === '\n') {
      row.push(f);
      f = '';
      rows.push(row);
      row = [];
      i += ch === '\r' && text[i + 1] === '\n' ? 2 : 1;
      continue;
    }
    let k = i + 1;
    while (k < n) {
      const c = text[k];
      if (c === sep || c === '\n' || c === '\r') break;
      k++;
    }
    f += text.slice(i, k);
    i = k;
  }
  if (rows.length < maxRows && (f !== '' || row.length)) { row.push(f); rows.push(row); }
  return { rows, more };
}

// A field with more than 15 significant digits or an exponent stays text: as a number it would
// lose digits or change.
function csvKeepsText(t) {
  if (typeof lit(t) !== 'number') return false;
  return /e/i.test(t) || (t.match(/\d/g) || []).length > 15;
}

function openCsvBook(bytes, name, info) {
  let text = csvDecode(bytes, info);
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
  const { rows, more } = csvRows(text, csvSep(text), OPEN_ROWS);
  if (more) info.trunc = true;
  const sh = newSheet(name);
  sh.protect = new Set();
  let lastR = -1;
  let lastC = -1;
  rows.forEach((row, r) => {
    if (row.length > OPEN_COLS && row.slice(OPEN_COLS).some((x) => x !== '')) info.trunc = true;
    for (let c = 0; c < Math.min(row.length, OPEN_COLS); c++) {
      let t = row[c];
      if (t.length > BUDGET.text) { t = cutText(t, BUDGET.text); info.textCut = true; }
      if (t === '') continue;
      let cell;
      if (csvKeepsText(t.trim())) {
        cell = { v: t, s: { nf: 'txt' } };
        sh.protect.add(r + ',' + c);
      } else {
        const got = normInput(t);
        cell = { v: got.v };
        if (got.nf) cell.s = { nf: got.nf };
      }
      sh.cells[r + ',' + c] = cell;
      lastR = Math.max(lastR, r);
      lastC = Math.max(lastC, c);
    }
  });
  openSize(sh, lastR, lastC);
  return [sh];
}

// --- sheet names ------------------------------------------------------------------------------------

// A name equal (ignoring case) to one already taken becomes its first 28 characters, "_" and the
// sheet index; should that be taken too, a counter follows.
function sheetNameFree(name, i, taken) {
  let n = name;
  for (let k = 0; taken.has(n.toLowerCase()) && k < 1000; k++) {
    const suffix = '_' + i + (k ? '_' + k : '');
    n = cutText(name, Math.min(28, 31 - suffix.length)) + suffix;
  }
  return n;
}

// Names cut to 31 characters and cleared of the characters a tab name cannot hold, kept unique
// ignoring case; formulas are rewritten to follow every name that changed.
function openNames(sheets, names) {
  const taken = new Set();
  const map = new Map();
  sheets.forEach((sh, i) => {
    const orig = String(names[i] === undefined ? '' : names[i]);
    const n = sheetNameFree(cutText(orig.replace(/[[\]:*?/\\]/g, ''), 31) || shName(i + 1), i, taken);
    taken.add(n.toLowerCase());
    sh.name = n;
    if (n !== orig) map.set(orig.toLowerCase(), n);
  });
  if (!map.size) return;
  const to = (name) => (name !== null && map.has(name.toLowerCase()) ? map.get(name.toLowerCase()) : null);
  for (const sh of sheets) {
    for (const key of Object.keys(sh.cells)) {
      const cell = sh.cells[key];
      if (typeof cell.v !== 'string' || cell.v[0] !== '=' || !/[!]/.test(cell.v)) continue;
      let v = mapRefs(cell.v, (x) => ({ sheet: to(x.sheet), r: x.r, c: x.c }));
      v = v.replace(COL_SCAN, (m, prefix, cols) => {
        if (!prefix) return m;
        const nn = to(refUnquote(prefix));
        return nn === null ? m : qn(nn) + '!' + cols;
      });
      cell.v = v;
    }
  }
}

// --- layout from the style readers -----------------------------------------------------------------

function openHasBox(st) {
  return !!(st && (st.bg || (st.bo && Object.keys(st.bo).length)));
}

function openMerge(sh, lay, budget) {
  const inside = (r, c) => r >= 0 && c >= 0 && r < OPEN_ROWS && c < OPEN_COLS;
  for (const key of Object.keys(lay.styles || {})) {
    const i = key.indexOf(',');
    const r = +key.slice(0, i);
    const c = +key.slice(i + 1);
    if (!inside(r, c)) continue;
    const st = Object.assign({}, lay.styles[key]);
    const cell = sh.cells[key];
    if (cell) {
      const was = cell.s && cell.s.nf;
      const isText = sh.protect.has(key);
      if (isText) st.nf = 'txt';
      else if (st.nf === 'txt' && !(typeof cell.v === 'string' && cell.v[0] !== '=' && typeof lit(cell.v) === 'string')) delete st.nf;
      if (!st.nf && was) st.nf = was;
      if (Object.keys(st).length) cell.s = st;
    } else if (openHasBox(st) && budget.n < OPEN_STYLED_MAX) {
      budget.n++;
      sh.cells[key] = { v: '', s: st };
    }
  }
  for (const m of lay.merges || []) {
    if (m[0] < OPEN_ROWS && m[1] < OPEN_COLS && (m[2] > m[0] || m[3] > m[1])) {
      sh.merges.push([m[0], m[1], Math.min(m[2], OPEN_ROWS - 1), Math.min(m[3], OPEN_COLS - 1)]);
    }
  }
  openFitMerges(sh);
  if (lay.mergesCut) sh.mergesCut = (sh.mergesCut || 0) + lay.mergesCut;
  Object.assign(sh.rowH, lay.rowH || {});
  const dcw = lay.dcw;
  if (typeof dcw === 'number' && Math.abs(dcw - 100) > 1) {
    for (let c = 0; c < Math.max(sh.cols, OPEN_COLS); c++) sh.colW[c] = dcw;
  }
  for (const [c, w] of Object.entries(lay.colW || {})) sh.colW[c] = w;
  for (const c of Object.keys(sh.colW)) if (sh.colW[c] === 100) delete sh.colW[c];
  if (lay.frz) sh.frz = { r: lay.frz.r, c: lay.frz.c };
  Object.assign(sh.hr, lay.hr || {});
  Object.assign(sh.hc, lay.hc || {});
  if (lay.af) sh.af = lay.af;
  // Validations and rules reach only as far as the copied area.
  const clip = (list) => (Array.isArray(list) ? list : []).filter((x) => inside(x.r[0], x.r[1]))
    .map((x) => Object.assign({}, x, { r: [x.r[0], x.r[1], Math.min(x.r[2], OPEN_ROWS - 1), Math.min(x.r[3], OPEN_COLS - 1)] }));
  if (Array.isArray(lay.dv)) sh.dv = clip(lay.dv);
  const cf = clip(lay.cf);
  if (cf.length) sh.cf = cf;
  if (lay.ps) sh.ps = lay.ps;
  if (Array.isArray(lay.imgs) && lay.imgs.length) sh.imgs = lay.imgs;
  for (const [key, text] of Object.entries(lay.notes || {})) {
    const i = key.indexOf(',');
    if (!inside(+key.slice(0, i), +key.slice(i + 1))) continue;
    if (!sh.cells[key]) sh.cells[key] = { v: '' };
    sh.cells[key].n = text;
  }
}

// --- opening ------------------------------------------------------------------------------------------

// Large worksheets are cut down to the copied area before the library parses them: it would read
// every row of a 100,000-row sheet to keep 5000. The cut is made on the bytes, between the last row
// inside the area and the end of sheetData, so merges, validations, filters and page setup after
// sheetData stay. Rows are in ascending order in a worksheet; a row without r follows the one before.

const XB = { lt: 0x3c, gt: 0x3e, slash: 0x2f, bang: 0x21, colon: 0x3a, dash: 0x2d, rsq: 0x5d, eq: 0x3d };
const XB_NAME_END = new Set([0x20, 0x09, 0x0a, 0x0d, XB.gt, XB.slash]);

// Whether the tag name starting at u8[i] is `word` with any prefix; answers the index after it or -1.
function xbName(u8, i, word) {
  let j = i;
  const n = u8.length;
  while (j < n && !XB_NAME_END.has(u8[j])) j++;
  let k = j - 1;
  while (k >= i && u8[k] !== XB.colon) k--;
  const start = k + 1;
  if (j - start !== word.length) return -1;
  for (let m = 0; m < word.length; m++) if (u8[start + m] !== word.charCodeAt(m)) return -1;
  return j;
}

// Past a comment, CDATA section or other "<!" markup starting at u8[i]; the index after it.
function xbSkipBang(u8, i) {
  const comment = u8[i + 2] === XB.dash && u8[i + 3] === XB.dash;
  const cdata = !comment && u8[i + 2] === 0x5b;
  if (!comment && !cdata) {
    const j = u8.indexOf(XB.gt, i + 2);
    return j < 0 ? u8.length : j + 1;
  }
  // "-->" or "]]>", not overlapping the opening.
  const mark = comment ? XB.dash : XB.rsq;
  const from = i + (comment ? 4 : 9);
  for (let j = u8.indexOf(XB.gt, from); j >= 0; j = u8.indexOf(XB.gt, j + 1)) {
    if (j - 2 >= from && u8[j - 1] === mark && u8[j - 2] === mark) return j + 1;
  }
  return u8.length;
}

// The row number of a row start tag from its attributes (u8[from..to)), or null without r.
function xbRowNo(u8, from, to) {
  for (let j = from; j < to - 1; j++) {
    if (u8[j] !== 0x72 || !XB_NAME_END.has(u8[j - 1])) continue;
    let k = j + 1;
    while (k < to && (u8[k] === 0x20 || u8[k] === 0x09 || u8[k] === 0x0a || u8[k] === 0x0d)) k++;
    if (u8[k] !== XB.eq) continue;
    k++;
    while (k < to && u8[k] !== 0x22 && u8[k] !== 0x27) k++;
    let v = 0;
    let digits = 0;
    for (k++; k < to && u8[k] >= 0x30 && u8[k] <= 0x39 && digits < 10; k++, digits++) v = v * 10 + u8[k] - 0x30;
    return digits ? v : null;
  }
  return null;
}

// One worksheet part cut after its last row numbered at most `cap`. Answers null when nothing
// lies beyond, else {bytes, cells}: cells is true when a cut row held a cell.
function xlCutRows(u8, cap) {
  let i = -1;
  let inData = false;
  let rowNo = 0;
  let cutAt = -1;
  for (i = u8.indexOf(XB.lt); i >= 0; i = u8.indexOf(XB.lt, i + 1)) {
    const next = u8[i + 1];
    if (next === XB.bang) { i = xbSkipBang(u8, i) - 1; continue; }
    if (next === XB.slash) {
      if (inData && xbName(u8, i + 2, 'sheetData') >= 0) return null;
      continue;
    }
    if (!inData) {
      const at = xbName(u8, i + 1, 'sheetData');
      if (at < 0) continue;
      const gt = u8.indexOf(XB.gt, at);
      if (gt < 0 || u8[gt - 1] === XB.slash) return null;
      inData = true;
      i = gt;
      continue;
    }
    const at = xbName(u8, i + 1, 'row');
    if (at < 0) continue;
    const gt = u8.indexOf(XB.gt, at);
    if (gt < 0) return null;
    const r = xbRowNo(u8, at, gt);
    rowNo = r === null ? rowNo + 1 : r;
    if (rowNo > cap) { cutAt = i; break; }
    i = gt;
  }
  if (cutAt < 0) return null;
  // The end of sheetData, from the back: what follows it is small next to the rows.
  let end = -1;
  for (let k = u8.lastIndexOf(XB.lt); k > cutAt; k = u8.lastIndexOf(XB.lt, k - 1)) {
    if (u8[k + 1] === XB.slash && xbName(u8, k + 2, 'sheetData') >= 0) { end = k; break; }
  }
  if (end < 0) return null;
  let cells = false;
  for (let k = u8.indexOf(XB.lt, cutAt + 1); k >= 0 && k < end; k = u8.indexOf(XB.lt, k + 1)) {
    if (u8[k + 1] === XB.bang) { k = xbSkipBang(u8, k) - 1; continue; }
    if (xbName(u8, k + 1, 'c') >= 0) { cells = true; break; }
  }
  const out = new Uint8Array(cutAt + (u8.length - end));
  out.set(u8.subarray(0, cutAt), 0);
  out.set(u8.subarray(end), cutAt);
  return { bytes: out, cells };
}

// --- shared formulas ----------------------------------------------------------------------------
// A group of cells sharing one formula keeps it once, at its first cell; the others say only which
// group they belong to. Each is written out in full before the library reads the sheet: only the
// relative parts of the formula move with the cell, and neither text in quotes nor a quoted sheet
// name is taken for a reference (the library's own expansion moved both).

const XS_CELL = /<c\b([^>]*)\/>|<c\b([^>]*)>([\s\S]*?)<\/c>/g;
const XS_F = /<f\b([^>]*?)(?:\/>|>([\s\S]*?)<\/f>)/;
const XS_SHARED = /\bt\s*=\s*["']shared["']/;
const XS_COLS = /"(?:[^"]|"")*(?:"|$)|'(?:[^']|'')*(?:'|$)|(?<![A-Za-z0-9_.$])(\$?)([A-Za-z]{1,3}):(\$?)([A-Za-z]{1,3})(?![A-Za-z0-9_(!])/g;

// The formula of a group moved by dr rows and dc columns from its first cell.
function xlSharedAt(f, dr, dc) {
  let t = shiftF(f, dr, dc);
  if (dc) {
    const col = (abs, letters) => (abs ? abs + letters : COLI(letters) + dc < 0 ? null : COLN(COLI(letters) + dc));
    t = t.replace(XS_COLS, (m, a1, l1, a2, l2) => {
      if (l1 === undefined) return m;
      const x = col(a1, l1);
      const y = col(a2, l2);
      return x === null || y === null ? '#REF!' : x + ':' + y;
    });
  }
  return t;
}

// A worksheet part with its shared formulas written out, or null when it has none.
function xlSharedOut(u8) {
  const xml = new TextDecoder().decode(u8);
  if (!XS_SHARED.test(xml)) return null;
  const groups = new Map();
  let changed = false;
  const out = xml.replace(XS_CELL, (m, selfAttrs, attrs, body) => {
    if (body === undefined) return m;
    const fm = XS_F.exec(body);
    if (!fm || !XS_SHARED.test(fm[1])) return m;
    const at = /\br\s*=\s*["']\$?([A-Za-z]{1,3})\$?(\d+)["']/.exec(attrs);
    const si = /\bsi\s*=\s*["'](\d+)["']/.exec(fm[1]);
    if (!at || !si) return m;
    const r = Number(at[2]) - 1;
    const c = COLI(at[1]);
    let text = fm[2] === undefined ? '' : xmlUnesc(fm[2]);
    if (text.trim() !== '') groups.set(si[1], { r, c, text });
    else {
      const g = groups.get(si[1]);
      if (!g) return m;
      text = xlSharedAt(g.text, r - g.r, c - g.c);
    }
    changed = true;
    const rest = fm[1].replace(/\s(?:t|si|ref)\s*=\s*(?:"[^"]*"|'[^']*')/g, '');
    return '<c' + attrs + '>' + body.replace(fm[0], () => '<f' + rest + '>' + XE(text) + '</f>') + '</c>';
  });
  return changed ? new TextEncoder().encode(out) : null;
}

// Writes out the shared formulas of the worksheets (paths) of a package.
function openSharedOut(pkg, paths) {
  for (const path of paths) {
    if (!pkg.has(path)) continue;
    const got = xlSharedOut(pkg.bytes(path));
    if (got) pkg.put(path, got);
  }
}

// The worksheet parts of an opened .xlsx package, through the workbook's relationships.
function openSheetPaths(pkg) {
  const rels = pkg.has('xl/_rels/workbook.xml.rels') ? xlRels(pkg, 'xl/workbook.xml') : null;
  return Object.values(rels || {}).filter((rel) => /\/worksheet$/.test(rel.type) && pkg.has(rel.path)).map((rel) => rel.path);
}

// Cuts the worksheets (paths) of a package to the copied rows (in the reader worker, so that the
// scan of a long sheet does not hold the page); answers the parts cut, and whether cells were left out.
function openCutSheets(pkg, paths) {
  let cells = false;
  const cut = [];
  for (const path of paths) {
    if (!pkg.has(path)) continue;
    const got = xlCutRows(pkg.bytes(path), OPEN_ROWS);
    if (!got) continue;
    pkg.put(path, got.bytes);
    cut.push(path);
    if (got.cells) cells = true;
  }
  return { cut, cells };
}


// Values, formulas and number formats by the spreadsheet library (run in the reader worker).
function openXlValues(src, info) {
  const read = (bytes, valuesOnly) => XLSX.read(bytes, { type: 'array', cellFormula: !valuesOnly, cellNF: true, cellText: false,
    cellDates: false, sheetStubs: true, sheetRows: OPEN_ROWS, sheets: Array.from({ length: SHEETS_MAX }, (_, i) => i) });
  let wb;
  try {
    wb = read(src, false);
  } catch (e) {
    // An Excel 97-2003 workbook is mended and read again; anything else stays refused.
    const got = xlsMendRead(src, read);
    if (!got) throw e;
    wb = got.wb;
    Object.assign(info, { linksLost: got.info.linksLost, namesLost: got.info.namesLost, formulasLost: got.info.formulasLost });
  }
  const names = (wb.SheetNames || []).slice();
  if (names.length > SHEETS_MAX) info.cut = true;
  const d1904 = !!(wb.Workbook && wb.Workbook.WBProps && wb.Workbook.WBProps.date1904);
  const use = names.slice(0, SHEETS_MAX);
  const sheets = use.map((n) => openFromSheetJS(wb.Sheets[n], n, d1904, info));
  budgetCutCells(sheets, info);
  // The defined names, as plain text for the page.
  const list = wb.Workbook && Array.isArray(wb.Workbook.Names) ? wb.Workbook.Names : [];
  const wbNames = list.map((n) => ({ Name: n && typeof n.Name === 'string' ? n.Name : null, Ref: n && typeof n.Ref === 'string' ? n.Ref : null,
    Sheet: n && Number.isInteger(n.Sheet) ? n.Sheet : undefined }));
  return { names: use.map(String), d1904, sheets, wbNames };
}

async function openXlBook(file, low, info) {
  // The package is opened, cut, counted, parsed and its layout read in the reader worker.
  const got = await readerRun('xl', { file, xls: low.endsWith('.xls') });
  Object.assign(info, got.info);
  return got.sheets;
}

// A workbook the spreadsheet library read (got: names, sheets, wbNames) with its layout records
// (lays, or null) made into the sheets the page opens (in the reader worker).
function openXlFinish(got, lays, info) {
  const use = got.names;
  const sheets = got.sheets;
  if (Array.isArray(lays)) {
    const budget = { n: 0 };
    sheets.forEach((sh, i) => { if (lays[i]) openMerge(sh, lays[i], budget); });
  }
  const wbList = Array.isArray(got.wbNames) ? got.wbNames : [];
  // The library writes a name it met before reading it (in a .xls) as a numbered placeholder.
  const named = (t) => t.replace(/SH33TJSNAME(\d+)/g, (m, k) => (wbList[k - 1] && typeof wbList[k - 1].Name === 'string' ? wbList[k - 1].Name : m));
  const wbNames = wbList.map((n) => ({ name: n && n.Name, text: n && typeof n.Ref === 'string' ? openFormula(named(n.Ref)) : '', sheet: n && n.Sheet }));
  info.names = (info.names || 0) + openDefNames(sheets, wbNames);
  openNames(sheets, use);
  return sheets;
}

// The sheets of a file as the reader worker hands them to the page: what the merges lost counted,
// and each sheet's cells as JSON texts of a slice of cells each, which the page reads and checks a
// slice per task (a sheet of a hundred thousand cells held the window for seconds when it came in
// one piece).
const OPEN_CELLS_SLICE = 2500;

function openHandOver(sheets, info) {
  for (const sh of sheets) delete sh.protect;
  Object.assign(info, openMergesLeft(sheets));
  for (const sh of sheets) {
    const keys = Object.keys(sh.cells || {});
    const parts = [];
    for (let i = 0; i < keys.length; i += OPEN_CELLS_SLICE) {
      const part = {};
      for (const k of keys.slice(i, i + OPEN_CELLS_SLICE)) part[k] = sh.cells[k];
      parts.push(JSON.stringify(part));
    }
    sh.cells = {};
    sh.cellParts = parts;
  }
  return sheets;
}

// The sheets' cells read and checked a slice per task; answers the checked cells of each sheet, and
// a second copy of them for the opened workbook's clean state (openCopyOf).
async function openTakeCells(sheets, prog) {
  const out = [];
  const copies = [];
  let arrays = 0;
  for (const sh of sheets) {
    const cells = {};
    const copy = {};
    const keys = [];
    for (const text of Array.isArray(sh.cellParts) ? sh.cellParts : []) {
      await readerYield();
      guardOpen(prog);
      const part = sanCells(JSON.parse(String(text)));
      for (const k of Object.keys(part)) {
        if (!Object.prototype.hasOwnProperty.call(cells, k)) keys.push(+k);
        cells[k] = part[k];
        if (part[k].ar !== undefined) arrays++;
      }
      sanCells(JSON.parse(String(text)), copy);
    }
    delete sh.cellParts;
    // Counted and listed as they came in, so neither the status line nor the first state write
    // lists them again.
    if (typeof HCOUNT !== 'undefined') HCOUNT.set(cells, keys.length);
    if (typeof saveCellsKnown === 'function') saveCellsKnown(cells, keys);
    out.push(cells);
    copies.push(copy);
  }
  return { cells: out, copies, arrays };
}

// The copy of the workbook just opened that its clean state keeps, made of the cells copied while
// they came in and the rest of the workbook copied now: copying a large workbook in one go held
// the window a quarter of a second after it was shown. Null for any other workbook.
let OPEN_COPY = null;

function openCopyOf(wb) {
  const got = OPEN_COPY;
  OPEN_COPY = null;
  if (!got || got.wb !== wb || !wb || !Array.isArray(wb.sheets) || wb.sheets.length !== got.cells.length) return null;
  const copy = clone(Object.assign({}, wb, { sheets: wb.sheets.map((sh) => Object.assign({}, sh, { cells: {} })) }));
  copy.sheets.forEach((sh, i) => { sh.cells = got.cells[i]; });
  return copy;
}

// Merges the checks of a workbook would drop, counted so the opening message names them: those past
// a sheet's limit (or past it in the reader) and those covering too many cells.
function openMergesLeft(sheets) {
  let cut = 0;
  let big = 0;
  for (const sh of sheets) {
    cut += (sh.mergesCut || 0) + Math.max(0, sh.merges.length - OPEN_MERGES);
    delete sh.mergesCut;
    for (const m of sh.merges.slice(0, OPEN_MERGES)) if ((m[2] - m[0] + 1) * (m[3] - m[1] + 1) > OPEN_MERGE_CELLS) big++;
  }
  return { mergesCut: cut, mergesBig: big };
}

// A filter's range ends where the file says only when entries below it (totals) would otherwise
// join the filter; else it grows with the rows typed under it.
function openFilterEnd(sh) {
  const af = sh.af;
  if (!af || !Number.isInteger(af.r2)) return;
  const end = af.r2;
  delete af.r2;
  if (afLast(sh) > end) af.r2 = end;
}

async function openSheetFile(file) {
  const prog = READER_PROG;
  const name = String(file && file.name ? file.name : '');
  const low = name.toLowerCase();
  const info = { trunc: false, cut: false, names: 0 };
  const title = name.replace(/\.[^.]*$/, '');
  let sheets;
  if (low.endsWith('.csv') || low.endsWith('.ods')) {
    const got = await readerRun(low.endsWith('.csv') ? 'csv' : 'ods', { file });
    Object.assign(info, got.info);
    sheets = got.sheets;
  } else sheets = await openXlBook(file, low, info);
  guardOpen(prog);
  const { cells, copies, arrays } = await openTakeCells(sheets, prog);
  await readerYield();
  guardOpen(prog);
  const wb = sanitizeSheet({ title, sheets: sheets.length ? sheets : [newSheet(shName(1))], active: 0 });
  if (sheets.length) wb.sheets.forEach((sh, i) => { sh.cells = cells[i]; });
  OPEN_COPY = { wb, cells: sheets.length ? copies.slice(0, wb.sheets.length) : [{}] };
  for (const sh of wb.sheets) openFilterEnd(sh);
  FCACHE = new Map();
  startItem('sheet', wb);
  setApp('sheet');
  persist();
  // Only a workbook with array formulas has results to count (a pass over every cell otherwise).
  const kept = arrays ? arKeptCount() : 0;
  const cut = [];
  if (info.trunc) cut.push(msgPart('5.000 baris × 156 kolom'));
  if (info.cut) cut.push(msgPart(SHEETS_MAX + ' lembar'));
  if (info.repCut) cut.push(msgPart(budgetNum(BUDGET.repeat) + ' sel berulang'));
  if (info.textCut) cut.push(msgPart('teks sel ' + budgetNum(BUDGET.text) + ' karakter'));
  if (info.mergesCut) cut.push(msgPart('5.000 sel gabungan per lembar'));
  // What the file holds that opened otherwise than it was: named before the usual words.
  const notes = [];
  if (info.names) notes.push(info.names + ' rumus memakai nama yang tidak bisa dihitung (#NAME?)');
  if (kept) notes.push(kept + ' rumus array menampilkan hasil yang tersimpan di berkas');
  if (info.cp1252) notes.push('Teks bukan UTF-8, dibaca sebagai Windows-1252');
  if (info.formulasLost) notes.push('Rumus berkas tidak terbaca: nilai yang tersimpan di berkas ditampilkan');
  if (info.namesLost && !info.formulasLost) notes.push(info.namesLost + ' nama tidak terbaca dan dilewati');
  if (info.mergesBig) notes.push(info.mergesBig + ' sel gabungan lebih dari 100.000 sel tidak dibuka');
  if (info.linksLost) notes.push(info.linksLost + ' rujukan ke buku kerja lain tidak terbaca (#REF!)');
  if (info.biff === 5) notes.push('Berkas Excel 5.0/95: hanya nilai, rumus, dan format angka yang dibuka; huruf, warna, garis, sel gabungan, lebar kolom, dan tinggi baris tidak ikut');
  else if (info.biff) notes.push('Berkas Excel 4.0 atau lebih lama: hanya nilai, rumus, dan format angka yang dibuka; huruf, warna, garis, lebar kolom, dan tinggi baris tidak ikut');
  const said = cut.length ? 'Dibuka (dibatasi ' + cut.join(', ') + ')' : 'Dibuka: ' + userText(name);
  toast(notes.length ? notes.join(' · ') + ' · ' + said : said, notes.length ? 8000 : cut.length ? 5000 : 2500);
  return wb;
}
