// The editing stage: fitting, selection with handles, and the pointer (move, resize, rotate,
// line end points, snapping). Geometry is kept in stage units; pointer moves are divided by `sc`.

let selId = null;
let editingTx = null;
let sc = 1;
let elClip = null;
let EPAINT = null;
let deckDrag = null;
let notesSlide = null;
// The slide the stage was last drawn with (null: to be drawn when the deck is next shown).
let deckStageShows = null;

function fitStage() {
  const wrap = $('#stagewrap'), sizer = $('#sizer'), stage = $('#stage');
  if (!wrap || !stage) return;
  const w = wrap.clientWidth, h = wrap.clientHeight;
  if (!w || !h) return;
  const k = Math.min((w - 32) / STAGE_W, (h - 32) / STAGE_H);
  if (!(k > 0)) return;
  sc = k;
  sizer.style.width = STAGE_W * sc + 'px';
  sizer.style.height = STAGE_H * sc + 'px';
  stage.style.transform = `scale(${sc})`;
  stage.style.setProperty('--inv', (1 / sc).toFixed(3));
}

function renderStage() {
  const stage = $('#stage');
  const s = curSlide();
  if (!stage || !s) return;
  if (selId && !getEl(selId)) selId = null;
  if (editingTx && !getEl(editingTx)) editingTx = null;
  renderSlide(s, stage);
  deckStageShows = s;
  deckThumbTouch(s);
  deckDrawSel();
  if (editingTx) deckEditable(getEl(editingTx), null, false);
  // The notes field follows the current slide; while it has the focus only a slide change rewrites it.
  const notes = $('#notes');
  if (notes && (document.activeElement !== notes || notesSlide !== s) && notes.value !== (s.notes || '')) notes.value = s.notes || '';
  notesSlide = s;
  updDeckTb();
  deckStatus();
}

// The element's node on the stage.
function deckNode(id) {
  const stage = $('#stage');
  return stage ? Array.from(stage.children).find((n) => n.dataset && n.dataset.id === id) || null : null;
}

const DECK_HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

function deckDrawSel() {
  const stage = $('#stage');
  const old = stage.querySelector(':scope > .dsel');
  if (old) old.remove();
  stage.querySelectorAll(':scope > .el.sel').forEach((n) => n.classList.remove('sel'));
  const el = getEl(selId);
  if (!el) return;
  const node = deckNode(el.id);
  if (node) node.classList.add('sel');
  const box = document.createElement('div');
  box.className = 'dsel' + (editingTx === el.id ? ' editing' : '');
  if (el.t === 'line') {
    box.classList.add('lsel');
    box.innerHTML = `<i class="hd pt" data-h="p1" style="left:${el.x}px;top:${el.y}px"></i>` +
      `<i class="hd pt" data-h="p2" style="left:${el.x + el.w}px;top:${el.y + el.h}px"></i>`;
  } else {
    box.style.cssText = `left:${el.x}px;top:${el.y}px;width:${el.w}px;height:${el.h}px;` +
      (el.rot ? `transform:rotate(${el.rot}deg)` : '');
    box.innerHTML = DECK_HANDLES.map((h) => `<i class="hd" data-h="${h}"></i>`).join('') + '<i class="hd rot" data-h="rot"></i>';
  }
  stage.appendChild(box);
}

// Redraws one element in place (its markup depends on its size) and its selection frame.
function deckRedrawEl(el) {
  const node = deckNode(el.id);
  if (!node || el.t === 'line') { renderStage(); return; }
  node.outerHTML = elHTML(el, T(), { edit: true });
  deckDrawSel();
}

function deckPoint(e) {
  const r = $('#stage').getBoundingClientRect();
  return { x: (e.clientX - r.left) / sc, y: (e.clientY - r.top) / sc };
}

function deckSnapAngle(a, shift) {
  a = ((Math.round(a) % 360) + 360) % 360;
  if (shift) return (Math.round(a / 15) * 15) % 360;
  for (const q of [0, 90, 180, 270, 360]) if (Math.abs(a - q) < 5) return q % 360;
  return a;
}

function deckDown(e) {
  if (e.button !== 0 && e.button !== 2) return;
  const hd = e.target.closest('.hd');
  if (hd && e.button !== 0) return;
  const node = hd ? null : e.target.closest('#stage > .el');
  if (editingTx && node && node.dataset.id === editingTx) return;
  if (editingTx) endTxEdit();
  deckTblCell = null;
  deckLeaveField();
  if (hd) {
    const el = getEl(selId);
    if (!el) return;
    e.preventDefault();
    deckHist();
    const h = hd.dataset.h;
    deckDrag = { kind: h === 'rot' ? 'rot' : h === 'p1' || h === 'p2' ? 'pt' : 'size', h, id: el.id,
      sx: e.clientX, sy: e.clientY, o: clone(el), moved: false };
  } else if (node) {
    const id = node.dataset.id;
    if (EPAINT && e.button === 0) { e.preventDefault(); deckPaintApply(id); return; }
    const was = selId === id;
    if (!was) { selId = id; renderStage(); }
    if (e.button !== 0) return;
    e.preventDefault();
    const td = e.target.closest('td[data-r]');
    const el = getEl(id);
    deckDrag = { kind: 'move', id, was, sx: e.clientX, sy: e.clientY, o: { x: el.x, y: el.y }, moved: false,
      cell: td ? { r: +td.dataset.r, c: +td.dataset.c } : null };
  } else {
    if (EPAINT) deckPainterOff();
    if (selId) { selId = null; renderStage(); }
    return;
  }
  window.addEventListener('pointermove', deckMove);
  window.addEventListener('pointerup', deckUp);
  window.addEventListener('pointercancel', deckUp);
}

