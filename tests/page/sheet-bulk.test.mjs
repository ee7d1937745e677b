// "Ganti semua" and the border kinds change many cells in one loop. Each is checked against
// changing the cells one at a time through the recording history (as the commands did before):
// the workbook's JSON text must be the same, key order included, and so must the text after
// undo (which gives the workbook as it was) and after redo.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { openSheet, book } from './grid-helpers.mjs';

const env = useBrowser();

async function withSheet(wb, fn) {
  const page = await openPage(env.browser, env.server.url);
  try {
    await openSheet(page, wb);
    await fn(page);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
}

// The workbook's text now, after undo and after redo (by the keys on the grid); run(page) makes the
// change.
async function texts(page, run) {
  const text = () => page.evaluate(() => JSON.stringify(S.sheet));
  const before = await text();
  const steps = await page.evaluate(() => H.sheet.u.length);
  await run(page);
  const after = await text();
  assert.equal(await page.evaluate(() => H.sheet.u.length), steps + 1, 'one undo step');
  await page.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));
  await page.keyboard.press('Control+z');
  const undone = await text();
  await page.keyboard.press('Control+y');
  const redone = await text();
  return { before, after, undone, redone };
}

// Cells whose replacement removes them, empties them, makes numbers, dates and texts, keeps a
// note or a text format; a hidden row is not searched; the cells are given out of row order, and
// an undo must give back exactly the map the one-by-one change left.
const REPLACE = {
  '5,0': 'ab', '2,0': 'AB', '0,0': { v: 'ab', s: { b: 1 } }, '0,1': 'ab1.500', '1,1': { v: 'ab12,5', s: { nf: 'txt' } },
  '1,0': 'ab17/08/2026', '3,0': { v: 'abc', n: 'catatan' }, '3,1': { v: 'ab', n: 'catatan' }, '4,0': 'tanpa', '4,1': '1.5',
  '6,0': 'ab', '7,2': '=B2&"ab"', '8,0': 'xabyab', '9,0': { v: 'ab 50%', s: { c: '#ff0000' } }, '2,2': 'ab13:45',
};

for (const [name, q, rep, whole] of [['removing the text', 'ab', '', false], ['with a number', 'ab', '7', false],
  ['whole cells', 'ab', 'z', true]]) {
  test(`"Ganti semua" ${name} gives what replacing each cell on its own gives`, async () => {
    const cells = {};
    for (const [k, v] of Object.entries(REPLACE)) cells[k] = typeof v === 'object' ? v : { v };
    const wb = () => ({ sheets: [{ name: 'Lembar1', cells: structuredClone(cells), hr: { 6: 1 } }], active: 0 });
    let fast;
    await withSheet(wb(), async (page) => {
      fast = await texts(page, async (p) => {
        await p.keyboard.press('Control+h');
        await p.fill('#sq', q);
        await p.fill('#sr', rep);
        if (whole) await p.check('#swhole');
        await p.click('#sAll');
        await p.keyboard.press('Escape');
      });
    });
    let slow;
    await withSheet(wb(), async (page) => {
      slow = await texts(page, (p) => p.evaluate(({ q, rep, whole }) => {
        const o = { q, rep, cs: false, whole };
        const m = sfMatcher(o);
        const sh = cur();
        const hits = [];
        for (const k of Object.keys(sh.cells)) {
          const cell = sh.cells[k];
          const r = CKR(k), c = CKC(k);
          if (cellHasEntry(cell) && !hidR(sh, r) && !hidC(sh, c) && m.test(editTxt(cell))) hits.push([r, c, editTxt(cell)]);
        }
        hits.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
        pushHist();
        for (const [r, c, t] of hits) storeEntry(cur(), r, c, m.swap(t, rep));
        sheetChanged();
      }, { q, rep, whole }));
    });
    assert.notEqual(fast.after, fast.before, 'something was replaced');
    assert.equal(fast.after, slow.after);
    assert.deepEqual(JSON.parse(fast.undone), JSON.parse(fast.before));
    assert.equal(fast.undone, slow.undone);
    assert.equal(fast.redone, slow.redone);
    assert.deepEqual(JSON.parse(fast.redone), JSON.parse(fast.after));
  });
}

// Neighbours all around the selection B2:E6, cells without style, with shared and own styles,
// legacy all-thin marks, partial sides, entries and notes.
function borderBook() {
  const shared = { bo: { b: 2 }, bg: '#ffff00' };
  const cells = {};
  for (let r = 0; r <= 7; r++) {
    for (let c = 0; c <= 6; c++) {
      const i = r * 7 + c;
      if (i % 5 === 0) continue;
      const cell = { v: i % 3 ? String(i) : '' };
      if (i % 4 === 1) cell.s = shared;
      else if (i % 4 === 2) cell.s = { bd: 1, b: 1 };
      else if (i % 7 === 3) cell.s = { bo: { t: 1, r: 3 } };
      else if (i % 6 === 0) cell.s = { bo: { t: 1, b: 1, l: 1, r: 1 } };
      if (i % 9 === 4) cell.n = 'catatan';
      if (!cell.s && !cell.n && cell.v === '') continue;
      cells[r + ',' + c] = cell;
    }
  }
  return { sheets: [{ name: 'Lembar1', cells }], active: 0 };
}

