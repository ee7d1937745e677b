// A sample of formulas checked against an independent spreadsheet program: LibreOffice Calc,
// headless, recalculates an .xlsx written here (data, formulas in .xlsx form, no cached values).
// Where our rules differ from it by design, the second table records both answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { loadEngine, show } from '../fixtures/sheet/engine.mjs';
import { ROOT } from './harness.mjs';
import { loProfile } from '../fixtures/office-profile.mjs';

const XLSX = createRequire(import.meta.url)(join(ROOT, 'node_modules', 'xlsx'));
const SOFFICE = ['/usr/bin/soffice', '/usr/bin/libreoffice'].find((p) => existsSync(p));

const DATA = {
  A1: '10', A2: '20', A3: '30', A4: 'abc', A6: 'TRUE',
  B1: 'Beras', B2: 'makanan', B3: 'Minyak', B4: 'mak', B5: 'Gula', B6: '150000',
  C1: '100', C2: '200', C3: '300', C4: 'x', C5: '50', C6: '7',
  D1: '46251', D2: '45658', D3: '36666', D4: '0.75', D5: '-1000', D6: '300',
  E1: '400', E2: '500', E3: '2', E4: '2', E5: '3', E6: '3',
  F1: '-1000', F2: '300', F3: '400', F4: '500',
};

const SAME = [
  '=SUM(A1:A5)', '=AVERAGE(A1:A5)', '=COUNT(A1:A5)', '=COUNTA(A1:A6)', '=COUNTBLANK(A1:A6)', '=MIN(C1:C6)',
  '=MAX(C1:C6)', '=PRODUCT(E3:E6)', '=MEDIAN(E3:E6)', '=STDEV(E3:E6)', '=STDEVP(E3:E6)', '=VAR(E3:E6)', '=VARP(E3:E6)',
  '=MODE(E3:E6)', '=LARGE(C1:C6;2)', '=SMALL(C1:C6;2)', '=RANK(20;A1:A3)', '=RANK(20;A1:A3;1)', '=SUM("abc")',
  '=ROUND(2.5;0)', '=ROUND(-2.5;0)', '=ROUND(1234.5;-2)', '=ROUNDUP(1.2;0)', '=ROUNDDOWN(-1.99;0)', '=TRUNC(-1.7)',
  '=INT(-1.5)', '=CEILING(4.1;0.5)', '=FLOOR(4.9;2)', '=MROUND(7;2)', '=EVEN(1.5)', '=ODD(2)', '=ABS(-3)', '=SIGN(-2)',
  '=SQRT(16)', '=POWER(2;10)', '=EXP(1)', '=LN(10)', '=LOG10(1000)', '=MOD(-3;2)', '=MOD(3;-2)', '=QUOTIENT(-7;2)',
  '=PI()', '=ISEVEN(4)', '=ISODD(3)',
  '=AND(1;TRUE)', '=OR(0;FALSE)', '=NOT(0)', '=SWITCH(2;1;"a";2;"b")', '=CHOOSE(2;"a";"b")', '=IF(A1>5;"y";"n")',
  '=IFERROR(1/0;"x")', '=IFNA(NA();1)', '=IFS(0;1;2>1;"b")',
  '=LEN("halo")', '=UPPER("abc")', '=LOWER("ABC")', '=PROPER("hALO dunia")', '=TRIM("  a   b  ")', '=LEFT("abc";2)',
  '=RIGHT("abc";2)', '=MID("abcdef";2;3)', '=CONCATENATE("a";1.5)', '=CONCAT("a";A1:A3)', '=TEXTJOIN("-";TRUE;"a";"";"b")',
  '=SUBSTITUTE("a-b-c";"-";"/")', '=REPT("ab";3)', '=FIND("c";"abcabc")', '=FIND("B";"abc")', '=SEARCH("B";"abc")',
  '=CHAR(65)', '=CODE("A")', '=EXACT("a";"A")', '=REPLACE("abcdef";2;3;"X")', '=CLEAN("a"&CHAR(9)&"b")',
  '=ISBLANK(A5)', '=ISNUMBER(A1)', '=ISTEXT(A4)', '=ISERROR(1/0)', '=NA()',
  '=DATE(2026;8;17)', '=DATE(2026;13;1)', '=YEAR(D1)', '=MONTH(D1)', '=DAY(D1)', '=WEEKDAY(D1)', '=HOUR(D4)',
  '=MINUTE(0.5729166667)', '=SECOND(TIME(1;2;3))', '=TIME(12;30;0)', '=DAYS(D1;D2)', '=EDATE(DATE(2026;1;31);1)',
  '=EOMONTH(DATE(2026;2;10);0)', '=DATEDIF(DATE(2000;5;20);DATE(2026;5;19);"Y")',
  '=DATEDIF(DATE(2000;5;20);DATE(2026;5;19);"M")', '=DATEDIF(DATE(2000;5;20);DATE(2026;5;19);"MD")',
  '=DATEDIF(DATE(2000;5;20);DATE(2026;5;19);"YM")', '=DATEDIF(DATE(2000;5;20);DATE(2026;5;19);"D")',
  '=NETWORKDAYS(DATE(2026;8;17);DATE(2026;8;23))', '=WORKDAY(DATE(2026;8;14);1)', '=WEEKNUM(DATE(2026;5;19))',
  '=SUMIF(B1:B6;"Mak*";C1:C6)', '=COUNTIF(B1:B6;"mak")', '=COUNTIF(C1:C6;">=100")', '=COUNTIF(B1:B6;"<>")',
  '=SUMIFS(C1:C6;E1:E6;2)', '=AVERAGEIF(E1:E6;3;C1:C6)', '=COUNTIFS(E1:E6;">2";C1:C6;">10")', '=MAXIFS(C1:C6;E1:E6;3)',
  '=MINIFS(C1:C6;E1:E6;2)', '=SUMPRODUCT(C1:C3;E1:E3)',
  '=VLOOKUP("minyak";B1:C6;2;FALSE)', '=VLOOKUP(25;A1:A3;1)', '=VLOOKUP("x";B1:C6;2;FALSE)', '=HLOOKUP(2;E3:E6;1)',
  '=INDEX(B1:C6;2;2)', '=MATCH(25;A1:A3;1)', '=MATCH(25;A1:A3;0)', '=MATCH("gula";B1:B6;0)',
  '=FV(0.05;10;-100)', '=PV(0.05;10;-100)', '=NPER(0.01;-100;1000)', '=NPV(0.1;-1000;300;400;500)', '=IRR(F1:F4)',
  '=PMT(1%;12;-10000000)',
  '=-2^2', '=2^3^2', '=50%', '="a"&1.5', '=1/0', '="a"+1', '="a"="A"', '=1<"a"', '=JUMLAH(1;2)', '=JIKA(BENAR;1;2)',
  '=FOO(1)', '=VALUE("1,5")', '=VALUE("1.5")', '=0^-1',
];

