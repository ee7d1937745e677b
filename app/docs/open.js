// Opening document files into the editor, chosen by extension.

function docBaseName(name) {
  const i = name.lastIndexOf('.');
  return (i > 0 ? name.slice(0, i) : name).slice(0, 200);
}

async function openDocFile(file) {
  const prog = typeof READER_PROG === 'undefined' ? null : READER_PROG;
  docReady();
  const name = String(file.name || '');
  const low = name.toLowerCase();
  let src = null;
  let ps = null;
  let cut = false;
  let skipped = null;
  if (low.endsWith('.docx')) {
    const buf = await file.arrayBuffer();
    // The package is inflated, counted, cut to the blocks the editor keeps and read in the reader
    // worker; a package the zip guard refuses is refused, not handed to the second reader.
    let r = null;
    try {
      r = await docxReadOff(buf);
    } catch (e) {
      if (e && (e.userMsg || e.cancelled)) throw e;
      console.warn('readDocx', e);
    }
    if (r) {
      src = docChunkSource(r.chunks);
      ps = r.ps;
      cut = r.cut;
      skipped = r.skipped;
    } else {
      const m = await mammoth.convertToHtml({ arrayBuffer: buf });
      src = docHTMLSource(m.value);
    }
  } else if (low.endsWith('.doc')) {
    if (typeof readDoc !== 'function') throw new Error('Berkas .doc belum bisa dibaca');
    const r = await docxReadOff(await file.arrayBuffer(), 'doc');
    src = docChunkSource(r.chunks);
    ps = r.ps;
    cut = r.cut;
    skipped = r.skipped;
  } else if (low.endsWith('.html') || low.endsWith('.htm')) {
    const text = await file.text();
    await readerRun('html', { text });
    guardOpen(prog);
    src = docHTMLSource(text);
  } else {
    const got = await readerRun(low.endsWith('.md') || low.endsWith('.markdown') ? 'md' : 'txt', { text: await file.text() });
    src = docChunkSource(got && Array.isArray(got.chunks) ? got.chunks.filter((c) => typeof c === 'string') : []);
    const long = got && got.skipped ? Number(got.skipped.long) : 0;
    if (Number.isInteger(long) && long > 0) skipped = { long };
  }
  // Nothing of the open work is replaced before the file has been read.
  guardOpen(prog);
  const before = {
    cur: typeof CUR !== 'undefined' && CUR ? CUR.doc : null,
    app: typeof S !== 'undefined' && S ? S.app : 'doc',
    home: typeof onHome === 'function' ? onHome() : false,
    reopen: typeof REOPEN === 'object' && !!REOPEN && REOPEN.a === 'doc',
    sel: page.isConnected && typeof S !== 'undefined' && S && S.app === 'doc' ? docSelMark() : null,
  };
  if (typeof startItem === 'function') startItem('doc');
  else if (typeof S !== 'undefined' && S) S.doc = { title: '', html: '<p><br></p>' };
  if (typeof S !== 'undefined' && S) {
    if (!S.doc) S.doc = { title: '', html: '<p><br></p>' };
    S.doc.title = docBaseName(name);
    if (ps && typeof ps === 'object') S.doc.ps = docSanitizePs(ps); else delete S.doc.ps;
  }
  // What was left out comes first: each piece of the message then stands alone for translation.
  const left = docSkippedText(skipped);
  const said = (left ? left + ' · ' : '') + (cut ? 'Dibuka sebagian (dibatasi ' + budgetNum(DOCX_LIM.blocks) + ' paragraf dan sel tabel): ' + userText(name)
    : 'Dibuka: ' + userText(name));
  // A cut or a left-out part is said as soon as the start of the document shows, not only once a
  // long document is whole. The keys go to the document then too: left on the control that opened
  // the file, whatever was typed while a long rest went in was lost.
  await docFill(src, prog, before, () => {
    if (left || cut) toast(said, 8000);
    if (typeof focusApp === 'function') focusApp('doc');
  });
  docChanged();
  toast(said, left ? 6000 : cut ? 5000 : 2600);
}

// --- putting a long document into the editor --------------------------------------------------------
// The engine lays out what the page holds in one go, and a document of tens of thousands of
// paragraphs put in at once froze the window for seconds. The document therefore goes in a slice at
// a time: the first slice at once (the user sees the start of the document), then further slices,
// each sized by the time the last one took to clean, insert and lay out, with the page answering
// keys and clicks between them. While this runs (DOC_LOAD):
//   - the progress and its "Batal" stay; cancelling takes the whole document away again and brings
//     back what was shown before (nothing half-opened stays);
//   - the document may be read, scrolled and typed in, but nothing stores it: no work-state write, no
//     undo step (the history starts when the document is whole), and saving, printing, closing or
//     leaving the document is refused with a message, as is opening another file;
//   - the loading itself never marks the document changed; typing in it does, once it is whole.

