// The page's markup and its word counts, kept per top-level node of the page. A document of tens of
// thousands of paragraphs took a third of a second to serialise or count whole, and that was done
// for every state write, every status refresh and at the start of every run of typing. A mutation
// observer marks the top-level nodes touched by each change as stale, so only those are written or
// counted again; everything else is joined from what was kept. The list of top-level nodes and their
// kept markup and counts follows the page's own changes too (nodes added and removed), so a key
// typed into a long document neither walks its paragraphs nor looks each one up again.
//   docMarkParts()  the markup of each top-level node, in order: joined, exactly page.innerHTML
//   docMarkup()     page.innerHTML, the same
//   docCounts()     words and characters of the page (see docCountNode)
//   docMarkWarm(nodes)  fills the kept markup and counts of some nodes (a document being put in
//                   does this a slice at a time, so the first state write after it costs little)

// nodes: the page's top-level nodes in order (null: not known, walked again when asked); parts and
// cnts: their markup and counts, undefined where not made yet; stale: top-level nodes changed inside
// since; out: the last list of parts handed out, while still true (callers keep it, never change it).
const DOC_MARK = { obs: null, html: new WeakMap(), cnt: new WeakMap(), last: null, quoted: new Map(),
  nodes: null, parts: null, cnts: null, stale: new Set(), out: null };
// Changed nodes looked up one by one up to this many; more are found in one pass over the list.
const DOC_MARK_FEW = 32;

// Starts watching the page (once, when the editor is wired).
function docMarkWire() {
  if (DOC_MARK.obs || !page || typeof MutationObserver !== 'function') return;
  DOC_MARK.obs = new MutationObserver(docMarkTake);
  DOC_MARK.obs.observe(page, { childList: true, subtree: true, characterData: true, attributes: true });
}

// Drops what was kept of every top-level node a change reached. A node moved out of a block before
// its change is read here still left its old block through a change of that block, which drops it.
// The changes of the page's own list of nodes are replayed on the kept list, in order.
function docMarkTake(recs) {
  const m = DOC_MARK;
  for (const r of recs) {
    const t = r.target;
    if (t === page) {
      // The page's own attributes (zoom, margins, header preview) are not part of its markup.
      if (r.type !== 'childList') continue;
      for (const n of r.removedNodes) docMarkDrop(n);
      if (m.nodes) docMarkReplay(r);
      continue;
    }
    let n = t;
    while (n && n.parentNode !== page) n = n.parentNode;
    if (n) {
      docMarkDrop(n);
      if (m.nodes) m.stale.add(n);
    }
  }
}

// One change of the page's list of nodes, on the kept list: the removed nodes stand together where
// the change was, the added ones after its previous sibling. A list that does not agree is dropped
// (walked again when next asked).
function docMarkReplay(r) {
  const m = DOC_MARK;
  const gone = r.removedNodes, added = r.addedNodes;
  const lose = () => { m.nodes = m.parts = m.cnts = null; m.stale.clear(); m.out = null; };
  if (gone.length) {
    if (gone.length === m.nodes.length) {
      m.nodes = [];
      m.parts = [];
      m.cnts = [];
    } else {
      const at = m.nodes.indexOf(gone[0]);
      if (at < 0) return lose();
      for (let k = 1; k < gone.length; k++) if (m.nodes[at + k] !== gone[k]) return lose();
      m.nodes.splice(at, gone.length);
      m.parts.splice(at, gone.length);
      m.cnts.splice(at, gone.length);
    }
    m.out = null;
  }
  if (!added.length) return;
  const prev = r.previousSibling;
  const len = m.nodes.length;
  const at = !prev ? 0 : len && m.nodes[len - 1] === prev ? len : m.nodes.indexOf(prev) + 1;
  if (prev && at === 0) return lose();
  const fresh = Array.from(added);
  const holes = new Array(fresh.length);
  if (at === len) {
    for (const n of fresh) m.nodes.push(n);
    for (let k = 0; k < fresh.length; k++) { m.parts.push(undefined); m.cnts.push(undefined); }
  } else {
    m.nodes = m.nodes.slice(0, at).concat(fresh, m.nodes.slice(at));
    m.parts = m.parts.slice(0, at).concat(holes, m.parts.slice(at));
    m.cnts = m.cnts.slice(0, at).concat(holes, m.cnts.slice(at));
  }
  m.out = null;
}

function docMarkDrop(n) {
  DOC_MARK.html.delete(n);
  DOC_MARK.cnt.delete(n);
}

// Takes the changes not yet delivered, so what is kept matches the page as it is now.
function docMarkSync() {
  if (DOC_MARK.obs) docMarkTake(DOC_MARK.obs.takeRecords());
}

// The kept list brought up to the page as it is now: the changed nodes' markup and counts are to be
// made again. Null without an observer (nothing can be kept then).
function docMarkList() {
  const m = DOC_MARK;
  if (!m.obs || !page) return null;
  docMarkSync();
  // A kept list whose length is not the page's has missed a change: it is walked again.
  if (m.nodes && m.nodes.length !== page.childNodes.length) m.nodes = null;
  if (!m.nodes) {
    m.nodes = [];
    for (let n = page.firstChild; n; n = n.nextSibling) m.nodes.push(n);
    m.parts = new Array(m.nodes.length);
    m.cnts = new Array(m.nodes.length);
    m.stale.clear();
    m.out = null;
    return m;
  }
  if (!m.stale.size) return m;
  const stale = m.stale;
  m.stale = new Set();
  m.out = null;
  if (stale.size <= DOC_MARK_FEW) {
    for (const n of stale) {
      if (n.parentNode !== page) continue;
      const i = m.nodes.indexOf(n);
      // Not in the list: the list is walked again.
      if (i < 0) { m.nodes = null; return docMarkList(); }
      m.parts[i] = m.cnts[i] = undefined;
    }
  } else {
    for (let i = 0; i < m.nodes.length; i++) if (stale.has(m.nodes[i])) m.parts[i] = m.cnts[i] = undefined;
  }
  return m;
}

