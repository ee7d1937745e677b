// Keyboard, mouse and touch on the grid, the context menu, and the wiring of the grid's elements.

// Runs a command of the spreadsheet command table when it exists (toolbar Part), else f.
function sheetAct(name, f, ...args) {
  if (typeof SHEETACT !== 'undefined' && SHEETACT && typeof SHEETACT[name] === 'function') return SHEETACT[name](...args);
  return f ? f(...args) : undefined;
}

function selectAll() {
  const sh = cur();
  SEL = { r1: 0, c1: 0, r2: sh.rows - 1, c2: sh.cols - 1 };
  renderSel();
}

function toggleShowF() {
  SHOWF = !SHOWF;
  toast(SHOWF ? 'Menampilkan rumus' : 'Menampilkan hasil', 1500);
  refreshCells();
  renderSel();
}

function enterToday() {
  pushHist();
  const sh = cur();
  const k = CK(A.r, A.c);
  const c = sh.cells[k] || (sh.cells[k] = { v: '' });
  c.v = String(serial(new Date(), true));
  c.s = { ...(c.s || {}), nf: 'date' };
  sheetChanged();
}

function enterNow() {
  const d = new Date();
  setCell(A.r, A.c, String(d.getHours()).padStart(2, '0') + ':' + String(d.getMinutes()).padStart(2, '0'));
}

// The list of a cell with a list validation, as a menu at the list button.
function dvMenu() {
  const dv = dvAt(A.r, A.c);
  if (!dv) return;
  const at = document.getElementById('dvbtn');
  const r = A.r;
  const c = A.c;
  const items = (dv.l || []).map((x) => ({ label: String(x), fn: () => setCell(r, c, String(x)) }));
  items.push('-', { label: '(Kosongkan)', fn: () => setCell(r, c, '') });
  menu(at && !at.hidden ? at : atPoint(0, 0), items, { left: true });
}

function gridKeydown(e) {
  if (e.target !== gridWrap() || editing || !S.sheet) return;
  const ctrl = e.ctrlKey || e.metaKey;
  const k = keyOf(e);
  if (SIMG && (k === 'Delete' || k === 'Backspace')) { e.preventDefault(); imgDelete(); return; }
  if (SIMG && k === 'Escape') { SIMG = null; placeSheetImgs(); return; }
  const arrows = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
  if (arrows[k] && !(e.altKey && k === 'ArrowDown')) {
    e.preventDefault();
    if (ctrl && (k === 'ArrowUp' || k === 'ArrowLeft')) {
      if (e.shiftKey) {
        if (k === 'ArrowUp') SEL.r2 = 0; else SEL.c2 = 0;
        renderSel();
      } else selectCell(k === 'ArrowUp' ? 0 : A.r, k === 'ArrowLeft' ? 0 : A.c);
      ensure(SEL.r2, SEL.c2);
      return;
    }
    moveA(...arrows[k], e.shiftKey);
    return;
  }
  if (e.altKey && k === 'ArrowDown') { e.preventDefault(); dvMenu(); return; }
  if (k === 'Enter') {
    e.preventDefault();
    if (CPMARK && typeof pasteAt === 'function') { pasteAt(null, false); CPMARK = null; renderSel(); return; }
    moveA(e.shiftKey ? -1 : 1, 0);
    return;
  }
  if (k === 'Tab') { e.preventDefault(); moveA(0, e.shiftKey ? -1 : 1); return; }
  if (k === 'Home') { e.preventDefault(); selectCell(ctrl ? 0 : A.r, 0); return; }
  if (k === 'F2') { e.preventDefault(); startEdit(false); return; }
  if (k === 'Delete' || k === 'Backspace') { e.preventDefault(); clearSel(); return; }
  if (k === 'Escape') {
    if (PAINT) { PAINT = null; toast('Kuas format dibatalkan', 1500); updSheetTb(); return; }
    if (CPMARK) { CPMARK = null; renderSel(); }
    return;
  }
  if (ctrl && !e.altKey) {
    const low = k.toLowerCase();
    const keys = {
      z: () => (e.shiftKey ? undo('sheet', true) : undo('sheet')),
      y: () => undo('sheet', true),
      b: () => sheetAct('b', () => toggleStyle('b')),
      i: () => sheetAct('i', () => toggleStyle('i')),
      u: () => sheetAct('u', () => toggleStyle('u')),
      5: () => sheetAct('st', () => toggleStyle('st')),
      a: selectAll,
      d: fillDown,
      ';': () => sheetAct('today', enterToday),
      ':': () => sheetAct('now', enterNow),
      '`': () => sheetAct('showF', toggleShowF),
    };
    if (!e.shiftKey && (low === 'c' || low === 'x' || low === 'v')) { clipFallback(low); return; }
    if (e.shiftKey && low === 'l') { e.preventDefault(); sheetAct('filter'); return; }
    if (e.shiftKey && k === ';') { e.preventDefault(); sheetAct('now', enterNow); return; }
    const f = keys[low];
    if (f) { e.preventDefault(); f(); }
    return;
  }
  if (k.length === 1 && !e.altKey && !ctrl) {
    e.preventDefault();
    startEdit(true, k);
  }
}

