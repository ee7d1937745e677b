// Coercions, typed input, editor text and display by number format.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadEngine, plain, show } from '../fixtures/sheet/engine.mjs';

const { E } = loadEngine();

test('lit reads stored text', () => {
  const cases = [['12', 12], [' -1.5 ', -1.5], ['.5', 0.5], ['1e3', 1000], ['12.5%', 0.125], ['-3%', -0.03],
    ['007', '007'], ['-01', '-01'], ['0.125', 0.125], ['0', 0], ['TRUE', true], ['benar', true], ['Salah', false],
    ['false', false], ['1,5', '1,5'], ['1.500.000', '1.500.000'], ['abc', 'abc'], [' x ', ' x '], ['', ''],
    ['1e999', '1e999'], ['5.', '5.']];
  for (const [raw, want] of cases) assert.equal(E.lit(raw), want, JSON.stringify(raw));
  assert.equal(E.lit(5), 5);
  assert.equal(E.lit(null), null);
});

test('num, str, truthy and fmtG', () => {
  const R = (rows) => ({ rng: rows });
  const numCases = [[null, 0], ['', 0], [true, 1], [false, 0], ['2.5', 2.5], ['abc', '#VALUE!'], [' ', '#VALUE!'],
    [R([[4, 5]]), 4], [R([]), 0], [E.ERR('#N/A'), '#N/A']];
  for (const [v, want] of numCases) assert.equal(show(E.num(v)), want, JSON.stringify(v));
  const strCases = [[null, ''], [true, 'TRUE'], [0.1 + 0.2, '0.3'], [1e21, '1000000000000000000000'], [-1.5e22, '-15000000000000000000000'], [E.ERR('#REF!'), '#REF!'],
    ['x', 'x'], [-0, '0'], [1 / 3, '0.333333333333'], [R([['a']]), 'a']];
  for (const [v, want] of strCases) assert.equal(E.str(v), want, String(v));
  const truthCases = [['0', true], ['', false], ['false', false], ['FALSE', false], ['salah', true], [0, false],
    [2, true], [null, false], [true, true]];
  for (const [v, want] of truthCases) assert.equal(E.truthy(v), want, JSON.stringify(v));
  assert.equal(E.fmtG(1234567), '1234567');
  assert.equal(E.fmtG(2.5), '2.5');
});

test('cmpv orders numbers below texts and texts ignoring case', () => {
  const sign = (x) => Math.sign(x);
  const cases = [[1, 2, -1], [2, 1, 1], [1, 1, 0], ['a', 'B', -1], ['Beras', 'beras', 0], [5, 'a', -1],
    ['a', 5, 1], [true, false, 1], [true, true, 0], [null, '', 0], [null, 0, 0], [null, 'a', -1], [5, true, -1],
    [true, 'x', -1], [true, 'a', 1]];
  for (const [a, b, want] of cases) assert.equal(sign(E.cmpv(a, b)), want, JSON.stringify([a, b]));
});

test('normInput recognises Indonesian numbers, money, percentages, dates and times', () => {
  const cases = [
    ['1.500', '1500', 'n0'], ['2.500.000', '2500000', 'n0'], ['1.234,56', '1234.56', 'n2'], ['1,5', '1.5'],
    ['12.5', '12.5'], ['Rp 150.000', '150000', 'rp'], ['rp.150.000', '150000', 'rp'], ['-Rp 2.000', '-2000', 'rp'],
    ['12,5%', '12.5%', 'pct'], ['+7', '7'], ['- 3', '-3'], ['007', '007'],
    // A leading 0 is never a thousands group.
    ['0.125', '0.125'], ['0.500', '0.500'], ['-0.250', '-0.250'], ['0,5', '0.5'],
    ['17/08/2026', '46251', 'date'], ['17-8-26', '46251', 'date'], ['17.08.2026', '46251', 'date'],
    ['2026-08-17', '46251', 'date'], ['17 Agustus 2026', '46251', 'dlong'], ['17 Aug 2026', '46251', 'dlong'],
    ['1 mei 2025', '45778', 'dlong'], ['1/1/49', '54424', 'date'], ['1/1/50', '18264', 'date'],
    ['31/02/2026', '31/02/2026'], ['17 Foo 2026', '17 Foo 2026'], ['13:45', '0.5729166667', 'time'],
    ['7:05:30', '0.2954861111', 'time'], ['24:00', '24:00'], ['12:60', '12:60'],
    // Suffix words are not part of the number forms: such entries stay text.
    ['1,5 rb', '1,5 rb'], ['2 jt', '2 jt'], ['1.50.000', '1.50.000'], ['abc', 'abc'],
    ['=SUM(1)', '=SUM(1)'], ['  ', '  '],
  ];
  for (const [input, v, nf] of cases) {
    assert.deepEqual(plain(E.normInput(input)), nf ? { v, nf } : { v }, input);
  }
  // What is stored reads back as the number meant.
  for (const [input, want] of [['0.125', 0.125], ['-0.250', -0.25], ['12,5%', 0.125], ['1.234,56', 1234.56]]) {
    assert.equal(E.lit(E.normInput(input).v), want, input);
  }
});