// The open being put into the editor: {before, typed, cancelled}, or null.
let DOC_LOAD = null;
// The fill holding the page's height while the rest of a long document goes in (docSliceRest).
let DOC_HOLD = null;
// Set when the user typed into a document while it was being put in; taken by docLoadTyped.
let DOC_LOAD_TYPED = false;
// The caret taken out of the page while the rest of a long document goes in (docCaretAway), or null.
let DOC_CARET = null;
// A slice's insertion, layout and the drawing after it (ms): well under what a user notices as a pause.
const DOC_SLICE_MS = 140;
// The fewest and the most top-level nodes per slice.
const DOC_SLICE_MIN = 100;
const DOC_SLICE_MAX = 20000;
// A slice holds at least this share of what is in already (1/n).
const DOC_SLICE_SHARE = 24;
// A slice ends early once it holds this many characters per node it may take: a few very long
// paragraphs weigh as much as many short ones.
const DOC_SLICE_CHARS = 100;
// Parsing and cleaning the next slice: time per task (ms) and nodes per step within it.
const DOC_PREP_MS = 40;
const DOC_PREP_STEP = 50;

function docLoading() {
  return !!DOC_LOAD;
}

// Refuses what would store, print, close or leave a document still being put in: says so, answers true.
function docLoadRefuse() {
  if (!DOC_LOAD) return false;
  toast('Dokumen masih dibuka. Tunggu sampai selesai, atau tekan Batal.', 3000);
  return true;
}

// True once after a document the user typed into while it was being put in has been opened.
function docLoadTyped() {
  const t = DOC_LOAD_TYPED;
  DOC_LOAD_TYPED = false;
  return t;
}

// A source of cleaned nodes from the reader's markup in pieces: next(n) answers up to n top-level
// nodes (adopted into the page's document; fewer when their text is long), or null when all are given.
// Every piece is parsed and cleaned within one inert document for the whole open: the parse goes
// into a template of that document (its content is inert: nothing in it loads or runs) and the
// cleaned nodes are made in the same document. A document per piece, two with its parse, left the
// engine some three thousand documents to collect after a long open. The readers write whole
// top-level elements into each piece, which parse the same in a template as in a document's body;
// space before the first tag is dropped, as a document's parse drops it.
function docChunkSource(chunks) {
  let i = 0;
  let queue = [];
  let at = 0;
  const out = document.implementation.createHTMLDocument('');
  const tpl = out.createElement('template');
  const root = out.createElement('div');
  return {
    next(n) {
      const got = [];
      let size = 0;
      while (got.length < n) {
        if (at >= queue.length) {
          if (i >= chunks.length) break;
          tpl.innerHTML = String(chunks[i++]).replace(/^[\t\n\f\r ]+/, '');
          root.replaceChildren();
          cleanKids(Array.from(tpl.content.childNodes), root);
          tpl.content.replaceChildren();
          queue = Array.from(root.childNodes);
          at = 0;
          continue;
        }
        const x = queue[at++];
        got.push(document.adoptNode(x));
        if ((size += x.textContent.length) >= n * DOC_SLICE_CHARS) break;
      }
      return got.length ? got : null;
    },
  };
}

// The same from a whole HTML text: parsed once (inert), then cleaned a few top-level nodes at a time.
function docHTMLSource(html) {
  const doc = new DOMParser().parseFromString(String(html == null ? '' : html), 'text/html');
  const kids = doc.body ? Array.from(doc.body.childNodes) : [];
  const out = document.implementation.createHTMLDocument('');
  let at = 0;
  return {
    next(n) {
      if (at >= kids.length) return null;
      const root = out.createElement('div');
      let size = 0;
      const from = at;
      while (at < kids.length && at - from < n && size < n * DOC_SLICE_CHARS) size += kids[at++].textContent.length;
      cleanKids(kids.slice(from, at), root);
      return Array.from(root.childNodes).map((x) => document.adoptNode(x));
    },
  };
}