// The change of one cell as the border command made it before, through the recording proxy.
function oneByOne(kind) {
  const bdEditOld = (sh, raw, k, f, e) => {
    const had = raw[k];
    const s0 = (had && had.s) || null;
    const old = s0 && s0.bo ? s0.bo : s0 && s0.bd ? BD_ALL : null;
    const bo = old ? { t: old.t | 0, b: old.b | 0, l: old.l | 0, r: old.r | 0 } : { t: 0, b: 0, l: 0, r: 0 };
    f(bo, e);
    if (old && !s0.bd && bo.t === (old.t | 0) && bo.b === (old.b | 0) && bo.l === (old.l | 0) && bo.r === (old.r | 0) &&
        Object.keys(old).length === (bo.t ? 1 : 0) + (bo.b ? 1 : 0) + (bo.l ? 1 : 0) + (bo.r ? 1 : 0)) return;
    if (!old && !bo.t && !bo.b && !bo.l && !bo.r) return;
    const next = {};
    for (const side of ['t', 'b', 'l', 'r']) if (bo[side]) next[side] = bo[side];
    const s = s0 ? { ...s0 } : {};
    delete s.bd;
    if (bo.t || bo.b || bo.l || bo.r) s.bo = next;
    else delete s.bo;
    const cell = had ? { ...had } : { v: '' };
    if (styleEmpty(s)) delete cell.s;
    else cell.s = s;
    if (!cellHasEntry(cell) && !cell.s && !cell.n) {
      if (had) delete sh.cells[k];
      return;
    }
    sh.cells[k] = cell;
  };
  const n = norm();
  pushHist();
  const sh = cur();
  const raw = histRaw(sh.cells);
  const e = {};
  for (let r = n.r1; r <= n.r2; r++) {
    for (let c = n.c1; c <= n.c2; c++) {
      Object.assign(e, { T: r === n.r1, B: r === n.r2, L: c === n.c1, R: c === n.c2 });
      bdEditOld(sh, raw, CK(r, c), BDRULE[kind], e);
    }
  }
  if (kind === 'none') {
    const clear = (r, c, side) => bdEditOld(sh, raw, CK(r, c), (bo) => { bo[side] = 0; }, null);
    for (let c = n.c1; c <= n.c2; c++) { clear(n.r1 - 1, c, 'b'); clear(n.r2 + 1, c, 't'); }
    for (let r = n.r1; r <= n.r2; r++) { clear(r, n.c1 - 1, 'r'); clear(r, n.c2 + 1, 'l'); }
  }
  sheetRestyled();
}

test('every border kind gives what changing each cell on its own gives', async () => {
  const kinds = await (async () => {
    let list;
    await withSheet(book({}), async (page) => { list = await page.evaluate(() => BDLIST.map((x) => [x[0], x[1]])); });
    return list;
  })();
  assert.equal(kinds.length, 17);
  const page = await openPage(env.browser, env.server.url);
  try {
    for (const [kind, label] of kinds) {
      await openSheet(page, borderBook());
      await page.evaluate(() => { SEL = { r1: 1, c1: 1, r2: 5, c2: 4 }; A = { r: 1, c: 1 }; renderSel(); });
      const fast = await texts(page, async (p) => {
        await p.click('#tb-sheet [data-c="bdMenu"]');
        await p.click(`.menu .mi:has(.ml:text-is("${label}"))`);
      });
      await openSheet(page, borderBook());
      await page.evaluate(() => { SEL = { r1: 1, c1: 1, r2: 5, c2: 4 }; A = { r: 1, c: 1 }; renderSel(); });
      const slow = await texts(page, (p) => p.evaluate(oneByOne, kind));
      assert.notEqual(fast.after, fast.before, kind + ' changed something');
      assert.equal(fast.after, slow.after, kind);
      assert.deepEqual(JSON.parse(fast.undone), JSON.parse(fast.before), kind + ' undone');
      assert.equal(fast.undone, slow.undone, kind + ' undone');
      assert.equal(fast.redone, slow.redone, kind + ' redone');
    }
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// Large changes drop the cached auto-save text of the cell map instead of marking each cell; the
// page tests compare every auto-save text with a full serialisation, so a wrong text fails here.
test('the auto-save text stays right after large replaces, border changes and their undo', async () => {
  const cells = {};
  for (let r = 0; r < 3000; r++) cells[r + ',0'] = { v: 'x' + r };
  await withSheet({ sheets: [{ name: 'Lembar1', cells, rows: 4000 }], active: 0 }, async (page) => {
    const saved = () => page.waitForTimeout(1200);
    const text = () => page.evaluate(() => JSON.stringify(S.sheet));
    await saved();
    await page.keyboard.press('Control+h');
    await page.fill('#sq', 'x');
    await page.fill('#sr', 'y');
    await page.click('#sAll');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => cur().cells[CK(2999, 0)].v), 'y2999');
    await saved();
    await page.evaluate(() => { SEL = { r1: 0, c1: 0, r2: 2999, c2: 1 }; A = { r: 0, c: 0 }; renderSel(); });
    await page.click('#tb-sheet [data-c="bdLast"]');
    assert.deepEqual(await page.evaluate(() => cur().cells[CK(2999, 1)]), { v: '', s: { bo: { t: 1, b: 1, l: 1, r: 1 } } });
    const after = await text();
    await saved();
    await page.keyboard.press('Control+z');
    await saved();
    await page.keyboard.press('Control+z');
    assert.equal(await page.evaluate(() => cur().cells[CK(2999, 0)].v), 'x2999');
    await saved();
    await page.keyboard.press('Control+y');
    await page.keyboard.press('Control+y');
    assert.deepEqual(JSON.parse(await text()), JSON.parse(after));
    await saved();
    // Small changes mark their cells one by one.
    await page.keyboard.press('Control+h');
    await page.fill('#sq', 'y299');
    await page.fill('#sr', '');
    await page.click('#sAll');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.getElementById('sInfo').textContent), '11 diganti');
    await saved();
    await page.evaluate(() => { SEL = { r1: 5, c1: 2, r2: 7, c2: 2 }; A = { r: 5, c: 2 }; renderSel(); });
    await page.click('#tb-sheet [data-c="bdLast"]');
    await saved();
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    await saved();
  });
});
