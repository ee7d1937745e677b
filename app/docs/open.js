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
  let html = '';
  let ps = null;
  let cut = false;
  let skipped = null;
  let nodes = null;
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
      guardOpen(prog);
      nodes = await docCleanSlices(r.chunks, prog);
      ps = r.ps;
      cut = r.cut;
      skipped = r.skipped;
    } else {
      const m = await mammoth.convertToHtml({ arrayBuffer: buf });
      html = cleanHTML(m.value);
    }
  } else if (low.endsWith('.doc')) {
    if (typeof readDoc !== 'function') throw new Error('Berkas .doc belum bisa dibaca');
    const r = await docxReadOff(await file.arrayBuffer(), 'doc');
    guardOpen(prog);
    nodes = await docCleanSlices(r.chunks, prog);
    ps = r.ps;
    cut = r.cut;
    skipped = r.skipped;
  } else if (low.endsWith('.html') || low.endsWith('.htm')) {
    const text = await file.text();
    await readerRun('html', { text });
    html = cleanHTML(text);
  } else if (low.endsWith('.md') || low.endsWith('.markdown')) {
    html = (await readerRun('md', { text: await file.text() })).html;
  } else {
    html = (await readerRun('txt', { text: await file.text() })).html;
  }
  // Nothing of the open work is replaced before the file has been read.
  guardOpen(prog);
  if (typeof startItem === 'function') startItem('doc');
  else if (typeof S !== 'undefined' && S) S.doc = { title: '', html: '<p><br></p>' };
  if (typeof S !== 'undefined' && S) {
    if (!S.doc) S.doc = { title: '', html: '<p><br></p>' };
    S.doc.title = docBaseName(name);
    if (ps && typeof ps === 'object') S.doc.ps = docSanitizePs(ps); else delete S.doc.ps;
  }
  if (nodes && nodes.childNodes.length) docLoadNodes(nodes);
  else docLoadHTML(html && html.trim() ? html : '<p><br></p>');
  applyDocPage();
  if (typeof setApp === 'function') setApp('doc');
  docChanged();
  // What was left out comes first: each piece of the message then stands alone for translation.
  const left = docSkippedText(skipped);
  toast((left ? left + ' · ' : '') + (cut ? 'Dibuka sebagian (dibatasi ' + budgetNum(DOCX_LIM.blocks) + ' paragraf dan sel tabel): ' + userText(name)
    : 'Dibuka: ' + userText(name)), left ? 6000 : cut ? 5000 : 2600);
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

// Markup in pieces cleaned and built into a fragment a piece at a time, giving the page a turn
// every few milliseconds, so a long document keeps the window answering. Stops when the open is
// cancelled.
async function docCleanSlices(chunks, prog) {
  const frag = document.createDocumentFragment();
  let since = performance.now();
  for (const chunk of chunks) {
    if (prog && prog.cancelled()) throw readerCancelled();
    frag.append(...Array.from(cleanTree(chunk).childNodes).map((n) => document.adoptNode(n)));
    if (performance.now() - since > 30) {
      await new Promise((ok) => setTimeout(ok, 0));
      since = performance.now();
    }
  }
  return frag;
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
];

function docSkippedText(skipped) {
  if (!skipped || typeof skipped !== 'object') return '';
  const t = [];
  for (const [k, words] of DOC_SKIP_TEXT) if (skipped[k] > 0) t.push(skipped[k] + ' ' + words);
  return t.join(' · ');
}

// Puts cleaned markup into the page without going through innerHTML on the live sheet: the parsed
// nodes are adopted. Callers pass markup that cleanHTML or this editor produced.
function docLoadHTML(html) {
  docReady();
  const doc = new DOMParser().parseFromString(html, 'text/html');
  page.replaceChildren(...Array.from(doc.body.childNodes).map((n) => document.adoptNode(n)));
  savedRange = null;
  DECOK = '';
  docHistReset();
}

// The same with nodes already cleaned and built (docCleanSlices).
function docLoadNodes(frag) {
  docReady();
  page.replaceChildren(frag);
  savedRange = null;
  DECOK = '';
  docHistReset();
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
