// Toolbar actions, the menu bar and the wiring of the document area's events.

const docSwatch = (id) => { const i = document.getElementById(id); return i ? i.value : null; };

// The table tools register their own entries (trow, tcol, drow, dcol, dtbl, tmerge, tshade, tmenu)
// into this table when their file loads.
const docNoTable = () => {};

const DOCACT = {
  fc: () => ex('foreColor', docSwatch('dFcIn')),
  hc: () => ex('hiliteColor', docSwatch('dHcIn')),
  undo: () => docUndo(),
  redo: () => docRedo(),
  removeFormat: () => docStep(() => { ex('removeFormat'); ex('unlink'); }),
  link: () => docLinkDlg(),
  image: () => docInsertImage(),
  table: () => docTableDlg(),
  pb: () => docPageBreak(),
  insertHorizontalRule: () => docInsertRule(),
  find: () => toggleFind(true),
  print: () => { if (typeof doPrint === 'function') doPrint(); },
  trow: docNoTable,
  tcol: docNoTable,
  drow: docNoTable,
  dcol: docNoTable,
  dtbl: docNoTable,
  tmerge: docNoTable,
  tshade: docNoTable,
  tmenu: docNoTable,
  painter: () => (DPAINT ? docPainterOff() : docPainterOn()),
  lsp: (btn) => menu(btn, [
    ...[1, 1.15, 1.5, 2, 2.5, 3].map((v) => ({ label: String(v).replace('.', ','), fn: () => lineSpacing(v) })),
    '-',
    { label: 'Tanpa jarak antar paragraf', fn: () => docParaSpacing(true) },
    { label: 'Jarak antar paragraf normal', fn: () => docParaSpacing(false) },
  ]),
};

// Runs a toolbar key: the action of that name, or else the editing command with the button's value.
function docRun(c, btn) {
  if (DOCACT[c]) DOCACT[c](btn);
  else ex(c, btn && btn.dataset.v ? btn.dataset.v : undefined);
  setTimeout(updDocTb, 0);
}

const DOC_LISTS = [['Penomoran 1. 2. 3.', 'decimal'], ['Penomoran a. b. c.', 'lower-alpha'], ['Penomoran A. B. C.', 'upper-alpha'],
  ['Penomoran i. ii. iii.', 'lower-roman'], ['Penomoran I. II. III.', 'upper-roman'], ['Poin • (bulat)', 'disc'],
  ['Poin ◦ (lingkaran)', 'circle'], ['Poin ▪ (kotak)', 'square']];

function docMenus() {
  const el = document.getElementById('mb-doc');
  if (!el || typeof buildMenubar !== 'function') return;
  const inCell = () => { const n = selNode(); return !!(n && n.closest('td,th')); };
  const z = () => docZoom();
  buildMenubar(el, [
    { label: 'Berkas', items: () => [
      { label: 'Dokumen baru', fn: () => { const b = document.getElementById('bNew'); if (b) b.click(); } },
      { label: 'Jendela baru', hint: 'Ctrl+Shift+N', fn: () => { if (typeof newWindow === 'function') newWindow(); } },
      { label: 'Buka…', hint: 'Ctrl+O', fn: () => { const b = document.getElementById('bOpen'); if (b) b.click(); } },
      { label: 'Tutup', hint: 'Ctrl+W', fn: () => { if (typeof closeWork === 'function') closeWork(); } },
      '-',
      { label: 'Simpan', hint: 'Ctrl+S', fn: () => { if (typeof saveNow === 'function') saveNow('doc'); } },
      ...(typeof FORMATS !== 'undefined' && FORMATS && Array.isArray(FORMATS.doc) ? FORMATS.doc : []).map((f) => (
        { label: 'Simpan sebagai ' + f.label, hint: f.hint, fn: () => f.fn && f.fn() })),
      '-',
      { label: 'Pengaturan halaman…', fn: pageSetupDoc },
      { label: 'Cetak', hint: 'Ctrl+P', fn: () => { if (typeof doPrint === 'function') doPrint(); } },
      '-',
      { label: 'Kembali ke Beranda', fn: () => { if (typeof showHome === 'function') showHome(); } },
    ] },
    { label: 'Edit', items: () => [
      { label: 'Urungkan', hint: 'Ctrl+Z', fn: docUndo },
      { label: 'Ulangi', hint: 'Ctrl+Y', fn: docRedo },
      '-',
      { label: 'Potong', hint: 'Ctrl+X', fn: () => ex('cut') },
      { label: 'Salin', hint: 'Ctrl+C', fn: () => { restore(); try { document.execCommand('copy'); } catch { /* refused */ } } },
      { label: 'Tempel', hint: 'Ctrl+V', fn: () => toast('Tekan Ctrl+V untuk menempel') },
      { label: 'Pilih semua', hint: 'Ctrl+A', fn: () => { restore(); document.execCommand('selectAll'); } },
      '-',
      { label: 'Cari & ganti', hint: 'Ctrl+F / Ctrl+H', fn: () => toggleFind(true) },
    ] },
    { label: 'Tampilan', items: () => [
      ...DOC_ZOOMS.map((v) => ({ label: 'Perbesaran ' + Math.round(v * 100) + '%', on: Math.abs(z() - v) < 1e-9, fn: () => docSetZoom(v) })),
      '-',
      { label: 'Batas halaman (perkiraan)', on: page.classList.contains('guides'), fn: () => page.classList.toggle('guides') },
      { label: 'Garis bantu tabel tanpa garis', on: page.classList.contains('showtb'), fn: () => page.classList.toggle('showtb') },
    ] },
    { label: 'Sisipkan', items: () => [
      { label: 'Gambar…', fn: docInsertImage },
      { label: 'Tabel…', fn: docTableDlg },
      { label: 'Tautan…', hint: 'Ctrl+K', fn: docLinkDlg },
      '-',
      { label: 'Pemisah halaman', hint: 'Ctrl+Enter', fn: docPageBreak },
      { label: 'Garis horizontal', fn: docInsertRule },
      '-',
      { label: 'Header, footer & nomor halaman…', fn: headerFooterDlg },
      { label: 'Daftar isi', fn: insertToc },
      { label: 'Simbol…', fn: docSymbolDlg },
      { label: 'Tanggal & waktu…', fn: () => setTimeout(docDateMenu, 0) },
    ] },
    { label: 'Format', items: () => [
      { label: 'Tebal', hint: 'Ctrl+B', fn: () => ex('bold') },
      { label: 'Miring', hint: 'Ctrl+I', fn: () => ex('italic') },
      { label: 'Garis bawah', hint: 'Ctrl+U', fn: () => ex('underline') },
      { label: 'Coret', fn: () => ex('strikeThrough') },
      { label: 'Subskrip', fn: () => ex('subscript') },
      { label: 'Superskrip', fn: () => ex('superscript') },
      '-',
      { label: 'HURUF KAPITAL SEMUA', fn: () => changeCase('up') },
      { label: 'huruf kecil semua', fn: () => changeCase('low') },
      { label: 'Huruf Awal Tiap Kata', fn: () => changeCase('title') },
      { label: 'Huruf awal kalimat', fn: () => changeCase('sent') },
      '-',
      ...[1, 1.15, 1.5, 2].map((v) => ({ label: 'Spasi baris ' + String(v).replace('.', ','), fn: () => lineSpacing(v) })),
      { label: 'Tanpa jarak antar paragraf', fn: () => docParaSpacing(true) },
      { label: 'Jarak antar paragraf normal', fn: () => docParaSpacing(false) },
      { label: 'Inden baris pertama (1,27 cm)', fn: docFirstIndent },
      '-',
      ...DOC_LISTS.map(([label, t]) => ({ label, fn: () => listStyle(t) })),
      '-',
      { label: 'Kuas format', fn: () => DOCACT.painter() },
      { label: 'Hapus format', fn: () => DOCACT.removeFormat() },
    ] },
    { label: 'Tabel', items: () => {
      const extra = typeof tblMenuItems === 'function' ? tblMenuItems() : [];
      const dis = !inCell();
      return [{ label: 'Sisipkan tabel…', fn: docTableDlg }, extra.length ? '-' : null,
        ...extra.map((it) => (it === '-' || !it ? it : Object.assign({}, it, { dis: dis || it.dis })))];
    } },
    { label: 'Alat', items: () => [
      { label: 'Hitung kata', fn: wordCount },
      { label: 'Cari & ganti', hint: 'Ctrl+H', fn: () => toggleFind(true) },
      { label: 'Perbarui daftar isi', dis: !page.querySelector('.toc'), fn: insertToc },
    ] },
  ]);
}

