// The page's markup and its word counts, kept per top-level node of the page. A document of tens of
// thousands of paragraphs took a third of a second to serialise or count whole, and that was done
// for every state write, every status refresh and at the start of every run of typing. A mutation
// observer marks the top-level nodes touched by each change as stale, so only those are written or
// counted again; everything else is joined from what was kept.
//   docMarkParts()  the markup of each top-level node, in order: joined, exactly page.innerHTML
//   docMarkup()     page.innerHTML, the same
//   docCounts()     words and characters of the page (see docCountNode)
//   docMarkWarm(nodes)  fills the kept markup and counts of some nodes (a document being put in
//                   does this a slice at a time, so the first state write after it costs little)

const DOC_MARK = { obs: null, html: new WeakMap(), cnt: new WeakMap(), last: null, quoted: new Map() };

// Starts watching the page (once, when the editor is wired).
function docMarkWire() {
  if (DOC_MARK.obs || !page || typeof MutationObserver !== 'function') return;
  DOC_MARK.obs = new MutationObserver(docMarkTake);
  DOC_MARK.obs.observe(page, { childList: true, subtree: true, characterData: true, attributes: true });
}

// Drops what was kept of every top-level node a change reached. A node moved out of a block before
// its change is read here still left its old block through a change of that block, which drops it.
function docMarkTake(recs) {
  for (const r of recs) {
    const t = r.target;
    if (t === page) {
      // The page's own attributes (zoom, margins, header preview) are not part of its markup.
      if (r.type === 'childList') for (const n of r.removedNodes) docMarkDrop(n);
      continue;
    }
    let n = t;
    while (n && n.parentNode !== page) n = n.parentNode;
    if (n) docMarkDrop(n);
  }
}

function docMarkDrop(n) {
  DOC_MARK.html.delete(n);
  DOC_MARK.cnt.delete(n);
}

// Takes the changes not yet delivered, so what is kept matches the page as it is now.
function docMarkSync() {
  if (DOC_MARK.obs) docMarkTake(DOC_MARK.obs.takeRecords());
}

// The markup of one top-level node as the page's inner HTML writes it.
function docNodeMarkup(n) {
  if (n.nodeType === 1) return n.outerHTML;
  // Text and comments are written by the engine itself, with the page's escaping.
  const box = document.createElement('div');
  box.append(n.cloneNode(false));
  return box.innerHTML;
}

function docMarkOf(n) {
  let s = DOC_MARK.html.get(n);
  if (s === undefined) {
    s = docNodeMarkup(n);
    if (DOC_MARK.obs) DOC_MARK.html.set(n, s);
  }
  return s;
}

function docMarkParts() {
  docMarkSync();
  const out = [];
  if (!page) return out;
  for (let n = page.firstChild; n; n = n.nextSibling) out.push(docMarkOf(n));
  return out;
}

// The same parts give the same text object as last time, so a state write that finds the document
// unchanged neither joins nor quotes it again.
function docMarkup() {
  const parts = docMarkParts();
  const last = DOC_MARK.last;
  if (last && docPartsSame(last.parts, parts)) return last.html;
  const html = parts.join('');
  DOC_MARK.last = { parts, html };
  return html;
}

// The markup last given by docMarkup, quoted for JSON a top-level node at a time: the pieces, each
// without the outer quotes, joined between two quotes are exactly JSON.stringify(html). Null when
// html is not that markup, or when a piece would end or start inside a surrogate pair (the pair is
// then written whole by JSON.stringify of the whole). The quoted pieces of the last call are kept,
// so a state write after a small edit quotes only what changed.
// The pieces are kept with the markup they were made for: another write of the same markup (the
// write after a restore, a second item holding the same text) neither looks up nor quotes again.
function docMarkQuoted(html) {
  const last = DOC_MARK.last;
  if (!last || last.html !== html) return null;
  if (last.quoted === undefined) last.quoted = docMarkQuoteParts(last.parts);
  return last.quoted;
}

function docMarkQuoteParts(parts) {
  const before = DOC_MARK.quoted;
  const kept = new Map();
  const out = [];
  for (const p of parts) {
    if (!p) continue;
    const a = p.charCodeAt(0), z = p.charCodeAt(p.length - 1);
    if ((a >= 0xdc00 && a <= 0xdfff) || (z >= 0xd800 && z <= 0xdbff)) return null;
    let q = kept.get(p);
    if (q === undefined) {
      q = before.get(p);
      if (q === undefined) q = JSON.stringify(p).slice(1, -1);
      kept.set(p, q);
    }
    out.push(q);
  }
  DOC_MARK.quoted = kept;
  return out;
}

