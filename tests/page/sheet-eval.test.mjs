// Cell values: memo, cycles, references across sheets, range limits, non-finite results and long
// chains evaluated without deep recursion.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadEngine, show } from '../fixtures/sheet/engine.mjs';

const { E, run, calc, book, val } = loadEngine();

test('circular references show #CIRC! and leave the stack empty', () => {
  book({ A1: '=A1+1', B1: '=C1', C1: '=B1', D1: '=IFERROR(D1;7)', E1: '=B1+1' });
  for (const [a1, want] of [['A1', '#CIRC!'], ['B1', '#CIRC!'], ['C1', '#CIRC!'], ['D1', 7], ['E1', '#CIRC!']]) {
    assert.equal(show(val(a1)), want, a1);
  }
  assert.equal(run('STACK.size'), 0);
});

test('cell values: empty, text, numbers, txt format, formulas pointing at empty cells', () => {
  book({ A1: '007', A2: '12.5%', A3: 'benar', A4: { v: '1.5', s: { nf: 'txt' } }, A5: '=B9', A6: '=A4*2',
    A7: '=A1:A2', A8: '', A9: '=', A10: '1e999' });
  const cases = [['A1', '007'], ['A2', 0.125], ['A3', true], ['A4', '1.5'], ['A5', 0], ['A6', 3],
    ['A7', '007'], ['A8', null], ['A9', '='], ['A10', '1e999'], ['B1', null]];
  for (const [a1, want] of cases) assert.equal(show(val(a1)), want, a1);
});

test('the memo makes a pass compute each cell once; a new pass recomputes', () => {
  book({ A1: '=RAND()', B1: '=A1-A1', B2: '=A1' });
  run('CALC = new Map()');
  const a = E.cellVal(0, 0, 0);
  assert.equal(E.cellVal(0, 1, 1), a);
  assert.equal(E.cellVal(0, 0, 1), 0);
  run('CALC = new Map()');
  assert.notEqual(E.cellVal(0, 0, 0), a);
  // Another part may reset the memo with a plain object; the engine takes it in its stride.
  run('CALC = {}');
  assert.equal(typeof E.cellVal(0, 0, 0), 'number');
});

test('sheet prefixes: names ignore case, unknown sheets give #REF!, renaming back repairs', () => {
  const wb = book({ A1: '=data!B2*2', A2: "='Data'!B2+Lembar9!A1", A3: '=SUM(Data!B1:B3)' }, { Data: { B2: '21', B3: '1' } });
  assert.equal(val('A1'), 42);
  assert.equal(show(val('A2')), '#REF!');
  assert.equal(val('A3'), 22);
  wb.sheets[1].name = 'Lain';
  assert.equal(show(val('A1')), '#REF!');
  wb.sheets[1].name = 'DATA';
  assert.equal(val('A1'), 42);
});

test('ranges: rows clipped to the sheet before the size limit, whole columns', () => {
  const cells = { A1: '1', A1000: '2', Z1: '3' };
  assert.equal(calc('=SUM(A1:Z20000)', cells), 6);
  assert.equal(show(calc('=SUM(A1:Z20000)', cells, {}, { rows: 20000 })), '#REF!');
  assert.equal(calc('=SUM(A:A)', cells), 3);
  assert.equal(calc('=COUNTBLANK(A:A)', cells), 998);
  assert.equal(calc('=SUM(B2:A1)', { A1: '1', B1: '2', A2: '3', B2: '4' }), 10);
  assert.equal(calc('=SUM(A2000:A3000)', cells), 0);
});

test('operator and function results that are not finite numbers give #NUM!', () => {
  const cases = [['=0^-1', '#NUM!'], ['=(-8)^(1/3)', '#NUM!'], ['=10^400', '#NUM!'], ['=1e308*10', '#NUM!'],
    ['=-1e308-1e308', '#NUM!'], ['=POWER(0;-1)', '#NUM!'], ['=EXP(1000)', '#NUM!'], ['=SUM(1e308;1e308)', '#NUM!'],
    ['=1/0', '#DIV/0!'], ['=ISERROR(0^-1)', true], ['=2^10', 1024], ['=1e999', '#NUM!'], ['=IF(1;1e999)', '#NUM!'],
    ['=A1*2', '#VALUE!']];
  // A typed number too large for a double stays text rather than becoming Infinity.
  for (const [f, want] of cases) assert.equal(show(calc(f, { A1: '1e999' })), want, f);
  assert.equal(E.disp(Infinity), '#NUM!');
  assert.equal(E.disp(NaN), '#NUM!');
});

test('errors propagate; the left operand wins', () => {
  const cases = [['=1/0+FOO', '#DIV/0!'], ['=FOO+1/0', '#NAME?'], ['="a"+1', '#VALUE!'], ['=-"a"', '#VALUE!'],
    ['=(1/0)&"x"', '#DIV/0!'], ['=(1/0)=1', '#DIV/0!']];
  for (const [f, want] of cases) assert.equal(show(calc(f)), want, f);
});

test('a 100,000-deep chain of formulas gives the right value', () => {
  const n = 100000;
  const wb = book({}, {}, { rows: n });
  const cells = wb.sheets[0].cells;
  cells[E.CK(0, 0)] = { v: '1' };
  for (let r = 1; r < n; r++) cells[E.CK(r, 0)] = { v: `=A${r}+1` };
  assert.equal(val('A100000'), 100000);
  assert.equal(run('STACK.size'), 0);
  cells[E.CK(0, 0)] = { v: '5' };
  assert.equal(val('A100000'), 100004);
  // Chains that run through ranges and functions too.
  for (let r = 1; r < n; r++) cells[E.CK(r, 1)] = { v: r % 2 ? `=SUM(B${r}:B${r})+1` : `=IF(B${r}>0;B${r}+1;0)` };
  cells[E.CK(0, 1)] = { v: '0' };
  assert.equal(val('B100000'), 99999);
});

