// Find and replace in the spreadsheet (the #sfind bar). The query is literal text: no character
// has a special meaning, in the search or in the replacement.

function sfEl(id) { return document.getElementById(id); }

function sheetFind(show, replace) {
  const bar = sfEl('sfind');
  if (!bar) return;
  if (!show) {
    bar.hidden = true;
    focusGrid();
    return;
  }
  if (editing && !commitEdit()) return;
  bar.hidden = false;
  const f = sfEl(replace ? 'sr' : 'sq');
  if (f) { f.focus(); f.select(); }
}

function sfOpts() {
  const c = sfEl('scase');
  const w = sfEl('swhole');
  return { q: (sfEl('sq') || {}).value || '', rep: (sfEl('sr') || {}).value || '',
    cs: !!(c && c.classList.contains('on')), whole: !!(w && w.checked) };
}

// A matcher for the options: {test(text), swap(text, rep)}.
function sfMatcher(o) {
  const re = new RegExp(o.q.replace(/[\\^$.*+?()[\]{}|/]/g, '\\$&'), o.cs ? 'g' : 'gi');
  const low = o.cs ? (t) => t : (t) => t.toLowerCase();
  const q = low(o.q);
  return {
    test: (t) => (o.whole ? low(t) === q : low(t).includes(q)),
    swap: (t, rep) => (o.whole ? rep : t.replace(re, () => rep)),
  };
}

// The searched cells, in row-then-column order: stored, non-empty, in view (not hidden), each with
// its editor and displayed texts. keep(cell) may narrow them before they are sorted.
function sfCells(keep) {
  const sh = cur();
  const si = S.sheet.active;
  const raw = histRaw(sh.cells);
  const out = [];
  newPass();
  histQuiet(() => {
    for (const k of Object.keys(raw)) {
      const cell = raw[k];
      if (!cellHasEntry(cell) || (keep && !keep(cell))) continue;
      const r = CKR(k);
      const c = CKC(k);
      if (hidR(sh, r) || hidC(sh, c)) continue;
      out.push({ r, c, cell });
    }
  });
  out.sort((a, b) => a.r - b.r || a.c - b.c);
  const shown = (x) => histQuiet(() => disp(cellVal(si, x.r, x.c), x.cell.s && x.cell.s.nf, x.cell.v));
  return { list: out, shown };
}

function sfInfo(text) {
  const el = sfEl('sInfo');
  if (el) el.textContent = text;
}

function sfMatches(o) {
  if (o.q === '') return [];
  const m = sfMatcher(o);
  const { list, shown } = sfCells();
  return list.filter((x) => m.test(editTxt(x.cell)) || m.test(shown(x)));
}

function sfNext() {
  const found = sfMatches(sfOpts());
  if (!found.length) { sfInfo('Tidak ditemukan'); return; }
  sfInfo(found.length + ' ditemukan');
  const after = found.find((x) => x.r > A.r || (x.r === A.r && x.c > A.c)) || found[0];
  selectCell(after.r, after.c);
}

function sfReplace() {
  const o = sfOpts();
  if (o.q !== '') {
    const m = sfMatcher(o);
    const cell = cur().cells[CK(A.r, A.c)];
    const t = editTxt(cell);
    if (cell && cellHasEntry(cell) && m.test(t)) setCell(A.r, A.c, m.swap(t, o.rep));
  }
  sfNext();
}

// Every match on its editor text is replaced in one undo step and one repaint. One pass over the
// stored cells finds them (each cell is replaced on its own, so their order does not matter), and
// each new cell is built from the old one by the typing rules of storeEntry and written straight
// into the map: the undo step keeps the old object as it is.
function sfReplaceAll() {
  const o = sfOpts();
  if (o.q === '') { sfInfo('Tidak ditemukan'); return 0; }
  const m = sfMatcher(o);
  const sh = cur();
  const raw = histRaw(sh.cells);
  const hidden = (sh.hr && Object.keys(sh.hr).length) || (sh.hc && Object.keys(sh.hc).length) || (sh === GEO.sh && FHID.size);
  // The matcher's test, written out: this loop meets every stored cell and mostly runs before the
  // engine has optimised it, so it makes no calls a plain text does not need.
  const q = o.cs ? o.q : o.q.toLowerCase();
  const keys = [];
  const texts = [];
  const all = Object.keys(raw);
  for (let i = 0; i < all.length; i++) {
    const k = +all[i];
    const cell = raw[k];
    if (!cell) continue;
    const v = cell.v;
    if (v === '' || v == null) continue;
    let t = typeof v === 'string' ? v : String(v);
    if (t.indexOf('.') !== -1) t = editTxt(cell);
    const low = o.cs ? t : t.toLowerCase();
    if (o.whole ? low !== q : low.indexOf(q) === -1) continue;
    if (hidden) {
      if (hidR(sh, CKR(k)) || hidC(sh, CKC(k))) continue;
    }
    keys.push(k);
    texts.push(t);
  }
  if (!keys.length) { sfInfo('Tidak ditemukan'); return 0; }
  const next = keys.map((k, i) => sfEntry(raw[k], m.swap(texts[i], o.rep)));
  // An undo adds removed cells back in the order they were removed: row then column, as always.
  const order = keys.map((k, i) => i);
  if (next.includes(null)) {
    const rc = keys.map((k) => [CKR(k), CKC(k)]);
    order.sort((a, b) => rc[a][0] - rc[b][0] || rc[a][1] - rc[b][1]);
  }
  pushHist();
  saveCellsMany(raw, keys.length);
  for (const i of order) histPut(raw, keys[i], next[i]);
  sheetChanged();
  sfInfo(keys.length + ' diganti');
  toast(keys.length + ' sel diganti');
  return keys.length;
}

// The cell that storing text in cell by the typing rules gives, as a new object (null: removed).
function sfEntry(cell, text) {
  if (text === '') return styleEmpty(cell.s) ? null : { ...cell, v: '' };
  if (cell.s && cell.s.nf === 'txt') return { ...cell, v: text };
  const n = normInput(text);
  const next = { ...cell, v: n.v };
  if (n.nf && !(cell.s && cell.s.nf)) next.s = { ...(cell.s || {}), nf: n.nf };
  return next;
}

function sheetFindWire() {
  const bar = sfEl('sfind');
  if (!bar || bar.dataset.wired) return;
  bar.dataset.wired = '1';
  const on = (id, f) => { const el = sfEl(id); if (el) el.addEventListener('click', f); };
  on('sNext', sfNext);
  on('sRep', sfReplace);
  on('sAll', sfReplaceAll);
  on('sClose', () => sheetFind(false));
  on('scase', () => sfEl('scase').classList.toggle('on'));
  bar.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); sheetFind(false); return; }
    if (e.key === 'Enter' && e.target.id === 'sq') { e.preventDefault(); sfNext(); }
    if (e.key === 'Enter' && e.target.id === 'sr') { e.preventDefault(); sfReplace(); }
  });
}

sheetFindWire();
