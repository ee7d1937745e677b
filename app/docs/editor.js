// Editing core: selection keeping, running editing commands, the change hook, the status line and
// the toolbar state. Differences between web engines are smoothed over here.

let savedRange = null;
let DECOK = '';
let DPAINT = null;
let docTimer = 0;

const DOC_STATE_CMDS = ['bold', 'italic', 'underline', 'strikeThrough', 'subscript', 'superscript', 'justifyLeft',
  'justifyCenter', 'justifyRight', 'justifyFull', 'insertUnorderedList', 'insertOrderedList'];
const DOC_BLOCK_SEL = 'p,h1,h2,h3,h4,h5,h6,li,blockquote,pre,div:not(.pb):not(.toc)';
let DOC_NUM_FMT = null;
const docNum = (n) => (DOC_NUM_FMT || (DOC_NUM_FMT = new Intl.NumberFormat('id-ID'))).format(n);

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

// The indent command of both engines puts the new sub-list straight into the parent list, beside
// its items; Word files and other programs know a sub-list only as part of an item. Move each such
// list into the item before it (joining a sub-list of the same kind that ends that item), or into
// an item of its own when it comes first.
function docNestLists(root) {
  root = root || page;
  if (!root) return;
  for (const list of Array.from(root.querySelectorAll('ul > ul, ul > ol, ol > ul, ol > ol'))) {
    if (!list.isConnected) continue;
    const prev = list.previousElementSibling;
    if (prev && prev.tagName === 'LI') {
      const end = prev.lastElementChild;
      const same = end && end.tagName === list.tagName && end.getAttribute('style') === list.getAttribute('style') &&
        !(end.nextSibling && end.nextSibling.nodeType === 3 && end.nextSibling.data.trim());
      if (same) { end.append(...list.childNodes); list.remove(); } else prev.append(list);
    } else {
      const li = document.createElement('li');
      li.style.listStyleType = 'none';
      list.replaceWith(li);
      li.append(list);
    }
  }
}

// The list items of the selection, in document order (innermost items only).
function docSelItems() {
  const sel = getSelection();
  const r = sel.rangeCount ? sel.getRangeAt(0) : null;
  if (!r || !docInPage(r.startContainer)) return [];
  const el = (n) => (n.nodeType === 1 ? n : n.parentElement);
  const first = el(r.startContainer).closest('li');
  const out = first && docInPage(first) ? [first] : [];
  for (const li of page.querySelectorAll('li')) {
    if (!out.includes(li) && r.intersectsNode(li) && !li.querySelector('li')) out.push(li);
  }
  return out;
}

// Indents or outdents list items by moving them between levels, so that a sub-list always sits
// inside the item before it: the engines' own commands put it beside the items (indent) or leave
// an item inside an item (outdent). Answers false when the first item cannot move this way (an
// item with no item before it, or one at the outer level going out): the engine's command then
// runs as before.
function docShiftItems(items, inward) {
  const first = items[0];
  if (inward ? !(first.previousElementSibling && first.previousElementSibling.tagName === 'LI')
    : !(first.parentElement && first.parentElement.parentElement && first.parentElement.parentElement.tagName === 'LI')) return false;
  for (const li of inward ? items : items.slice().reverse()) {
    const list = li.parentElement;
    if (!list || !/^(UL|OL)$/.test(list.tagName)) continue;
    if (inward) {
      const prev = li.previousElementSibling;
      if (!prev || prev.tagName !== 'LI') continue;
      let sub = prev.lastElementChild;
      if (!sub || !/^(UL|OL)$/.test(sub.tagName)) {
        sub = document.createElement(list.tagName);
        prev.append(sub);
      }
      sub.append(li);
    } else {
      const host = list.parentElement;
      if (!host || host.tagName !== 'LI') continue;
      // The items after it stay under it, as its sub-list.
      const rest = [];
      for (let n = li.nextSibling; n; n = n.nextSibling) rest.push(n);
      if (rest.some((n) => n.nodeType === 1)) {
        let sub = li.lastElementChild;
        if (!sub || !/^(UL|OL)$/.test(sub.tagName)) { sub = document.createElement(list.tagName); li.append(sub); }
        sub.append(...rest);
      }
      host.after(li);
      if (!list.children.length) list.remove();
    }
  }
  return true;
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
// An offset at the border of two text nodes is ambiguous: each end remembers whether it stood
// before what follows it (the start of a text node, or before a child element), so that it goes
// back to the start of the next text and not to the end of the one before (a caret at the start
// of a paragraph, or in an empty one, would otherwise land at the end of the paragraph above).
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
  const ahead = (node, o) => (node.nodeType === 3 ? o === 0 : o < node.childNodes.length);
  return { a: off(r.startContainer, r.startOffset), b: off(r.endContainer, r.endOffset),
    fa: ahead(r.startContainer, r.startOffset), fb: ahead(r.endContainer, r.endOffset) };
}

