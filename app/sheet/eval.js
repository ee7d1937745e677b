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
  } else if (typeof v === 'string' && v.length > 1 && v[0] === '=') {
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

// The value of an entry that is not a formula: its text under the text format, else what it reads as.
function entryVal(cell) {
  return cell.s && cell.s.nf === 'txt' ? String(cell.v) : lit(cell.v);
}

function formulaVal(si, r, c, key, cell) {
  const tree = cellTree(cell, r, c);
  const oh = evHR;
  const oc = evHC;
  let val;
  STACK.add(key);
  evDepth++;
  evHR = r;
  evHC = c;
  try {
    val = scal(ev(tree, si));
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
  let res;
  try {
    res = FN[name](vals);
  } catch (e) {
    return isErr(e) ? e : ERR('#VALUE!');
  }
  if (typeof res === 'number' && !Number.isFinite(res)) return ERR('#NUM!');
  return res === undefined ? null : res;
}
