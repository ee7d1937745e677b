// Editing core: selection keeping, running editing commands, the change hook, the status line and
// the toolbar state. Differences between web engines are smoothed over here.

let savedRange = null;
let DECOK = '';
let DPAINT = null;
let docTimer = 0;

const DOC_STATE_CMDS = ['bold', 'italic', 'underline', 'strikeThrough', 'subscript', 'superscript', 'justifyLeft',
  'justifyCenter', 'justifyRight', 'justifyFull', 'insertUnorderedList', 'insertOrderedList'];
const DOC_BLOCK_SEL = 'p,h1,h2,h3,h4,h5,h6,li,blockquote,pre,div:not(.pb):not(.toc)';
const docNum = (n) => new Intl.NumberFormat('id-ID').format(n);

// --- engine differences -------------------------------------------------------------------------

// Whether getBoundingClientRect already includes an element's CSS zoom (Chromium) or not (WebKitGTK).
let DOC_ZOOM_IN_RECTS = null;
function docZoomInRects() {
  if (DOC_ZOOM_IN_RECTS === null) {
    const probe = docEl('div', { style: 'position:absolute;visibility:hidden;width:10px;height:10px;zoom:2' });
    document.body.append(probe);
    DOC_ZOOM_IN_RECTS = probe.getBoundingClientRect().width > 15;
    probe.remove();
  }
  return DOC_ZOOM_IN_RECTS;
}

// The page's zoom factor.
function docZoom() {
  return page ? parseFloat(page.style.zoom) || 1 : 1;
}

// The rectangle of a node or range inside the page in view pixels, whatever the engine.
function docViewRect(target) {
  const r = target.getBoundingClientRect();
  const z = docZoom();
  if (z === 1 || docZoomInRects()) return r;
  // WebKitGTK divides the whole rectangle, position included, by the zoom in effect.
  const x = r.left * z, y = r.top * z;
  return { left: x, top: y, right: r.right * z, bottom: r.bottom * z, width: r.width * z, height: r.height * z, x, y };
}

// The caret position under a point of the view: {node, offset} or null.
function docCaretAt(x, y) {
  if (document.caretPositionFromPoint) {
    const p = document.caretPositionFromPoint(x, y);
    return p ? { node: p.offsetNode, offset: p.offset } : null;
  }
  if (document.caretRangeFromPoint) {
    const r = document.caretRangeFromPoint(x, y);
    return r ? { node: r.startContainer, offset: r.startOffset } : null;
  }
  return null;
}

// List commands of both engines can leave a list inside a paragraph or heading (possibly under inline
// wrappers), which the HTML parser splits into extra empty paragraphs on the next load. Lift such
// lists out: the host block is split around the list, and empty pieces are dropped.
const DOC_LIST_HOSTS = 'p,h1,h2,h3,h4,h5,h6,pre';
function docFixLists(root) {
  root = root || page;
  if (!root) return;
  const sel = DOC_LIST_HOSTS.split(',').map((h) => `${h} ul, ${h} ol`).join(',');
  for (const list of Array.from(root.querySelectorAll(sel))) {
    let host = list.parentElement && list.parentElement.closest(DOC_LIST_HOSTS);
    while (host && host !== root && root.contains(host)) {
      const head = document.createRange();
      head.setStartBefore(host);
      head.setEndBefore(list);
      const front = head.extractContents();
      const tail = document.createRange();
      tail.setStartAfter(list);
      tail.setEndAfter(host);
      const back = tail.extractContents();
      const pieces = [...front.childNodes, ...back.childNodes];
      host.replaceWith(list);
      list.before(front);
      list.after(back);
      for (const n of pieces) {
        if (n.nodeType === 1 ? docBlank(n) : !n.textContent.trim()) n.remove();
      }
      host = list.parentElement && list.parentElement.closest(DOC_LIST_HOSTS);
    }
  }
}

// WebKitGTK's list commands wrap each item's text in a span that repeats the inherited font size and
// end the item with a line break; both change nothing on screen. Remove them so that both engines
// give the same markup.
function docTidyList(list) {
  for (const li of list.querySelectorAll(':scope > li')) {
    for (const span of Array.from(li.querySelectorAll('span[style]'))) {
      const st = span.style;
      if (st.length !== 1 || !st.fontSize || !span.parentElement) continue;
      if (getComputedStyle(span).fontSize !== getComputedStyle(span.parentElement).fontSize) continue;
      span.replaceWith(...span.childNodes);
    }
    const end = li.lastChild;
    if (end && end.nodeName === 'BR' && end.previousSibling && li.textContent.length) end.remove();
    li.normalize();
  }
}

