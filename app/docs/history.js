// The document's undo history. The browser's own undo only knows its editing commands, so anything
// the editor changes itself (page breaks, tables, pictures, letter case, spacing, sizes, ...) would
// corrupt it. The editor therefore keeps one history of its own for everything:
//   docStep(fn)  runs fn as exactly one undo step: the page (and its page settings) as they were
//                before fn is what Ctrl+Z brings back. Every command that changes the page goes
//                through it; calls inside a step join that step, so a command may be built of others.
//   typing       runs of typing (or of deleting) at one place are one step each; a move of the caret,
//                a click, leaving the page, a pause or a switch between typing and deleting starts
//                the next.
// Undo and redo come from Ctrl+Z, Ctrl+Y / Ctrl+Shift+Z, the toolbar, the Edit menu and the browser's
// own undo requests, which are all taken over here.

const DOC_HIST_MAX = 200;              // steps kept
const DOC_HIST_CHARS = 40 * 1024 * 1024; // markup kept across all steps (pictures are data URLs)
const DOC_TYPE_PAUSE = 1500;           // a pause this long (ms) ends a run of typing

const DOC_HIST = { undo: [], redo: [], depth: 0, before: null, run: null };

// Where a boundary point sits, as child indexes from the page down, so it survives a reload of the
// markup. A top-level node's index comes from the kept list of the page's nodes (markup.js), the
// others are counted along their siblings: looking a node up in the page's live list of tens of
// thousands of paragraphs cost more than the key it was taken for.
function docPathOf(node, offset) {
  const path = [];
  for (let n = node; n && n !== page; n = n.parentNode) {
    if (!n.parentNode) return null;
    let i = n.parentNode === page ? docMarkIndex(n) : -1;
    if (i < 0) {
      i = 0;
      for (let s = n.previousSibling; s; s = s.previousSibling) i++;
    }
    path.push(i);
  }
  return { path: path.reverse(), offset };
}

function docNodeAt(pt) {
  let n = page;
  for (const i of pt.path) {
    n = n.childNodes[i];
    if (!n) return null;
  }
  return n;
}

// The selection in the page (or the one remembered from it), or null.
function docSelRange() {
  const sel = getSelection();
  const r = sel.rangeCount && docInPage(sel.getRangeAt(0).startContainer) ? sel.getRangeAt(0) : savedRange;
  return r && docInPage(r.startContainer) && docInPage(r.endContainer) ? r : null;
}

function docSelMark() {
  const r = docSelRange();
  if (!r) return null;
  const a = docPathOf(r.startContainer, r.startOffset);
  const b = docPathOf(r.endContainer, r.endOffset);
  return a && b ? { a, b } : null;
}

// A snapshot holds the page's markup as the kept markup of its top-level nodes (docMarkParts): a
// snapshot of a long document costs a list of texts shared with the page and the other snapshots,
// not a copy of the whole markup.
function docSnap() {
  const ps = typeof S !== 'undefined' && S && S.doc && S.doc.ps ? JSON.stringify(S.doc.ps) : '';
  const parts = docMarkParts();
  let len = 0;
  for (const p of parts) len += p.length;
  return { parts, len, ps, sel: docSelMark() };
}

// Puts a snapshot back: the markup (parsed inertly, as on loading), the page settings and the
// selection. Only the run of top-level nodes between the first and the last that differ from the
// snapshot is parsed and replaced, so undoing a little typing in a long document stays quick.
function docPutSnap(s) {
  const cur = docMarkParts();
  const want = s.parts;
  const most = Math.min(cur.length, want.length);
  let a = 0;
  while (a < most && cur[a] === want[a]) a++;
  let z = 0;
  while (z < most - a && cur[cur.length - 1 - z] === want[want.length - 1 - z]) z++;
  let at = docMarkNodeAt(a);
  if (at === undefined) {
    at = page.firstChild;
    for (let i = 0; i < a; i++) at = at.nextSibling;
  }
  for (let i = a; i < cur.length - z; i++) {
    const next = at.nextSibling;
    at.remove();
    at = next;
  }
  const doc = new DOMParser().parseFromString(want.slice(a, want.length - z).join(''), 'text/html');
  const fresh = Array.from(doc.body.childNodes).map((n) => document.adoptNode(n));
  if (at) at.before(...fresh); else page.append(...fresh);
  if (typeof S !== 'undefined' && S && S.doc) {
    if (s.ps) S.doc.ps = JSON.parse(s.ps); else delete S.doc.ps;
  }
  applyDocPage();
  savedRange = null;
  const r = document.createRange();
  try {
    const a = s.sel && docNodeAt(s.sel.a), b = s.sel && docNodeAt(s.sel.b);
    if (!a || !b) throw new Error('no selection');
    r.setStart(a, s.sel.a.offset);
    r.setEnd(b, s.sel.b.offset);
  } catch {
    r.selectNodeContents(page);
    r.collapse(false);
  }
  savedRange = r;
  restore();
}