// Row-resize zone of a row header: near its bottom edge, or its top edge (the row above).
function rowEdge(th, y) {
  const r = +th.dataset.r;
  // Measured from the sheet's geometry: engines differ in how zoomed elements report their boxes.
  const w = gridWrap();
  const z = ZOOM || 1;
  const top0 = w.getBoundingClientRect().top - (r < GEO.frR ? 0 : w.scrollTop);
  const top = top0 + (HEADH + rowY(r)) * z;
  const bottom = top0 + (HEADH + rowY(r + 1)) * z;
  if (bottom - y <= 5) return r;
  if (y - top <= 4 && r > 0) return r - 1;
  return -1;
}

function dragSizes(e, kind, index) {
  const z = ZOOM || 1;
  const sh = cur();
  const x0 = e.clientX;
  const y0 = e.clientY;
  const start = kind === 'col' ? colWd(sh, index) : rowHt(sh, index);
  const move = (ev) => {
    const d = ((kind === 'col' ? ev.clientX - x0 : ev.clientY - y0)) / z;
    const live = cur();
    if (kind === 'col') live.colW[index] = Math.max(28, Math.round(start + d));
    else live.rowH[index] = Math.max(16, Math.round(start + d));
    geoIndex();
    drawWin(WIN);
    renderSel();
  };
  const up = () => {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', up);
    persistSoon();
  };
  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', up);
}

let lastTap = null;

function gridPointerDown(e) {
  if (!S.sheet) return;
  const t = e.target;
  if (typeof imgPointerDown === 'function' && imgPointerDown(e)) return;
  if (t.closest('.fbtn')) {
    e.preventDefault();
    if (editing && !commitEdit()) return;
    if (typeof filterDlg === 'function') filterDlg(+t.closest('.fbtn').dataset.fc);
    return;
  }
  if (t.id === 'dvbtn') { e.preventDefault(); dvMenu(); return; }
  if (t.id === 'fillh') { fillDrag(e); return; }
  if (t.id === 'cellEd') return;
  if (SIMG) { SIMG = null; placeSheetImgs(); }
  const right = e.button === 2;
  const th = t.closest('th');
  const n = norm();
  const sh = cur();
  if (th && !pointing()) {
    if (editing && !commitEdit()) return;
    e.preventDefault();
    focusGrid();
    if (th.classList.contains('cnr')) { selectAll(); return; }
    if (th.dataset.c !== undefined) {
      const c = +th.dataset.c;
      if (t.classList.contains('rs')) { dragSizes(e, 'col', c); return; }
      if (right && n.r1 === 0 && n.r2 === sh.rows - 1 && c >= n.c1 && c <= n.c2) return;
      if (e.shiftKey) SEL = { r1: 0, c1: SEL.c1, r2: sh.rows - 1, c2: c };
      else { A = { r: 0, c }; SEL = { r1: 0, c1: c, r2: sh.rows - 1, c2: c }; }
      renderSel();
      if (!right) dragSelect(e, 'col');
      return;
    }
    if (th.dataset.r !== undefined) {
      const edge = rowEdge(th, e.clientY);
      if (edge >= 0 && !right) { dragSizes(e, 'row', edge); return; }
      const r = +th.dataset.r;
      if (right && n.c1 === 0 && n.c2 === sh.cols - 1 && r >= n.r1 && r <= n.r2) return;
      if (e.shiftKey) SEL = { r1: SEL.r1, c1: 0, r2: r, c2: sh.cols - 1 };
      else { A = { r, c: 0 }; SEL = { r1: r, c1: 0, r2: r, c2: sh.cols - 1 }; }
      renderSel();
      if (!right) dragSelect(e, 'row');
      return;
    }
    return;
  }
  const hit = hitCell(e.clientX, e.clientY);
  if (!hit || !t.closest('#grid')) return;
  if (pointing()) {
    e.preventDefault();
    insertRef(hit.r, hit.c);
    return;
  }
  if (editing && !commitEdit()) { e.preventDefault(); return; }
  e.preventDefault();
  focusGrid();
  if (right && hit.r >= n.r1 && hit.r <= n.r2 && hit.c >= n.c1 && hit.c <= n.c2) return;
  if (e.pointerType === 'touch' && n.r1 === n.r2 && n.c1 === n.c2 && hit.r === A.r && hit.c === A.c &&
      lastTap && Date.now() - lastTap < 5000) {
    lastTap = null;
    startEdit(false);
    return;
  }
  lastTap = Date.now();
  if (e.shiftKey) {
    SEL.r2 = hit.r;
    SEL.c2 = hit.c;
    renderSel();
  } else selectCell(hit.r, hit.c);
  if (!right) dragSelect(e, 'cell');
}

