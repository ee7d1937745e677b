// The reader worker: parses one file in a realm of its own and answers plain data. A file that keeps
// it busy cannot freeze the window, and whatever a file does to this realm's objects (a library
// fault) stays here: the page discards the worker after each file.
// Messages in: {kind, name, bytes | parts, lang}. Out: {ok: true, result} or {ok: false, error, userMsg}.

// The page's interface language, for default sheet names.
var LANG = 'id';

// The jobs, by kind. Each answers what the page needs to finish the open.
const READER_JOBS = {
  // Values, formulas and number formats of a workbook (.xlsx, .xlsm, .xls) by the spreadsheet
  // library; parts arrive as the page's zip guard inflated (and cut) them.
  async xl(msg) {
    const info = { trunc: false, cut: false, names: 0 };
    let src = msg.bytes;
    let cut = [];
    if (msg.parts) {
      // Large worksheets are cut to the copied rows before anything else reads them.
      const parts = new Map(msg.parts.map((p) => [p[0], p]));
      const got = openCutSheets({ has: (n) => parts.has(n), bytes: (n) => parts.get(n)[1], put: (n, d) => { parts.get(n)[1] = d; } },
        msg.sheets || []);
      if (got.cells) info.trunc = true;
      cut = got.cut.map((n) => [n, parts.get(n)[1].slice()]);
      openSharedOut({ has: (n) => parts.has(n), bytes: (n) => parts.get(n)[1], put: (n, d) => { parts.get(n)[1] = d; } }, msg.sheets || []);
      budgetXlParts(msg.parts, info);
      src = new Uint8Array(await (await pkgZip(msg.parts.map(([name, data]) => ({ name, data, store: true })), 'application/zip')).arrayBuffer());
    }
    const got = openXlValues(src, info);
    return { names: got.names, d1904: got.d1904, sheets: got.sheets, wbNames: got.wbNames, info, cut };
  },
  async csv(msg) {
    const info = { trunc: false, cut: false, names: 0 };
    const sheets = openCsvBook(msg.bytes, shName(1), info);
    return { sheets, info };
  },
  async ods(msg) {
    const info = { trunc: false, cut: false, names: 0 };
    const sheets = await openOdsBook(msg.bytes, info);
    budgetCutCells(sheets, info);
    return { sheets, info };
  },
  // The budgets of a Word body, and where to cut it when it holds more blocks than are kept.
  async docxBody(msg) {
    for (const [, data] of msg.others || []) xmlScan(data);
    return { cut: docxBodyCut(msg.bytes, msg.keep) };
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
    return { html: md2html(msg.text) };
  },
  async txt(msg) {
    return { html: txt2html(msg.text) };
  },
};

self.onmessage = async (e) => {
  const msg = e.data || {};
  if (typeof msg.lang === 'string') LANG = msg.lang;
  try {
    const job = Object.prototype.hasOwnProperty.call(READER_JOBS, msg.kind) ? READER_JOBS[msg.kind] : null;
    if (!job) throw new Error('unknown job');
    const result = await job(msg);
    self.postMessage({ ok: true, result });
  } catch (err) {
    self.postMessage({ ok: false, error: String(err && err.message ? err.message : err),
      userMsg: err && typeof err.userMsg === 'string' ? err.userMsg : null });
  }
};
