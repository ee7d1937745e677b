// Evaluation: cell values with a per-pass memo and cycle detection, tree evaluation and function
// calls with the special forms. Long chains of formulas are evaluated without deep recursion: past
// EV_DEEP nested cells the innermost one is noted in evNeed, everything above it stops at once
// with EV_PENDING (never memoised), and the driver computes the noted cell first, then retries.

let CALC = new Map();
let STACK = new Set();
const EV_DEEP = 150;
let evDepth = 0;
let evNeed = null;
// Shown as an error should it ever escape; it passes through functions the way errors do.
const EV_PENDING = Object.freeze({ err: '#CIRC!' });
// The cell whose formula is being evaluated: relative references are offsets from it.
let evHR = 0;
let evHC = 0;

// Numeric memo keys for ordinary positions, text keys ("si:r,c") beyond them.
function calcKey(si, r, c) {
  return r < 2097152 && c < 16384 && si < 1024 ? (si * 16384 + c) * 2097152 + r : si + ':' + r + ',' + c;
}

function cellVal(si, r, c) {
  if (!(CALC instanceof Map)) CALC = new Map();
  if (!(STACK instanceof Set)) STACK = new Set();
  const key = calcKey(si, r, c);
  const got = CALC.get(key);
  if (got !== undefined) return got;
  if (STACK.has(key)) return ERR('#CIRC!');
  const sh = S.sheet.sheets[si];
  // Cell keys are numbers, so no inherited object name can answer here. A number key is only
  // unique within the sheet's limits, so a reference past them meets no cell.
  const cell = sh && r >= 0 && c >= 0 && r < ROWS_MAX && c < COLS_MAX ? sh.cells[CK(r, c)] : undefined;
  const v = cell ? cell.v : undefined;
  let val;
  if (v === undefined || v === null || v === '') {
    val = null;
  } else if ((typeof v === 'string' && v.length > 1 && v[0] === '=') || (cell.ao !== undefined && arInfo(si, r, c, cell))) {
    if (evDepth === 0) return driveCell(si, r, c, key);
    if (evNeed !== null) return EV_PENDING;
    if (evDepth >= EV_DEEP) {
      evNeed = { si, r, c, key };
      return EV_PENDING;
    }
    return formulaVal(si, r, c, key, cell);
  } else {
    val = entryVal(cell);
  }
  CALC.set(key, val);
  return val;
}

// The value of an entry that is not a formula: the error a file stored, its text under the text
// format, else what it reads as.
function entryVal(cell) {
  if (cell.e === 1 && ERR_CODE.test(cell.v)) return ERR(cell.v);
  return cell.s && cell.s.nf === 'txt' ? String(cell.v) : lit(cell.v);
}

function formulaVal(si, r, c, key, cell) {
  const arr = cell.ar !== undefined || cell.ao !== undefined ? arInfo(si, r, c, cell) : null;
  const tree = arr ? cellTree(arr.cell, arr.r, arr.c) : cellTree(cell, r, c);
  const oh = evHR;
  const oc = evHC;
  let val;
  STACK.add(key);
  evDepth++;
  evHR = arr ? arr.r : r;
  evHC = arr ? arr.c : c;
  try {
    val = arr ? arPick(si, arr, tree, cell) : scal(ev(tree, si));
    if (val === null) val = 0;
    else if (typeof val === 'number' && !Number.isFinite(val)) val = ERR('#NUM!');
  } catch {
    val = ERR('#ERROR!');
  } finally {
    STACK.delete(key);
    evDepth--;
    evHR = oh;
    evHC = oc;
  }
  if (evNeed !== null) return EV_PENDING;
  CALC.set(key, val);
  return val;
}

// Top-level evaluation of a formula cell. Cells that wait for a deeper one stay on the work list
// (and on STACK, so cycles through them are still seen) until what they wait for is known.
function driveCell(si, r, c, key) {
  const work = [{ si, r, c, key }];
  evNeed = null;
  try {
    while (work.length) {
      const w = work[work.length - 1];
      STACK.delete(w.key);
      formulaVal(w.si, w.r, w.c, w.key, S.sheet.sheets[w.si].cells[CK(w.r, w.c)]);
      if (evNeed === null) {
        work.pop();
      } else {
        STACK.add(w.key);
        work.push(evNeed);
        evNeed = null;
      }
    }
  } finally {
    evNeed = null;
    for (const w of work) STACK.delete(w.key);
  }
  return CALC.get(key);
}

function evSheet(name, si) {
  return name === null || name === undefined ? si : sheetIdx(name);
}