// Puts a source's nodes into the page a slice at a time (see above); shown() runs once the start of
// the document shows. Throws when the open is cancelled.
async function docFill(src, prog, before, shown) {
  const load = { before, typed: false, cancelled: false };
  DOC_LOAD = load;
  DOC_LOAD_TYPED = false;
  const prevCancel = typeof READER_NOW === 'undefined' ? null : READER_NOW;
  if (typeof READER_NOW !== 'undefined') READER_NOW = { worker: null, cancel: () => docLoadCancel(load) };
  const stop = () => {
    if (load.cancelled || (prog && prog.cancelled())) {
      docLoadCancel(load);
      throw readerCancelled();
    }
  };
  try {
    const t0 = performance.now();
    const first = src.next(DOC_SLICE_MIN) || [];
    // A start that is long to lay out (a piece of a very long line is one paragraph of 32,768
    // characters) goes in a task after the one that brings the editor forward: the editor's own
    // layout and that paragraph's together held WebKitGTK's window for a third of a second. An
    // empty paragraph stands in for that one task.
    let chars = 0;
    for (const x of first) chars += x.textContent.length;
    const later = chars > DOC_SLICE_MIN * DOC_SLICE_CHARS;
    if (later) page.innerHTML = '<p><br></p>';
    else page.replaceChildren(...first);
    if (!page.firstChild) page.innerHTML = '<p><br></p>';
    const hold = later ? page.firstChild : null;
    // The markup and counts of each slice are kept as it goes in (see docMarkWarm), so the state
    // write and the status after the open do not go over the whole document at once.
    if (!later) docMarkWarm(first);
    savedRange = null;
    DECOK = '';
    docHistReset();
    applyDocPage();
    if (typeof setApp === 'function') setApp('doc');
    if (later) {
      await new Promise((ok) => setTimeout(ok, 0));
      stop();
      // Whatever was typed into the stand-in meanwhile stays, after the start of the document.
      if (hold.parentNode === page && page.childNodes.length === 1 && hold.innerHTML === '<br>') hold.replaceWith(...first);
      else page.prepend(...first);
      docMarkWarm(first);
    }
    if (shown) shown();
    await docSliceRest(src, t0, () => { stop(); return false; });
    stop();
    if (typeof guardOpen === 'function') guardOpen(prog);
  } catch (e) {
    if (DOC_LOAD === load) docLoadCancel(load);
    throw e;
  } finally {
    if (typeof READER_NOW !== 'undefined' && READER_NOW && READER_NOW.worker === null) READER_NOW = prevCancel;
  }
  DOC_LOAD = null;
  DOC_LOAD_TYPED = load.typed;
  // The history starts with the whole document: no step holds a part of it.
  docHistReset();
  savedRange = null;
}