// Follows a pointer drag over the grid: apply(x, y) on every move, and while the pointer is held
// past an edge of the grid the view keeps scrolling that way. done() runs on release.
function gridDrag(e, apply, done) {
  let last = { x: e.clientX, y: e.clientY };
  let timer = 0;
  const edgeScroll = () => {
    timer = 0;
    const w = gridWrap();
    const b = w.getBoundingClientRect();
    const dx = last.x > b.right ? 30 : last.x < b.left + RHW ? -30 : 0;
    const dy = last.y > b.bottom ? 30 : last.y < b.top + HEADH ? -30 : 0;
    if (!dx && !dy) return;
    w.scrollLeft += dx;
    w.scrollTop += dy;
    gridScrolled();
    apply(last.x, last.y);
    timer = setTimeout(edgeScroll, 50);
  };
  const move = (ev) => {
    last = { x: ev.clientX, y: ev.clientY };
    apply(last.x, last.y);
    if (!timer) timer = setTimeout(edgeScroll, 50);
  };
  const up = () => {
    clearTimeout(timer);
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', up);
    if (done) done();
  };
  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', up);
}

// Extends the selection while the pointer moves with the button held.
function dragSelect(e, kind) {
  const sh = cur();
  const painter = !!PAINT && kind === 'cell';
  gridDrag(e, (x, y) => {
    const p = hitAny(x, y);
    if (kind !== 'row') SEL.c2 = p.c;
    if (kind !== 'col') SEL.r2 = p.r;
    if (kind === 'col') SEL.r2 = sh.rows - 1;
    if (kind === 'row') SEL.c2 = sh.cols - 1;
    renderSel();
  }, () => {
    if (painter && typeof applyPaint === 'function') applyPaint();
  });
}

function gridDblClick(e) {
  const t = e.target;
  if (imgDblClick(e)) return;
  const th = t.closest('th');
  if (th) {
    if (t.classList.contains('rs')) {
      const c = +th.dataset.c;
      const n = norm();
      const sh = cur();
      const whole = n.r1 === 0 && n.r2 === sh.rows - 1 && c >= n.c1 && c <= n.c2;
      const cols = whole ? range(n.c1, Math.min(n.c2, n.c1 + 200)) : [c];
      if (typeof autofitCol === 'function') cols.forEach((x) => autofitCol(x));
      buildGrid();
      persistSoon();
      return;
    }
    if (th.dataset.r !== undefined) {
      const edge = rowEdge(th, e.clientY);
      if (edge >= 0) {
        delete cur().rowH[edge];
        buildGrid();
        persistSoon();
      }
    }
    return;
  }
  if (!t.closest('#grid td') || pointing()) return;
  const hit = hitCell(e.clientX, e.clientY);
  if (!hit) return;
  selectCell(hit.r, hit.c);
  startEdit(false);
}

function gridPointerMoveCursor(e) {
  const th = e.target.closest && e.target.closest('#grid tbody th');
  if (th) th.style.cursor = rowEdge(th, e.clientY) >= 0 ? 'row-resize' : '';
}