// A block with neither text nor anything visible in it.
function docBlank(el) {
  return !el.textContent.trim() && !el.querySelector('img,table,hr,ul,ol,.pb,.toc');
}

// --- selection ----------------------------------------------------------------------------------

function docInPage(node) {
  return !!(page && node && page.contains(node));
}

function restore() {
  docReady();
  try { page.focus({ preventScroll: true }); } catch { page.focus(); }
  if (savedRange && docInPage(savedRange.startContainer) && docInPage(savedRange.endContainer)) {
    const sel = getSelection();
    sel.removeAllRanges();
    sel.addRange(savedRange);
  }
  docCaretInBlock();
}

// Replacing the page's content (opening a file, switching tabs) leaves a caret that was in it on
// the page itself, between blocks. WebKitGTK types there, outside any paragraph, so such a caret
// is moved into the text block it stands before, or to the end of the last one. A caret beside a
// table, rule or list stays where it is.
function docCaretInBlock() {
  const sel = getSelection();
  if (!page || !sel.rangeCount || !sel.isCollapsed || sel.anchorNode !== page) return;
  const next = page.childNodes[sel.anchorOffset] || null;
  const block = next || page.lastChild;
  if (!block || block.nodeType !== 1 || !block.matches(DOC_BLOCK_SEL) || block.matches('li')) return;
  const walk = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  let text = walk.nextNode();
  for (let t = text; !next && t; t = walk.nextNode()) text = t;
  const r = document.createRange();
  if (text) r.setStart(text, next ? 0 : text.data.length);
  else r.setStart(block, 0);
  r.collapse(true);
  sel.removeAllRanges();
  sel.addRange(r);
}

// The selection-change event comes a task late: a command started by a key right after typing
// takes the live selection, not the remembered one.
function docTakeSel() {
  const sel = getSelection();
  if (sel.rangeCount && docInPage(sel.anchorNode)) savedRange = sel.getRangeAt(0).cloneRange();
}

// The selection as character offsets into the page's text, which survive merging and unwrapping.
function docTextSel() {
  const sel = getSelection();
  if (!sel.rangeCount || !docInPage(sel.anchorNode)) return null;
  const r = sel.getRangeAt(0);
  const off = (node, o) => {
    const pre = document.createRange();
    pre.setStart(page, 0);
    pre.setEnd(node, o);
    return pre.toString().length;
  };
  return { a: off(r.startContainer, r.startOffset), b: off(r.endContainer, r.endOffset) };
}

function docSetTextSel(at) {
  const w = document.createTreeWalker(page, NodeFilter.SHOW_TEXT);
  const r = document.createRange();
  let seen = 0, a = null, b = null;
  for (let n = w.nextNode(); n && !b; n = w.nextNode()) {
    const len = n.data.length;
    if (!a && at.a <= seen + len) a = [n, at.a - seen];
    if (!b && at.b <= seen + len) b = [n, at.b - seen];
    seen += len;
  }
  if (!a || !b) return;
  r.setStart(a[0], a[1]);
  r.setEnd(b[0], b[1]);
  const sel = getSelection();
  sel.removeAllRanges();
  sel.addRange(r);
}

// The element at the caret (or the selection's start), or null outside the page.
function selNode() {
  const sel = getSelection();
  let n = sel.rangeCount ? sel.getRangeAt(0).startContainer : null;
  if (!docInPage(n) && savedRange) n = savedRange.startContainer;
  if (!docInPage(n)) return null;
  return n.nodeType === 1 ? n : n.parentElement;
}

// Runs an editing command on the remembered selection with inline styling; a refusal changes nothing.
function ex(cmd, value) {
  docStep(() => docExec(cmd, value));
}

function docExec(cmd, value) {
  restore();
  try { document.execCommand('styleWithCSS', false, true); } catch { /* older engines */ }
  try { document.execCommand(cmd, false, value); } catch { /* refused */ }
  if (cmd === 'insertOrderedList' || cmd === 'insertUnorderedList' || cmd === 'indent' || cmd === 'outdent') {
    // Tidying merges and unwraps text nodes: keep the selection by its place in the text.
    const at = docTextSel();
    docFixLists();
    for (const list of page.querySelectorAll('ul,ol')) docTidyList(list);
    if (at) docSetTextSel(at);
  }
  // Commands run back to back (painter, remove format) must see the selection this one left.
  const sel = getSelection();
  if (sel.rangeCount && docInPage(sel.anchorNode)) savedRange = sel.getRangeAt(0).cloneRange();
  docChanged();
}

// --- change hook and status ---------------------------------------------------------------------