// Puts the rest of a source into the page after its first slice went in at t0. Each slice is
// parsed, cleaned and its markup and counts kept in tasks of its own, a part per task; it is then
// inserted and styled in one more task and laid out in the next: all of it in one task held the
// window for a third of a second at the end of a long document. Between tasks gone() tells whether
// to stop (it may throw); answers false when it stopped, true when all is in.
// Past a few thousand paragraphs the layout and the engine's drawing after it cost about the same
// whatever the slice holds (the engine walks every block of the page again), so a slice is sized by
// the longest pause of its pass, drawing included, and never drops below a share of what is in,
// which keeps the passes few. While the rest goes in, the page holds a height ahead of its content:
// a page that grew with every slice had WebKitGTK draw the whole window again after each (30-40 ms
// at 40,000 paragraphs), where a page of unchanged height draws only what changed in view.
async function docSliceRest(src, t0, gone) {
  const tick = () => new Promise((ok) => setTimeout(ok, 0));
  let n = DOC_SLICE_MIN;
  let held = 0;
  // The last slice's styling, and the time between it and its layout (ms).
  let styled = 0;
  let drawn = 0;
  // Held through the page's own min-height, so that only the page is styled again: a custom property
  // would be inherited, and changing one restyled all 40,000 paragraphs (2-3 s in WebKitGTK). The
  // page's own value (its paper's height) comes back when the fill ends. Another fill may have taken
  // the page meanwhile (a restore ended by the next one): the page's value then passes to it.
  const hold = { own: null, mine: '' };
  const keep = (px) => {
    const st = page.style;
    if (DOC_HOLD !== hold) {
      hold.own = DOC_HOLD ? DOC_HOLD.own : st.minHeight;
      DOC_HOLD = hold;
    }
    st.minHeight = px + 'px';
    // As the engine writes it back (a large height may come back in exponent form).
    hold.mine = st.minHeight;
  };
  const release = () => {
    if (DOC_HOLD !== hold) return;
    DOC_HOLD = null;
    // A page set up again meanwhile keeps its new height.
    if (page.style.minHeight === hold.mine) page.style.minHeight = hold.own || '';
  };
  // Puts back the caret taken out of the page for the fill (see docCaretAway).
  let caret = null;
  try {
    for (;;) {
      // The slice just inserted is laid out now, inside its own task, so its cost is known. The
      // height is the content's, which the height held does not count.
      const last = page.lastElementChild;
      const high = last ? last.offsetTop + last.offsetHeight : 0;
      const t1 = performance.now();
      const took = t1 - t0;
      // The height held doubles when the content nears it: a long document changes it a dozen times.
      if (high * 1.25 > held) {
        held = Math.max(2 * high, 4096);
        keep(held);
      }
      const have = page.childElementCount;
      // The first task after the insertion starts once the engine has drawn it: the pass is known.
      await tick();
      if (gone()) return false;
      // Taken once the start is in and whoever showed it has placed the caret.
      if (!caret) caret = docCaretAway();
      // The longest pause of the pass: the styling, or the layout with the drawing around it.
      const pass = Math.max(styled, drawn + took + performance.now() - t1);
      styled = 0;
      drawn = 0;
      // The next slice grows while a pass stayed under the aim and shrinks when it went over.
      n = Math.round(n * Math.min(1.5, Math.max(0.5, DOC_SLICE_MS / Math.max(pass, 1))));
      n = Math.min(DOC_SLICE_MAX, Math.max(n, DOC_SLICE_MIN, Math.ceil(have / DOC_SLICE_SHARE)));
      // A slice is bounded by its characters too: a few very long paragraphs weigh as much to lay
      // out as many short ones, and the 30 pieces of one cut long line went in as one slice that
      // held the window for most of a second after the open.
      const most = n * DOC_SLICE_CHARS;
      const got = [];
      let end = false;
      let size = 0;
      for (let first = true; got.length < n && size < most && !end; first = false) {
        if (!first) {
          await tick();
          if (gone()) return false;
        }
        // A few nodes at a time until the task has had its share of time.
        const p0 = performance.now();
        // An opened file's markup is joined as it goes in, a slice at a time (docMarkup joins again
        // only the runs of parts that changed): the record written once the document is whole then
        // joins only its last slice, where it joined all 12 MB in the task after the open.
        if (first && DOC_LOAD && !DOC_LOAD.restore) docMarkup();
        while (got.length < n && size < most && performance.now() - p0 < DOC_PREP_MS) {
          const nodes = src.next(Math.min(DOC_PREP_STEP, n - got.length));
          if (!nodes) { end = true; break; }
          // Kept before they go in: a node's markup and count do not depend on where it stands.
          for (const x of nodes) {
            docMarkQuoteAhead(docMarkOf(x));
            size += docCountOf(x).withSpaces;
            got.push(x);
          }
          if (src.done && src.done()) { end = true; break; }
        }
      }
      if (got.length) {
        await tick();
        if (gone()) return false;
        t0 = performance.now();
        page.append(...got);
        // The slice is styled in this task and laid out in the next: the engine often draws in
        // between, and each of the two is then a pause of its own, not one of both.
        void getComputedStyle(got[got.length - 1]).color;
        styled = performance.now() - t0;
        await tick();
        if (gone()) return false;
        drawn = performance.now() - t0 - styled;
        t0 = performance.now();
      }
      if (end) {
        // The last slice too is laid out in its own task: what follows a whole document (the record
        // written, the counts, the opening message) then does not add to it. The page takes its own
        // height again in the same pass.
        release();
        void page.offsetHeight;
        await tick();
        return !gone();
      }
    }
  } finally {
    release();
    if (caret) caret();
  }
}

// Takes the caret out of the page while the rest of a long document goes in, when the page has the
// keys and nothing has been typed into it yet: after every frame Chromium reads the whole text of
// the editable that holds the caret (for input methods), and with the caret in a long document that
// alone held the window 100-300 ms after each slice. The caret comes back where it was at the first
// key pressed into the page (before the key does anything) and when the fill ends, unless the page
// has one again by then (a click puts the user's own) or has lost the keys. Answers the function
// that puts it back; a later fill taking the caret in turn leaves it to that fill.
function docCaretAway() {
  const sel = getSelection();
  if (document.activeElement !== page || (DOC_LOAD && DOC_LOAD.typed) || sel.rangeCount !== 1 || !sel.isCollapsed
    || !docInPage(sel.anchorNode)) return () => {};
  const mine = { at: sel.getRangeAt(0).cloneRange() };
  const back = () => {
    page.removeEventListener('keydown', back, true);
    if (DOC_CARET !== mine) return;
    DOC_CARET = null;
    const now = getSelection();
    if (now.rangeCount || document.activeElement !== page) return;
    // The range has followed the page's changes; a place taken away with its nodes goes to the start.
    let r = mine.at;
    if (!docInPage(r.startContainer)) {
      r = document.createRange();
      r.setStart(page, 0);
    }
    now.addRange(r);
    docCaretInBlock();
  };
  DOC_CARET = mine;
  sel.removeAllRanges();
  page.addEventListener('keydown', back, true);
  return back;
}