// Context menu of cells and headers; the actions belong to the command table.
function gridContextMenu(e) {
  const t = e.target;
  if (!t.closest('#grid')) return;
  e.preventDefault();
  const th = t.closest('th');
  const onCol = !!(th && th.dataset.c !== undefined);
  const onRow = !!(th && th.dataset.r !== undefined);
  // After the command the keys go back to the grid (also when it was refused with a message).
  const act = (name, f) => () => {
    sheetAct(name, f);
    sheetTbDone();
  };
  const sh = cur();
  const cell = sh.cells[CK(A.r, A.c)];
  const merged = !!mAt(A.r, A.c);
  const n = norm();
  const items = [
    { label: 'Potong', hint: 'Ctrl+X', ic: 'cut', fn: act('cut', () => copyToSystem(true)) },
    { label: 'Salin', hint: 'Ctrl+C', ic: 'copy', fn: act('copy', () => copyToSystem(false)) },
    { label: 'Tempel', hint: 'Ctrl+V', ic: 'paste', fn: act('paste', () => (CLIP ? pasteAt(null, false) : toast('Salin sel dulu, atau tekan Ctrl+V'))) },
    { label: 'Tempel nilai saja', fn: act('pasteValues', () => (CLIP ? pasteAt(null, true) : toast('Salin sel dulu'))) },
    '-',
    !onCol && { label: 'Sisipkan baris di atas', ic: 'rowAdd', fn: act('insRow', () => shiftRC('r', n.r1, Math.min(1000, n.r2 - n.r1 + 1))) },
    !onCol && { label: 'Hapus baris', ic: 'rowDel', fn: act('delRow', () => shiftRC('r', n.r1, -(n.r2 - n.r1 + 1))) },
    !onRow && { label: 'Sisipkan kolom di kiri', ic: 'colAdd', fn: act('insCol', () => shiftRC('c', n.c1, Math.min(100, n.c2 - n.c1 + 1))) },
    !onRow && { label: 'Hapus kolom', ic: 'colDel', fn: act('delCol', () => shiftRC('c', n.c1, -(n.c2 - n.c1 + 1))) },
    '-',
    { label: 'Hapus isi', hint: 'Delete', fn: clearSel },
    { label: 'Hapus format', ic: 'clear', fn: act('clearfmt', () => styleSel((s) => { for (const k of Object.keys(s)) delete s[k]; })) },
    merged ? { label: 'Pisahkan sel', ic: 'merge', fn: () => (typeof unmergeSel === 'function' ? unmergeSel() : null) }
      : { label: 'Gabung & tengahkan', ic: 'merge', fn: act('merge') },
    { label: 'Teks turun baris', ic: 'wrap', fn: act('wr', () => toggleStyle('wr')) },
    { label: 'Garis tepi…', ic: 'border', fn: act('bdMenu') },
    !th && (cell && cell.n ? { label: 'Edit catatan…', fn: act('note') } : { label: 'Sisipkan catatan…', fn: act('note') }),
    !th && { label: 'Daftar pilihan (dropdown)…', fn: () => (typeof dvDialog === 'function' ? dvDialog() : null) },
    onCol && '-',
    onCol && { label: 'Lebar kolom…', fn: () => (typeof colWidthDlg === 'function' ? colWidthDlg() : null) },
    onCol && { label: 'Lebar kolom otomatis', fn: act('autofit') },
    onCol && { label: 'Sembunyikan kolom', fn: act('hideCols') },
    onCol && { label: 'Tampilkan kolom tersembunyi', fn: act('showCols') },
    onRow && '-',
    onRow && { label: 'Sembunyikan baris', fn: act('hideRows') },
    onRow && { label: 'Tampilkan baris tersembunyi', fn: act('showRows') },
    onRow && { label: 'Tinggi baris…', fn: () => (typeof rowHeightDlg === 'function' ? rowHeightDlg() : null) },
    onRow && { label: 'Tinggi baris otomatis', fn: () => {
      const live = cur();
      for (let r = n.r1; r <= Math.min(n.r2, n.r1 + 5000); r++) delete live.rowH[r];
      buildGrid();
      persistSoon();
    } },
  ];
  menu(atPoint(e.clientX, e.clientY), items, {});
}

function fillDown() {
  const n = norm();
  if (n.r2 === n.r1) return;
  doFill({ r1: n.r1, c1: n.c1, r2: n.r1, c2: n.c2 }, n);
}

