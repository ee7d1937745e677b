// Cell editing: storing entries, the in-cell editor and the formula bar, moving the active cell,
// and the selection-wide operations (clear, style).

let editMode = false;
let fTarget = null;

function cellEd() { return document.getElementById('cellEd'); }
function fBar() { return document.getElementById('fInput'); }

function styleEmpty(s) {
  return !s || !Object.keys(s).length;
}

// Stores one entry in the active sheet. Returns true when something changed.
function setCell(r, c, text, noHist) {
  const sh = cur();
  if (r < 0 || c < 0 || r >= sh.rows || c >= sh.cols) return false;
  text = text == null ? '' : String(text);
  const k = CK(r, c);
  const before = sh.cells[k];
  if (before ? text === before.v || text === editTxt(before) : text === '') return false;
  if (!noHist) pushHist();
  storeEntry(cur(), r, c, text);
  sheetChanged();
  return true;
}

// The storing rules shared by typing, pasting and filling text: the caller has pushed the step.
function storeEntry(sh, r, c, text) {
  const k = CK(r, c);
  const cell = sh.cells[k];
  if (cell) arLoose(cell, text);
  if (text === '') {
    if (cell && !styleEmpty(cell.s)) cell.v = '';
    else if (cell) delete sh.cells[k];
    return;
  }
  if (cell && cell.s && cell.s.nf === 'txt') { cell.v = text; return; }
  const n = normInput(text);
  const target = cell || (sh.cells[k] = { v: '' });
  target.v = n.v;
  if (n.nf && !(target.s && target.s.nf)) target.s = { ...(target.s || {}), nf: n.nf };
}

function startEdit(replace, ch) {
  if (editing || !S.sheet) return;
  const ed = cellEd();
  if (!ed) return;
  CPMARK = null;
  SIMG = null;
  ensure(A.r, A.c);
  const cell = cur().cells[CK(A.r, A.c)];
  const s = (cell && cell.s) || {};
  editing = true;
  editMode = !replace;
  ed.value = replace ? (ch || '') : editTxt(cell);
  ed.style.fontFamily = s.ff ? fontCSS(s.ff) : '';
  ed.style.fontSize = s.fs ? s.fs + 'pt' : '';
  ed.style.fontWeight = s.b ? '700' : '';
  ed.style.fontStyle = s.i ? 'italic' : '';
  ed.style.color = s.c || '';
  ed.style.backgroundColor = s.bg || '';
  ed.style.zoom = ZOOM === 1 ? '' : String(ZOOM);
  ed.hidden = false;
  const fb = fBar();
  if (fb) fb.value = ed.value;
  placeEditor();
  renderSel();
  ed.focus({ preventScroll: true });
  ed.setSelectionRange(ed.value.length, ed.value.length);
}

// Places and sizes the editor over the active cell, growing with its content.
function placeEditor() {
  const ed = cellEd();
  if (!ed || !editing) return;
  const m = mAt(A.r, A.c);
  const rc = m ? rectOf(m[0], m[1], m[2], m[3]) : rectOf(A.r, A.c, A.r, A.c);
  if (!rc) return;
  const z = ZOOM || 1;
  const wrap = gridWrap();
  ed.style.left = rc.x / z + 'px';
  ed.style.top = rc.y / z + 'px';
  const maxW = Math.max(300, (wrap.clientWidth - 20) / z);
  // Measured unwrapped: a wrapping text area is only ever as wide as its box.
  ed.style.width = '10px';
  ed.style.whiteSpace = 'pre';
  const content = ed.scrollWidth;
  ed.style.whiteSpace = '';
  ed.style.width = Math.min(maxW, Math.max(rc.w / z + 2, content + 12, 140)) + 'px';
  ed.style.height = '0px';
  ed.style.height = Math.max(rc.h / z + 1, ed.scrollHeight + 4) + 'px';
}

function closeEditor() {
  editing = false;
  const ed = cellEd();
  if (ed) ed.hidden = true;
}

// A cell edit in progress is committed before any menu of a menu bar reads the sheet.
MENUBAR_BEFORE.push(() => {
  const ed = document.getElementById('cellEd');
  if (ed && !ed.hidden) commitEdit();
});

