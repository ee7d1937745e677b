// The workbook repair applied to stored work items and project files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadEngine, plain } from '../fixtures/sheet/engine.mjs';

const { E } = loadEngine();
const san = (wb) => plain(E.sanitizeSheet(wb));
const PNG = 'data:image/png;base64,iVBORw0KGgo=';

test('workbook limits', () => {
  const many = Array.from({ length: 150 }, (_, i) => ({ name: 'S' + i }));
  const wb = san({ file: '/x.xlsx', title: 'x'.repeat(300), sheets: many, active: 120.6, nogrid: true });
  assert.equal(wb.sheets.length, 100);
  assert.equal(wb.title.length, 200);
  assert.equal(wb.active, 99);
  assert.equal(wb.file, '/x.xlsx');
  assert.equal(wb.nogrid, undefined);
  for (const bad of [null, 'x', [], { sheets: [] }, { sheets: 'no' }]) {
    const w = san(bad);
    assert.deepEqual(w.sheets.map((s) => s.name), ['Lembar1'], JSON.stringify(bad));
    assert.equal(w.active, 0);
    assert.deepEqual(w.sheets[0], plain(E.newSheet('Lembar1')));
  }
  const w2 = san({ file: 'f'.repeat(5000), sheets: [{}], active: -3, nogrid: 1 });
  assert.equal(w2.file, undefined);
  assert.equal(w2.active, 0);
  assert.equal(w2.nogrid, 1);
});

test('sheet fields are repaired or dropped', () => {
  const wb = san({ sheets: [
    { name: 'a[b]:c*?/\\' + 'x'.repeat(40), rows: 50, cols: 5000, colW: { 1: 5, 2: 9999, x: 50, 3: 'abc' }, rowH: { 0: 1000 },
      hr: { 1: true, 2: 0, q: 1 }, hc: { 3: 'yes' }, frz: { r: 500, c: 2.4 },
      merges: [[0, 0, 1, 1], [0, 0, 1000, 0], [2, 2, 1, 3], [0, 0, 999, 99], [-1, 0, 0, 0], [0, 0, 0]],
      af: { r: 0, c1: 2, c2: 1 }, cf: [{ r: [0, 0, 5, 5], t: 'gt', a: 5, st: { bg: '#fff', c: 'red', b: 2 } },
        { r: [0, 0, 5, 5], t: 'evil', a: '1' }, { r: [5, 0, 0, 5], t: 'lt' }],
      dv: [{ r: [0, 0, 0, 0], l: [1, 'x'.repeat(300)] }, { r: [0, 0, 0, 0], l: 'no' }],
      ps: { sz: 'A3', or: 'l', fit: 'q', rep: 99, grid: 'y', mt: -5, mb: 100, ml: 'x', mr: 12.5 } },
    'not an object',
    { name: '', rows: 200000, frz: { r: 0, c: 0 }, af: { r: 1, c1: 0, c2: 2, crit: { 0: ['a', 5], x: ['b'], 1: 'no' } } },
  ] });
  const [a, b, c] = wb.sheets;
  assert.equal(a.name, 'abc' + 'x'.repeat(28));
  assert.equal(a.rows, 1000);
  assert.equal(a.cols, 1000);
  assert.deepEqual(a.colW, { 1: 20, 2: 2000, 3: 100 });
  assert.deepEqual(a.rowH, { 0: 800 });
  assert.deepEqual(a.hr, { 1: 1 });
  assert.deepEqual(a.hc, { 3: 1 });
  assert.deepEqual(a.frz, { r: 200, c: 2 });
  assert.deepEqual(a.merges, [[0, 0, 1, 1], [0, 0, 999, 99]]);
  assert.equal(a.af, null);
  assert.deepEqual(a.cf, [{ r: [0, 0, 5, 5], t: 'gt', a: '5', b: '', st: { bg: '#fff', b: 1 } }]);
  assert.deepEqual(a.dv, [{ r: [0, 0, 0, 0], l: ['1', 'x'.repeat(200)] }]);
  // Margins keep the tenths of a millimetre the page setup stores.
  assert.deepEqual(a.ps, { sz: 'A4', or: 'l', fit: '', rep: 50, grid: 1, ctr: 0, mt: 0, mb: 80, ml: 18, mr: 12.5 });
  assert.equal(b.name, 'Lembar2');
  assert.equal(c.name, 'Lembar3');
  assert.equal(c.rows, 100000);
  assert.equal(c.frz, null);
  assert.deepEqual(c.af, { r: 1, c1: 0, c2: 2, crit: { 0: ['a', '5'] } });
});