function docWire() {
  const tb = document.getElementById('tb-doc');
  document.addEventListener('selectionchange', () => {
    const sel = getSelection();
    if (sel.rangeCount && docInPage(sel.anchorNode)) {
      savedRange = sel.getRangeAt(0).cloneRange();
      updDocTb();
    }
  });
  page.addEventListener('input', docChanged);
  // Before a typed character or Enter lands, and when the page gets the keys, a caret left between
  // blocks goes into its paragraph.
  page.addEventListener('focus', docCaretInBlock);
  page.addEventListener('keydown', (e) => {
    if (!e.ctrlKey && !e.metaKey && !e.altKey && (e.key.length === 1 || e.key === 'Enter')) docCaretInBlock();
  }, { capture: true });
  page.addEventListener('mouseup', () => { if (DPAINT) setTimeout(docPainterApply, 0); });
  page.addEventListener('keydown', (e) => { if (e.key === 'Escape' && DPAINT) docPainterOff(); });
  if (tb) {
    tb.addEventListener('mousedown', (e) => { if (e.target.closest('button')) e.preventDefault(); });
    tb.addEventListener('click', (e) => {
      const b = e.target.closest('button[data-c]');
      if (b && tb.contains(b)) docRun(b.dataset.c, b);
    });
    const sw = (btnId, inId, c) => {
      const i = document.getElementById(inId);
      if (!i) return;
      i.addEventListener('input', () => { const bar = document.querySelector(`#${btnId} i`); if (bar) bar.style.background = i.value; });
      i.addEventListener('change', () => { const bar = document.querySelector(`#${btnId} i`); if (bar) bar.style.background = i.value; docRun(c); });
    };
    sw('dFc', 'dFcIn', 'fc');
    sw('dHc', 'dHcIn', 'hc');
    sw('dTs', 'dTsIn', 'tshade');
    const on = (id, f) => { const e = document.getElementById(id); if (e) e.addEventListener('change', () => f(e)); };
    on('dBlock', (e) => docSetBlock(e.value));
    on('dFont', (e) => { if (e.value) ex('fontName', typeof fontCSS === 'function' ? fontCSS(e.value) : e.value); e.value = ''; });
    on('dSize', (e) => { if (e.value) setFontSize(Number(e.value)); });
    on('dZoom', (e) => docSetZoom(Number(e.value)));
  }
  const wrap = document.getElementById('docwrap');
  if (wrap) wrap.addEventListener('wheel', docWheel, { passive: false });
  docHistWire();
  docWireFind();
  docWirePaste();
  tblWire();
  imgWire();
  docMenus();
}

// The editor wires itself once the whole page script has run (names of later files exist then).
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', () => docReady());
else setTimeout(() => docReady(), 0);
