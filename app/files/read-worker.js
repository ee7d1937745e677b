// The reader worker: parses one file in a realm of its own and answers plain data. A file that keeps
// it busy cannot freeze the window, and whatever a file does to this realm's objects (a library
// fault) stays here: the page discards the worker after each file.
// Messages in: {kind, name, bytes | file | parts, lang}. Out: {ok: true, result} or {ok: false, error, userMsg}.

// The page's interface language, for default sheet names.
var LANG = 'id';

// Drawing that only the page can do (a picture turned into PNG, a watermark), asked for by a
// reader here: the reader gets a mark in place of the picture's address, and the page draws the
// picture and puts it in place of the mark. Answered with the job's result and emptied after it.
const READER_LATER = [];

function readerLater(job) {
  READER_LATER.push(job);
  return 'dovira-later:' + (READER_LATER.length - 1);
}

function svgToPng(svg, w, h) {
  return Promise.resolve(readerLater({ kind: 'svg', svg: String(svg), w: Number(w), h: Number(h) }));
}

// The bytes of the file a job reads: the file itself when the page sent one (reading it here keeps
// the copy off the page's thread), else the bytes sent.
async function readerBytes(msg) {
  return msg.file instanceof Blob ? new Uint8Array(await msg.file.arrayBuffer()) : msg.bytes;
}

// A workbook's layout records, or null when its layout cannot be read (the file then opens with its
// values only); a refusal with a reason stays a refusal.
async function readerLayout(read) {
  try {
    return await read();
  } catch (e) {
    if (e && e.userMsg) throw e;
    console.error('format lembar tidak terbaca', e);
    return null;
  }
}

// Tags that have no end tag in the markup the readers write.
const READER_VOID = new Set(['br', 'img', 'col', 'hr', 'wbr']);

// A reader's markup in pieces of about `size` characters, each cut where a top-level element ends,
// so the page can clean and build it a piece at a time. The readers escape every text and attribute
// value, so a "<" or ">" is always a tag's.
function readerChunks(html, size = 8192) {
  const out = [];
  const re = /<(\/?)([A-Za-z][A-Za-z0-9]*)[^>]*>/g;
  let from = 0;
  let depth = 0;
  let m;
  while ((m = re.exec(html))) {
    if (m[1]) depth = Math.max(0, depth - 1);
    else if (!READER_VOID.has(m[2].toLowerCase()) && !m[0].endsWith('/>')) depth++;
    if (depth === 0 && re.lastIndex - from >= size) {
      out.push(html.slice(from, re.lastIndex));
      from = re.lastIndex;
    }
  }
  if (from < html.length) out.push(html.slice(from));
  return out;
}