test('cells and styles', () => {
  const wb = san({ sheets: [{ cells: {
    '0,0': { v: 5, s: { b: true, i: 0, c: '#12345', bg: 'url(x)', al: 'middle', va: 'top', nf: 'evil', fs: 1000, ff: 'Comic<b>' } },
    '1,0': { v: null, s: { bd: 1 } },
    '2,0': { v: 'x', s: { bo: { t: 2, b: 9, l: '1' }, fs: 'big', ff: 'DejaVu Sans-Bold 2.0' }, n: 'n'.repeat(6000) },
    '3,0': { s: { b: 0 }, n: '' },
    'A1': { v: '1' }, '__proto__': { v: 'x' }, '1, 2': { v: 'y' }, '4,0': 'junk',
  } }] });
  const cells = wb.sheets[0].cells;
  assert.deepEqual(Object.keys(cells).map((k) => E.cellKeyText(k)), ['0,0', '1,0', '2,0', '3,0', '4,0']);
  // A five-digit colour is no colour an engine draws: dropped.
  assert.deepEqual(cells[E.CK(0, 0)], { v: '5', s: { b: 1, va: 'top', fs: 409 } });
  assert.deepEqual(cells[E.CK(1, 0)], { v: '', s: { bo: { t: 1, b: 1, l: 1, r: 1 } } });
  assert.deepEqual(cells[E.CK(2, 0)].s, { bo: { t: 2 }, fs: 11, ff: 'DejaVu Sans-Bold 2.0' });
  assert.equal(cells[E.CK(2, 0)].n.length, 5000);
  assert.deepEqual(cells[E.CK(3, 0)], { v: '' });
  assert.deepEqual(cells[E.CK(4, 0)], { v: '' });
  // A stored "__proto__" key is dropped, never assigned (which would swap the map's prototype).
  const fromJson = E.sanitizeSheet({ sheets: [{ cells: JSON.parse('{"__proto__": {"v": "x"}}') }] }).sheets[0].cells;
  assert.equal(Object.keys(fromJson).length, 0);
  assert.equal(fromJson.v, undefined);
});

test('pictures and charts', () => {
  const wb = san({ sheets: [{ imgs: [
    { id: 'a b!c', src: PNG, r: -5, c: 5000, dx: 10.6, w: 2, h: 99999,
      ch: { R: { si: 500, r1: 1.4, c1: -1, r2: 3, c2: 2 }, type: 'pie', title: 5, by: 'x', xt: 'X', sig: 'old', extra: 1 } },
    { src: 'data:image/svg+xml;base64,PHN2Zz4=' }, { src: 'javascript:alert(1)' }, { src: PNG.replace('png', 'PNG'), ch: { R: 1 } },
    { id: '', src: PNG, ch: { R: {}, type: 'donut', sn: ['', 'B'] } },
  ] }] });
  const im = wb.sheets[0].imgs;
  assert.equal(im.length, 3);
  assert.deepEqual(im[0], { id: 'abc', src: PNG, r: 0, c: 999, dx: 11, dy: 0, w: 8, h: 5000,
    ch: { R: { si: 199, r1: 1, c1: 0, r2: 3, c2: 2 }, type: 'pie', xt: 'X', yt: '', title: '5', by: 'col', sig: '' } });
  assert.equal(im[1].ch, undefined);
  assert.match(im[2].id, /^[a-z0-9]{1,7}$/);
  assert.deepEqual(im[2].ch.sn, [null, 'B']);
  assert.equal(im[2].ch.type, 'bar');
});