test('a cycle at the far end of a deep chain is still found', () => {
  const n = 5000;
  const wb = book({}, {}, { rows: n + 1 });
  const cells = wb.sheets[0].cells;
  for (let r = 0; r < n; r++) cells[E.CK(r, 0)] = { v: `=A${r + 2}+1` };
  cells[E.CK(n, 0)] = { v: '=A1' };
  assert.equal(show(val('A1')), '#CIRC!');
  assert.equal(show(val('A2500')), '#CIRC!');
  assert.equal(run('STACK.size'), 0);
  // The same length without the cycle.
  cells[E.CK(n, 0)] = { v: '1' };
  assert.equal(val('A1'), n + 1);
});

test('sheet and function names that are also object property names are plain names', () => {
  const wb = book({ A1: "=__proto__!A1+constructor!A1+'toString'!A1", A2: '=SUM(hasOwnProperty!A1:A2)' },
    { ['__proto__']: { A1: '1' }, constructor: { A1: '2' }, toString: { A1: '4' }, hasOwnProperty: { A1: '8', A2: '8' } });
  assert.deepEqual(wb.sheets.map((s) => s.name), ['Lembar1', '__proto__', 'constructor', 'toString', 'hasOwnProperty']);
  assert.equal(val('A1'), 7);
  assert.equal(val('A2'), 16);
  assert.equal(E.sheetIdx('CONSTRUCTOR'), 2);
  assert.equal(E.sheetIdx('valueOf'), -1);
  E.renameSheetRefs('constructor', 'prototype');
  assert.equal(wb.sheets[0].cells[E.CK(0, 0)].v, "=__proto__!A1+prototype!A1+'toString'!A1");
  assert.equal(show(calc('=__PROTO__(1)+CONSTRUCTOR(1)')), '#NAME?');
  assert.equal(E.ERR('__proto__').err, '__proto__');
});

// Array formulas as files keep them: the anchor holds the formula and its range (ar), the other
// cells their offset (ao) and the results the file kept.
test('array formulas compute element by element, each cell of the range its own place', () => {
  const data = { A1: '1', B1: '2', C1: '3', A2: '4', B2: '5', C2: '6', A3: 'satu', B3: 'dua', C3: '' };
  const arr = (f, h = 1, w = 1, av) => ({ v: f, ar: [h, w], ...(av === undefined ? {} : { av }) });
  const member = (dr, dc, v) => ({ v, ao: [dr, dc] });
  book({ ...data,
    D1: arr('=SUM(A1:C1*A2:C2)'), D2: arr('=MAX(IF(A2:C2>4;A1:C1))'), D3: arr('=SUM(IFERROR(1/(A2:C2-5);0))'),
    D4: arr('=SUM(COUNTIF(A1:C2;A1:C1))'), D5: arr('=SUM(LEN(A3:C3))'), D6: arr('=SUM((A1:A2>1)*B1:B2)'),
    E1: arr('=A1:C1*2', 1, 3), F1: member(0, 1, '0'), G1: member(0, 2, '0'),
    E2: arr('=A1:B1+A1:A2', 2, 3), F2: member(0, 1, '0'), G2: member(0, 2, '0'), E3: member(1, 0, '0'), F3: member(1, 1, '0'), G3: member(1, 2, '0'),
    // What the engine cannot evaluate as an array shows what the file kept.
    E5: arr('=SUM(CHOOSE(1;A1:C1*2))', 1, 2, '12'), F5: member(0, 1, '#N/A'),
    // A member whose anchor is gone is a plain cell.
    H1: member(0, 1, '9'),
    // The same formula without the array form keeps the engine's usual reading.
    D9: '=SUM(A1:C1*A2:C2)' });
  const cases = [['D1', 32], ['D2', 3], ['D3', 0], ['D4', 3], ['D5', 7], ['D6', 5], ['E1', 2], ['F1', 4], ['G1', 6],
    ['E2', 2], ['F2', 3], ['G2', '#N/A'], ['E3', 5], ['F3', 6], ['G3', '#N/A'], ['E5', 12], ['F5', '#N/A'], ['H1', 9], ['D9', 4]];
  for (const [a1, want] of cases) assert.equal(show(val(a1)), want, a1);
  assert.equal(run('STACK.size'), 0);
  // A new entry typed over a member makes it a cell of its own; a formula over the anchor stays an array.
  run('(() => { const sh = S.sheet.sheets[0]; arLoose(sh.cells[CK(0, 5)], "7"); sh.cells[CK(0, 5)].v = "7"; arLoose(sh.cells[CK(0, 4)], "=A1:C1*3"); sh.cells[CK(0, 4)].v = "=A1:C1*3"; })()');
  for (const [a1, want] of [['E1', 3], ['F1', 7], ['G1', 9]]) assert.equal(show(val(a1)), want, a1);
  // The fields survive the workbook's repair; nonsense is dropped.
  const kept = run('sanitizeSheet(JSON.parse(JSON.stringify({ sheets: [{ cells: { "0,4": { v: "=A1:C1*2", ar: [1, 3], av: "2" }, "0,5": { v: "4", ao: [0, 1] }, "0,6": { v: "1", ao: [0, -1] }, "0,7": { v: "=1", ar: [0, 2] } } }] }))).sheets[0].cells');
  assert.deepEqual(JSON.parse(JSON.stringify(Object.values(kept))), [{ v: '=A1:C1*2', ar: [1, 3], av: '2' }, { v: '4', ao: [0, 1] }, { v: '1' }, { v: '=1' }]);
});