function commitEdit() {
  if (!editing) return true;
  // The editor's text is what counts, also when it was typed in the formula bar.
  fTarget = null;
  const ed = cellEd();
  const text = ed.value;
  const dv = dvAt(A.r, A.c);
  if (dv && text !== '' && !(dv.l || []).some((x) => String(x).toLowerCase() === text.trim().toLowerCase())) {
    const l = dv.l || [];
    toast('Isi harus salah satu dari daftar pilihan: ' + userText(l.slice(0, 6).join(', ') + (l.length > 6 ? ', …' : '')), 3500);
    ed.focus();
    return false;
  }
  closeEditor();
  const sh = cur();
  const before = sh.cells[CK(A.r, A.c)];
  const same = before ? text === before.v || text === editTxt(before) : text === '';
  if (!same) {
    pushHist();
    storeEntry(cur(), A.r, A.c, text);
    if (text.includes('\n')) {
      const cell = cur().cells[CK(A.r, A.c)];
      if (cell) cell.s = { ...(cell.s || {}), wr: 1 };
    }
    sheetChanged();
  } else renderSel();
  focusGrid();
  return true;
}

function cancelEdit() {
  if (!editing) return;
  fTarget = null;
  closeEditor();
  renderSel();
  focusGrid();
}

function focusGrid() {
  const w = gridWrap();
  if (w && sheetShown()) w.focus({ preventScroll: true });
}

function commitFbar() {
  const fb = fBar();
  if (!fb || !fTarget || editing) return;
  const t = fTarget;
  fTarget = null;
  if (t.si !== S.sheet.active || t.wb !== S.sheet) return;
  const sh = cur();
  const cell = sh.cells[CK(t.r, t.c)];
  const old = editTxt(cell);
  const text = fb.value;
  if (text === old || text.replace(/\n/g, '') === old.replace(/\n/g, '')) return;
  setCell(t.r, t.c, text);
}

// Moves the active cell (or, extending, the selection's moving corner) one visible cell.
function moveA(dr, dc, extend) {
  const sh = cur();
  const step = (r, c) => {
    const m = mAt(r, c);
    if (m) {
      if (dr > 0) r = m[2];
      if (dr < 0) r = m[0];
      if (dc > 0) c = m[3];
      if (dc < 0) c = m[1];
    }
    let nr = r + dr;
    let nc = c + dc;
    while (nr >= 0 && nr < sh.rows && dr && hidR(sh, nr)) nr += dr;
    while (nc >= 0 && nc < sh.cols && dc && hidC(sh, nc)) nc += dc;
    if (nr < 0 || nr >= sh.rows || hidR(sh, nr)) nr = r;
    if (nc < 0 || nc >= sh.cols || hidC(sh, nc)) nc = c;
    return { r: nr, c: nc };
  };
  if (extend) {
    const p = step(SEL.r2, SEL.c2);
    SEL.r2 = p.r;
    SEL.c2 = p.c;
    ensure(p.r, p.c);
  } else {
    const p = step(A.r, A.c);
    const m = mAt(p.r, p.c);
    A = m ? { r: m[0], c: m[1] } : p;
    SEL = { r1: A.r, c1: A.c, r2: A.r, c2: A.c };
    ensure(A.r, A.c);
  }
  renderSel();
}

function selectCell(r, c) {
  const m = mAt(r, c);
  A = m ? { r: m[0], c: m[1] } : { r, c };
  SEL = { r1: A.r, c1: A.c, r2: A.r, c2: A.c };
  ensure(A.r, A.c);
  renderSel();
}

function selArea(n = norm()) {
  return (n.r2 - n.r1 + 1) * (n.c2 - n.c1 + 1);
}

// Calls f(r, c) for the cells of the selection; large selections visit only their stored cells.
function eachSel(f) {
  const n = norm();
  const sh = cur();
  if (selArea(n) > 5000) {
    for (const k of Object.keys(histRaw(sh.cells))) {
      const r = CKR(k);
      const c = CKC(k);
      if (r >= n.r1 && r <= n.r2 && c >= n.c1 && c <= n.c2) f(r, c);
    }
    return;
  }
  for (let r = n.r1; r <= n.r2; r++) for (let c = n.c1; c <= n.c2; c++) f(r, c);
}

function clearSel() {
  pushHist();
  const sh = cur();
  const raw = histRaw(sh.cells);
  eachSel((r, c) => {
    const k = CK(r, c);
    const was = raw[k];
    if (!was) return;
    if (!styleEmpty(was.s)) sh.cells[k].v = '';
    else delete sh.cells[k];
  });
  sheetChanged();
}

