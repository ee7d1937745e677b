// Tokens to tree (recursive descent) and the parse cache. Trees keep relative references as
// offsets from the cell that holds the formula, so a column of filled-down formulas (=A1*2, =A2*2,
// ...) shares one tree per shape.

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

function fcacheSet(key, v) {
  if (FCACHE.size > 5000) FCACHE.clear();
  FCACHE.set(key, v);
}

// The cache key of formula text from host (hr, hc). The text with its runs of digits blanked out
// (its skeleton) fixes how it tokenizes, so the tokenizer runs once per skeleton; each cell then
// only fills in its runs, the rows of relative references as offsets from the host. Text with
// control characters, which could pose as the blanks, takes the token walk instead.
function shapeOf(text, hr, hc) {
  const s = String(text);
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f]/.test(s)) return '\u0002' + tokenKey(s, hr, hc);
  const skel = s.replace(/\d+/g, '\u0001');
  let roles = FCACHE.get('\u0004' + skel);
  if (roles === undefined) {
    roles = digitRoles(s);
    fcacheSet('\u0004' + skel, roles);
  }
  if (roles === null) throw new Error('does not tokenize');
  const runs = roles.rows.length ? s.match(/\d+/g) : [];
  let k = '\u0003' + skel + '\u0000' + (roles.relCol ? hc : '');
  for (let i = 0; i < runs.length; i++) k += '\u0000' + (roles.rows[i] ? Number(runs[i]) - 1 - hr : runs[i]);
  return k;
}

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
  fcacheSet(key, tree);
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
