// Paragraph-level formatting: block styles, line and paragraph spacing, indents, list kinds, font
// sizes in points and letter case.

// The blocks of the selection: the nearest block around its start plus every innermost block that
// the selection touches.
function docBlocks() {
  if (!docReady()) return [];
  const sel = getSelection();
  const range = sel.rangeCount && docInPage(sel.getRangeAt(0).startContainer) ? sel.getRangeAt(0) : savedRange;
  if (!range || !docInPage(range.startContainer)) return [];
  const start = range.startContainer.nodeType === 1 ? range.startContainer : range.startContainer.parentElement;
  const first = start.closest(DOC_BLOCK_SEL);
  const out = first && first !== page && page.contains(first) ? [first] : [];
  for (const b of page.querySelectorAll(DOC_BLOCK_SEL)) {
    if (!out.includes(b) && range.intersectsNode(b) && !b.querySelector(DOC_BLOCK_SEL)) out.push(b);
  }
  return out;
}

function docWithBlocks(fn, msg) {
  docStep(() => docEachBlock(fn, msg));
}

function docEachBlock(fn, msg) {
  restore();
  const blocks = docBlocks();
  if (!blocks.length) {
    if (!docBlank(page)) toast('Letakkan kursor di paragraf dulu');
    return;
  }
  for (const b of blocks) {
    fn(b);
    if (b.getAttribute('style') === '') b.removeAttribute('style');
  }
  docChanged();
  if (msg) toast(msg, 1200);
}

// Line height v; 1.5 is the page's own and leaves no style behind.
function lineSpacing(v) {
  v = Number(v);
  docWithBlocks((b) => { b.style.lineHeight = v === 1.5 ? '' : String(v); }, 'Spasi baris ' + String(v).replace('.', ','));
}

function docParaSpacing(none) {
  docWithBlocks((b) => { b.style.marginBottom = none ? '0pt' : ''; });
}

function docFirstIndent() {
  docWithBlocks((b) => { b.style.textIndent = b.style.textIndent ? '' : '1.27cm'; });
}

// Numbering and bullets of a given list-style type, turning the list into the right kind first.
function listStyle(type) {
  docStep(() => docListStyle(type));
}

function docListStyle(type) {
  const ordered = !['disc', 'circle', 'square'].includes(type);
  const want = ordered ? 'OL' : 'UL';
  restore();
  const listAt = () => { const n = selNode(); const l = n && n.closest('ul,ol'); return l && docInPage(l) ? l : null; };
  let list = listAt();
  if (!list) {
    const had = new Set(page.querySelectorAll('ul,ol'));
    ex(ordered ? 'insertOrderedList' : 'insertUnorderedList');
    // Should the caret not be found in it, the list the command made is the one new list.
    const made = Array.from(page.querySelectorAll('ul,ol')).filter((l) => !had.has(l));
    list = listAt() || (made.length === 1 ? made[0] : null);
  }
  if (!list) return;
  if (list.tagName !== want) {
    const other = document.createElement(want);
    for (const a of Array.from(list.attributes)) other.setAttribute(a.name, a.value);
    while (list.firstChild) other.append(list.firstChild);
    list.replaceWith(other);
    list = other;
  }
  list.style.listStyleType = type;
  docChanged();
}

// Block format from the block select: paragraph, headings, quote or code.
function docSetBlock(tag) {
  ex('formatBlock', `<${tag}>`);
}

// Font size in points: the legacy size 7 marks the selection, then each mark becomes a span in pt.
function setFontSize(pt) {
  docStep(() => docSetFontSize(pt));
}

function docSetFontSize(pt) {
  restore();
  try { document.execCommand('styleWithCSS', false, false); } catch { /* older engines */ }
  try { document.execCommand('fontSize', false, '7'); } catch { /* refused */ }
  const spans = [];
  for (const f of Array.from(page.querySelectorAll('font[size="7"]'))) {
    const span = document.createElement('span');
    span.style.fontSize = pt + 'pt';
    while (f.firstChild) span.append(f.firstChild);
    f.replaceWith(span);
    for (const e of span.querySelectorAll('[style]')) {
      e.style.fontSize = '';
      if (e.getAttribute('style') === '') e.removeAttribute('style');
    }
    for (const e of span.querySelectorAll('font[size]')) e.removeAttribute('size');
    spans.push(span);
  }
  try { document.execCommand('styleWithCSS', false, true); } catch { /* older engines */ }
  if (spans.length) {
    const r = document.createRange();
    r.setStartBefore(spans[0]);
    r.setEndAfter(spans[spans.length - 1]);
    const sel = getSelection();
    sel.removeAllRanges();
    sel.addRange(r);
    savedRange = r.cloneRange();
  }
  docChanged();
}

// The current font size in points (12 when unknown), for the size keys.
function docFontPt() {
  const n = selNode();
  const px = n ? parseFloat(getComputedStyle(n).fontSize) : NaN;
  return Number.isFinite(px) ? Math.round(px * 0.75) : 12;
}

// Case mapping of one selected piece; each piece counts as the start of a word and a sentence.
function docCaseText(s, mode) {
  const up = (c) => c.toLocaleUpperCase('id-ID');
  if (mode === 'up') return up(s);
  const low = s.toLocaleLowerCase('id-ID');
  if (mode === 'title') return low.replace(/(^|[\s(“"'-])([^\s(“"'-])/gu, (m, a, b) => a + up(b));
  if (mode === 'sent') return low.replace(/^(\s*)(\S)/u, (m, a, b) => a + up(b)).replace(/([.!?]\s+)(\S)/gu, (m, a, b) => a + up(b));
  return low;
}

function changeCase(mode) {
  docStep(() => docChangeCase(mode));
}

function docChangeCase(mode) {
  restore();
  const sel = getSelection();
  const r = sel.rangeCount ? sel.getRangeAt(0) : null;
  if (!r || r.collapsed || !docInPage(r.startContainer) || !r.toString()) { toast('Pilih teksnya dulu'); return; }
  const root = r.commonAncestorContainer;
  const nodes = [];
  if (root.nodeType === 3) nodes.push(root);
  else {
    const w = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = w.nextNode(); n; n = w.nextNode()) if (r.intersectsNode(n)) nodes.push(n);
  }
  const { startContainer: sc, startOffset: so, endContainer: ec, endOffset: eo } = r;
  let endOff = eo;
  for (const n of nodes) {
    const s = n === sc ? so : 0;
    const e = n === ec ? eo : n.data.length;
    const part = docCaseText(n.data.slice(s, e), mode);
    n.data = n.data.slice(0, s) + part + n.data.slice(e);
    if (n === ec) endOff = s + part.length;
  }
  const nr = document.createRange();
  try {
    nr.setStart(sc, so);
    nr.setEnd(ec, Math.min(endOff, ec.nodeType === 3 ? ec.data.length : ec.childNodes.length));
    sel.removeAllRanges();
    sel.addRange(nr);
    savedRange = nr.cloneRange();
  } catch { /* the selection may not be restorable; the text is changed anyway */ }
  docChanged();
}