// Ends a document being put in: the new item goes, and what was shown before comes back. A file
// read again into its own item is put back by the opener, which kept it.
function docLoadCancel(load) {
  if (DOC_LOAD !== load) return;
  DOC_LOAD = null;
  load.cancelled = true;
  if (typeof docTimer !== 'undefined') clearTimeout(docTimer);
  const b = load.before;
  if (b.reopen || typeof CUR === 'undefined' || !CUR) {
    if (!b.reopen) page.replaceChildren();
    return;
  }
  const id = CUR.doc;
  if (id !== null) {
    dropTabId('doc', id);
    const i = RECENT.findIndex((x) => x.id === id);
    if (i >= 0) RECENT.splice(i, 1);
    TOUCH.delete(id);
  }
  CUR.doc = null;
  if (b.cur !== null && b.cur !== id && (TABS[b.cur] || RECENT.some((x) => x.id === b.cur))) {
    const rec = takeTab('doc', b.cur);
    if (rec) loadTab('doc', b.cur, rec); else showBlankItem('doc');
  } else {
    showBlankItem('doc');
  }
  if (b.home) showHome();
  else setApp(b.app);
  // The caret goes back where it was, so typing goes on where it stopped.
  const a = b.sel && docNodeAt(b.sel.a);
  const z = b.sel && docNodeAt(b.sel.b);
  if (a && z && S.app === 'doc') {
    try {
      const r = document.createRange();
      r.setStart(a, b.sel.a.offset);
      r.setEnd(z, b.sel.b.offset);
      savedRange = r;
      const sel = getSelection();
      sel.removeAllRanges();
      sel.addRange(r);
    } catch { /* the place is gone: the caret stays where the page put it */ }
  }
}

// Reads a .docx (or with kind 'doc', a .doc) in the reader worker: {chunks (the markup in pieces),
// ps, cut, skipped}, checked as plain data, with the pictures only the page can draw (BMP and WebP
// turned into PNG, coloured shapes, text watermarks) drawn and put in place. Throws what the worker
// threw.
async function docxReadOff(buf, kind = 'docx') {
  const got = await readerRun(kind === 'doc' ? 'doc' : 'docx', { bytes: new Uint8Array(buf.slice(0)) });
  const chunks = got && Array.isArray(got.chunks) ? got.chunks.filter((c) => typeof c === 'string') : [];
  const later = got && Array.isArray(got.later) ? got.later.slice(0, 10000) : [];
  const drawn = await Promise.all(later.map((job) => docDrawLater(job).catch(() => null)));
  const src = (i) => (drawn[i] && imgDataURL(drawn[i])) || '';
  const ps = got && got.ps && typeof got.ps === 'object' && !Array.isArray(got.ps) ? got.ps : null;
  if (ps && Array.isArray(ps.deco)) {
    for (const d of ps.deco) {
      const m = d && typeof d.src === 'string' ? /^dovira-later:(\d+)$/.exec(d.src) : null;
      if (m) d.src = src(Number(m[1]));
    }
  }
  const skipped = {};
  if (got && got.skipped && typeof got.skipped === 'object') {
    for (const [k] of DOC_SKIP_TEXT) {
      const n = Number(got.skipped[k]);
      if (Number.isInteger(n) && n > 0) skipped[k] = n;
    }
  }
  return {
    chunks: later.length ? chunks.map((c) => c.replace(/ src="dovira-later:(\d+)"/g, (m, i) => ' src="' + esc(src(Number(i))) + '"')) : chunks,
    ps, cut: !!(got && got.cut), skipped,
  };
}