function docChanged() {
  const home = typeof onHome === 'function' ? onHome() : document.body.classList.contains('onhome');
  const isDoc = typeof S !== 'undefined' && S && S.app === 'doc';
  if (!home && isDoc) {
    if (typeof UNSAVED !== 'undefined' && UNSAVED) UNSAVED.doc = true;
    if (typeof DIRTY !== 'undefined' && DIRTY) DIRTY.doc = true;
  }
  const id = typeof CUR !== 'undefined' && CUR ? CUR.doc : null;
  clearTimeout(docTimer);
  docTimer = setTimeout(() => docSettle(id), 300);
}

// The debounced part of a change: status, decorations and the state write for the right document.
function docSettle(id) {
  docStatus();
  decoPage();
  const same = (typeof S === 'undefined' || !S || S.app === 'doc') && (typeof CUR === 'undefined' || !CUR || CUR.doc === id);
  if (same && typeof persistSoon === 'function') persistSoon();
  else if (typeof persistLater === 'function') persistLater();
}

const DOC_BREAKS = new Set(['P', 'DIV', 'LI', 'TD', 'TH', 'TR', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BR', 'BLOCKQUOTE',
  'PRE', 'HR', 'UL', 'OL', 'TABLE', 'DT', 'DD', 'CAPTION']);

// White space as the pattern \s knows it (line breaks are handled by the caller).
const docSpace = (c) => c === 32 || c === 9 || c === 11 || c === 12 || c === 160 || c === 0x1680 ||
  (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff;

// Words (runs of non-space characters), characters without white space and characters without
// line breaks, in one pass over the text nodes; a block or line break also ends a word. Reading
// innerText and matching patterns over it is several times slower on long documents.
function docCounts() {
  let words = 0, chars = 0, withSpaces = 0, inWord = false;
  if (!page) return { words, chars, withSpaces };
  const w = document.createTreeWalker(page, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  for (let n = w.nextNode(); n; n = w.nextNode()) {
    if (n.nodeType !== 3) {
      if (DOC_BREAKS.has(n.tagName)) inWord = false;
      continue;
    }
    const d = n.data;
    for (let i = 0; i < d.length; i++) {
      const c = d.charCodeAt(i);
      if (c === 10 || c === 13) { inWord = false; continue; }
      withSpaces++;
      if (docSpace(c)) inWord = false;
      else {
        chars++;
        if (!inWord) { words++; inWord = true; }
      }
    }
  }
  return { words, chars, withSpaces };
}

function docStatus() {
  if (!docReady()) return;
  const { words, chars } = docCounts();
  const st = document.getElementById('stL');
  if (st) st.textContent = docNum(words) + ' kata · ' + docNum(chars) + ' karakter';
}

function syncDoc() {
  if (typeof S === 'undefined' || !S || !S.doc) return;
  docReady();
  // The selected picture and cells are marked only while the document is stored: a state write
  // in the middle of a Shift+click selection must not undo it on screen.
  const pics = Array.from(page.querySelectorAll('img.sel'));
  const cells = Array.from(page.querySelectorAll('.csel'));
  for (const el of pics) el.classList.remove('sel');
  for (const el of cells) el.classList.remove('csel');
  for (const el of page.querySelectorAll('[class=""]')) el.removeAttribute('class');
  S.doc.html = page.innerHTML;
  for (const el of pics) el.classList.add('sel');
  for (const el of cells) el.classList.add('csel');
}

// --- toolbar state ------------------------------------------------------------------------------

function updDocTb() {
  if (!docReady()) return;
  const tb = document.getElementById('tb-doc');
  if (!tb) return;
  for (const cmd of DOC_STATE_CMDS) {
    let on = false;
    try { on = document.queryCommandState(cmd); } catch { on = false; }
    const b = tb.querySelector(`[data-c="${cmd}"]`);
    if (b) b.classList.toggle('on', !!on);
  }
  const n = selNode();
  const blk = n && n.closest('h1,h2,h3,blockquote,pre');
  const bs = document.getElementById('dBlock');
  if (bs) bs.value = blk && docInPage(blk) ? blk.tagName.toLowerCase() : 'p';
  const tt = document.getElementById('tblTools');
  if (tt) tt.hidden = !(n && n.closest('td,th') && docInPage(n.closest('td,th')));
  const ss = document.getElementById('dSize');
  if (ss) {
    const pt = n ? String(Math.round(parseFloat(getComputedStyle(n).fontSize) * 0.75)) : '';
    ss.value = DOC_SIZES.includes(Number(pt)) ? pt : '';
  }
}
