// The slide editor's keys, for the page's global key handler: deckKey(e) acts on a keydown while
// the deck is shown and answers true when it used the key (its default is then prevented).


function deckCellMove(back) {
  const el = getEl(editingTx);
  const a = document.activeElement;
  if (!el || el.t !== 'tbl' || !a || !a.matches || !a.matches('td[data-r]')) return false;
  const cols = el.cells[0].length;
  let k = +a.dataset.r * cols + +a.dataset.c + (back ? -1 : 1);
  if (k < 0) k = 0;
  if (k >= el.cells.length * cols) {
    // Past the last cell: a new row below, editing goes on in it.
    if (deckTableOp('rb')) startTxEdit(el.id, { r: el.cells.length - 1, c: 0 });
    return true;
  }
  const td = deckNode(el.id).querySelector(`td[data-r="${Math.floor(k / cols)}"][data-c="${k % cols}"]`);
  if (td) { td.focus({ preventScroll: true }); deckCaretEnd(td); }
  return true;
}

function deckSizeStep(d) {
  const el = getEl(editingTx || selId);
  if (!el || el.t === 'img' || el.t === 'line') return;
  if (editingTx) {
    const cur = Number(($('#kFs') || {}).value) || 24;
    deckFontSize(clamp(cur + d, 6, 300));
    return;
  }
  deckEdit((e) => { e.fs = clamp((e.fs || 24) + d, 6, e.t === 'tbl' ? 200 : 300); });
}

function deckNudge(el, dx, dy, repeat) {
  if (!repeat) deckHist();
  el.x += dx;
  el.y += dy;
  deckChanged();
}

function deckKey(e) {
  if (!deckShown()) return false;
  const k = keyOf(e), ctrl = e.ctrlKey || e.metaKey, shift = e.shiftKey;
  const done = (f) => { e.preventDefault(); f(); return true; };
  const play = () => done(() => { endTxEdit(); deckCall('play', shift ? S.deck.cur : 0); });
  if (editingTx) {
    if (k === 'F5') return play();
    if (k === 'Escape') return done(endTxEdit);
    if (k === 'Tab' && getEl(editingTx) && getEl(editingTx).t === 'tbl') { e.preventDefault(); return deckCellMove(shift); }
    if (ctrl && (k === ']' || k === '[')) return done(() => deckSizeStep(k === ']' ? 2 : -2));
    return false;
  }
  if (isField(e.target) && !(e.target.closest && e.target.closest('#stage'))) return false;
  if (k === 'F5') return play();
  const lk = k.length === 1 ? k.toLowerCase() : k;
  if (ctrl && lk === 'm') return done(() => addSlideMenu());
  if (ctrl && lk === 'z') return done(() => deckUndo(shift));
  if (ctrl && lk === 'y') return done(() => deckUndo(true));
  if (ctrl && lk === 'v' && elClip) return done(deckPasteEl);
  const el = getEl(selId);
  if (!el) return false;
  if (k === 'Delete' || k === 'Backspace') return done(deckDelEl);
  if (ctrl && lk === 'c') return done(deckCopyEl);
  if (ctrl && lk === 'x') return done(deckCutEl);
  if (ctrl && lk === 'b') return done(deckBold);
  if (ctrl && lk === 'd') return done(deckDupEl);
  if (ctrl && (k === ']' || k === '[') && deckCanText(el)) return done(() => deckSizeStep(k === ']' ? 2 : -2));
  if (k === 'Escape') return done(() => { if (EPAINT) deckPainterOff(); else { selId = null; renderStage(); } });
  if (k === 'Enter' && deckCanText(el)) return done(() => startTxEdit(el.id));
  const step = shift ? 10 : 1;
  const arrows = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
  if (arrows[k] && !ctrl) return done(() => deckNudge(el, arrows[k][0], arrows[k][1], e.repeat));
  return false;
}
