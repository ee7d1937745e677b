// References inside formula text: finding and rewriting them (moves, fills, sheet renames) and
// the formula text written to .xlsx files.

const REF_PREFIX = "(?:'(?:[^']|'')*'|[A-Za-z_][A-Za-z0-9_.]*)!";
const REFRE = new RegExp("(?<![A-Za-z0-9_.$!'])(" + REF_PREFIX + ")?(\\$?)([A-Za-z]{1,3})(\\$?)(\\d+)(?![A-Za-z0-9_(!])", 'g');
// Text literals and quoted sheet names are skipped whole; a reference is tried before a quoted name.
const REF_SCAN = new RegExp('"(?:[^"]|"")*(?:"|$)|' + REFRE.source + "|'(?:[^']|'')*(?:'|$)", 'g');

function refUnquote(prefix) {
  const p = prefix.slice(0, -1);
  return p[0] === "'" ? p.slice(1, -1).replace(/''/g, "'") : p;
}

function qn(name) {
  const s = String(name);
  return /^[A-Za-z_][A-Za-z0-9_.]*$/.test(s) ? s : "'" + s.replace(/'/g, "''") + "'";
}

function mapRefs(formula, fn) {
  const f = String(formula);
  let lastSheet = null;
  let lastEnd = -1;
  return f.replace(REF_SCAN, (m, prefix, dc, col, dr, row, offset) => {
    if (col === undefined) {
      if (m[0] === '"') lastEnd = -1;
      return m;
    }
    const end = offset > 0 && f[offset - 1] === ':';
    let sheet = prefix ? refUnquote(prefix) : null;
    if (!prefix && end && lastEnd === offset - 1) sheet = lastSheet;
    const after = offset + m.length;
    const start = f[after] === ':';
    lastSheet = sheet;
    lastEnd = after;
    const out = fn({ sheet, c: COLI(col), r: Number(row) - 1, ac: !!dc, ar: !!dr, start, end });
    if (out === null || out === undefined) return '#REF!';
    let pre = prefix || '';
    if (prefix && out.sheet !== undefined && out.sheet !== null) pre = qn(out.sheet) + '!';
    return pre + dc + COLN(out.c) + dr + (out.r + 1);
  });
}

// Whole-column ranges (A:B, Data!$C:$D), with or without a sheet prefix.
const COLRANGE_SCAN = new RegExp('"(?:[^"]|"")*(?:"|$)|(?<![A-Za-z0-9_.$!\'])(' + REF_PREFIX +
  ")?(\\$?)([A-Za-z]{1,3}):(\\$?)([A-Za-z]{1,3})(?![A-Za-z0-9_(!:])|'(?:[^']|'')*(?:'|$)", 'g');

// Rewrites each whole-column range through fn({sheet, c1, c2}) -> {c1, c2}, or null for "#REF!".
function mapColRanges(formula, fn) {
  return String(formula).replace(COLRANGE_SCAN, (m, prefix, d1, a, d2, b) => {
    if (a === undefined) return m;
    const out = fn({ sheet: prefix ? refUnquote(prefix) : null, c1: COLI(a), c2: COLI(b) });
    if (!out) return '#REF!';
    return (prefix || '') + d1 + COLN(out.c1) + ':' + d2 + COLN(out.c2);
  });
}

function shiftF(formula, dr, dc) {
  return mapRefs(formula, (x) => {
    const r = x.ar ? x.r : x.r + dr;
    const c = x.ac ? x.c : x.c + dc;
    return r < 0 || c < 0 ? null : { r, c };
  });
}

// Whole-column ranges (Data!A:B) carry a sheet prefix too; a rename rewrites those as well.
const COL_SCAN = new RegExp('"(?:[^"]|"")*(?:"|$)|(?<![A-Za-z0-9_.$!\'])(' + REF_PREFIX +
  ")(\\$?[A-Za-z]{1,3}:\\$?[A-Za-z]{1,3})(?![A-Za-z0-9_(!])|'(?:[^']|'')*(?:'|$)", 'g');

function renameSheetRefs(oldName, newName) {
  const low = String(oldName).toLowerCase();
  // A formula that refers to the sheet holds its name as written, unless the name has a quote
  // (doubled inside a quoted reference): the others are left as they are.
  const named = !low.includes("'");
  for (const sh of S.sheet.sheets) {
    for (const key of Object.keys(sh.cells)) {
      const cell = sh.cells[key];
      if (!cell || typeof cell.v !== 'string' || cell.v[0] !== '=') continue;
      if (named && !cell.v.toLowerCase().includes(low)) continue;
      let v = mapRefs(cell.v, (x) => ({ sheet: x.sheet !== null && x.sheet.toLowerCase() === low ? newName : null,
        r: x.r, c: x.c }));
      v = v.replace(COL_SCAN, (m, prefix, cols) =>
        (prefix && refUnquote(prefix).toLowerCase() === low ? qn(newName) + '!' + cols : m));
      if (v === cell.v) continue;
      cell.v = v;
      // Changed in place outside an undo step: the auto-save's cached text of the cell goes too.
      if (typeof saveCellSet === 'function') saveCellSet(typeof histRaw === 'function' ? histRaw(sh.cells) : sh.cells, +key);
    }
  }
}

function relangSheets() {
  const sheets = S.sheet.sheets;
  let changed = false;
  for (const sh of sheets) {
    const m = /^(?:lembar|sheet|helaian)(\d+)$/i.exec(sh.name);
    if (!m) continue;
    const name = shName(m[1]);
    if (name === sh.name) continue;
    if (sheets.some((o) => o !== sh && o.name.toLowerCase() === name.toLowerCase())) continue;
    const old = sh.name;
    sh.name = name;
    renameSheetRefs(old, name);
    changed = true;
  }
  if (!changed) return;
  FCACHE = new Map();
  if (typeof S.app !== 'undefined' && S.app === 'sheet' && typeof buildGrid === 'function' &&
    !(typeof onHome === 'function' && onHome())) buildGrid();
  if (typeof persistLater === 'function') persistLater();
}

const XL_SCAN = /"(?:[^"]|"")*(?:"|$)|'(?:[^']|'')*'!|(?<![A-Za-z0-9_.])([A-Za-z][A-Za-z0-9_.]*)(?=\s*\()|(?<![A-Za-z0-9_.])(BENAR|SALAH)(?![A-Za-z0-9_.(!])|;/gi;

// Functions newer than the original .xlsx function set are stored with the "_xlfn." prefix; without
// it other spreadsheet programs read them as unknown names.
const XL_NEWER = new Set(['IFS', 'SWITCH', 'TEXTJOIN', 'CONCAT', 'DAYS', 'MAXIFS', 'MINIFS', 'IFNA', 'XLOOKUP']);

function toExcelF(formula) {
  return String(formula).replace(XL_SCAN, (m, fname, word) => {
    if (m === ';') return ',';
    if (fname !== undefined) {
      const u = fname.toUpperCase();
      const name = Object.prototype.hasOwnProperty.call(ALIAS, u) ? ALIAS[u] : fname;
      return XL_NEWER.has(name.toUpperCase()) ? '_xlfn.' + name : name;
    }
    if (word !== undefined) return word.toUpperCase() === 'BENAR' ? 'TRUE' : 'FALSE';
    return m;
  });
}
