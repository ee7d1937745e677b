// References in formula text: column letters, rewriting, shifting, sheet renames and the .xlsx form.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadEngine, plain } from '../fixtures/sheet/engine.mjs';

const { E, run, book, val } = loadEngine();

test('column letters both ways', () => {
  for (const [i, t] of [[0, 'A'], [25, 'Z'], [26, 'AA'], [51, 'AZ'], [52, 'BA'], [129, 'DZ'], [701, 'ZZ'], [702, 'AAA']]) {
    assert.equal(E.COLN(i), t);
    assert.equal(E.COLI(t), i);
    assert.equal(E.COLI(t.toLowerCase()), i);
  }
});

test('qn quotes sheet names that are not bare names', () => {
  const cases = [['Data', 'Data'], ['_x.1', '_x.1'], ['Data 2', "'Data 2'"], ["O'Neil", "'O''Neil'"], ['2026', "'2026'"],
    ['Año', "'Año'"]];
  for (const [n, want] of cases) assert.equal(E.qn(n), want);
});

test('mapRefs hands every reference over with its parts', () => {
  const seen = [];
  const out = E.mapRefs("=SUM(Lembar2!A1:$B$10)+'My ''S'!c3+\"A1\"+LOG10(D4)", (x) => { seen.push(plain(x)); return { r: x.r, c: x.c }; });
  assert.equal(out, "=SUM(Lembar2!A1:$B$10)+'My ''S'!C3+\"A1\"+LOG10(D4)");
  assert.deepEqual(seen, [
    { sheet: 'Lembar2', c: 0, r: 0, ac: false, ar: false, start: true, end: false },
    { sheet: 'Lembar2', c: 1, r: 9, ac: true, ar: true, start: false, end: true },
    { sheet: "My 'S", c: 2, r: 2, ac: false, ar: false, start: false, end: false },
    { sheet: null, c: 3, r: 3, ac: false, ar: false, start: false, end: false },
  ]);
  assert.equal(E.mapRefs('=A1+B2', (x) => (x.c === 0 ? null : { r: 0, c: 0, sheet: 'Baru' })), '=#REF!+A1');
  assert.equal(E.mapRefs('=X!A1', () => ({ sheet: 'Data 2', r: 1, c: 1 })), "='Data 2'!B2");
  // Names inside a quoted sheet name are not references.
  assert.equal(E.mapRefs("='Q A1'!A:A+1", () => null), "='Q A1'!A:A+1");
});

test('shiftF moves relative parts and refuses to leave the sheet', () => {
  const cases = [
    ['=A1+B2', 1, 1, '=B2+C3'], ['=$A$1+A$1+$A1', 2, 2, '=$A$1+C$1+$A3'], ['=SUM(A2:A10)', 1, 0, '=SUM(A3:A11)'],
    ['=A1', -1, 0, '=#REF!'], ['=B1', 0, -2, '=#REF!'], ['="A1"&A1', 1, 0, '="A1"&A2'], ['=Data!Z9', 1, 1, '=Data!AA10'],
  ];
  for (const [f, dr, dc, want] of cases) assert.equal(E.shiftF(f, dr, dc), want, f);
  // Pasting =A1 from B2 into B1 stores =#REF!, which does not parse.
  book({ B1: E.shiftF('=A1', -1, 0) });
  assert.equal(val('B1').err, '#ERROR!');
});

test('references after inserting and deleting rows and columns', () => {
  // Row insert above row 2 / column insert before B: references at or past the place move.
  const insRow = (x) => ({ r: x.r >= 1 ? x.r + 1 : x.r, c: x.c });
  const insCol = (x) => ({ r: x.r, c: x.c >= 1 ? x.c + 1 : x.c });
  const delRow = (x) => (x.r === 1 ? null : { r: x.r > 1 ? x.r - 1 : x.r, c: x.c });
  const cases = [
    ['=SUM(A2:A10)', insRow, '=SUM(A3:A11)'], ['=A1+$A$2+Lembar2!B5', insRow, '=A1+$A$3+Lembar2!B6'],
    ['=SUM(A1:C1)*B$1', insCol, '=SUM(A1:D1)*C$1'], ['=A2+A3', delRow, '=#REF!+A2'], ['="A2"&A2', insRow, '="A2"&A3'],
  ];
  for (const [f, fn, want] of cases) assert.equal(E.mapRefs(f, fn), want, f);
});