function evRange(node, si) {
  const s = evSheet(node.sheet, si);
  if (s < 0) return ERR('#REF!');
  const ra = node.a.ar ? node.a.r : node.a.r + evHR;
  const rb = node.b.ar ? node.b.r : node.b.r + evHR;
  const ca = node.a.ac ? node.a.c : node.a.c + evHC;
  const cb = node.b.ac ? node.b.c : node.b.c + evHC;
  const r1 = Math.min(ra, rb);
  const c1 = Math.min(ca, cb);
  const c2 = Math.max(ca, cb);
  const r2 = Math.min(Math.max(ra, rb), S.sheet.sheets[s].rows - 1);
  if (r2 >= r1 && (r2 - r1 + 1) * (c2 - c1 + 1) > 500000) return ERR('#REF!');
  const rows = [];
  for (let r = r1; r <= r2; r++) {
    const row = new Array(c2 - c1 + 1);
    for (let c = c1; c <= c2; c++) row[c - c1] = cellVal(s, r, c);
    rows.push(row);
  }
  return { rng: rows };
}

function evOp(op, a, b) {
  if (isErr(a)) return a;
  if (isErr(b)) return b;
  switch (op) {
    case '&': return str(a) + str(b);
    case '=': return cmpv(a, b) === 0;
    case '<>': return cmpv(a, b) !== 0;
    case '<': return cmpv(a, b) < 0;
    case '>': return cmpv(a, b) > 0;
    case '<=': return cmpv(a, b) <= 0;
    case '>=': return cmpv(a, b) >= 0;
  }
  const x = num(a);
  if (isErr(x)) return x;
  const y = num(b);
  if (isErr(y)) return y;
  let v;
  switch (op) {
    case '+': v = x + y; break;
    case '-': v = x - y; break;
    case '*': v = x * y; break;
    case '/': if (y === 0) return ERR('#DIV/0!'); v = x / y; break;
    case '^': v = Math.pow(x, y); break;
    default: return ERR('#ERROR!');
  }
  // Overflow and roots of negatives are no numbers a cell can show.
  return Number.isFinite(v) ? v : ERR('#NUM!');
}

function ev(node, si) {
  switch (node.k) {
    case 'n': case 's': case 'b': return node.v;
    case 'e': return ERR(node.v);
    case 'blank': return null;
    case 'ref': {
      const s = evSheet(node.sheet, si);
      if (s < 0) return ERR('#REF!');
      return cellVal(s, node.ar ? node.r : node.r + evHR, node.ac ? node.c : node.c + evHC);
    }
    case 'rng': return evRange(node, si);
    case 'neg': case 'pct': {
      const x = num(ev(node.a, si));
      if (isErr(x)) return x;
      return node.k === 'neg' ? -x : x / 100;
    }
    case 'op': return evOp(node.op, scal(ev(node.l, si)), scal(ev(node.r, si)));
    case 'fn': return callFn(node, si);
  }
  return ERR('#ERROR!');
}

function evFnName(name) {
  return Object.prototype.hasOwnProperty.call(ALIAS, name) ? ALIAS[name] : name;
}

function callFn(node, si) {
  const name = evFnName(node.name);
  const a = node.args;
  const arg = (i, dflt) => (i < a.length ? ev(a[i], si) : dflt);
  switch (name) {
    case 'IF': {
      const c = scal(arg(0, null));
      if (isErr(c)) return c;
      return truthy(c) ? arg(1, true) : arg(2, false);
    }
    case 'IFERROR': case 'IFNA': {
      const v = scal(arg(0, null));
      if (isErr(v) && (name === 'IFERROR' || v.err === '#N/A')) return arg(1, 0);
      return v;
    }
    case 'IFS':
      for (let i = 0; i < a.length; i += 2) {
        const c = scal(ev(a[i], si));
        if (isErr(c)) return c;
        if (truthy(c)) return arg(i + 1, null);
      }
      return ERR('#N/A');
  }
  if (!Object.prototype.hasOwnProperty.call(FN, name)) return ERR('#NAME?');
  const vals = new Array(a.length);
  for (let i = 0; i < a.length; i++) vals[i] = ev(a[i], si);
  return fnApply(name, vals);
}

function fnApply(name, vals) {
  let res;
  try {
    res = FN[name](vals);
  } catch (e) {
    return isErr(e) ? e : ERR('#VALUE!');
  }
  if (typeof res === 'number' && !Number.isFinite(res)) return ERR('#NUM!');
  return res === undefined ? null : res;
}

// --- array formulas ---------------------------------------------------------------------------
// A formula entered over a range (an array formula, as files keep them) is evaluated element by
// element: an operator over ranges pairs their cells, IF and IFERROR choose per cell, a function
// that takes single values is applied to each cell, and every cell of the formula's range shows
// its own place in the result (a single row or column repeats; past the result is "#N/A").
// The anchor cell holds the formula and `ar` [rows, columns], with `av` the result the file kept;
// the other cells hold `ao` [row, column offset to the anchor] and the results the file kept.
// What the engine cannot evaluate this way shows those kept results, not a different number.

