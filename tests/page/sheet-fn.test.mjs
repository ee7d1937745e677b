// The function table: every function with the worked examples and the edge cases that matter.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadEngine, show } from '../fixtures/sheet/engine.mjs';

const { E, calc } = loadEngine();

// Each row: formula, expected value (numbers compared to 9 significant digits), optional cells.
function table(rows, cells = {}) {
  for (const [f, want, own] of rows) {
    const got = show(calc(f, own || cells));
    if (typeof want === 'number' && typeof got === 'number') {
      assert.ok(Math.abs(got - want) <= 1e-8 * Math.max(1, Math.abs(want)), `${f}: ${got} != ${want}`);
    } else {
      assert.equal(got, want, f);
    }
  }
}

test('the table holds the 112 functions and no inherited names', () => {
  const names = Object.keys(E.FN);
  assert.equal(names.length, 112);
  assert.equal(Object.getPrototypeOf(E.FN), null);
  assert.equal(Object.keys(E.ALIAS).length, 15);
  table([['=CONSTRUCTOR()', '#NAME?'], ['=__PROTO__(1)', '#NAME?'], ['=TOSTRING(1)', '#NAME?'],
    ['=HASOWNPROPERTY(1)', '#NAME?'], ['=VALUEOF()', '#NAME?']]);
});

const NUMS = { A1: '10', A2: 'abc', A3: '30', A4: '', A5: 'TRUE', B1: '=1/0', C1: '2', C2: '2', C3: '3', C4: '3' };

test('aggregation', () => {
  table([
    ['=SUM(A1:A3)', 40], ['=SUM("abc")', '#VALUE!'], ['=SUM(A1:B1)', '#DIV/0!'], ['=SUM(A1;"2";TRUE)', 13],
    ['=JUMLAH(A1:A5;;1)', 41], ['=PRODUCT(D1:D3)', 1], ['=PRODUCT(A1:A3)', 300], ['=AVERAGE(A1:A5)', 20],
    ['=RATA.RATA(A1;A3)', 20], ['=RATARATA(A1;A3)', 20],
    ['=AVERAGE(D1:D3)', '#DIV/0!'], ['=MIN(A1:A3)', 10], ['=MAX(A1:A3)', 30], ['=MAX(D1:D3)', 0], ['=MIN(D1:D3)', 0],
    ['=MEDIAN(C1:C4)', 2.5], ['=MEDIAN(C1:C3)', 2], ['=MEDIAN(D1:D3)', '#NUM!'],
    ['=STDEV(C1:C4)', 0.577350269], ['=STDEV.S(C1:C4)', 0.577350269], ['=STDEVP(C1:C4)', 0.5], ['=VAR(C1:C4)', 1 / 3],
    ['=VAR.P(C1:C4)', 0.25], ['=STDEV(5)', '#DIV/0!'], ['=VARP(D1)', '#DIV/0!'], ['=MODE(C1:C4)', 2], ['=MODE(1;2;3)', '#N/A'],
    ['=MODE.SNGL(3;1;3;1)', 3], ['=COUNT(A1:A5;"5";"x")', 3], ['=HITUNG(A1:A5)', 2], ['=COUNTA(A1:A5;B1)', 5], ['=COUNTA(A1:A5;B1;"")', 5],
    ['=COUNTBLANK(A1:A5;D1)', 2], ['=LARGE(A1:A3;1)', 30], ['=SMALL(A1:A3;2)', 30], ['=LARGE(A1:A3;3)', '#NUM!'],
    ['=SMALL(A1:A3;0)', '#NUM!'], ['=SMALL(A1:A3;1.5)', '#NUM!'], ['=RANK(10;A1:A3)', 2], ['=RANK(10;A1:A3;1)', 1],
    ['=RANK.EQ(3;C1:C4)', 1], ['=RANK(2;C1:C4;1)', 1], ['=RANK(7;A1:A3)', '#N/A'],
  ], NUMS);
});

