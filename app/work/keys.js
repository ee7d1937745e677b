// The window's one keyboard handler: keys that work everywhere, then the keys of the view shown.

function docCellMove(cell, back) {
  const table = cell.closest('table');
  const cells = Array.from(table.querySelectorAll('td, th')).filter((c) => c.closest('table') === table);
  const i = cells.indexOf(cell);
  let target = cells[i + (back ? -1 : 1)];
  if (!target && !back) {
    // Tab in the last cell: a new row below the last grid row, the caret in its first cell.
    docStep(() => { tblTabRow(cell); tblTidy(table); });
    docChanged();
    return;
  }
  if (!target) target = cell;
  const r = document.createRange();
  r.selectNodeContents(target);
  const sel = getSelection();
  sel.removeAllRanges();
  sel.addRange(r);
  savedRange = r.cloneRange();
}

// The size of the selection's first text, in points (12 when unknown). After a size change the
// selection starts before the new span, so the paragraph's size would be read, not the text's.
function docSelPt() {
  const sel = getSelection();
  const r = sel.rangeCount && docInPage(sel.anchorNode) ? sel.getRangeAt(0) : savedRange;
  let n = r ? r.startContainer : null;
  if (r && n && n.nodeType === 1 && !r.collapsed) {
    const w = document.createTreeWalker(r.commonAncestorContainer, NodeFilter.SHOW_TEXT);
    for (let t = w.nextNode(); t; t = w.nextNode()) {
      if (r.intersectsNode(t) && t.data.trim()) { n = t; break; }
    }
  }
  const el = n && (n.nodeType === 1 ? n : n.parentElement);
  const px = el && docInPage(el) ? parseFloat(getComputedStyle(el).fontSize) : NaN;
  return Number.isFinite(px) ? Math.round(px * 0.75) : 12;
}

const DOC_ALIGN_KEYS = { e: 'justifyCenter', r: 'justifyRight', l: 'justifyLeft', j: 'justifyFull' };
const DOC_SPACING_KEYS = { 1: 1, 2: 2, 5: 1.5 };

function docKey(e, ctrl, low) {
  if (ctrl && (low === 'f' || low === 'h')) {
    e.preventDefault();
    toggleFind(true);
    if (low === 'h') { const r = $('#fr'); if (r) r.focus(); }
    return;
  }
  const pg = $('#page');
  // Undo and redo also reach the document from its toolbar and bars, outside any text field.
  if (ctrl && !e.altKey && (low === 'z' || low === 'y') && !isField(e.target)) {
    return run(low === 'y' || e.shiftKey ? docRedo : docUndo);
  }
  if (!pg || !(e.target === pg || pg.contains(e.target))) return;
  docTakeSel();
  const shift = e.shiftKey;
  const run = (f) => { e.preventDefault(); f(); };
  if (ctrl && e.key === 'Enter') return run(docPageBreak);
  if (ctrl && low === 'k') return run(docLinkDlg);
  if (ctrl && !shift && DOC_ALIGN_KEYS[low]) return run(() => ex(DOC_ALIGN_KEYS[low]));
  if (ctrl && !shift && DOC_SPACING_KEYS[e.key]) return run(() => lineSpacing(DOC_SPACING_KEYS[e.key]));
  if (ctrl && (e.key === ']' || e.key === '[')) {
    return run(() => setFontSize(clamp(docSelPt() + (e.key === ']' ? 1 : -1), 6, 200)));
  }
  if (e.key === 'Escape') {
    if (typeof DPAINT !== 'undefined' && DPAINT) docPainterOff();
    return;
  }
  if (keyOf(e) === 'Tab' && !ctrl && !e.altKey) {
    const n = selNode();
    const cell = n && n.closest('td, th');
    if (cell && pg.contains(cell)) return run(() => docCellMove(cell, shift));
    // In a list Tab moves the item one level in, Shift+Tab one level out.
    if (n && n.closest('li') && pg.contains(n.closest('li'))) return run(() => ex(shift ? 'outdent' : 'indent'));
    return run(() => docInsertText('\u2003\u2003'));
  }
}

function pageKey(e) {
  if (STICKY_ID || e.defaultPrevented || e.isComposing) return;
  if (document.querySelector('.ov')) return;
  const show = $('#show');
  if (show && !show.hidden) return;
  const ctrl = e.ctrlKey || e.metaKey;
  const shift = e.shiftKey;
  const low = e.key && e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const run = (f) => { e.preventDefault(); f(); };
  if (ctrl && shift && low === 'n') return run(newWindow);
  const body = document.body.classList;
  if (body.contains('onnotes')) {
    if (typeof nKey === 'function') nKey(e);
    return;
  }
  const open = () => { const b = $('#bOpen'); if (b) b.click(); };
  if (body.contains('onhome')) {
    if (ctrl && low === 'o') run(open);
    return;
  }
  const a = S.app;
  if ((e.key === 'F10' || e.altKey) && menubarKey(e, $('#mb-' + a), () => focusApp(a))) return;
  if (ctrl && shift && low === 's') {
    return run(() => {
      commitEdits();
      const f = typeof FORMATS === 'object' && FORMATS && Array.isArray(FORMATS[a]) ? FORMATS[a][0] : null;
      if (f && typeof f.fn === 'function') f.fn();
    });
  }
  if (ctrl && low === 's') return run(() => { commitEdits(); saveNow(a); });
  if (ctrl && low === 'o') return run(open);
  if (ctrl && !shift && low === 'w') return run(closeWork);
  if (ctrl && low === 'p') return run(() => { commitEdits(); if (typeof doPrint === 'function') doPrint(); });
  if (a === 'doc') docKey(e, ctrl, low);
  else if (a === 'sheet') {
    if (ctrl && (low === 'f' || low === 'h')) run(() => { if (typeof sheetFind === 'function') sheetFind(true, low === 'h'); });
  } else if (a === 'deck') {
    deckKey(e);
  }
}

document.addEventListener('keydown', pageKey);
MENUBAR_LEAVE.push(() => focusApp(S.app));
