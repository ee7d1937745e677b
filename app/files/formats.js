// The save formats of the three apps, the project file that carries all three in one JSON file,
// and loading such a file back.

// What a build of the page lacks says so instead of doing nothing.
function notYet(what) {
  toast(what + ' belum tersedia di versi ini', 3500);
  return false;
}

// docPlainText (the page's visible text) is the document writers' own.

const FORMATS = {
  doc: [
    { label: 'Word', hint: '.docx', fn: async () => {
      if (typeof buildDocx !== 'function') return notYet('Ekspor .docx');
      let bytes;
      try {
        bytes = await buildDocx();
      } catch (e) {
        console.error(e);
        toast('Gagal membuat .docx');
        return false;
      }
      return saveFile(fname('docx'), bytes, 'application/vnd.openxmlformats-officedocument.wordprocessingml.document');
    } },
    { label: 'Halaman web', hint: '.html', fn: async () => {
      if (typeof docHTMLFile !== 'function') return notYet('Ekspor .html');
      return saveFile(fname('html'), await docHTMLFile(), 'text/html');
    } },
    { label: 'Teks biasa', hint: '.txt', fn: async () => {
      if (typeof syncDoc === 'function') syncDoc();
      return saveFile(fname('txt'), docPlainText(), 'text/plain');
    } },
    { label: 'PDF', hint: 'lewat Cetak', fn: async () => { doPrint(); return false; } },
  ],
  sheet: [
    { label: 'Excel', hint: '.xlsx', fn: async () => {
      commitEdits();
      return exportXlsx();
    } },
    { label: 'CSV (Excel Indonesia)', hint: '.csv', fn: async () => {
      commitEdits();
      return exportCsv();
    } },
    { label: 'PDF', hint: 'lewat Cetak', fn: async () => { doPrint(); return false; } },
  ],
  deck: [
    { label: 'PowerPoint', hint: '.pptx', fn: async () => {
      commitEdits();
      if (typeof exportPptx !== 'function') return notYet('Ekspor .pptx');
      try {
        return await exportPptx();
      } catch (e) {
        console.error(e);
        toast('Gagal membuat .pptx');
        return false;
      }
    } },
    { label: 'PDF', hint: 'lewat Cetak', fn: async () => { doPrint(); return false; } },
  ],
};

// The project file is named after the document's title whichever app is showing.
function projName() {
  const t = S.doc && S.doc.title !== undefined && S.doc.title !== null ? String(S.doc.title) : '';
  const base = (t.trim() ? t : 'Dovira').replace(/[\\/:*?"<>|]+/g, '').trim() || 'Dovira';
  return base + '.dovira.json';
}

const projItem = {
  label: 'Proyek Dovira (semua)',
  hint: '.json',
  fn: () => saveFile(projName(), projectJSON(), 'application/json'),
};

function projectJSON() {
  commitEdits();
  if (typeof syncDoc === 'function') syncDoc();
  // A remembered path is this machine's business, not the project's.
  const part = (d) => (d && typeof d === 'object' ? Object.assign({}, d, { file: undefined, src: undefined }) : d);
  // The workbook's cells go out under their stored "row,column" keys.
  const book = (wb) => (wb && typeof wb === 'object' && Array.isArray(wb.sheets) ? Object.assign({}, wb, {
    sheets: wb.sheets.map((sh) => (sh && typeof sh === 'object' ? Object.assign({}, sh, { cells: cellsToStore(histRaw(sh.cells)) }) : sh)),
  }) : wb);
  return JSON.stringify({ app: 'dovira', schema: 2, doc: part(S.doc), sheet: part(book(S.sheet)), deck: part(S.deck) });
}

function isProject(o) {
  if (!o || typeof o !== 'object' || Array.isArray(o)) return false;
  if (o.app !== 'dovira' && o.app !== 'tamvela') return false;
  // A stored work state also names the app; it is not a project and must not replace the work.
  if (Object.prototype.hasOwnProperty.call(o, 'recent')) return false;
  return ['doc', 'sheet', 'deck'].some((a) => o[a] !== undefined && o[a] !== null);
}

// Applies a parsed project; answers the apps that received content.
function loadProject(o) {
  if (!isProject(o)) throw new Error('bukan proyek');
  const clean = sanitizeState(o);
  syncRecent();
  const filled = [];
  for (const a of ['doc', 'sheet', 'deck']) {
    if (o[a] === undefined || o[a] === null) continue;
    const d = clean[a];
    if (!d || isBlank(a, d)) continue;
    // A path in a file from elsewhere could make Ctrl+S overwrite any file the user can write.
    delete d.file;
    // Nor does it stand for a file here: opening one must not land in this item.
    delete d.src;
    // The item shown now keeps its tab; the project's content gets an item of its own.
    newTabFor(a);
    const id = uid();
    CUR[a] = id;
    OPEN[a].push(id);
    ORIG[a] = null;
    applyApp(a, d);
    DIRTY[a] = true;
    UNSAVED[a] = true;
    filled.push(a);
  }
  setApp(filled[0] || 'doc');
  persist();
  return filled;
}

async function confirmReplace(name) {
  const res = await dialog({
    title: 'Buka proyek?',
    body: `<p>Proyek <b class="usr">${esc(name)}</b> akan menggantikan semua isi dokumen, lembar kerja, dan presentasi yang sedang terbuka. Simpan dulu jika masih diperlukan.</p>`,
    ok: 'Buka proyek',
  });
  return !!(res && res.r === 'ok');
}