// Our answer first, then the independent program's, where the rules differ on purpose.
const DIFFER = [
  ['=SUM(A1:A6)', 60, 'booleans in ranges are not numbers here (A6 holds TRUE)'],
  ['=COUNT(A1:A6)', 3, 'booleans in ranges are not numbers here'],
  ['=CONCATENATE("a";TRUE)', 'aTRUE', 'a boolean joins as TRUE'],
  ['=SQRT(-1)', '#NUM!', 'domain errors are #NUM!'],
  ['=LN(0)', '#NUM!', 'domain errors are #NUM!'],
  ['=WEEKNUM(DATE(2026;12;31))', 53, 'weeks start on Sunday, counted from 1 January'],
  ['=IF("0";1;2)', 1, 'the text "0" is true here, as any non-empty text other than FALSE'],
  ['=AND("x")', true, 'text arguments count by truth here'],
  ['=TEXT(0.256;"0.0%")', '25,6%', 'TEXT follows the Indonesian locale'],
  ['=TEXT(1234.5;"#,##0")', '1.235', 'TEXT follows the Indonesian locale'],
  ['=DATE(26;1;1)', -1, 'years 0 to 99 are 1900 + year'],
  ['=(-8)^(1/3)', '#NUM!', 'no odd roots of negative numbers'],
  ['=ROUNDUP(1.0000000001;0)', 1, 'rounding allows 1e-9 of noise'],
  ['=CHOOSE(1.5;"a";"b")', '#VALUE!', 'a fractional index is refused'],
  ['=TERBILANG(21)', 'dua puluh satu', 'our own function'],
];

const ourDate26 = (Date.UTC(1926, 0, 1) - Date.UTC(1899, 11, 30)) / 86400000;


function cellFor(v) {
  if (typeof v === 'number') return { t: 'n', v };
  if (typeof v === 'boolean') return { t: 'b', v };
  return { t: 's', v: String(v) };
}

function theirs(c) {
  if (!c) return null;
  if (c.t === 'e') return c.w;
  if (c.t === 'n') return Number(c.v.toPrecision(9));
  return c.v;
}

function close(a, b) {
  if (typeof a === 'number' && typeof b === 'number') return Math.abs(a - b) <= 1e-8 * Math.max(1, Math.abs(a));
  return a === b;
}

test('formulas agree with LibreOffice Calc, except where our rules differ by design', { skip: SOFFICE ? false : 'LibreOffice (soffice) is not installed' }, (t) => {
  const { E, book, val } = loadEngine();
  const all = [...SAME, ...DIFFER.map((d) => d[0])];
  const cells = { ...DATA };
  all.forEach((f, i) => { cells['H' + (i + 1)] = f; });
  book(cells);
  const ours = all.map((_, i) => show(val('H' + (i + 1))));

  const ws = {};
  for (const [a1, v] of Object.entries(DATA)) ws[a1] = cellFor(E.lit(v));
  all.forEach((f, i) => { ws['H' + (i + 1)] = { t: 'n', f: E.toExcelF(f.slice(1)) }; });
  ws['!ref'] = 'A1:H' + all.length;
  const dir = mkdtempSync(join(tmpdir(), 'dovira-calc-'));
  try {
    XLSX.writeFile({ SheetNames: ['Lembar1'], Sheets: { Lembar1: ws } }, join(dir, 'in.xlsx'));
    execFileSync(SOFFICE, [loProfile(join(dir, 'profile')), '--headless', '--convert-to', 'xlsx',
      '--outdir', join(dir, 'out'), join(dir, 'in.xlsx')], { stdio: 'pipe', timeout: 900000 });
    const back = XLSX.readFile(join(dir, 'out', 'in.xlsx')).Sheets.Lembar1;
    const lo = all.map((_, i) => theirs(back['H' + (i + 1)]));
    const bad = [];
    SAME.forEach((f, i) => { if (!close(ours[i], lo[i])) bad.push(`${f}: ours ${ours[i]}, LibreOffice ${lo[i]}`); });
    assert.deepEqual(bad, []);
    DIFFER.forEach(([f, want, why], k) => {
      const i = SAME.length + k;
      assert.ok(close(ours[i], want === -1 ? ourDate26 : want), `${f}: ours ${ours[i]}`);
      assert.ok(!close(ours[i], lo[i]), `${f} no longer differs: both ${lo[i]}`);
      t.diagnostic(`${f}: ours ${ours[i]}, LibreOffice ${lo[i]} (${why})`);
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