function deckMove(e) {
  const d = deckDrag;
  if (!d) return;
  const el = getEl(d.id);
  if (!el) return;
  const dx = (e.clientX - d.sx) / sc, dy = (e.clientY - d.sy) / sc;
  if (d.kind === 'move') {
    if (!d.moved) {
      if (Math.abs(dx) + Math.abs(dy) < 4) return;
      deckHist();
      d.moved = true;
    }
    el.x = Math.round(d.o.x + dx);
    el.y = Math.round(d.o.y + dy);
    if (el.t !== 'line') {
      if (Math.abs(el.x + el.w / 2 - STAGE_W / 2) < 6) el.x = STAGE_W / 2 - el.w / 2;
      if (Math.abs(el.y + el.h / 2 - STAGE_H / 2) < 6) el.y = STAGE_H / 2 - el.h / 2;
      const node = deckNode(el.id);
      if (node) { node.style.left = el.x + 'px'; node.style.top = el.y + 'px'; }
      deckDrawSel();
    } else renderStage();
    return;
  }
  d.moved = true;
  if (d.kind === 'rot') {
    const p = deckPoint(e);
    const a = Math.atan2(p.y - (el.y + el.h / 2), p.x - (el.x + el.w / 2)) * 180 / Math.PI + 90;
    const r = deckSnapAngle(a, e.shiftKey);
    if (r) el.rot = r; else delete el.rot;
    const t = r ? `rotate(${r}deg)` : '';
    const node = deckNode(el.id), box = $('#stage > .dsel');
    if (node) node.style.transform = t;
    if (box) box.style.transform = t;
  } else if (d.kind === 'pt') {
    deckLineDrag(el, d, dx, dy, e.shiftKey);
    renderStage();
  } else {
    deckSizeDrag(el, d, dx, dy, e.shiftKey);
    deckRedrawEl(el);
  }
}

function deckLineDrag(el, d, dx, dy, shift) {
  const o = d.o;
  const ex = o.x + o.w, ey = o.y + o.h;
  if (d.h === 'p1') {
    el.x = Math.round(o.x + dx); el.y = Math.round(o.y + dy);
    el.w = ex - el.x; el.h = ey - el.y;
  } else {
    el.w = Math.round(o.w + dx); el.h = Math.round(o.h + dy);
  }
  el.w = clamp(el.w, -5000, 5000);
  el.h = clamp(el.h, -5000, 5000);
  if (d.h === 'p1') { el.x = ex - el.w; el.y = ey - el.h; }
  if (shift) {
    const flat = Math.abs(el.w) > 2 * Math.abs(el.h), upright = Math.abs(el.h) > 2 * Math.abs(el.w);
    if (flat) { if (d.h === 'p1') el.y = ey; el.h = 0; }
    if (upright) { if (d.h === 'p1') el.x = ex; el.w = 0; }
  }
}

function deckSizeDrag(el, d, dx, dy, shift) {
  const o = d.o, h = d.h;
  if (o.rot) {
    const a = -o.rot * Math.PI / 180;
    [dx, dy] = [dx * Math.cos(a) - dy * Math.sin(a), dx * Math.sin(a) + dy * Math.cos(a)];
  }
  let x = o.x, y = o.y, w = o.w, hh = o.h;
  if (h.includes('e')) w = o.w + dx;
  if (h.includes('w')) w = o.w - dx;
  if (h.includes('s')) hh = o.h + dy;
  if (h.includes('n')) hh = o.h - dy;
  w = clamp(w, 20, 5000);
  hh = clamp(hh, 20, 5000);
  if (h.length === 2 && (el.t === 'img' || shift)) hh = clamp(w * o.h / o.w, 20, 5000);
  if (h.includes('w')) x = o.x + o.w - w;
  if (h.includes('n')) y = o.y + o.h - hh;
  el.x = Math.round(x); el.y = Math.round(y); el.w = Math.round(w); el.h = Math.round(hh);
}

function deckUp() {
  window.removeEventListener('pointermove', deckMove);
  window.removeEventListener('pointerup', deckUp);
  window.removeEventListener('pointercancel', deckUp);
  const d = deckDrag;
  deckDrag = null;
  if (!d) return;
  const el = getEl(d.id);
  if (!el) return;
  if (d.moved) { deckChanged(); return; }
  if (d.kind === 'move' && d.was && el.t !== 'img' && el.t !== 'line') startTxEdit(el.id, d.cell);
}

// A press on the stage takes the keys from a field outside it (speaker notes, file name), so
// Delete and the arrows act on the slide rather than on that text.
function deckLeaveField() {
  const a = document.activeElement;
  if (a && a !== document.body && isField(a) && !a.closest('#stage')) a.blur();
}

// A press inside the box being edited but off its text (padding, empty lines below the text, a
// table's borders) keeps the caret in the text instead of letting the focus drop to the page.
function deckEditPress(e) {
  if (!editingTx || e.button !== 0) return;
  const node = e.target.closest('#stage > .el');
  if (!node || node.dataset.id !== editingTx) return;
  if (e.target.closest('[contenteditable="true"]')) return;
  e.preventDefault();
  const a = document.activeElement;
  if (a && node.contains(a) && a.isContentEditable) return;
  const el = getEl(editingTx);
  deckEditable(el, deckTblCell && deckTblCell.id === el.id ? deckTblCell : null, true);
}

function deckDbl(e) {
  if (editingTx) return;
  const node = e.target.closest('#stage > .el');
  if (!node) return;
  const el = getEl(node.dataset.id);
  if (!el || el.t === 'img' || el.t === 'line') return;
  const td = e.target.closest('td[data-r]');
  selId = el.id;
  startTxEdit(el.id, td ? { r: +td.dataset.r, c: +td.dataset.c } : null);
}