function docHistSize() {
  let n = 0;
  for (const s of DOC_HIST.undo) n += s.len;
  for (const s of DOC_HIST.redo) n += s.len;
  return n;
}

function docHistPush(snap) {
  DOC_HIST.undo.push(snap);
  DOC_HIST.redo = [];
  while (DOC_HIST.undo.length > DOC_HIST_MAX || (DOC_HIST.undo.length > 1 && docHistSize() > DOC_HIST_CHARS)) DOC_HIST.undo.shift();
}

// Runs fn as one undo step (see the top of this file) and answers its result.
function docStep(fn) {
  if (!docReady() || DOC_LOAD) return fn();
  if (DOC_HIST.depth > 0) return fn();
  const before = docSnap();
  DOC_HIST.run = null;
  DOC_HIST.depth++;
  try {
    return fn();
  } finally {
    DOC_HIST.depth--;
    const after = docSnap();
    if (!docPartsSame(after.parts, before.parts) || after.ps !== before.ps) docHistPush(before);
  }
}

// A run of typing: one snapshot at its start; the caret's place after each input tells whether the
// next input continues it.
function docTypeKind(t) {
  if (/^insert(Text|ReplacementText|CompositionText|Paragraph|LineBreak)$/.test(t)) return 'type';
  if (/^delete/.test(t) && !/^deleteBy(Cut|Drag)$/.test(t)) return 'del';
  return '';
}

// Where the selection stands, as its boundary nodes and offsets: the place an input left the caret,
// to tell whether the next input goes on from there. Null outside the page.
function docSelKey() {
  const r = docSelRange();
  return r ? [r.startContainer, r.startOffset, r.endContainer, r.endOffset] : null;
}

function docSelKeySame(a, b) {
  if (!a || !b) return a === b;
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2] && a[3] === b[3];
}

function docBeforeInput(e) {
  if (e.inputType === 'historyUndo' || e.inputType === 'historyRedo') {
    e.preventDefault();
    if (e.inputType === 'historyUndo') docUndo(); else docRedo();
    return;
  }
  if (DOC_HIST.depth > 0 || DOC_LOAD) return;
  const kind = docTypeKind(e.inputType);
  const run = DOC_HIST.run;
  const now = Date.now();
  if (kind && run && run.kind === kind && docSelKeySame(run.sel, docSelKey()) && now - run.at < DOC_TYPE_PAUSE) return;
  docHistPush(docSnap());
  DOC_HIST.run = kind ? { kind, sel: null, at: now } : null;
}

function docAfterInput() {
  if (DOC_HIST.run && DOC_HIST.depth === 0) {
    DOC_HIST.run.sel = docSelKey();
    DOC_HIST.run.at = Date.now();
  }
}

function docUndo() {
  if (!docReady()) return;
  docHistMove(DOC_HIST.undo, DOC_HIST.redo);
}

function docRedo() {
  if (!docReady()) return;
  docHistMove(DOC_HIST.redo, DOC_HIST.undo);
}

function docHistMove(from, to) {
  DOC_HIST.run = null;
  if (!from.length) { restore(); return; }
  to.push(docSnap());
  docPutSnap(from.pop());
  docChanged();
  setTimeout(updDocTb, 0);
}

// A document loaded into the page starts with an empty history.
function docHistReset() {
  DOC_HIST.undo = [];
  DOC_HIST.redo = [];
  DOC_HIST.run = null;
}

function docHistWire() {
  page.addEventListener('beforeinput', docBeforeInput);
  page.addEventListener('input', docAfterInput);
  // A click in the page or leaving it (another app, a menu, the language flags) ends a run of
  // typing, even when the caret comes back to where the run left it.
  const endRun = () => { DOC_HIST.run = null; };
  page.addEventListener('mousedown', endRun);
  page.addEventListener('blur', endRun);
  page.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.isComposing) return;
    const low = e.key && e.key.length === 1 ? e.key.toLowerCase() : '';
    if (low === 'z' && !e.shiftKey) { e.preventDefault(); docUndo(); }
    else if (low === 'y' || (low === 'z' && e.shiftKey)) { e.preventDefault(); docRedo(); }
  });
}