test('arithmetic and rounding', () => {
  table([
    ['=ROUND(2.5;0)', 3], ['=ROUND(-2.5;0)', -3], ['=ROUND(1234.5;-2)', 1200], ['=BULAT(2.345;2)', 2.35],
    ['=ROUND(1.005;2)', 1.01], ['=ROUNDUP(1.0000000001;0)', 1], ['=ROUNDUP(1.2;0)', 2], ['=ROUNDUP(-1.2;0)', -2],
    ['=ROUNDDOWN(1.99;1)', 1.9], ['=ROUNDDOWN(-1.99;0)', -1], ['=TRUNC(-1.7)', -1], ['=TRUNC(1.789;2)', 1.78],
    ['=INT(-1.5)', -2], ['=CEILING(4.1)', 5], ['=CEILING(4.1;0.5)', 4.5], ['=CEILING(4;0)', 0], ['=FLOOR(4.9;2)', 4],
    ['=FLOOR.MATH(4.9)', 4], ['=CEILING.MATH(4.000000000001)', 4], ['=MROUND(7;2)', 8], ['=MROUND(-7;2)', -6],
    ['=MROUND(5;0)', 0], ['=EVEN(1.5)', 2], ['=EVEN(-3)', -4], ['=EVEN(2)', 2], ['=ODD(1.5)', 3], ['=ODD(2)', 3],
    ['=ODD(-2)', -3], ['=ODD(0)', 1], ['=ABS(-3)', 3], ['=SIGN(-0.5)', -1], ['=SQRT(16)', 4], ['=SQRT(-1)', '#NUM!'],
    ['=POWER(2;10)', 1024], ['=EXP(0)', 1], ['=LN(1)', 0], ['=LN(0)', '#NUM!'], ['=LOG10(1000)', 3],
    ['=LOG10(-1)', '#NUM!'], ['=MOD(-3;2)', 1], ['=MOD(3;-2)', -1], ['=MOD(1;0)', '#DIV/0!'], ['=QUOTIENT(-7;2)', -3],
    ['=QUOTIENT(1;0)', '#DIV/0!'], ['=PI()', Math.PI], ['=ISEVEN(-2.5)', true], ['=ISODD(-3)', true],
    ['=ISODD(2)', false], ['=ABS("x")', '#VALUE!'], ['=ROUND(1/0;1)', '#DIV/0!'], ['=TRUNC(1/0)', '#NUM!'],
    ['=CEILING("x")', '#NUM!'],
  ]);
  for (let i = 0; i < 50; i++) {
    const r = calc('=RAND()');
    assert.ok(r >= 0 && r < 1);
    const b = calc('=RANDBETWEEN(3;5)');
    assert.ok([3, 4, 5].includes(b), String(b));
  }
});

test('logic and choice, information', () => {
  table([
    ['=AND(1;TRUE;"x")', true], ['=AND(1;0)', false], ['=AND()', true], ['=AND(A1:A2)', true], ['=AND(1/0;0)', '#DIV/0!'],
    ['=AND(D1:D3)', true], ['=OR(0;"0")', true], ['=OR(0;FALSE)', false], ['=OR(0;1/0)', '#DIV/0!'], ['=NOT("")', true],
    ['=NOT(1/0)', '#DIV/0!'], ['=SWITCH(2;1;"a";2;"b")', 'b'], ['=SWITCH("B";"a";1;"b";2)', 2],
    ['=SWITCH(9;1;"a";"lain")', 'lain'], ['=SWITCH(9;1;"a")', '#N/A'], ['=CHOOSE(2;"a";"b")', 'b'],
    ['=CHOOSE(1.5;"a";"b")', '#VALUE!'], ['=CHOOSE(3;"a";"b")', '#VALUE!'], ['=CHOOSE(0;"a")', '#VALUE!'],
    ['=IF(1;"y";"n")', 'y'], ['=JIKA("0";"y";"n")', 'y'], ['=IF(0;"y")', false], ['=IF(1/0;1;2)', '#DIV/0!'],
    ['=IF(1)', true], ['=IFERROR(1/0;"x")', 'x'], ['=IFERROR(1/0)', 0], ['=IFERROR(5;"x")', 5], ['=IFNA(NA();1)', 1],
    ['=IFNA(1/0;1)', '#DIV/0!'], ['=IFS(0;1;2>1;"b")', 'b'], ['=IFS(0;1)', '#N/A'], ['=IFS(1/0;1)', '#DIV/0!'],
    ['=ISBLANK(D1)', true], ['=ISBLANK(A4)', true], ['=ISBLANK(B2)', false], ['=ISNUMBER(A1)', true],
    ['=ISNUMBER("1")', false], ['=ISTEXT(A2)', true], ['=ISERROR(B1)', true], ['=ISERROR(1)', false], ['=NA()', '#N/A'],
  ], { A1: '1', A2: 'x', A4: '', B1: '=1/0', B2: '=D1' });
});