// Toolbar commands that the grid can run on its own when the command table has no entry.
const SHEET_TB = {
  undo: () => undo('sheet'),
  redo: () => undo('sheet', true),
  cut: () => copyToSystem(true),
  copy: () => copyToSystem(false),
  paste: () => (CLIP ? pasteAt(null, false) : toast('Salin sel dulu, atau tekan Ctrl+V')),
  b: () => toggleStyle('b'),
  i: () => toggleStyle('i'),
  u: () => toggleStyle('u'),
  st: () => toggleStyle('st'),
  wr: () => toggleStyle('wr'),
  al: (v) => {
    const cell = cur().cells[CK(A.r, A.c)];
    const on = !!(cell && cell.s && cell.s.al === v);
    styleSel((s) => { s.al = on ? null : v; });
  },
  clearfmt: () => styleSel((s) => { for (const k of Object.keys(s)) delete s[k]; }),
  sortA: () => sortSel(false),
  sortD: () => sortSel(true),
  chart: () => chartDialog(),
};

const SHEET_TB_OWN_FOCUS = ['fx', 'chart', 'print', 'bdMenu', 'merge'];

// After a toolbar command the keys go back to the grid, unless the command opened a dialog, a
// menu or a field of its own.
function sheetTbDone() {
  if (document.querySelector('.ov, .menu')) return;
  const a = document.activeElement;
  if (a && a !== document.body && isField(a) && !a.closest('#tb-sheet')) return;
  focusGrid();
}

function sheetTbWire() {
  const tb = document.getElementById('tb-sheet');
  if (!tb) return;
  // Buttons keep the grid's focus, as the keys expect.
  tb.addEventListener('mousedown', (e) => { if (e.button === 0 && e.target.closest('button')) e.preventDefault(); });
  tb.addEventListener('click', (e) => {
    const b = e.target.closest('button[data-c]');
    if (!b || !S.sheet || !sheetShown()) return;
    if (editing && !commitEdit()) return;
    sheetAct(b.dataset.c, SHEET_TB[b.dataset.c], b.dataset.v, b);
    // These open a dialog, a menu or the print preview of their own (merge only when it asks).
    if (!SHEET_TB_OWN_FOCUS.includes(b.dataset.c)) sheetTbDone();
  });
  const pick = (id, name, f) => {
    const el = document.getElementById(id);
    if (el) el.addEventListener('change', () => { if (S.sheet && (!editing || commitEdit())) sheetAct(name, f, el.value); sheetTbDone(); });
  };
  pick('sFf', 'ff', (v) => styleSel((s) => { s.ff = v || null; }));
  pick('sFs', 'fs', (v) => styleSel((s) => { s.fs = Number(v) > 0 ? Number(v) : null; }));
  pick('sNf', 'nf', (v) => styleSel((s) => { s.nf = v || null; }));
}

// Wires the grid's elements once; every handler looks names up when it runs.
function sheetWire() {
  const w = gridWrap();
  if (!w || w.dataset.wired) return;
  w.dataset.wired = '1';
  w.addEventListener('keydown', gridKeydown);
  w.addEventListener('pointerdown', gridPointerDown);
  w.addEventListener('dblclick', gridDblClick);
  w.addEventListener('contextmenu', gridContextMenu);
  w.addEventListener('pointermove', gridPointerMoveCursor, { passive: true });
  w.addEventListener('scroll', lazyRows, { passive: true });
  // A view that grows (shown after a build while hidden, a larger window) gets the cells it shows.
  if (typeof ResizeObserver === 'function') new ResizeObserver(() => { if (GEO.sh && S.sheet && GEO.sh === cur()) lazyRows(); }).observe(w);
  w.addEventListener('wheel', (e) => {
    if (!(e.ctrlKey || e.metaKey)) return;
    e.preventDefault();
    const z = Math.round(Math.min(2, Math.max(0.5, (ZOOM || 1) + (e.deltaY < 0 ? 0.1 : -0.1))) * 10) / 10;
    sheetAct('zoom', () => { ZOOM = z; buildGrid(); }, z);
  }, { passive: false });
  const ed = cellEd();
  if (ed) {
    ed.addEventListener('keydown', edKeydown);
    ed.addEventListener('input', edInput);
    ed.addEventListener('blur', edBlur);
  }
  const fb = fBar();
  if (fb) {
    fb.addEventListener('focus', fbFocus);
    fb.addEventListener('input', fbInput);
    fb.addEventListener('keydown', fbKeydown);
    fb.addEventListener('blur', fbBlur);
  }
  sheetTbWire();
  document.addEventListener('copy', clipEvent);
  document.addEventListener('cut', clipEvent);
  document.addEventListener('paste', pasteEvent);
}

sheetWire();