test('renaming a sheet rewrites every prefix naming it, and nothing inside texts', () => {
  const wb = book({ A1: "=Data!A1+'Data'!B2+DATA!A:A", A2: '="Data!A1"&data!C3', A3: '=Lain!A1', A4: 'Data!A1' },
    { Data: { A1: '=Data!B1' }, Lain: {} });
  E.renameSheetRefs('Data', 'Biaya Rp');
  const v = (si, r, c) => wb.sheets[si].cells[E.CK(r, c)].v;
  assert.equal(v(0, 0, 0), "='Biaya Rp'!A1+'Biaya Rp'!B2+'Biaya Rp'!A:A");
  assert.equal(v(0, 1, 0), "=\"Data!A1\"&'Biaya Rp'!C3");
  assert.equal(v(0, 2, 0), '=Lain!A1');
  assert.equal(v(0, 3, 0), 'Data!A1');
  assert.equal(v(1, 0, 0), "='Biaya Rp'!B1");
  const wb2 = book({ A1: '=Data!A1+Data!B2' }, { Data: {} });
  E.renameSheetRefs('Data', 'Biaya');
  assert.equal(wb2.sheets[0].cells[E.CK(0, 0)].v, '=Biaya!A1+Biaya!B2');
});

test('relangSheets renames default names and the references to them', () => {
  const wb = book({ A1: '=Lembar1!A1+Lembar2!B1' }, { Lembar2: {}, Sheet3: {}, Lembar3: {}, Catatan: {} });
  run('globalThis.LANG = "en"; globalThis.SAVES = 0; globalThis.persistLater = () => { SAVES++; }');
  try {
    E.relangSheets();
    assert.deepEqual(wb.sheets.map((s) => s.name), ['Sheet1', 'Sheet2', 'Sheet3', 'Lembar3', 'Catatan']);
    assert.equal(wb.sheets[0].cells[E.CK(0, 0)].v, '=Sheet1!A1+Sheet2!B1');
    assert.equal(run('SAVES'), 1);
    run('LANG = "ms"');
    E.relangSheets();
    assert.deepEqual(wb.sheets.map((s) => s.name), ['Helaian1', 'Helaian2', 'Helaian3', 'Lembar3', 'Catatan']);
    E.relangSheets();
    assert.equal(run('SAVES'), 2);
    assert.equal(E.shName(4), 'Helaian4');
  } finally {
    run('delete globalThis.LANG; delete globalThis.persistLater');
  }
  assert.equal(E.shName(4), 'Lembar4');
});

test('toExcelF writes separators, function names and booleans the way .xlsx expects', () => {
  const cases = [
    ['JUMLAH(A1:A3;2)', 'SUM(A1:A3,2)'], ['JIKA(A1;BENAR;SALAH)', 'IF(A1,TRUE,FALSE)'], ['"a;b"&X', '"a;b"&X'],
    ['STDEV.S(A1:A3)', 'STDEV(A1:A3)'], ['rata.rata (1;2)', 'AVERAGE (1;2)'.replace(';', ',')], ["'a;b'!A1+1", "'a;b'!A1+1"],
    ['benar()', 'benar()'], ['BENAR!A1', 'BENAR!A1'], ['SUMX(1)', 'SUMX(1)'], ['x.JUMLAH(1)', 'x.JUMLAH(1)'],
    ['"JUMLAH(1)"', '"JUMLAH(1)"'], ['hariini()', 'TODAY()'],
    ['IFS(A1>0;1;BENAR;2)', '_xlfn.IFS(A1>0,1,TRUE,2)'], ['textjoin(",";1;A1:A2)', '_xlfn.textjoin(",",1,A1:A2)'],
    ['_xlfn.IFNA(A1;0)', '_xlfn.IFNA(A1,0)'], ['XIFS(1)', 'XIFS(1)'],
  ];
  for (const [f, want] of cases) assert.equal(E.toExcelF(f), want, f);
});

test('names with the "_xlfn." prefix of other programs evaluate as the plain functions', () => {
  const { calc } = loadEngine();
  const cases = [['=_xlfn.IFNA(1/0;7)', { err: '#DIV/0!' }], ['=_xlfn.NOSUCH(1)', { err: '#NAME?' }], ['=_XLFN.IFS(1>2;1;BENAR;2)', 2], ['=_xlfn.CONCAT("a";"b")', 'ab'], ['=_xlws.SUM(1;2)', 3]];
  for (const [f, want] of cases) assert.deepEqual(plain(calc(f)), want, f);
});