const AR_CANNOT = Object.freeze({ cannot: true });
// Functions each of whose arguments may be a whole array.
const AR_ALL = new Set(['SUM', 'PRODUCT', 'AVERAGE', 'MIN', 'MAX', 'MEDIAN', 'STDEV', 'VAR', 'STDEVP', 'VARP', 'MODE',
  'COUNT', 'COUNTA', 'COUNTBLANK', 'AND', 'OR', 'SUMPRODUCT', 'CONCAT', 'NPV', 'IRR']);
// Functions with some arguments that take a range (by position; 'odd' every odd one and the first);
// their other arguments, given an array, are applied per element.
const AR_AT = {
  LARGE: [0], SMALL: [0], RANK: [1], SUMIF: [0, 2], AVERAGEIF: [0, 2], COUNTIF: [0], INDEX: [0], MATCH: [1],
  VLOOKUP: [1], HLOOKUP: [1], XLOOKUP: [1, 2], SUMIFS: 'odd', AVERAGEIFS: 'odd', MAXIFS: 'odd', MINIFS: 'odd', COUNTIFS: 'even',
};
// Functions of single values only: an array argument is applied per element.
const AR_LIFT = new Set(['ROUND', 'ROUNDUP', 'ROUNDDOWN', 'TRUNC', 'INT', 'CEILING', 'FLOOR', 'MROUND', 'EVEN', 'ODD',
  'ABS', 'SIGN', 'SQRT', 'POWER', 'EXP', 'LN', 'LOG10', 'MOD', 'QUOTIENT', 'ISEVEN', 'ISODD', 'NOT', 'ISBLANK', 'ISNUMBER',
  'ISTEXT', 'ISERROR', 'LEN', 'UPPER', 'LOWER', 'PROPER', 'TRIM', 'LEFT', 'RIGHT', 'MID', 'SUBSTITUTE', 'REPT', 'FIND',
  'SEARCH', 'VALUE', 'TEXT', 'CHAR', 'CODE', 'EXACT', 'REPLACE', 'CLEAN', 'DATE', 'YEAR', 'MONTH', 'DAY', 'WEEKDAY',
  'HOUR', 'MINUTE', 'SECOND', 'TIME', 'DAYS', 'EDATE', 'EOMONTH', 'WEEKNUM']);
const AR_MAX = 500000;

const arIsM = (v) => v !== null && typeof v === 'object' && Array.isArray(v.rng);

// The array formula a cell belongs to: {cell (the anchor), r, c (its place), dr, dc}, or null.
function arInfo(si, r, c, cell) {
  if (cell.ar !== undefined) {
    const v = cell.v;
    return Array.isArray(cell.ar) && typeof v === 'string' && v.length > 1 && v[0] === '=' ? { cell, r, c, dr: 0, dc: 0 } : null;
  }
  const o = cell.ao;
  if (!Array.isArray(o)) return null;
  const ar = r - o[0];
  const ac = c - o[1];
  const sh = S.sheet.sheets[si];
  const a = ar >= 0 && ac >= 0 && sh ? sh.cells[CK(ar, ac)] : undefined;
  if (!a || a === cell || !Array.isArray(a.ar) || a.ar[0] <= o[0] || a.ar[1] <= o[1]) return null;
  const v = a.v;
  return typeof v === 'string' && v.length > 1 && v[0] === '=' ? { cell: a, r: ar, c: ac, dr: o[0], dc: o[1] } : null;
}

// A kept result as a value: error codes are errors again.
function arKept(t) {
  if (t === undefined || t === null) return ERR('#N/A');
  return ERR_CODE.test(t) ? ERR(t) : lit(t);
}

// The value of one cell of an array formula; the whole result is computed once per pass.
function arPick(si, arr, tree, cell) {
  const mk = 'A' + calcKey(si, arr.r, arr.c);
  let m = CALC.get(mk);
  if (m === undefined) {
    if (tree === BAD_TREE) m = AR_CANNOT;
    else {
      try {
        m = evA(tree, si);
      } catch (e) {
        if (e !== AR_CANNOT) throw e;
        m = AR_CANNOT;
      }
    }
    if (evNeed === null) CALC.set(mk, m);
  }
  if (m === AR_CANNOT) {
    if (arr.dr || arr.dc) return arKept(cell.v);
    // A formula typed over the file's one keeps no result from the file: it computes as usual.
    return arr.cell.av !== undefined ? arKept(arr.cell.av) : scal(ev(tree, si));
  }
  return arAt(m, arr.dr, arr.dc);
}