// One drawing job of the reader worker: a picture's bytes into PNG, or an SVG into a PNG.
async function docDrawLater(job) {
  if (!job || typeof job !== 'object') return null;
  if (job.kind === 'png' && job.bytes instanceof Uint8Array && (job.type === 'image/bmp' || job.type === 'image/webp')) return docxToPng(job.bytes, job.type);
  if (job.kind === 'block' && typeof job.color === 'string' && /^#[0-9a-f]{3,8}$/i.test(job.color)) return doc97Block(job.color);
  if (job.kind === 'svg' && typeof job.svg === 'string' && job.w > 0 && job.h > 0 && job.w <= 16000 && job.h <= 16000) return svgToPng(job.svg, job.w, job.h);
  return null;
}

// What a reader left out of the document, or kept only in part, as the start of the opening message.
const DOC_SKIP_TEXT = [
  ['chart', 'grafik tidak ditampilkan'],
  ['smartart', 'SmartArt tidak ditampilkan'],
  ['object', 'objek sisipan tidak ditampilkan'],
  ['picture', 'gambar EMF/WMF tidak ditampilkan'],
  ['math', 'persamaan hanya sebagai teks biasa'],
  ['comment', 'komentar tidak ditampilkan'],
  ['textbox', 'kotak teks tidak ditampilkan'],
  ['body', 'bagian isi lain tidak dibaca'],
  ['long', 'baris sangat panjang dipecah menjadi beberapa paragraf'],
];

function docSkippedText(skipped) {
  if (!skipped || typeof skipped !== 'object') return '';
  const t = [];
  for (const [k, words] of DOC_SKIP_TEXT) if (skipped[k] > 0) t.push(skipped[k] + ' ' + words);
  return t.join(' · ');
}

// Puts markup into the page without going through innerHTML on the live sheet: the parsed nodes are
// adopted. Markup the caller does not vouch for (clean false: a stored document whose markup was
// kept as it came, see sanitizeDoc) is cleaned on the way, a slice at a time, before any of it
// reaches the page; clean true is for markup from the cleaner or from this editor's own page.
// A stored document (a tab switched to, an item of the recent list, the work of the last run) goes
// in as an opened file does: the start at once, in this task, and a long rest a slice per task
// (docRestoreRest), so the window answers throughout. While the rest goes in (DOC_LOAD, marked as a
// restore) the stored markup stays the document's truth: syncDoc leaves it alone, nothing writes the
// work state, and saving, printing, closing or leaving the document is refused as during an open.
// The markup and counts of every slice are kept as it goes in, so the first state write after it
// writes no node out again. Answers whether the rest is still going in.
function docLoadHTML(html, clean = false) {
  docReady();
  docClearLong();
  // A restore still going on is ended by the new one (its item has been put away with its markup).
  if (DOC_LOAD && DOC_LOAD.restore) DOC_LOAD = null;
  const text = String(html == null ? '' : html);
  // An open being put in keeps the page to itself; whatever replaces it goes in whole.
  const src = DOC_LOAD ? null : docMarkupSource(text, !clean);
  if (src) docMarkFresh();
  let rest = false;
  if (!src) {
    if (clean) {
      const doc = new DOMParser().parseFromString(text, 'text/html');
      page.replaceChildren(...Array.from(doc.body.childNodes).map((n) => document.adoptNode(n)));
    } else {
      page.replaceChildren(...Array.from(cleanTree(text).childNodes).map((n) => document.adoptNode(n)));
    }
  } else {
    const first = src.next(DOC_SLICE_MIN) || [];
    page.replaceChildren(...first);
    if (!src.done()) {
      docMarkWarm(first);
      docRestoreRest(src, !clean, text);
      rest = true;
    }
  }
  // Markup that cleaned to nothing leaves the empty paragraph a blank document has.
  if (!rest && !clean && !page.firstChild) page.innerHTML = '<p><br></p>';
  savedRange = null;
  DECOK = '';
  docHistReset();
  return rest;
}

// A page holding at least this many top-level nodes is emptied out of the window (docClearLong).
const DOC_CLEAR_OUT = 2000;

// Empties the page when it holds a long document, having taken it out of the window first: emptied
// in place, WebKitGTK brought its layout and the selection up to date for every block removed, in the
// task that shows the next document (a third to two thirds of a second for 20,000 paragraphs, twice
// what it takes out of the window). The keys stay with the page.
function docClearLong() {
  const at = page.parentNode;
  if (!at || !page.children[DOC_CLEAR_OUT - 1]) return;
  const had = document.activeElement === page;
  const next = page.nextSibling;
  page.remove();
  page.replaceChildren();
  at.insertBefore(page, next);
  if (had) {
    try { page.focus({ preventScroll: true }); } catch { page.focus(); }
  }
}

// The rest of a stored document, in slices as an open's rest goes in (docSliceRest). Markup that
// was cleaned on the way (cleaned true) becomes the record's markup once it is whole.
async function docRestoreRest(src, cleaned, html) {
  const load = { before: null, typed: false, cancelled: false, restore: true };
  DOC_LOAD = load;
  DOC_LOAD_TYPED = false;
  // Another document took the page meanwhile: this one is no longer shown.
  let whole;
  try {
    whole = await docSliceRest(src, performance.now(), () => DOC_LOAD !== load);
  } finally {
    // A restore that failed on its way must not keep the auto-save waiting for it.
    if (DOC_LOAD === load && whole !== true) DOC_LOAD = null;
  }
  if (!whole) return;
  DOC_LOAD = null;
  // A page that writes out exactly as stored has the stored text as its markup: the state write and
  // the stash after it do not join 12 MB of markup again (a third of a second and more, in one task).
  const parts = src.parts();
  if (parts) docMarkKnown(parts, html, src.quoted());
  if (cleaned) {
    if (!page.firstChild) page.innerHTML = '<p><br></p>';
    syncDoc();
  }
  // The history starts with the whole document; typing done meanwhile is stored now that it is whole.
  docHistReset();
  const home = typeof onHome === 'function' && onHome();
  if (!home && typeof S !== 'undefined' && S && S.app === 'doc') docStatus();
  if (load.typed) docChanged();
}

// Whether a stored document is still going into the page (see docLoadHTML).
function docRestoring() {
  return !!(DOC_LOAD && DOC_LOAD.restore);
}

// Elements without content and end tag, and those whose content is text up to their end tag.
const DOC_VOID_TAGS = new Set(['area', 'base', 'basefont', 'bgsound', 'br', 'col', 'embed', 'frame', 'hr', 'img', 'input',
  'keygen', 'link', 'meta', 'param', 'source', 'track', 'wbr']);
const DOC_RAW_TAGS = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'iframe', 'noembed', 'noframes', 'plaintext']);