// The page's markup is known to be html, written out in these parts: taken as the last markup given
// while the page still writes out so, part for part. quoted, when given, holds the parts quoted as
// docMarkQuoted answers them (made as they came in), so the first write after it looks up none.
function docMarkKnown(parts, html, quoted) {
  const now = docMarkParts();
  if (!docPartsSame(now, parts)) return;
  DOC_MARK.last = { parts: now, html };
  if (quoted !== undefined) DOC_MARK.last.quoted = quoted;
}

// Quotes a part for docMarkQuoted ahead of the write, as docMarkQuoteAhead does, and answers it; null
// when it starts or ends inside a surrogate pair (docMarkQuoted then answers null for the whole).
function docMarkQuotePart(s) {
  const a = s.charCodeAt(0), z = s.charCodeAt(s.length - 1);
  if ((a >= 0xdc00 && a <= 0xdfff) || (z >= 0xd800 && z <= 0xdbff)) return null;
  let q = DOC_MARK.quoted.get(s);
  if (q === undefined) DOC_MARK.quoted.set(s, (q = JSON.stringify(s).slice(1, -1)));
  return q;
}

// A new document goes into the page: the quoted parts of the one before are of no more use.
function docMarkFresh() {
  DOC_MARK.quoted = new Map();
}

// Whether html is the markup docMarkQuoted writes in pieces (it need not be quoted whole).
function docMarkIsLast(html) {
  return !!DOC_MARK.last && DOC_MARK.last.html === html;
}

function docPartsSame(a, b) {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// Quotes a node's kept markup for the next state write ahead of it (see docMarkQuoted): a document
// being put in does this a slice at a time, so the first write after a long open neither quotes
// nor looks up tens of thousands of pieces in one task.
function docMarkQuoteAhead(s) {
  if (s && !DOC_MARK.quoted.has(s)) DOC_MARK.quoted.set(s, JSON.stringify(s).slice(1, -1));
}

// Fills what is kept for the given nodes that are still in the page.
function docMarkWarm(nodes) {
  docMarkSync();
  for (const n of nodes) {
    if (n.parentNode !== page) continue;
    docMarkQuoteAhead(docMarkOf(n));
    docCountOf(n);
  }
}

// --- word counts ----------------------------------------------------------------------------------

const DOC_BREAKS = new Set(['P', 'DIV', 'LI', 'TD', 'TH', 'TR', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BR', 'BLOCKQUOTE',
  'PRE', 'HR', 'UL', 'OL', 'TABLE', 'DT', 'DD', 'CAPTION']);

// White space as the pattern \s knows it (line breaks are handled by the caller).
const docSpace = (c) => c === 32 || c === 9 || c === 11 || c === 12 || c === 160 || c === 0x1680 ||
  (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff;

// Words (runs of non-space characters), characters without white space and characters without
// line breaks of one top-level node, in one pass over its text nodes; a block or line break also
// ends a word. A word may run on from the node before (inline markup at the top level): lead tells
// that the node's first character would continue it, trail that a word runs on at its end, any
// that the node holds a character or break at all (one that holds none passes the word on).
function docCountNode(node) {
  let words = 0, chars = 0, withSpaces = 0, inWord = false, lead = false, any = false;
  const brk = () => { inWord = false; any = true; };
  const text = (d) => {
    for (let i = 0; i < d.length; i++) {
      const c = d.charCodeAt(i);
      if (c === 10 || c === 13) { brk(); continue; }
      withSpaces++;
      if (docSpace(c)) { brk(); continue; }
      chars++;
      if (!any) lead = true;
      any = true;
      if (!inWord) { words++; inWord = true; }
    }
  };
  if (node.nodeType === 3) text(node.data);
  else if (node.nodeType === 1) {
    if (DOC_BREAKS.has(node.tagName)) brk();
    const w = document.createTreeWalker(node, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
    for (let n = w.nextNode(); n; n = w.nextNode()) {
      if (n.nodeType === 3) text(n.data);
      else if (DOC_BREAKS.has(n.tagName)) brk();
    }
  }
  return { words, chars, withSpaces, lead, trail: inWord, any };
}

function docCountOf(n) {
  let c = DOC_MARK.cnt.get(n);
  if (c === undefined) {
    c = docCountNode(n);
    if (DOC_MARK.obs) DOC_MARK.cnt.set(n, c);
  }
  return c;
}

function docCounts() {
  let words = 0, chars = 0, withSpaces = 0, inWord = false;
  if (!page) return { words, chars, withSpaces };
  docMarkSync();
  for (let n = page.firstChild; n; n = n.nextSibling) {
    const c = docCountOf(n);
    chars += c.chars;
    withSpaces += c.withSpaces;
    if (!c.any) continue;
    words += c.words - (inWord && c.lead ? 1 : 0);
    inWord = c.trail;
  }
  return { words, chars, withSpaces };
}
