// The auto-save text is rebuilt only where a change landed, yet stays byte for byte the text of a
// full JSON.stringify: random edit sequences over workbooks and decks (cells, fill, paste, styles,
// rows and columns inserted and deleted, sorting, sheets added, copied and removed, undo and redo,
// slides and pictures), in browser mode and as deltas to the shell. Also the browser's storage
// limit: one plain message, the last stored state kept.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';
import { openSheet, typeIn } from './grid-helpers.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

// Comparisons are made by the test itself, so the page's own check is off.
const open = (setup) => openPage(browser, server.url, { ...pageSetup(setup), saveCheck: false });

// Runs in the page: random edits through the editors' own operations; after every few the
// auto-save text (full form and delta form) is compared with JSON.stringify of the same value in
// its stored form (cell maps under "row,column" keys).
async function runEdits(seed, steps) {
  let x = seed >>> 0;
  const rnd = (n) => {
    x = (x * 1103515245 + 12345) >>> 0;
    return (x >>> 8) % n;
  };
  const log = [];
  const pic = (n) => 'data:image/png;base64,' + btoa(String.fromCharCode(...Array.from({ length: 900 + n }, (_, i) => (i * 7 + n) & 255)));
  const tick = () => { if (typeof histClose === 'function') histClose(); };
  const sel = (r1, c1, r2, c2) => { A = { r: r1, c: c1 }; SEL = { r1, c1, r2, c2 }; };
  // Most edits land in a small corner, so cells are cleared, typed again and moved often.
  const R = () => (rnd(4) ? rnd(8) : rnd(40));
  const C = () => (rnd(4) ? rnd(5) : rnd(12));
  const text = () => (rnd(3) ? String(rnd(1000)) : 'teks "' + rnd(50) + '"\n');
  const sheetOps = [
    ['type', () => { const r = R(); const c = C(); sel(r, c, r, c); setCell(r, c, text()); }],
    ['retype', () => { const r = R(); const c = C(); sel(r, c, r, c); setCell(r, c, 'a'); tick(); clearSel(); tick(); setCell(r, c, text()); }],
    ['clear', () => { const r = R(); const c = C(); sel(r, c, r + rnd(3), c + rnd(3)); clearSel(); }],
    ['style', () => { const r = R(); const c = C(); sel(r, c, r + rnd(4), c + rnd(2)); styleSel((s) => { s.b = rnd(2) ? 1 : null; s.bg = '#ff0'; }); }],
    ['fill', () => { const r = R(); const c = C(); doFill({ r1: r, c1: c, r2: r + 1, c2: c }, { r1: r, c1: c, r2: r + 2 + rnd(8), c2: c }); }],
    ['paste', () => { const r = R(); const c = C(); sel(r, c, r, c); pasteAt('1\t2\tx\n\t="a"\t' + rnd(9)); }],
    ['insRows', () => { sel(0, 0, 0, 0); shiftRC('r', R(), 1 + rnd(3)); }],
    ['delRows', () => { sel(0, 0, 0, 0); shiftRC('r', R(), -1 - rnd(3)); }],
    ['insCols', () => { sel(0, 0, 0, 0); shiftRC('c', C(), 1); }],
    ['delCols', () => { sel(0, 0, 0, 0); shiftRC('c', C(), -1); }],
    ['sort', () => { sel(0, rnd(3), 9, rnd(3)); sortSel(!!rnd(2)); }],
    ['addSheet', () => { if (S.sheet.sheets.length < 6) addSheet(); }],
    ['dupSheet', () => { if (S.sheet.sheets.length < 6) dupSheet(S.sheet.active); }],
    ['delSheet', () => { removeSheet(rnd(S.sheet.sheets.length)); }],
    ['switch', () => { switchSheet(rnd(S.sheet.sheets.length)); }],
    ['undo', () => { undo('sheet'); }],
    ['redo', () => { undo('sheet', true); }],
  ];
  // Cell edits are drawn three times as often as the rest.
  for (const op of sheetOps.slice(0, 6)) sheetOps.push(op, op);
  const deckOps = [
    ['addSlide', () => { if (S.deck.slides.length < 12) deckInsertSlide(newSlideOf('content')); }],
    ['delSlide', () => { if (S.deck.slides.length > 1) deckDelSlide(); }],
    ['goSlide', () => { S.deck.cur = rnd(S.deck.slides.length); selId = null; }],
    ['addPic', () => {
      deckHist();
      curSlide().els.push({ id: 'p' + rnd(1e6), t: 'img', x: rnd(500), y: rnd(300), w: 120, h: 90, src: picIntern(pic(rnd(5))) });
      deckChanged();
    }],
    ['swapPic', () => {
      const el = curSlide().els.find((e) => e.t === 'img');
      if (!el) return;
      selId = el.id;
      deckEdit((e) => { e.src = picIntern(pic(5 + rnd(5))); });
    }],
    ['moveEl', () => {
      const els = curSlide().els;
      if (!els.length) return;
      selId = els[rnd(els.length)].id;
      deckEdit((e) => { e.x += 5; e.html = e.html === undefined ? undefined : '<p>teks ' + rnd(99) + '</p>'; });
    }],
    ['undo', () => { deckUndo(false); }],
    ['redo', () => { deckUndo(true); }],
  ];
  const check = (where) => {
    const full = { schema: SCHEMA, app: S.app, recent: RECENT };
    syncRecent();
    const a = saveText(full);
    const b = JSON.stringify(saveStoredForm(full));
    if (a !== b) {
      let i = 0;
      while (a[i] === b[i]) i++;
      return { where, at: i, got: a.slice(i - 40, i + 60), want: b.slice(i - 40, i + 60) };
    }
    const delta = { schema: SCHEMA, delta: true, cur: curIds(), recent: RECENT.slice(0, 2), drop: [], clear: false };
    if (saveText(delta) !== JSON.stringify(saveStoredForm(delta))) return { where, delta: true };
    return null;
  };
  for (let i = 0; i < steps; i++) {
    const onSheet = rnd(3) > 0;
    const list = onSheet ? sheetOps : deckOps;
    const [name, f] = list[rnd(list.length)];
    if (onSheet && S.app !== 'sheet') setApp('sheet');
    if (!onSheet && S.app !== 'deck') setApp('deck');
    log.push((onSheet ? 'sheet ' : 'deck ') + name);
    f();
    if (rnd(3) === 0) tick();
    if (i % 2 === 1) {
      const bad = check(log.slice(-6).join(', '));
      if (bad) return { steps: i + 1, bad };
    }
  }
  tick();
  return { steps, bad: check('end') };
}