test('parseDateInput refuses dates that do not exist', () => {
  const cases = [['29/02/2024', 45351], ['29/02/2026', null], ['31/04/2026', null], ['0/1/2026', null],
    ['1/13/2026', null], ['2026-02-30', null], ['17 Agt 2026', null], ['17 agu 2026', 46251], ['17 Des 2026', 46373], ['17 Dec 2026', 46373],
    ['x', null], ['17/08/202', null]];
  for (const [t, want] of cases) assert.equal(E.parseDateInput(t), want, t);
});

test('editTxt shows the decimal comma', () => {
  const cases = [[{ v: '1.5' }, '1,5'], [{ v: '-0.25' }, '-0,25'], [{ v: '12.5%' }, '12,5%'], [{ v: '1500' }, '1500'],
    [{ v: '=A1*1.5' }, '=A1*1.5'], [{ v: 'v1.2' }, 'v1.2'], [null, '']];
  for (const [cell, want] of cases) assert.equal(E.editTxt(cell), want, JSON.stringify(cell));
  assert.deepEqual(plain(E.normInput(E.editTxt({ v: '1.5' }))), { v: '1.5' });
});

test('disp shows every number format and value kind', () => {
  const cases = [
    [1234567.4, 'n0', '1.234.567'], [1234567, 'n2', '1.234.567,00'], [-0.005, 'n2', '-0,01'],
    [150000, 'rp', 'Rp 150.000'], [-150000, 'rp', '-Rp 150.000'], [0.125, 'pct', '12,5%'], [1, 'pct', '100%'],
    [46251, 'date', '17/08/2026'], [46251.75, 'dlong', '17 Agustus 2026'], [0.5729166667, 'time', '13:45'],
    [1.9999999, 'time', '00:00'], [1.5, undefined, '1,5'], [0.1 + 0.2, undefined, '0,3'], [1234567, undefined, '1234567'],
    [true, undefined, 'TRUE'], [false, 'n0', 'FALSE'], [null, 'n0', ''], ['teks', 'n2', 'teks'],
    [1e20, 'date', '100000000000000000000'],
  ];
  for (const [v, nf, want] of cases) assert.equal(E.disp(v, nf), want, `${v} ${nf}`);
  assert.equal(E.disp(E.ERR('#DIV/0!')), '#DIV/0!');
  // Date functions show as dates unless the cell has a format.
  assert.equal(E.disp(46251, undefined, '=TODAY()'), '17/08/2026');
  assert.equal(E.disp(46251, undefined, '= hariini()'), '17/08/2026');
  assert.equal(E.disp(46251, 'n0', '=TODAY()'), '46.251');
  assert.equal(E.disp(46251, undefined, '=SUM(1)'), '46251');
});

test('serials: 30 December 1899 is 0, local calendar fields count as UTC', () => {
  assert.equal(E.fromSerial(0).toISOString(), '1899-12-30T00:00:00.000Z');
  assert.equal(E.fromSerial(45658).toISOString(), '2025-01-01T00:00:00.000Z');
  assert.equal(E.serial(new Date(2025, 0, 1, 18, 0, 0), false), 45658.75);
  assert.equal(E.serial(new Date(2025, 0, 1, 18, 0, 0), true), 45658);
});

test('serials do not shift with the time zone or daylight saving', () => {
  const saved = process.env.TZ;
  try {
    for (const tz of ['UTC', 'Asia/Jakarta', 'Europe/Berlin', 'America/New_York', 'Australia/Lord_Howe', 'America/Santiago']) {
      process.env.TZ = tz;
      let prev = E.serial(new Date(2025, 11, 31), true);
      for (let day = 1; day <= 365; day++) {
        const d = new Date(2026, 0, day);
        const s = E.serial(d, true);
        assert.equal(s, prev + 1, `${tz} day ${day}`);
        prev = s;
        // Hours outside any daylight-saving gap come through as the fraction of the day.
        assert.equal(E.serial(new Date(2026, 0, day, 18, 30, 15), false), s + (18 * 3600 + 30 * 60 + 15) / 86400);
      }
      assert.equal(E.normInput('17/08/2026').v, '46251', tz);
      assert.equal(E.disp(46251, 'date'), '17/08/2026', tz);
      const today = E.FN.TODAY([]);
      const now = new Date();
      assert.equal(today, E.serial(now, true), tz);
      assert.equal(E.disp(today, 'date'), [now.getDate(), now.getMonth() + 1].map((n) => String(n).padStart(2, '0')).join('/') + '/' + now.getFullYear());
    }
  } finally {
    if (saved === undefined) delete process.env.TZ; else process.env.TZ = saved;
  }
});
