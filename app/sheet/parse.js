// Formula text to tree: tokenizer, recursive-descent parser and the parse cache.
// Trees keep relative references as offsets from the cell that holds the formula, so a column of
// filled-down formulas (=A1*2, =A2*2, ...) shares one tree per shape.

const TK_STR = /"((?:[^"]|"")*)"/y;
const TK_NUM = /(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?/y;
const TK_NAME = /[A-Za-z_][A-Za-z0-9_.]*/y;
const TK_OPS = ['-', '+', '*', '/', '^', '&', '=', '<', '>', '%', '(', ')', ',', ';', ':'];

const isAlpha = (k) => (k >= 65 && k <= 90) || (k >= 97 && k <= 122);
const isDigit = (k) => k >= 48 && k <= 57;
const isNameCh = (k) => isAlpha(k) || isDigit(k) || k === 95 || k === 46;
// What may not follow a reference: a letter, digit, "_" or "(".
const refEnds = (s, i) => { const k = s.charCodeAt(i); return !(isAlpha(k) || isDigit(k) || k === 95 || k === 40); };

// At i: optional "$", 1 to 3 letters. Gives [abs, column, next index] or null.
function tkCol(s, i) {
  const abs = s[i] === '$';
  let j = abs ? i + 1 : i;
  const from = j;
  while (j - from < 4 && isAlpha(s.charCodeAt(j))) j++;
  const n = j - from;
  return n >= 1 && n <= 3 ? [abs, COLI(s.slice(from, j)), j] : null;
}

// A sheet prefix, a cell reference or a whole-column range at i, or null.
function tkRef(s, i) {
  let sheet = null;
  let p = i;
  if (s[i] === "'") {
    let j = i + 1;
    for (;;) {
      const q = s.indexOf("'", j);
      if (q < 0) return null;
      if (s[q + 1] === "'") { j = q + 2; continue; }
      j = q + 1;
      break;
    }
    if (s[j] !== '!') return null;
    sheet = s.slice(i + 1, j - 1).replace(/''/g, "'");
    p = j + 1;
  } else {
    const k = s.charCodeAt(i);
    if (isAlpha(k) || k === 95) {
      let j = i + 1;
      while (isNameCh(s.charCodeAt(j))) j++;
      if (s[j] === '!') { sheet = s.slice(i, j); p = j + 1; }
    }
  }
  const a = tkCol(s, p);
  if (!a) return null;
  let j = a[2];
  if (s[j] === ':') {
    const b = tkCol(s, j + 1);
    if (b && refEnds(s, b[2])) return [{ t: 'col', sheet, a1: a[0], c1: a[1], a2: b[0], c2: b[1] }, b[2]];
  }
  const ar = s[j] === '$';
  if (ar) j++;
  const from = j;
  while (isDigit(s.charCodeAt(j))) j++;
  if (j === from || !refEnds(s, j)) return null;
  return [{ t: 'ref', sheet, ac: a[0], c: a[1], ar, r: Number(s.slice(from, j)) - 1 }, j];
}

function tokenize(text) {
  const out = [];
  const s = String(text);
  let i = 0;
  const at = (re) => { re.lastIndex = i; return re.exec(s); };
  while (i < s.length) {
    const code = s.charCodeAt(i);
    if (code <= 32 || /\s/.test(s[i])) { i++; continue; }
    let m = null;
    if (code === 34) {
      if (!(m = at(TK_STR))) throw new Error('unclosed text');
      out.push({ t: 's', v: m[1].replace(/""/g, '"') });
    } else if (isDigit(code) || code === 46) {
      if (!(m = at(TK_NUM))) throw new Error('bad number');
      out.push({ t: 'n', v: Number(m[0]) });
    } else {
      const ref = isAlpha(code) || code === 36 || code === 39 || code === 95 ? tkRef(s, i) : null;
      if (ref) {
        out.push(ref[0]);
        i = ref[1];
        continue;
      }
      if ((m = at(TK_NAME))) {
        out.push({ t: 'name', v: m[0].toUpperCase() });
      } else {
        const two = s.substr(i, 2);
        const op = two === '<>' || two === '<=' || two === '>=' ? two : TK_OPS.includes(s[i]) ? s[i] : null;
        if (!op) throw new Error('unexpected character');
        out.push({ t: 'op', v: op });
        i += op.length;
        continue;
      }
    }
    i += m[0].length;
  }
  return out;
}

function refKey(t, hr, hc) {
  const low = t.sheet === null ? '' : t.sheet.toLowerCase();
  const pre = t.sheet === null ? '' : low.length + ':' + low;
  if (t.t === 'ref') return '\u0001' + pre + (t.ac ? '$' + t.c : t.c - hc) + ',' + (t.ar ? '$' + t.r : t.r - hr);
  return '\u0002' + pre + (t.a1 ? '$' + t.c1 : t.c1 - hc) + ':' + (t.a2 ? '$' + t.c2 : t.c2 - hc);
}

// The cache key of formula text seen from host cell (hr, hc): the tokenizer's walk, with relative
// parts of references written as offsets. Builds no token list; throws where tokenize throws.
function shapeOf(text, hr, hc) {
  const s = String(text);
  let k = '';
  let i = 0;
  const at = (re) => { re.lastIndex = i; return re.exec(s); };
  while (i < s.length) {
    const code = s.charCodeAt(i);
    if (code <= 32 || /\s/.test(s[i])) { i++; continue; }
    let m = null;
    if (code === 34) {
      if (!(m = at(TK_STR))) throw new Error('unclosed text');
      k += '\u0003' + m[0].length + m[0];
    } else if (isDigit(code) || code === 46) {
      if (!(m = at(TK_NUM))) throw new Error('bad number');
      k += '\u0004' + m[0];
    } else {
      const ref = isAlpha(code) || code === 36 || code === 39 || code === 95 ? tkRef(s, i) : null;
      if (ref) {
        k += refKey(ref[0], hr, hc);
        i = ref[1];
        continue;
      }
      if ((m = at(TK_NAME))) {
        k += '\u0005' + m[0].toUpperCase();
      } else {
        const two = s.substr(i, 2);
        const op = two === '<>' || two === '<=' || two === '>=' ? two : TK_OPS.includes(s[i]) ? s[i] : null;
        if (!op) throw new Error('unexpected character');
        k += '\u0006' + op;
        i += op.length;
        continue;
      }
    }
    i += m[0].length;
  }
  return k;
}

class Parser {
  constructor(tokens, hr, hc) {
    this.t = tokens;
    this.i = 0;
    this.hr = hr || 0;
    this.hc = hc || 0;
  }

  peek() { return this.t[this.i]; }

  isOp(v) {
    const t = this.t[this.i];
    return t !== undefined && t.t === 'op' && t.v === v;
  }

  take(v) {
    if (!this.isOp(v)) throw new Error('expected ' + v);
    this.i++;
  }

  parse() {
    const e = this.cmp();
    if (this.i < this.t.length) throw new Error('unexpected token');
    return e;
  }

  binary(next, ops) {
    let left = next.call(this);
    for (;;) {
      const t = this.peek();
      if (!t || t.t !== 'op' || !ops.includes(t.v)) return left;
      this.i++;
      left = { k: 'op', op: t.v, l: left, r: next.call(this) };
    }
  }

  cmp() { return this.binary(this.cat, ['=', '<>', '<', '>', '<=', '>=']); }
  cat() { return this.binary(this.add, ['&']); }
  add() { return this.binary(this.mul, ['+', '-']); }
  mul() { return this.binary(this.pow, ['*', '/']); }
  pow() { return this.binary(this.unary, ['^']); }

  unary() {
    if (this.isOp('-')) { this.i++; return { k: 'neg', a: this.unary() }; }
    if (this.isOp('+')) { this.i++; return this.unary(); }
    let e = this.primary();
    while (this.isOp('%')) { this.i++; e = { k: 'pct', a: e }; }
    return e;
  }

  refNode(t) {
    return { k: 'ref', sheet: t.sheet, ar: t.ar, ac: t.ac, r: t.ar ? t.r : t.r - this.hr, c: t.ac ? t.c : t.c - this.hc };
  }

  primary() {
    const t = this.t[this.i++];
    if (!t) throw new Error('unexpected end');
    switch (t.t) {
      case 'n': return { k: 'n', v: t.v };
      case 's': return { k: 's', v: t.v };
      case 'col':
        return { k: 'rng', sheet: t.sheet, a: { ar: true, r: 0, ac: t.a1, c: t.a1 ? t.c1 : t.c1 - this.hc },
          b: { ar: true, r: ROWMAX, ac: t.a2, c: t.a2 ? t.c2 : t.c2 - this.hc } };
      case 'ref': {
        const a = this.refNode(t);
        if (!this.isOp(':')) return a;
        this.i++;
        const u = this.t[this.i++];
        if (!u || u.t !== 'ref') throw new Error('bad range');
        return { k: 'rng', sheet: t.sheet, a, b: this.refNode(u) };
      }
      case 'name':
        if (this.isOp('(')) return this.call(t.v);
        if (t.v === 'TRUE' || t.v === 'BENAR') return { k: 'b', v: true };
        if (t.v === 'FALSE' || t.v === 'SALAH') return { k: 'b', v: false };
        return { k: 'e', v: '#NAME?' };
      case 'op':
        if (t.v === '(') {
          const e = this.cmp();
          this.take(')');
          return e;
        }
    }
    throw new Error('unexpected token');
  }

  call(name) {
    this.take('(');
    const args = [];
    if (this.isOp(')')) { this.i++; return { k: 'fn', name, args }; }
    for (;;) {
      const t = this.peek();
      const empty = t && t.t === 'op' && (t.v === ',' || t.v === ';' || t.v === ')');
      args.push(empty ? { k: 'blank' } : this.cmp());
      const sep = this.peek();
      if (sep && sep.t === 'op' && (sep.v === ',' || sep.v === ';')) { this.i++; continue; }
      this.take(')');
      return { k: 'fn', name, args };
    }
  }
}

let FCACHE = new Map();
const BAD_TREE = Object.freeze({ k: 'e', v: '#ERROR!' });

// The tree of formula text from host (hr, hc), through the shape cache.
function treeAt(text, hr, hc) {
  if (!(FCACHE instanceof Map)) FCACHE = new Map();
  let key;
  try {
    key = shapeOf(text, hr, hc);
  } catch {
    return BAD_TREE;
  }
  let tree = FCACHE.get(key);
  if (tree !== undefined) return tree;
  try {
    tree = new Parser(tokenize(text), hr, hc).parse();
  } catch {
    tree = BAD_TREE;
  }
  if (FCACHE.size > 5000) FCACHE.clear();
  FCACHE.set(key, tree);
  return tree;
}

function parseF(text) {
  return treeAt(text, 0, 0);
}

// Per stored cell: the tree of its formula at its place, so repeated passes skip the text.
const CELLTREE = new WeakMap();

function cellTree(cell, r, c) {
  const seen = CELLTREE.get(cell);
  if (seen !== undefined && seen.v === cell.v && seen.r === r && seen.c === c) return seen.tree;
  const tree = treeAt(cell.v.slice(1), r, c);
  CELLTREE.set(cell, { v: cell.v, r, c, tree });
  return tree;
}