// The index of a top-level node of the page in the kept list, or -1.
function docMarkIndex(n) {
  const m = docMarkList();
  return m ? m.nodes.indexOf(n) : -1;
}

// The top-level node at an index of the kept list (after docMarkParts; null past its end), or
// undefined when the list is not known.
function docMarkNodeAt(i) {
  const nodes = DOC_MARK.nodes;
  if (!nodes || !page || nodes.length !== page.childNodes.length) return undefined;
  return i < nodes.length ? nodes[i] : null;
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

// The same list object while the page did not change, so a step that changed nothing is told at once.
function docMarkParts() {
  const m = docMarkList();
  if (!m) {
    const out = [];
    if (page) for (let n = page.firstChild; n; n = n.nextSibling) out.push(docMarkOf(n));
    return out;
  }
  if (m.out) return m.out;
  const { nodes, parts } = m;
  for (let i = 0; i < nodes.length; i++) if (parts[i] === undefined) parts[i] = docMarkOf(nodes[i]);
  m.out = parts.slice();
  return m.out;
}

// The same parts give the same text object as last time, so a state write that finds the document
// unchanged neither joins nor quotes it again. The text is put together from joined runs of parts
// (chunks), and only the runs a change reached are joined again: the rest are the texts of last
// time, added end to end without copying them (the engines keep such a sum as its pieces until it
// is read). Joining all 12 MB of a long document after each key took a tenth of a second and more.
const DOC_MARK_CHUNK = 512;

function docMarkup() {
  const parts = docMarkParts();
  const last = DOC_MARK.last;
  if (last && docPartsSame(last.parts, parts)) return last.html;
  const chunks = docMarkChunks(last, parts);
  let html = '';
  for (const c of chunks) html += c.s;
  DOC_MARK.last = { parts, html, chunks };
  return html;
}

// The chunks of parts ({n: parts in it, s: their join}, in order): those of last that lie wholly in
// the run of parts before the first change, or after the last one, are kept; the parts between are
// joined again.
function docMarkChunks(last, parts) {
  const old = last && last.chunks;
  const out = [];
  const oldLen = old ? last.parts.length : 0;
  let at = 0, end = oldLen;
  const back = [];
  if (old && old.length <= 2 * Math.ceil(parts.length / DOC_MARK_CHUNK) + 16) {
    const p = last.parts;
    const most = Math.min(p.length, parts.length);
    let a = 0, z = 0;
    while (a < most && p[a] === parts[a]) a++;
    while (z < most - a && p[p.length - 1 - z] === parts[parts.length - 1 - z]) z++;
    let i = 0;
    while (i < old.length && at + old[i].n <= a) { out.push(old[i]); at += old[i].n; i++; }
    let j = old.length;
    while (j > i && end - old[j - 1].n >= oldLen - z) { j--; end -= old[j].n; back.push(old[j]); }
  }
  const stop = parts.length - (oldLen - end);
  for (let k = at; k < stop; k += DOC_MARK_CHUNK) {
    const to = Math.min(stop, k + DOC_MARK_CHUNK);
    out.push({ n: to - k, s: parts.slice(k, to).join('') });
  }
  for (let k = back.length - 1; k >= 0; k--) out.push(back[k]);
  return out;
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
    if (docMarkCutsPair(p)) return null;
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
  if (docMarkCutsPair(s)) return null;
  docMarkQuoteAhead(s);
  return DOC_MARK.quoted.get(s);
}

// Whether a part starts or ends inside a surrogate pair (it cannot then be quoted alone).
function docMarkCutsPair(p) {
  const a = p.charCodeAt(0), z = p.charCodeAt(p.length - 1);
  return (a >= 0xdc00 && a <= 0xdfff) || (z >= 0xd800 && z <= 0xdbff);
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
    // The node and its elements and texts in document order, walked by hand: a tree walker per node
    // took three times as long in WebKitGTK for the short paragraphs of a long document.
    let n = node;
    for (;;) {
      const type = n.nodeType;
      if (type === 3) text(n.data);
      else if (type === 1 && DOC_BREAKS.has(n.tagName)) brk();
      let next = type === 1 ? n.firstChild : null;
      if (!next) {
        while (n !== node && !n.nextSibling) n = n.parentNode;
        if (n === node) break;
        next = n.nextSibling;
      }
      n = next;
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
  const m = docMarkList();
  const add = (c) => {
    chars += c.chars;
    withSpaces += c.withSpaces;
    if (!c.any) return;
    words += c.words - (inWord && c.lead ? 1 : 0);
    inWord = c.trail;
  };
  if (!m) {
    for (let n = page.firstChild; n; n = n.nextSibling) add(docCountOf(n));
    return { words, chars, withSpaces };
  }
  const { nodes, cnts } = m;
  for (let i = 0; i < nodes.length; i++) {
    let c = cnts[i];
    if (c === undefined) c = cnts[i] = docCountOf(nodes[i]);
    add(c);
  }
  return { words, chars, withSpaces };
}
