// Formula language: tokens, precedence, parse failures and the shape-keyed parse cache.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadEngine, plain, show } from '../fixtures/sheet/engine.mjs';

const { E, run, calc, book, val } = loadEngine();

test('tokenizer reads texts, numbers, references, column ranges, names and operators', () => {
  const toks = plain(E.tokenize(`"a""b" 1.5e2 .5 $B$3 'Data x'!c10 Lembar2!A1 A:$C sum( <> <= >= ; %`));
  assert.deepEqual(toks, [
    { t: 's', v: 'a"b' }, { t: 'n', v: 150 }, { t: 'n', v: 0.5 },
    { t: 'ref', sheet: null, ac: true, c: 1, ar: true, r: 2, at: 19 },
    { t: 'ref', sheet: 'Data x', ac: false, c: 2, ar: false, r: 9, at: 31 },
    { t: 'ref', sheet: 'Lembar2', ac: false, c: 0, ar: false, r: 0, at: 43 },
    { t: 'col', sheet: null, a1: false, c1: 0, a2: true, c2: 2 },
    { t: 'name', v: 'SUM' }, { t: 'op', v: '(' }, { t: 'op', v: '<>' }, { t: 'op', v: '<=' },
    { t: 'op', v: '>=' }, { t: 'op', v: ';' }, { t: 'op', v: '%' },
  ]);
  // A name that looks like a reference but is followed by "(" is a function name.
  assert.deepEqual(plain(E.tokenize('LOG10(1)'))[0], { t: 'name', v: 'LOG10' });
  for (const bad of ['"open', '1 # 2', "'no end"]) assert.throws(() => E.tokenize(bad), undefined, bad);
});

test('precedence and associativity', () => {
  const cases = [
    ['=-2^2', 4], ['=2^3^2', 64], ['=2+3*4', 14], ['=(2+3)*4', 20], ['=10-4-3', 3], ['=12/3/2', 2],
    ['=50%', 0.5], ['=200%%', 0.02], ['=-5%', -0.05], ['=1+2&"x"', '3x'], ['="a"&1.5', 'a1.5'],
    ['=1+1=2', true], ['=1<2=TRUE', true], ['=+3', 3], ['=--3', 3], ['=2*-3', -6], ['=BENAR', true],
    ['=salah', false], ['=1/0', '#DIV/0!'], ['= 1 +   2', 3],
  ];
  for (const [f, want] of cases) assert.equal(show(calc(f)), want, f);
});

test('argument lists: both separators, blank positions, no arguments', () => {
  const tree = plain(E.parseF('F(,1;)'));
  assert.deepEqual(tree, { k: 'fn', name: 'F', args: [{ k: 'blank' }, { k: 'n', v: 1 }, { k: 'blank' }] });
  assert.deepEqual(plain(E.parseF('PI()')), { k: 'fn', name: 'PI', args: [] });
  const cases = [['=SUM(1;2)', 3], ['=SUM(1,2)', 3], ['=SUM(1;2,3)', 6], ['=IF(A1>0;;"x")', 0]];
  for (const [f, want] of cases) assert.equal(show(calc(f, { A1: '5' })), want, f);
});

test('text that does not parse is #ERROR!, unknown names are #NAME?', () => {
  const cases = [
    ['=FOO', '#NAME?'], ['=FOO(1)', '#NAME?'], ['=SUM(1', '#ERROR!'], ['=1:1', '#ERROR!'], ['=A1:', '#ERROR!'],
    ['=A1:5', '#ERROR!'], ['=1 2', '#ERROR!'], ['="x', '#ERROR!'], ['=)', '#ERROR!'], ['=#REF!', '#ERROR!'],
  ];
  for (const [f, want] of cases) assert.equal(show(calc(f)), want, f);
  assert.equal(plain(E.parseF('1+')).v, '#ERROR!');
});

test('deeply nested formula text fails to parse cleanly instead of throwing', () => {
  const deep = '('.repeat(20000) + '1' + ')'.repeat(20000);
  assert.equal(plain(E.parseF(deep)).v, '#ERROR!');
  assert.equal(show(calc('=' + deep)), '#ERROR!');
});