// A cell given a new entry: another cell of an array formula becomes a cell of its own; the
// anchor stays an array formula while it holds a formula, without the file's result.
function arLoose(cell, text) {
  delete cell.ao;
  delete cell.av;
  if (cell.ar !== undefined && !(typeof text === 'string' && text.length > 1 && text[0] === '=')) delete cell.ar;
}

// The element (i, j) of a value: a single value everywhere; a single row or column repeats.
function arAt(v, i, j) {
  if (!arIsM(v)) return v;
  const rows = v.rng;
  const row = rows.length === 1 ? rows[0] : rows[i];
  if (!row) return ERR('#N/A');
  const x = row.length === 1 ? row[0] : row[j];
  return x === undefined ? ERR('#N/A') : x;
}

// f over the elements of the values at positions idx (the others passed whole), as an array.
function arMap(vals, idx, f) {
  let h = 0;
  let w = 0;
  for (const k of idx) {
    const m = vals[k].rng;
    h = Math.max(h, m.length);
    w = Math.max(w, m.length ? m[0].length : 0);
  }
  if (h * w > AR_MAX) return ERR('#REF!');
  const rows = new Array(h);
  const args = vals.slice();
  for (let i = 0; i < h; i++) {
    const row = new Array(w);
    for (let j = 0; j < w; j++) {
      for (const k of idx) args[k] = arAt(vals[k], i, j);
      row[j] = f(args);
    }
    rows[i] = row;
  }
  return { rng: rows };
}

function arMatIdx(vals) {
  const idx = [];
  for (let k = 0; k < vals.length; k++) if (arIsM(vals[k])) idx.push(k);
  return idx;
}

// Evaluation where ranges and arrays stay whole through operators and functions.
function evA(node, si) {
  switch (node.k) {
    case 'neg': case 'pct': {
      const one = (x) => {
        const n = num(x);
        if (isErr(n)) return n;
        return node.k === 'neg' ? -n : n / 100;
      };
      const a = evA(node.a, si);
      return arIsM(a) ? arMap([a], [0], (e) => one(e[0])) : one(a);
    }
    case 'op': {
      const vals = [evA(node.l, si), evA(node.r, si)];
      const idx = arMatIdx(vals);
      return idx.length ? arMap(vals, idx, (e) => evOp(node.op, e[0], e[1])) : evOp(node.op, vals[0], vals[1]);
    }
    case 'fn': return callFnA(node, si);
  }
  return ev(node, si);
}

function callFnA(node, si) {
  const name = evFnName(node.name);
  const a = node.args;
  const arg = (i, dflt) => (i < a.length ? evA(a[i], si) : dflt);
  switch (name) {
    case 'IF': {
      const vals = [arg(0, null), arg(1, true), arg(2, false)];
      if (!arIsM(vals[0])) return isErr(vals[0]) ? vals[0] : truthy(vals[0]) ? vals[1] : vals[2];
      return arMap(vals, arMatIdx(vals), (e) => (isErr(e[0]) ? e[0] : truthy(e[0]) ? e[1] : e[2]));
    }
    case 'IFERROR': case 'IFNA': {
      const caught = (x) => isErr(x) && (name === 'IFERROR' || x.err === '#N/A');
      const vals = [arg(0, null), arg(1, 0)];
      if (!arIsM(vals[0])) return caught(vals[0]) ? vals[1] : vals[0];
      return arMap(vals, arMatIdx(vals), (e) => (caught(e[0]) ? e[1] : e[0]));
    }
    case 'IFS': throw AR_CANNOT;
  }
  if (!Object.prototype.hasOwnProperty.call(FN, name)) return ERR('#NAME?');
  const vals = new Array(a.length);
  for (let i = 0; i < a.length; i++) vals[i] = evA(a[i], si);
  if (AR_ALL.has(name)) return fnApply(name, vals);
  const at = AR_AT[name];
  const whole = (k) => (at === 'odd' ? k === 0 || k % 2 === 1 : at === 'even' ? k % 2 === 0 : !!at && at.includes(k));
  const idx = arMatIdx(vals).filter((k) => !whole(k));
  if (!idx.length) return fnApply(name, vals);
  if (!at && !AR_LIFT.has(name)) throw AR_CANNOT;
  return arMap(vals, idx, (e) => scal(fnApply(name, e)));
}

// How many array formulas of the workbook show the results their file kept (evaluated afresh).
function arKeptCount() {
  CALC = new Map();
  let n = 0;
  S.sheet.sheets.forEach((sh, si) => {
    for (const k of Object.keys(sh.cells)) {
      if (sh.cells[k].ar === undefined) continue;
      const r = CKR(k);
      const c = CKC(k);
      cellVal(si, r, c);
      if (CALC.get('A' + calcKey(si, r, c)) === AR_CANNOT) n++;
    }
  });
  CALC = new Map();
  return n;
}