test('text', () => {
  table([
    ['=LEN("héllo")', 5], ['=UPPER("abc")', 'ABC'], ['=LOWER("ÀB")', 'àb'], ['=PROPER("hALO dunia-baru 2x")', 'Halo Dunia-Baru 2X'],
    ['=TRIM("  a   b  ")', 'a b'], ['=LEFT("abc")', 'a'], ['=LEFT("abc";2)', 'ab'], ['=LEFT("abc";)', ''],
    ['=RIGHT("abc";2)', 'bc'], ['=RIGHT("abc";0)', ''], ['=RIGHT("abc")', 'c'], ['=MID("abcdef";2;3)', 'bcd'],
    ['=CONCAT("a";1.5;A1:A2)', 'a1.5xy'], ['=CONCATENATE("a";TRUE)', 'aTRUE'], ['=TEXTJOIN("-";TRUE;"a";"";A1:A3)', 'a-x-y'],
    ['=TEXTJOIN("-";FALSE;"a";"";"b")', 'a--b'], ['=SUBSTITUTE("a-b-c";"-";"/")', 'a/b/c'], ['=REPT("ab";3)', 'ababab'],
    ['=REPT("ab";-1)', ''], ['=FIND("B";"abc")', '#VALUE!'], ['=SEARCH("B";"abc")', 2], ['=FIND("c";"abcabc")', 3],
    ['=VALUE("12.5")', 12.5], ['=VALUE("1,5")', '#VALUE!'], ['=VALUE("50%")', 0.5], ['=CHAR(65)', 'A'],
    ['=CODE("A")', 65], ['=CODE("")', '#VALUE!'], ['=EXACT("a";"A")', false], ['=EXACT("a";"a")', true],
    ['=REPLACE("abcdef";2;3;"X")', 'aXef'], ['=CLEAN("a"&CHAR(9)&"b")', 'ab'], ['=LEN(REPT("x";100000))', 100000],
    ['=REPT("xy";1e8)', '#VALUE!'], ['=LEFT("abc";1/0)', '#DIV/0!'],
  ], { A1: 'x', A2: 'y' });
});

test('TEXT formats and TERBILANG', () => {
  table([
    ['=TEXT(0.256;"0.0%")', '25,6%'], ['=TEXT(46251;"dd/mm/yyyy")', '17/08/2026'], ['=TEXT(46251;"yy-mm-dd")', '26-08-17'],
    ['=TEXT(1234.5;"#,##0")', '1.235'], ['=TEXT(1234.5;"0.00")', '1234,50'], ['=TEXT(1234567.891;"#,##0.00")', '1.234.567,89'],
    ['=TEXT(0.5;"0%")', '50%'], ['=TEXT("x";"0")', '#VALUE!'], ['=TEXT(1/0;"0")', '#DIV/0!'],
    ['=TERBILANG(1500000)&" rupiah"', 'satu juta lima ratus ribu rupiah'], ['=TERBILANG(0)', 'nol'],
    ['=TERBILANG(-21.9)', 'minus dua puluh satu'], ['=TERBILANG(1/0)', '#DIV/0!'],
  ]);
  const words = [[15, 'lima belas'], [11, 'sebelas'], [10, 'sepuluh'], [21, 'dua puluh satu'], [100, 'seratus'],
    [115, 'seratus lima belas'], [1001, 'seribu satu'], [12345, 'dua belas ribu tiga ratus empat puluh lima'],
    [1500000, 'satu juta lima ratus ribu'], [2000000000, 'dua miliar'], [3e12 + 5, 'tiga triliun lima'],
    [1e15, 'seribu triliun']];
  for (const [n, w] of words) assert.equal(E.terbilang(n), w, String(n));
  assert.equal(E.fmtText(E.ERR('#N/A'), '0').err, '#N/A');
});