// Shows a workbook and a deck as open work items, the way opening them would.
async function openWork(page) {
  await page.evaluate(() => {
    const sh = newSheet('Lembar1');
    for (let r = 0; r < 40; r++) for (let c = 0; c < 12; c++) if ((r + c) % 4) sh.cells[CK(r, c)] = { v: String(r * 12 + c) };
    sh.cells[CK(3, 3)] = { v: '=A1+B2', s: { b: 1 } };
    applyApp('sheet', sanitizeSheet({ title: 'Buku', sheets: [sh], active: 0 }));
    CUR.sheet = 'wb1';
    OPEN.sheet = ['wb1'];
    applyApp('deck', sanitizeDeck({ title: 'Dek', slides: [newSlideOf('title'), newSlideOf('content')] }));
    CUR.deck = 'dk1';
    OPEN.deck = ['dk1'];
    setApp('sheet');
    DIRTY.sheet = true;
    DIRTY.deck = true;
  });
}

test('the auto-save text after random edits equals a full serialisation', async () => {
  const page = await open({ items: false });
  await openWork(page);
  for (const seed of [1, 7, 2024, 99991]) {
    const r = await page.evaluate(`(${runEdits})(${seed}, 120)`);
    assert.equal(r.bad, null, `seed ${seed}: ${JSON.stringify(r)}`);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('writes that go around the marks: a disagreeing key rewrites the sheet; the check mode raises', async () => {
  const page = await open({ items: false });
  await openWork(page);
  const r = await page.evaluate(() => {
    const full = () => ({ schema: SCHEMA, app: S.app, recent: RECENT });
    syncRecent();
    saveText(full());
    // A cell read through the step, then deleted from the raw map behind the step's back.
    pushHist();
    void cur().cells[CK(0, 1)].v;
    delete histRaw(cur().cells)[CK(0, 1)];
    histClose();
    const deleted = saveText(full()) === JSON.stringify(saveStoredForm(full()));
    // A cell changed with no step at all: only the check mode can see it.
    histRaw(cur().cells)[CK(39, 10)].v = 'diam-diam';
    window.__DOVIRA_SAVE_CHECK = true;
    const checked = saveText(full()) === JSON.stringify(saveStoredForm(full()));
    return { deleted, checked };
  });
  assert.deepEqual(r, { deleted: true, checked: true });
  // The error is raised from a timer; a loaded machine may take a while to run it.
  for (let i = 0; i < 50 && !page.errors.length; i++) await page.waitForTimeout(100);
  assert.match(String(page.errors[0]), /differs from the full text/);
  await page.context().close();
});

test('typing into a large sheet: the saved text is the full text and only the touched block is rebuilt', async () => {
  const page = await open({ items: false });
  const cells = {};
  for (let r = 0; r < 2000; r++) for (let c = 0; c < 20; c++) cells[r + ',' + c] = { v: String(r * 20 + c) };
  await openSheet(page, { title: 'Besar', sheets: [{ name: 'Lembar1', cells, rows: 2000 }], active: 0 });
  await page.evaluate(() => { DIRTY.sheet = true; localStorage.removeItem('dovira-v1'); });
  await page.evaluate(async () => {
    await persist();
    // Blocks written from here on are counted; the idle warm-up is stopped so it writes none.
    clearTimeout(saveWarmTimer);
    const write = saveBlockText;
    window.__written = 0;
    window.saveBlockText = (raw, b) => { window.__written++; return write(raw, b); };
  });
  await typeIn(page, 'D1501', 'baru');
  const r = await page.evaluate(async () => {
    await persist();
    const stored = localStorage.getItem('dovira-v1');
    return { written: window.__written, blocks: SAVE_CELLS.get(histRaw(cur().cells)).blocks.length,
      same: stored === JSON.stringify(saveStoredForm({ schema: SCHEMA, app: S.app, recent: RECENT })),
      typed: JSON.parse(stored).recent[0].data.sheets[0].cells['1500,3'].v };
  });
  assert.deepEqual({ same: r.same, typed: r.typed }, { same: true, typed: 'baru' });
  // The edited cell's block, and at most the blocks of cells the grid read while the step was open.
  assert.ok(r.written >= 1 && r.written <= 3 && r.blocks > 100, JSON.stringify(r));
  await page.context().close();
});

test('a workbook just opened gets its saved text while the page is idle, before the first edit', async () => {
  const page = await open({ items: false });
  const r = await page.evaluate(async () => {
    // The idle round is far away and no save is due, so only the opening can start the warm-up.
    saveWarmLater(600000);
    const steps = [];
    const step = saveWarmStep;
    window.saveWarmStep = () => { steps.push(performance.now()); step(); };
    const sh = newSheet('Lembar1');
    sh.rows = 3000;
    for (let r = 0; r < 3000; r++) for (let c = 0; c < 20; c++) sh.cells[CK(r, c)] = { v: String(r * 20 + c) };
    CUR.sheet = 's1';
    OPEN.sheet = ['s1'];
    const t0 = performance.now();
    applyApp('sheet', { title: 'Dibuka', sheets: [sh], active: 0 });
    setApp('sheet');
    const raw = saveRawCells(sh.cells);
    const warm = () => {
      const m = saveCellMap(raw);
      return !!m && m.blocks.length > 200 && m.groups.every((g) => typeof g.text === 'string');
    };
    const before = warm();
    for (let i = 0; i < 40 && !warm(); i++) await new Promise((ok) => setTimeout(ok, 50));
    // The idle round being ten minutes away, any step taken in these two seconds came from the
    // opening (no bound on when: a loaded machine may take a while).
    return { before, after: warm(), soon: steps.length > 0 && steps[0] > t0 };
  });
  assert.deepEqual(r, { before: false, after: true, soon: true });
  await page.context().close();
});

// Runs in the page: a small document stored as the work state; answers the stored text.
async function storeSmallDoc() {
  __setDoc('<p>kecil</p>', 'Kecil');
  CUR.doc = 'd1';
  OPEN.doc = ['d1'];
  document.body.classList.remove('onhome');
  DIRTY.doc = true;
  await persist();
  return localStorage.getItem('dovira-v1');
}

test('browser: work too large for web storage is said once; the last stored state stays', async () => {
  const page = await open({ items: true });
  const good = await page.evaluate(storeSmallDoc);
  const r = await page.evaluate(async (good) => {
    // Other data takes all but a little of this site's storage.
    let lo = 0;
    let hi = 1 << 24;
    while (hi - lo > 1000) {
      const mid = (lo + hi) >> 1;
      try { localStorage.setItem('isi-lain', 'x'.repeat(mid)); lo = mid; } catch (e) { hi = mid; }
    }
    localStorage.setItem('isi-lain', 'x'.repeat(Math.max(0, lo - 50000)));
    __setDoc('<p>' + 'x'.repeat(200000) + '</p>', 'Besar');
    DIRTY.doc = true;
    await persist();
    const first = { dialog: !!document.querySelector('.dlg'), text: document.querySelector('.dlg')?.textContent || '',
      stR: $('#stR').textContent, kept: localStorage.getItem('dovira-v1') === good };
    document.querySelector('.dlg [data-r="no"]')?.click();
    await new Promise((ok) => setTimeout(ok, 50));
    __setDoc('<p>' + 'x'.repeat(200001) + '</p>', 'Besar');
    DIRTY.doc = true;
    await persist();
    const second = { dialog: !!document.querySelector('.dlg'), toast: $('#toast').textContent, kept: localStorage.getItem('dovira-v1') === good };
    __setDoc('<p>kecil lagi</p>', 'Kecil lagi');
    DIRTY.doc = true;
    await persist();
    return { first, second, back: JSON.parse(localStorage.getItem('dovira-v1')).recent[0].title, stR: $('#stR').textContent };
  }, good);
  assert.equal(r.first.dialog, true);
  assert.match(r.first.text, /terlalu besar/);
  assert.match(r.first.text, /"Simpan"/);
  assert.equal(r.first.stR, 'Belum tersimpan otomatis');
  assert.equal(r.first.kept, true, 'the last good state stays stored');
  assert.equal(r.second.dialog, false, 'said once');
  assert.equal(r.second.kept, true);
  assert.doesNotMatch(r.second.toast, /gagal/);
  assert.equal(r.back, 'Kecil lagi');
  assert.equal(r.stR, 'Disimpan otomatis di perangkat ini');
  await page.context().close();
});

test('browser: a text larger than any browser keeps for a site is refused without being written', async () => {
  const page = await open({ items: true });
  const good = await page.evaluate(storeSmallDoc);
  const r = await page.evaluate(async (good) => {
    const set = Storage.prototype.setItem;
    const offered = [];
    Storage.prototype.setItem = function (k, v) { offered.push(v.length); return set.call(this, k, v); };
    // 11 Mi characters: more than the 10 MiB the largest browser keeps.
    __setDoc('<p>' + 'x'.repeat(11 * 1024 * 1024) + '</p>', 'Sangat besar');
    DIRTY.doc = true;
    await persist();
    Storage.prototype.setItem = set;
    return { offered, dialog: !!document.querySelector('.dlg'), stR: $('#stR').textContent,
      kept: localStorage.getItem('dovira-v1') === good };
  }, good);
  assert.deepEqual(r, { offered: [], dialog: true, stR: 'Belum tersimpan otomatis', kept: true });
  await page.context().close();
});

// Keys listed by the code that filled a map, in the order they came in: the text is the full text
// whatever the order, and a list that is not what the map lists itself (a key that is no index, a
// key twice) is left for the map's own listing.
test('cell keys listed as they came in, in any order: the saved text is the full text', async () => {
  const page = await open({ items: false });
  const r = await page.evaluate(() => {
    const top = 4294967294;
    const up = Array.from({ length: 700 }, (_, i) => i * 37);
    const cases = {
      ascending: up,
      descending: up.slice().reverse(),
      shuffled: up.map((k, i) => up[(i * 263) % up.length]),
      'largest indices': [top, 5, top - 1, 2 ** 31, 2 ** 31 - 1, 0, 2 ** 32 - 1024],
      'a key past the indices': [3, top + 1, 1],
      'a key twice': [9, 4, 9],
      'one key': [top],
      none: [],
    };
    const out = {};
    for (const [name, keys] of Object.entries(cases)) {
      const raw = {};
      for (const k of keys) raw[k] = { v: 'n' + k };
      saveCellsKnown(raw, keys);
      const state = { schema: SCHEMA, app: 'sheet', recent: [{ id: 'k', app: 'sheet', title: 't', at: 1, data: { title: 't', active: 0, sheets: [{ name: 'A', cells: raw }] } }] };
      const same = () => saveText(state) === JSON.stringify(saveStoredForm(state));
      const first = same();
      // Changed through the marks after its first write: a key added, one removed.
      raw[up[5] + 1] = { v: 'baru' };
      saveCellSet(raw, up[5] + 1);
      if (keys.length) { delete raw[keys[0]]; saveCellDel(raw, keys[0]); }
      out[name] = [first, same()];
    }
    // Changed through the marks before its first write.
    const raw = {};
    for (const k of up) raw[k] = { v: 'n' + k };
    saveCellsKnown(raw, up.slice().reverse());
    raw[1] = { v: 'dulu' };
    saveCellSet(raw, 1);
    delete raw[up[9]];
    saveCellDel(raw, up[9]);
    const state = { schema: SCHEMA, app: 'sheet', recent: [{ id: 'k', app: 'sheet', data: { sheets: [{ name: 'A', cells: raw }] } }] };
    out['changed before'] = [saveText(state) === JSON.stringify(saveStoredForm(state))];
    return out;
  });
  const want = { ascending: [true, true], descending: [true, true], shuffled: [true, true], 'largest indices': [true, true],
    'a key past the indices': [true, true], 'a key twice': [true, true], 'one key': [true, true], none: [true, true], 'changed before': [true] };
  assert.deepEqual(r, want);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