// The jobs, by kind. Each answers what the page needs to finish the open.
const READER_JOBS = {
  // A workbook (.xlsx, .xlsm, .xls) whole: the package through the zip guard, the worksheets cut
  // to the copied rows, the parts' budgets, values, formulas and number formats by the spreadsheet
  // library, then the layout readers. Inflating and copying the parts on the page held the window
  // for up to a second and a half with a large part.
  async xl(msg) {
    const info = { trunc: false, cut: false, names: 0 };
    const bytes = await readerBytes(msg);
    if (msg.xls) {
      const got = openXlValues(bytes, info);
      // Workbooks older than Excel 97 open with their values and formulas only.
      const biff = xlsVersion(bytes);
      if (biff !== null && biff < 8) info.biff = biff;
      const lays = info.biff ? null : await readerLayout(() => readXlsStyles(bytes));
      return { sheets: openHandOver(openXlFinish(got, lays, info), info), info };
    }
    const pkg = await pkgOpen(bytes);
    // Pictures are not the library's business: left out of the package it parses.
    const parts = pkg.names.filter((name) => !/^xl\/media\//i.test(name)).map((name) => [name, pkg.bytes(name)]);
    const byName = new Map(parts.map((p) => [p[0], p]));
    const view = { has: (n) => byName.has(n), bytes: (n) => byName.get(n)[1], put: (n, d) => { byName.get(n)[1] = d; } };
    const paths = openSheetPaths(pkg);
    // Large worksheets are cut to the copied rows before anything else reads them; the layout
    // reader reads them as cut.
    const got = openCutSheets(view, paths);
    if (got.cells) info.trunc = true;
    for (const n of got.cut) pkg.put(n, byName.get(n)[1]);
    openSharedOut(view, paths);
    budgetXlParts(parts, info);
    const src = new Uint8Array(await (await pkgZip(parts.map(([name, data]) => ({ name, data, store: true })), 'application/zip')).arrayBuffer());
    // The worksheets as the library gets them, when the page asks (its tests count their rows).
    const handed = msg.handed ? paths.filter((n) => byName.has(n)).map((n) => [n, byName.get(n)[1]]) : null;
    parts.length = 0;
    byName.clear();
    const vals = openXlValues(src, info);
    const lays = await readerLayout(() => readXlsxStyles(pkg));
    return { sheets: openHandOver(openXlFinish(vals, lays, info), info), info, handed };
  },
  async csv(msg) {
    const info = { trunc: false, cut: false, names: 0 };
    const sheets = openCsvBook(await readerBytes(msg), shName(1), info);
    return { sheets: openHandOver(sheets, info), info };
  },
  async ods(msg) {
    const info = { trunc: false, cut: false, names: 0 };
    const sheets = await openOdsBook(await readerBytes(msg), info);
    budgetCutCells(sheets, info);
    return { sheets: openHandOver(sheets, info), info };
  },
  // A Word document whole: the package through the zip guard, the parts' budgets, the body cut to
  // the blocks the editor keeps, then the reader. Pictures only the page can draw come as jobs.
  async docx(msg) {
    READER_LATER.length = 0;
    const pkg = await pkgOpen(msg.bytes, DOCX_LIM);
    const body = pkg.bytes('word/document.xml');
    let cut = false;
    if (body) {
      for (const n of pkg.names) if (n !== 'word/document.xml' && pkgIsXml(n)) xmlScan(pkg.bytes(n));
      const at = docxBodyCut(body, DOCX_LIM.blocks);
      if (at) {
        pkg.put('word/document.xml', pkgConcat([body.subarray(0, at.cutAt), body.subarray(at.tail)], at.cutAt + body.length - at.tail));
        cut = true;
      }
    }
    const r = await readDocx(pkg);
    return { chunks: readerChunks(r.html), ps: r.ps || null, cut: cut || !!r.cut, skipped: r.skipped || null, later: READER_LATER.splice(0) };
  },
  // A Word 97-2003 document (binary: no XML parser needed).
  async doc(msg) {
    READER_LATER.length = 0;
    const r = await readDoc(msg.bytes);
    return { chunks: readerChunks(r.html), ps: r.ps || null, cut: !!r.cut, skipped: r.skipped || null, later: READER_LATER.splice(0) };
  },
  // A presentation whole: the package through the zip guard, the parts' budgets counted on their
  // bytes, then the reader. Pictures only the page can decode or crop come as jobs.
  async pptx(msg) {
    READER_LATER.length = 0;
    // A file is read here rather than on the page: copying a large file into memory there held the
    // window a quarter of a second.
    const bytes = await readerBytes(msg);
    const pkg = await pkgOpen(bytes, PPTX_LIM);
    const r = await pptxConvert(pkg, typeof msg.name === 'string' ? msg.name : '', pptxScan(pkg));
    return { deck: r.deck, empty: r.empty, skipped: r.skipped, tablesCut: r.tablesCut, slidesCut: r.slidesCut, elsCut: r.elsCut, textCut: r.textCut, notesCut: r.notesCut,
      later: READER_LATER.splice(0) };
  },
  // The budgets of every XML part of a zip package (the other parts are not inflated).
  async zipXml(msg) {
    const u8 = msg.bytes;
    const budget = { used: 0 };
    let zip = null;
    const viaLibrary = async () => (zip = zip || (await JSZip.loadAsync(u8)));
    for (const e of pkgDirectory(u8)) {
      if (e.name.endsWith('/') || !pkgIsXml(e.name)) continue;
      xmlScan(await pkgEntry(u8, e, budget, PKG_LIM, viaLibrary));
    }
    return {};
  },
  async html(msg) {
    return htmlScan(msg.text);
  },
  async md(msg) {
    const info = {};
    return { chunks: readerChunks(md2html(msg.text, info)), skipped: info.long ? { long: info.long } : null };
  },
  async txt(msg) {
    const info = {};
    return { chunks: readerChunks(txt2html(msg.text, info)), skipped: info.long ? { long: info.long } : null };
  },
};

self.onmessage = async (e) => {
  const msg = e.data || {};
  if (typeof msg.lang === 'string') LANG = msg.lang;
  try {
    const job = Object.prototype.hasOwnProperty.call(READER_JOBS, msg.kind) ? READER_JOBS[msg.kind] : null;
    if (!job) throw new Error('unknown job');
    const result = await job(msg);
    // The bytes of drawing jobs move to the page instead of being copied.
    const moved = new Set();
    if (result && Array.isArray(result.later)) {
      for (const j of result.later) {
        for (const b of [j && j.bytes, j && j.raw]) {
          if (b instanceof Uint8Array && b.byteOffset === 0 && b.byteLength === b.buffer.byteLength) moved.add(b.buffer);
        }
      }
    }
    self.postMessage({ ok: true, result }, [...moved]);
  } catch (err) {
    self.postMessage({ ok: false, error: String(err && err.message ? err.message : err),
      userMsg: err && typeof err.userMsg === 'string' ? err.userMsg : null });
  }
};
