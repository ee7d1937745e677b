// Editing the text of text boxes, shapes and table cells in place on the stage.

// The text as it was when editing began: an empty list the layout gave is kept.
let deckTxOrig = '';
// The table cell last edited ({id, r, c}): table commands from a menu act there, although
// opening the menu ended the editing.
let deckTblCell = null;
const deckTxThumbs = deckDebounce(() => renderThumbs(), 250);

// debounce of the kit, looked up when first called rather than at load.
function deckDebounce(f, ms) {
  let d = null;
  return (...a) => (d || (d = debounce(f, ms)))(...a);
}

function deckCaretEnd(node) {
  const r = document.createRange();
  r.selectNodeContents(node);
  r.collapse(false);
  const s = window.getSelection();
  s.removeAllRanges();
  s.addRange(r);
}

// Makes the element's text (or all its cells) editable; with focus, puts the caret at the end.
function deckEditable(el, cell, focus) {
  const node = el && deckNode(el.id);
  if (!node) return;
  node.classList.add('editing');
  if (el.t === 'tbl') {
    const tds = Array.from(node.querySelectorAll('td'));
    tds.forEach((td) => { td.contentEditable = 'true'; });
    if (!focus) return;
    const td = (cell && node.querySelector(`td[data-r="${cell.r}"][data-c="${cell.c}"]`)) || tds[0];
    if (td) { td.focus({ preventScroll: true }); deckCaretEnd(td); }
    return;
  }
  const tx = node.querySelector('.tx');
  if (!tx) return;
  tx.contentEditable = 'true';
  tx.spellcheck = true;
  if (focus) { tx.focus({ preventScroll: true }); deckCaretEnd(tx); }
}

function deckCellFocus(e) {
  const td = editingTx && e.target.closest && e.target.closest('td[data-r]');
  if (td) deckTblCell = { id: editingTx, r: +td.dataset.r, c: +td.dataset.c };
}

function startTxEdit(id, cell) {
  const el = getEl(id);
  if (!el || el.t === 'img' || el.t === 'line') return;
  if (editingTx) endTxEdit();
  deckTblCell = cell && el.t === 'tbl' ? { id, r: cell.r, c: cell.c } : null;
  deckHist();
  deckTxOrig = el.t === 'tbl' ? '' : el.html || '';
  editingTx = id;
  selId = id;
  renderStage();
  deckEditable(el, cell, true);
}

const deckClean = (h) => (typeof cleanHTML === 'function' ? cleanHTML(h) : deckRichText(h));

// A cell holding only line breaks and spaces counts as empty.
function deckCellStore(td) {
  const h = td.innerHTML;
  return /^(\s|&nbsp;|<br\s*\/?>)*$/i.test(h) ? '' : deckClean(h);
}

function deckTxRead(el) {
  const node = deckNode(el.id);
  if (!node) return;
  if (el.t === 'tbl') {
    node.querySelectorAll('td[data-r]').forEach((td) => {
      const r = +td.dataset.r, c = +td.dataset.c;
      if (el.cells[r] && c < el.cells[r].length) el.cells[r][c] = deckCellStore(td);
    });
    return;
  }
  const tx = node.querySelector('.tx');
  if (tx) el.html = deckClean(tx.innerHTML);
}

// Line breaks only, an empty line or an empty one-item list: nothing was written.
function deckTxBlank(h) {
  const s = h.replace(/\s|&nbsp;/g, '');
  return /^(<br\/?>)*$/i.test(s) || /^<div>(<br\/?>)?<\/div>$/i.test(s) || /^<(ul|ol)><li>(<br\/?>)?<\/li><\/\1>$/i.test(s);
}

function deckTxInput() {
  const el = getEl(editingTx);
  if (!el) return;
  deckTxRead(el);
  const node = deckNode(el.id);
  if (node && el.t !== 'tbl') node.classList.toggle('empty', slideHtmlEmpty(el.html));
  deckTxThumbs();
  persistSoon();
}

function endTxEdit() {
  if (!editingTx) return;
  const el = getEl(editingTx);
  if (el) {
    deckTxRead(el);
    if (el.t !== 'tbl' && deckTxBlank(el.html) && !/<li\b/i.test(deckTxOrig)) el.html = '';
  }
  editingTx = null;
  const a = document.activeElement;
  if (a && a.closest && a.closest('#stage')) a.blur();
  deckChanged();
}

// The editable block being edited and whether the selection inside it is non-empty.
function deckTxSel() {
  const el = getEl(editingTx);
  const node = el && deckNode(el.id);
  const s = window.getSelection();
  const ok = !!(node && s.rangeCount && !s.isCollapsed && node.contains(s.anchorNode));
  return { el, node, ok };
}

// Wraps the selected text in spans with one style (the legacy size-7 marker picks the run).
function selSpan(prop, value) {
  const { el, node, ok } = deckTxSel();
  if (!ok) return false;
  document.execCommand('styleWithCSS', false, false);
  document.execCommand('fontSize', false, '7');
  const spans = [];
  node.querySelectorAll('font[size="7"]').forEach((f) => {
    const sp = document.createElement('span');
    sp.style[prop] = value;
    while (f.firstChild) sp.appendChild(f.firstChild);
    f.replaceWith(sp);
    spans.push(sp);
  });
  // The same text stays selected (and focused), so a second size or font applies to it again.
  if (spans.length) {
    const edit = spans[0].closest('[contenteditable="true"]');
    if (edit && document.activeElement !== edit) edit.focus({ preventScroll: true });
    const r = document.createRange();
    r.setStartBefore(spans[0]);
    r.setEndAfter(spans[spans.length - 1]);
    const s = window.getSelection();
    s.removeAllRanges();
    s.addRange(r);
  }
  deckTxRead(el);
  deckTxThumbs();
  persistSoon();
  return true;
}

function deckTxCmd(cmd) {
  if (!editingTx) { toast('Ketuk kotak teks dua kali, lalu pilih teksnya'); return; }
  document.execCommand(cmd, false, null);
  deckTxInput();
}