// Where the top-level node of markup s that starts at i ends. The markup is the engine's own
// writing of a page (every element closed, attribute values quoted), so counting start and end tags
// finds the node's end; markup that is not closed runs to the end of the text, as it would parse.
function docTopEnd(s, i) {
  const len = s.length;
  const tagAt = (k) => {
    const c = s.charCodeAt(k + 1);
    return c === 47 || c === 33 || c === 63 || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
  };
  const textEnd = (k) => {
    for (;;) {
      const j = s.indexOf('<', k);
      if (j < 0) return len;
      if (tagAt(j)) return j;
      k = j + 1;
    }
  };
  if (s.charCodeAt(i) !== 60 || !tagAt(i)) return textEnd(i + 1);
  let depth = 0;
  while (i < len) {
    if (s.charCodeAt(i) !== 60 || !tagAt(i)) {
      i = textEnd(i + 1);
      continue;
    }
    const c = s.charCodeAt(i + 1);
    if (c === 33 && s.startsWith('<!--', i)) {
      const j = s.indexOf('-->', i + 4);
      i = j < 0 ? len : j + 3;
    } else if (c === 33 || c === 63) {
      const j = s.indexOf('>', i);
      i = j < 0 ? len : j + 1;
    } else if (c === 47) {
      const j = s.indexOf('>', i);
      i = j < 0 ? len : j + 1;
      depth--;
      if (depth <= 0) return i;
      continue;
    } else {
      let k = i + 1;
      for (; k < len; k++) {
        const x = s.charCodeAt(k);
        if (x === 62 || x === 47 || x === 32 || x === 9 || x === 10 || x === 12 || x === 13) break;
      }
      const name = s.slice(i + 1, k).toLowerCase();
      let q = 0;
      for (; k < len; k++) {
        const x = s.charCodeAt(k);
        if (q) { if (x === q) q = 0; } else if (x === 34 || x === 39) q = x; else if (x === 62) break;
      }
      i = k + 1;
      if (DOC_RAW_TAGS.has(name)) {
        const j = name === 'plaintext' ? -1 : s.indexOf('</' + name, i);
        const e = j < 0 ? -1 : s.indexOf('>', j);
        i = e < 0 ? len : e + 1;
      } else if (!DOC_VOID_TAGS.has(name)) {
        depth++;
        continue;
      }
    }
    if (depth <= 0) return i;
  }
  return len;
}

