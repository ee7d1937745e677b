// Workbook model: column letters, sheets, default sheet names and the error values every part of
// the engine shares. Pure data; nothing here touches the page.

// Last row meant by a whole-column reference such as A:A.
const ROWMAX = 1048575;
// Limits of a workbook as it is stored: the editor refuses to go past them, since loading cuts there.
const SHEETS_MAX = 100;
const ROWS_MAX = 100000;
const COLS_MAX = 1000;
// Borders of the older "bd" flag: all four sides thin.
const BD_ALL = { t: 1, b: 1, l: 1, r: 1 };
// Default sheet-name prefix per interface language.
const SHN = { id: 'Lembar', en: 'Sheet', ms: 'Helaian' };

function COLN(i) {
  let s = '';
  for (let n = Math.floor(i) + 1; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
  return s;
}

function COLI(t) {
  let n = 0;
  const u = String(t).toUpperCase();
  for (let i = 0; i < u.length; i++) n = n * 26 + (u.charCodeAt(i) - 64);
  return n - 1;
}

// A sheet's cells live in memory under number keys, row * CK_W + column: the engine keeps number
// keys apart from its table of strings, so a large sheet costs nothing extra at each garbage
// collection. What is stored, sent between windows or written to files keeps "row,column" text.
// Keys read back from Object.keys or for-in are the same numbers as decimal text: CKR and CKC take
// either.
const CK_W = 1024;
function CK(r, c) {
  return r * CK_W + c;
}
function CKR(k) {
  return Math.floor(k / CK_W);
}
function CKC(k) {
  return k % CK_W;
}
// "row,column" of a key, as stored.
function cellKeyText(k) {
  return CKR(k) + ',' + CKC(k);
}
// The key of a stored "row,column", or -1 when the text is not one within the workbook's limits.
function cellKeyOf(t) {
  const m = /^(\d{1,7}),(\d{1,4})$/.exec(t);
  if (!m) return -1;
  const r = Number(m[1]), c = Number(m[2]);
  return r < ROWS_MAX && c < COLS_MAX ? CK(r, c) : -1;
}
// A cell map in its stored form: "row,column" keys, rows in order.
function cellsToStore(cells) {
  const out = {};
  for (const k in cells) out[cellKeyText(k)] = cells[k];
  return out;
}
// A cell map from its stored form (texts that are no cell key are left out).
function cellsFromStore(o) {
  const out = {};
  if (!o || typeof o !== 'object') return out;
  for (const t of Object.keys(o)) {
    const k = cellKeyOf(t);
    if (k >= 0) out[k] = o[t];
  }
  return out;
}

function newSheet(name) {
  return { name, cells: {}, colW: {}, rowH: {}, merges: [], frz: null, hr: {}, hc: {}, af: null, cf: [],
    dv: [], ps: {}, rows: 1000, cols: 130 };
}

function shName(n) {
  const lang = typeof LANG !== 'undefined' ? LANG : 'id';
  const p = Object.prototype.hasOwnProperty.call(SHN, lang) ? SHN[lang] : 'Lembar';
  return (p || 'Lembar') + n;
}

function cur() {
  const wb = S.sheet;
  return wb.sheets[wb.active] || wb.sheets[0];
}

function sheetIdx(name) {
  const want = String(name).toLowerCase();
  const list = S.sheet.sheets;
  for (let i = 0; i < list.length; i++) if (String(list[i].name).toLowerCase() === want) return i;
  return -1;
}

// Error values are shared per code: they are immutable, and sharing spares an allocation per cell.
const ERR_CACHE = Object.create(null);
function ERR(code) {
  return ERR_CACHE[code] || (ERR_CACHE[code] = Object.freeze({ err: code }));
}

// The error codes a cell can hold as a value of its own (an entry read from a file, marked e: 1).
const ERR_CODE = /^#(?:NULL!|DIV\/0!|VALUE!|REF!|NAME\?|NUM!|N\/A)$/;

function isErr(v) {
  return v !== null && typeof v === 'object' && 'err' in v;
}