test('dates and times', () => {
  const d = (y, m, dd) => (Date.UTC(y, m - 1, dd) - Date.UTC(1899, 11, 30)) / 86400000;
  table([
    ['=DATE(2026;8;17)', 46251], ['=DATE(26;1;1)', d(1926, 1, 1)], ['=DATE(2026;13;1)', d(2027, 1, 1)],
    ['=DATE(2026;3;0)', d(2026, 2, 28)], ['=DATE("x";1;1)', '#NUM!'], ['=YEAR(46251.9)', 2026], ['=MONTH(46251)', 8],
    ['=DAY(46251)', 17], ['=WEEKDAY(46251)', 2], ['=HOUR(0.75)', 18], ['=MINUTE(0.5729166667)', 45],
    ['=SECOND(TIME(1;2;3))', 3], ['=TIME(25;0;0)', 1 / 24], ['=TIME(12;30;0)', 0.5208333333333334],
    ['=DAYS(46251.9;46250.1)', 1], ['=EDATE(DATE(2026;1;31);1)', d(2026, 2, 28)], ['=EDATE(DATE(2024;1;31);1)', d(2024, 2, 29)],
    ['=EDATE(DATE(2026;3;15);-14)', d(2025, 1, 15)], ['=EOMONTH(DATE(2026;2;10);0)', d(2026, 2, 28)],
    ['=EOMONTH(DATE(2026;2;10);-1)', d(2026, 1, 31)],
    ['=DATEDIF(DATE(2000;5;20);DATE(2026;5;19);"Y")', 25], ['=DATEDIF(DATE(2000;5;20);DATE(2026;5;19);"MD")', 29],
    ['=DATEDIF(DATE(2000;5;20);DATE(2026;5;19);"M")', 311], ['=DATEDIF(DATE(2000;5;20);DATE(2026;5;19);"ym")', 11],
    ['=DATEDIF(DATE(2000;5;20);DATE(2026;5;19);"D")', d(2026, 5, 19) - d(2000, 5, 20)],
    ['=DATEDIF(DATE(2000;5;20);DATE(2026;5;19);"YD")', 364], ['=DATEDIF(DATE(2000;5;20);DATE(2026;5;21);"YD")', 1],
    ['=DATEDIF(2;1;"D")', '#NUM!'], ['=DATEDIF(1;2;"W")', '#NUM!'],
    ['=NETWORKDAYS(DATE(2026;8;17);DATE(2026;8;23))', 5], ['=NETWORKDAYS(DATE(2026;8;23);DATE(2026;8;17))', -5],
    ['=NETWORKDAYS(DATE(2026;8;17);DATE(2026;8;23);A1:A2)', 4],
    ['=WORKDAY(DATE(2026;8;14);1)', d(2026, 8, 17)], ['=WORKDAY(DATE(2026;8;17);-1)', d(2026, 8, 14)],
    ['=WORKDAY(DATE(2026;8;14);2;A1)', d(2026, 8, 19)], ['=WORKDAY(1;1e9)', '#NUM!'],
    ['=WEEKNUM(DATE(2026;1;1))', 1], ['=WEEKNUM(DATE(2026;1;4))', 2], ['=WEEKNUM(DATE(2026;12;31))', 53],
    ['=HARIINI()-TODAY()', 0], ['=INT(NOW())=TODAY()', true], ['=YEAR(1e12)', '#NUM!'],
  ], { A1: String(d(2026, 8, 17)), A2: 'libur' });
});

const SALES = {
  A1: 'Beras', B1: '100', C1: '1',
  A2: 'makanan', B2: '200', C2: '2',
  A3: 'Minyak', B3: '300', C3: '1',
  A4: 'mak', B4: 'x', C4: '2',
  A5: '', B5: '50', C5: '1',
  A6: '150000', B6: '7', C6: '2',
};

test('criteria and conditional functions', () => {
  table([
    ['=SUMIF(A1:A6;"Mak*";B1:B6)', 200], ['=SUMIF(A1:A6;"?ak")', 0], ['=COUNTIF(A1:A6;"mak")', 1],
    ['=COUNTIF(A1:A6;"")', 1], ['=COUNTIF(A1:A6;"<>")', 5], ['=COUNTIF(A1:A6;">100000")', 1], ['=COUNTIF(B1:B6;">=100")', 3],
    ['=COUNTIF(A1:A6;"<>beras")', 5], ['=COUNTIF(A1:A6;"<>m*")', 3], ['=COUNTIF(C1:C6;2)', 3], ['=COUNTIF(C1:C6;"2")', 3],
    ['=COUNTIF(A1:A6;"<n")', 5], ['=COUNTIF(A1:A6;150000)', 1], ['=SUMIF(C1:C6;1;B1:B6)', 450], ['=SUMIF(B1:B6;">100")', 500],
    ['=AVERAGEIF(C1:C6;1;B1:B6)', 150], ['=AVERAGEIF(C1:C6;9;B1:B6)', '#DIV/0!'], ['=SUMIFS(B1:B6;C1:C6;2;A1:A6;"m*")', 200],
    ['=AVERAGEIFS(B1:B6;C1:C6;1)', 150], ['=AVERAGEIFS(B1:B6;C1:C6;7)', '#DIV/0!'], ['=COUNTIFS(C1:C6;2;B1:B6;">5")', 2],
    ['=COUNTIFS(C1:C6;1)', 3], ['=MAXIFS(B1:B6;C1:C6;1)', 300], ['=MINIFS(B1:B6;C1:C6;2)', 7], ['=MAXIFS(B1:B6;C1:C6;5)', 0],
    ['=SUMIFS(B1:B6;C1:C2;1)', 100], ['=SUMPRODUCT(B1:B3;C1:C3)', 800], ['=SUMPRODUCT(B1:B6;C1:C3)', 800],
    ['=SUMPRODUCT(B1:B6)', 657],
  ], SALES);
  // Wildcards: * any run, ? one character, no escape; a long pattern over a long text stays fast.
  const cases = [['a*c', 'abbbc', true], ['a?c', 'abc', true], ['a?c', 'ac', false], ['*', '', true], ['**a', 'ba', true],
    ['a*b*c', 'axxbyyc', true], ['a*b*c', 'axxbyy', false], ['?', 'é', true], ['a\\*', 'a\\xyz', true]];
  for (const [p, t, want] of cases) assert.equal(E.wildMatch(p, t), want, `${p} ~ ${t}`);
  // Patterns that make a backtracking regular expression run for ages finish here in one pass.
  assert.equal(E.wildMatch('*a'.repeat(500) + 'b', 'a'.repeat(20000)), false);
  assert.equal(E.crit('=*a*a*a*a*a*a*a*a*a*a*b')('a'.repeat(5000)), false);
});