// A source of top-level nodes from stored markup, read a slice at a time: next(n) parses (inert) and
// adopts up to n nodes (fewer when their text is long), or answers null when all are given; done()
// tells whether any are left. With clean, each slice goes through the cleaner before it is adopted
// (it may then answer fewer nodes, or none, while more are left).
// Each slice's nodes are written out again as they are made (their markup is kept for the state
// write anyway) and held against the text they came from: parts() answers the markup of every node
// given, in order, while their whole is exactly the stored text, else null. The page's markup is then
// known without joining it again once the document is whole.
function docMarkupSource(html, clean) {
  let at = 0;
  const out = clean ? document.implementation.createHTMLDocument('') : null;
  let parts = [];
  // The parts without the empty ones, quoted for the state write (see docMarkQuoted); null once a
  // part cannot be quoted alone.
  let quoted = [];
  return {
    done: () => at >= html.length,
    parts: () => (at >= html.length ? parts : null),
    quoted: () => (at >= html.length && parts ? quoted : undefined),
    next(n) {
      if (at >= html.length) return null;
      const from = at;
      let count = 0;
      while (at < html.length && count < n && at - from < n * DOC_SLICE_CHARS * 4) {
        at = docTopEnd(html, at);
        count++;
      }
      // Later slices are parsed as the inside of a body, so space between blocks is kept as a parse
      // of the whole text keeps it (and space at its very start dropped as that parse drops it).
      const doc = new DOMParser().parseFromString((from ? '<body>' : '') + html.slice(from, at), 'text/html');
      let kids = Array.from(doc.body.childNodes);
      if (out) {
        const root = out.createElement('div');
        cleanKids(kids, root);
        kids = Array.from(root.childNodes);
      }
      if (parts) {
        const mine = kids.map(docMarkOf);
        if (mine.join('') === html.slice(from, at)) {
          for (const p of mine) {
            parts.push(p);
            if (quoted && p) {
              const q = docMarkQuotePart(p);
              if (q === null) quoted = null; else quoted.push(q);
            }
          }
        } else {
          parts = null;
        }
      }
      return kids.map((x) => document.adoptNode(x));
    },
  };
}

// The title a stored document without one of its own gets, from the start of its markup only: the
// top-level nodes of its first few thousand characters, cleaned (markup that is not known clean is
// never read whole for a title).
function docHeadTitle(html) {
  const text = String(html == null ? '' : html);
  let at = 0;
  let t = '';
  while (at < text.length && at < 65536 && t.length < 60) {
    const from = at;
    while (at < text.length && at - from < 4096) at = docTopEnd(text, at);
    // One long node is read no further than this.
    at = Math.min(at, from + 65536);
    t = (t + ' ' + plain(cleanHTML(text.slice(from, at)))).trim();
  }
  return t;
}

// Pasted or dropped markup goes through the cleaner like any other outside content: the browser's
// own paste would keep remote pictures and styles that fetch from other hosts.
function docPasteData(dt) {
  if (!dt) return false;
  const htmlData = dt.getData('text/html');
  const text = dt.getData('text/plain');
  const file = Array.from(dt.files || []).find((f) => /^image\/(png|jpeg|gif)$/.test(f.type));
  if (!htmlData && !text && file && typeof readImage === 'function') {
    readImage(file).then((img) => docStep(() => {
      const src = img && imgDataURL(img.src);
      if (!src) return;
      restore();
      const el = document.createElement('img');
      el.src = src;
      el.alt = '';
      el.style.width = img.w > 600 ? '100%' : img.w + 'px';
      const sel = getSelection();
      const r = sel.rangeCount && docInPage(sel.getRangeAt(0).startContainer) ? sel.getRangeAt(0) : null;
      if (r) { r.deleteContents(); r.insertNode(el); } else page.append(el);
      docChanged();
    }), () => toast('Gambar tidak bisa dibaca'));
    return true;
  }
  if (htmlData) {
    const clean = cleanHTML(htmlData.replace(/^[\s\S]*<!--StartFragment-->|<!--EndFragment-->[\s\S]*$/g, ''));
    try { document.execCommand('insertHTML', false, clean || esc(text)); } catch { /* refused */ }
    docFixLists();
    docChanged();
    return true;
  }
  if (text) {
    try { document.execCommand('insertText', false, text); } catch { /* refused */ }
    docChanged();
    return true;
  }
  return false;
}

let docDragInside = false;

function docWirePaste() {
  // Moving text within the page is the browser's own business; only outside content is cleaned.
  page.addEventListener('dragstart', () => { docDragInside = true; });
  page.addEventListener('dragend', () => { docDragInside = false; });
  page.addEventListener('paste', (e) => {
    if (docStep(() => docPasteData(e.clipboardData))) e.preventDefault();
  });
  page.addEventListener('drop', (e) => {
    const dt = e.dataTransfer;
    if (docDragInside) { docDragInside = false; return; }
    if (!dt || !(dt.types || []).some((t) => t === 'text/html' || t === 'Files')) return;
    e.preventDefault();
    const at = docCaretAt(e.clientX, e.clientY);
    if (at && docInPage(at.node)) {
      const r = document.createRange();
      r.setStart(at.node, at.offset);
      r.collapse(true);
      savedRange = r;
    }
    docStep(() => { restore(); docPasteData(dt); });
  });
}