test('a filled-down column is parsed once per formula shape', () => {
  const cells = {};
  for (let r = 1; r <= 1000; r++) {
    cells['A' + r] = String(r);
    cells['B' + r] = `=A${r}*2+$A$1`;
    cells['C' + r] = `=SUM(A$1:A${r})`;
  }
  book(cells);
  run('FCACHE = new Map(); CALC = new Map(); globalThis.PARSES = 0');
  run('{ const p = Parser.prototype.parse; Parser.prototype.parse = function () { PARSES++; return p.call(this); }; }');
  for (let r = 0; r < 1000; r++) { E.cellVal(0, r, 1); E.cellVal(0, r, 2); }
  assert.equal(run('PARSES'), 2);
  assert.equal(val('B1000'), 2001);
  assert.equal(val('C1000'), 500500);
  // Absolute parts stay absolute: $A$1 in every row reads A1.
  assert.equal(val('B10'), 21);
});

test('texts that differ only in digits share a tree only where that is right', () => {
  // Same skeleton, different meaning: digits inside texts, names, sheet names and absolute rows
  // are part of the key; rows of relative references count from the host cell.
  const cells = { A1: '1', A2: '2', A3: '3', B1: '=A1&"5"', B2: '=A2&"6"', C1: '=$A$1', C2: '=$A$2',
    D1: '=Lembar2!A1', D2: '=Lembar3!A1', E2: '=A1+1e2', E3: '=A2+1e3', F1: '="1"&A1', F2: '="#"&A2',
    G1: '=LOG10(100)', G2: '=LOG10(1000)' };
  book(cells, { Lembar2: { A1: 'x' }, Lembar3: { A1: 'y' } });
  const cases = [['B1', '15'], ['B2', '26'], ['C1', 1], ['C2', 2], ['D1', 'x'], ['D2', 'y'], ['E2', 101], ['E3', 1002],
    ['F1', '11'], ['F2', '#2'], ['G1', 2], ['G2', 3]];
  for (const [a1, want] of cases) assert.equal(val(a1), want, a1);
  // Control characters take the token walk.
  book({ A1: '4', B1: '="\u0001"&A1', B2: '="\u0001"&A2', A2: '5' });
  assert.equal(val('B1'), '\u00014');
  assert.equal(val('B2'), '\u00015');
});

test('parse cache is emptied when it grows past 5000 entries', () => {
  run('FCACHE = new Map()');
  for (let i = 0; i < 5003; i++) E.parseF(String(i) + '+1');
  assert.ok(run('FCACHE.size') <= 5001, String(run('FCACHE.size')));
});

test('shared trees give the same values as parsing each cell alone (seeded random formulas)', () => {
  let seed = 12345;
  const rnd = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const pick = (a) => a[Math.floor(rnd() * a.length)];
  const dig = () => String(Math.floor(rnd() * 12) + 1);
  const atoms = [() => pick(['', '$']) + pick(['A', 'B']) + pick(['', '$']) + dig(), () => dig() + '.' + dig(),
    () => '"' + dig() + '"', () => 'Lembar' + pick(['1', '2']) + '!A' + dig(), () => 'LOG10(' + dig() + '0)',
    () => dig() + 'e' + pick(['1', '2']), () => 'SUM(A' + dig() + ':B' + dig() + ')', () => pick(['A', 'B']) + ':B'];
  const form = () => '=' + pick(atoms)() + pick(['+', '&', '*']) + pick(atoms)();
  for (let round = 0; round < 10; round++) {
    const cells = {};
    for (let r = 1; r <= 12; r++) { cells['A' + r] = String(r); cells['B' + r] = String(r * 100); }
    const fs = [];
    for (let r = 1; r <= 40; r++) for (const c of ['E', 'F']) { cells[c + r] = form(); fs.push(c + r); }
    const wb = book(cells, { Lembar2: { A1: '7', A5: '9' } });
    run('FCACHE = new Map()');
    const shared = fs.map((a1) => JSON.stringify(val(a1)));
    fs.forEach((a1, i) => {
      run('FCACHE = new Map()');
      const key = E.CK(Number(a1.slice(1)) - 1, E.COLI(a1[0]));
      wb.sheets[0].cells[key] = { v: wb.sheets[0].cells[key].v };
      assert.equal(JSON.stringify(val(a1)), shared[i], `${a1} ${cells[a1]}`);
    });
  }
});