// Changes the style of every selected cell through f(style); empty keys and cells are dropped.
function styleSel(f) {
  pushHist();
  const sh = cur();
  const n = norm();
  if (selArea(n) > 5000) {
    for (let r = n.r1; r <= Math.min(n.r2, n.r1 + 199); r++) {
      for (let c = n.c1; c <= Math.min(n.c2, n.c1 + 51); c++) {
        const k = CK(r, c);
        if (!sh.cells[k]) sh.cells[k] = { v: '' };
      }
    }
  }
  eachSel((r, c) => {
    const k = CK(r, c);
    const cell = sh.cells[k] || (sh.cells[k] = { v: '' });
    const s = { ...(cell.s || {}) };
    f(s, r, c);
    for (const key of Object.keys(s)) if (s[key] == null || s[key] === false || s[key] === '') delete s[key];
    if (styleEmpty(s)) delete cell.s;
    else cell.s = s;
    if ((cell.v === '' || cell.v == null) && !cell.s && !cell.n) delete sh.cells[k];
  });
  sheetChanged();
}

// Bold, italic and the like: removed from the whole selection when the active cell has it.
function toggleStyle(key) {
  const cell = cur().cells[CK(A.r, A.c)];
  const on = !!(cell && cell.s && cell.s[key]);
  styleSel((s) => { s[key] = on ? null : 1; });
}

// A formula being typed whose text ends where a reference can follow.
function pointing() {
  if (!editing) return false;
  const v = cellEd().value;
  return v[0] === '=' && /[=(,;+\-*/^&<>:]$/.test(v);
}

function insertRef(r, c) {
  const ed = cellEd();
  ed.value += cellRef(r, c);
  const fb = fBar();
  if (fb) fb.value = ed.value;
  placeEditor();
  ed.focus({ preventScroll: true });
  ed.setSelectionRange(ed.value.length, ed.value.length);
}

function edKeydown(e) {
  const ed = cellEd();
  if (e.key === 'Enter' && e.altKey) {
    e.preventDefault();
    const a = ed.selectionStart;
    ed.setRangeText('\n', a, ed.selectionEnd, 'end');
    edInput();
    return;
  }
  if (e.key === 'F2') {
    e.preventDefault();
    editMode = !editMode;
    toast(editMode ? 'Mode sunting: panah menggeser kursor di dalam sel' : 'Mode ketik: panah menyimpan dan pindah sel', 1800);
    return;
  }
  const arrows = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
  if (arrows[e.key] && !editMode && !e.shiftKey && !ed.value.startsWith('=')) {
    e.preventDefault();
    if (commitEdit()) moveA(...arrows[e.key]);
    return;
  }
  if (e.key === 'Enter') {
    e.preventDefault();
    if (commitEdit()) moveA(e.shiftKey ? -1 : 1, 0);
    return;
  }
  if (keyOf(e) === 'Tab') {
    e.preventDefault();
    if (commitEdit()) moveA(0, e.shiftKey ? -1 : 1);
    return;
  }
  if (e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    cancelEdit();
  }
}

function edInput() {
  const fb = fBar();
  if (fb) fb.value = cellEd().value;
  placeEditor();
}

function edBlur() {
  setTimeout(() => {
    if (!editing) return;
    const a = document.activeElement;
    if (a === fBar() || a === cellEd()) return;
    commitEdit();
  }, 0);
}

function fbFocus() {
  if (!S.sheet) return;
  fTarget = { si: S.sheet.active, r: A.r, c: A.c, wb: S.sheet };
}

function fbInput() {
  if (!editing) return;
  cellEd().value = fBar().value;
  placeEditor();
}

function fbKeydown(e) {
  if (e.key === 'Enter') {
    e.preventDefault();
    if (editing) {
      if (commitEdit()) moveA(1, 0);
    } else {
      commitFbar();
      focusGrid();
      moveA(1, 0);
    }
    return;
  }
  if (e.key === 'Escape') {
    e.preventDefault();
    fTarget = null;
    if (editing) cancelEdit();
    else {
      fBar().value = editTxt(cur().cells[CK(A.r, A.c)]);
      focusGrid();
    }
  }
}

function fbBlur() {
  setTimeout(() => {
    if (editing && document.activeElement !== cellEd()) commitEdit();
    else if (!editing) commitFbar();
  }, 0);
}