const TABLE = { A2: 'Beras', B2: '12000', C2: 'kg', A3: 'Gula', B3: '15000', C3: '', A4: 'Minyak', B4: '20000', C4: 'l',
  E1: '10', E2: '20', E3: '30', G1: '10', H1: '20', I1: '30' };

test('lookups', () => {
  table([
    ['=VLOOKUP("beras";A2:C4;2;FALSE)', 12000], ['=VLOOKUP("gula";A2:C4;3;FALSE)', 0], ['=VLOOKUP(5;A2:C10;4;FALSE)', '#REF!'],
    ['=VLOOKUP(5;A2:C10;0;FALSE)', '#REF!'], ['=VLOOKUP("x";A2:C4;2;FALSE)', '#N/A'], ['=VLOOKUP(25;E1:E3;1;)', 20],
    ['=VLOOKUP(25;E1:E3;1)', 20], ['=VLOOKUP(5;E1:E3;1)', '#N/A'], ['=VLOOKUP(1/0;E1:E3;1)', '#DIV/0!'],
    ['=HLOOKUP(25;G1:I1;1)', 20], ['=HLOOKUP(30;G1:I1;1;FALSE)', 30], ['=XLOOKUP("MINYAK";A2:A4;B2:B4)', 20000],
    ['=XLOOKUP("x";A2:A4;B2:B4)', '#N/A'], ['=XLOOKUP("x";A2:A4;B2:B4;"-")', '-'], ['=XLOOKUP("x";A2:A4;B2:B4;)', 0],
    ['=XLOOKUP("gula";A2:A4;C2:C4)', 0], ['=INDEX(A2:C4;2;2)', 15000], ['=INDEX(A2:C4;2)', 'Gula'], ['=INDEX(G1:I1;3)', 30],
    ['=INDEX(A2:C4;0;0)', 'Beras'], ['=INDEX(A2:C4;4;1)', '#REF!'], ['=INDEX(A2:C4;2;3)', 0],
    ['=MATCH(25;E1:E3;1)', 2], ['=MATCH(25;E1:E3;0)', '#N/A'], ['=MATCH(25;E1:E3)', 2], ['=MATCH(20;G1:I1;0)', 2],
    ['=MATCH(25;E1:E3;-1)', 3], ['=MATCH(5;E1:E3;1)', '#N/A'], ['=MATCH("gula";A2:A4;0)', 2],
  ], TABLE);
});

test('finance', () => {
  table([
    ['=PMT(1%;12;-10000000)', 888487.887], ['=PMT(0;12;1200)', -100], ['=FV(0.05;10;-100)', 1257.78925],
    ['=FV(0;10;-100;-50)', 1050], ['=PV(0.05;10;-100)', 772.173493], ['=PV(0;2;-10;-5)', 25],
    ['=NPER(0.01;-100;1000)', 10.5886444], ['=NPER(0;-100;1000)', 10], ['=NPV(0.1;-1000;300;400;500)', -19.1243768],
    ['=IRR(A1:A4)', 0.0889633947], ['=IRR(A1:A4;0.2)', 0.0889633947], ['=PMT("x";1;1)', '#NUM!'], ['=FV(1/0;1;1)', '#NUM!'],
    ['=NPV(0.1;1/0)', '#DIV/0!'],
  ], { A1: '-1000', A2: '300', A3: '400', A4: '500' });
});