// Finds an offset of docTextSel: [node, offset]. Going ahead, a line break of an empty block
// counts as a place of no length, so that the caret can go back into an empty paragraph or item.
function docTextPoint(at, ahead) {
  const w = document.createTreeWalker(page, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  let seen = 0, last = null;
  for (let n = w.nextNode(); n; n = w.nextNode()) {
    if (n.nodeType === 1) {
      if (ahead && n.tagName === 'BR' && at === seen && !n.parentElement.textContent) return [n.parentElement, Array.prototype.indexOf.call(n.parentElement.childNodes, n)];
      continue;
    }
    const len = n.data.length;
    if (ahead ? at < seen + len : at <= seen + len) return [n, at - seen];
    seen += len;
    last = n;
  }
  return last && at === seen ? [last, last.data.length] : null;
}

function docSetTextSel(at) {
  const a = docTextPoint(at.a, at.fa), b = docTextPoint(at.b, at.fb);
  if (!a || !b) return;
  const r = document.createRange();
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
  const listCmd = cmd === 'insertOrderedList' || cmd === 'insertUnorderedList' || cmd === 'indent' || cmd === 'outdent';
  // List commands and the tidying after them move and merge text nodes, mostly without changing
  // the text: the selection is kept by its place in the text as it was before (as it is after the
  // command when the command changed the text, such as white space between blocks).
  const text = listCmd ? page.textContent : null;
  let at = listCmd ? docTextSel() : null;
  const items = cmd === 'indent' || cmd === 'outdent' ? docSelItems() : [];
  if (!items.length || !docShiftItems(items, cmd === 'indent')) {
    try { document.execCommand(cmd, false, value); } catch { /* refused */ }
  }
  if (listCmd) {
    if (page.textContent !== text) at = docTextSel();
    docFixLists();
    docNestLists();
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
  // Typing into a document still being put in: the document is marked changed once it is whole.
  if (DOC_LOAD) DOC_LOAD.typed = true;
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
// The change was marked unsaved when it was made (docChanged); marking it again here would undo a
// save made in between (Ctrl+S right after typing left a saved letter looking unsaved).
function docSettle(id) {
  docStatus();
  decoPage();
  const same = (typeof S === 'undefined' || !S || S.app === 'doc') && (typeof CUR === 'undefined' || !CUR || CUR.doc === id);
  if (same && typeof ftabsSoon === 'function') ftabsSoon();
  if (typeof persistLater === 'function') persistLater();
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
  // A stored document still going in: its stored markup is whole, the page not yet.
  if (docRestoring()) return;
  // The selected picture and cells are marked only while the document is stored: a state write
  // in the middle of a Shift+click selection must not undo it on screen.
  const pics = Array.from(page.querySelectorAll('img.sel'));
  const cells = Array.from(page.querySelectorAll('.csel'));
  for (const el of pics) el.classList.remove('sel');
  for (const el of cells) el.classList.remove('csel');
  for (const el of page.querySelectorAll('[class=""]')) el.removeAttribute('class');
  S.doc.html = docMarkup();
  docSetClean(S.doc);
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
