// Menus of the slide editor: the menu bar, the stage's context menu, layouts, arrangement on the
// slide, table rows and columns, and the format toggles behind them.

const DECK_VA = { top: 'atas', middle: 'tengah', bottom: 'bawah' };

// Page functions that other parts provide, called only when they are there.
function deckCall(name, ...args) {
  const f = {
    newWindow: typeof newWindow === 'function' ? newWindow : null,
    closeWork: typeof closeWork === 'function' ? closeWork : null,
    saveNow: typeof saveNow === 'function' ? saveNow : null,
    doPrint: typeof doPrint === 'function' ? doPrint : null,
    showHome: typeof showHome === 'function' ? showHome : null,
    play: typeof play === 'function' ? play : null,
  }[name];
  return f ? f(...args) : undefined;
}

function deckCanText(el) { return el && el.t !== 'img' && el.t !== 'line'; }

// Moves the element so that its drawn extent lands on a slide edge or the centre.
function deckAlignOnSlide(where) {
  deckEdit((el) => {
    const w = Math.abs(el.w), h = Math.abs(el.h);
    const ox = el.t === 'line' ? Math.min(0, el.w) : 0, oy = el.t === 'line' ? Math.min(0, el.h) : 0;
    if (where === 'l') el.x = 0 - ox;
    if (where === 'c') el.x = Math.round(STAGE_W / 2 - w / 2) - ox;
    if (where === 'r') el.x = STAGE_W - w - ox;
    if (where === 't') el.y = 0 - oy;
    if (where === 'm') el.y = Math.round(STAGE_H / 2 - h / 2) - oy;
    if (where === 'b') el.y = STAGE_H - h - oy;
  });
}

function deckCycleVa() {
  deckEdit((el) => {
    if (!deckCanText(el)) return;
    const cur = el.va || (el.t === 'shape' ? 'middle' : 'top');
    el.va = cur === 'top' ? 'middle' : cur === 'middle' ? 'bottom' : 'top';
    toast('Teks rata ' + DECK_VA[el.va]);
  });
}

// Puts the old texts into the new layout's text boxes in order.
function deckChangeLayout(key) {
  const s = curSlide();
  endTxEdit();
  deckHist();
  const fresh = (LAYOUTS[key] || LAYOUTS.title).make();
  const texts = s.els.filter((e) => e.t === 'text' && !slideHtmlEmpty(e.html));
  const boxes = fresh.filter((e) => e.t === 'text');
  boxes.forEach((b, i) => { if (texts[i]) b.html = texts[i].html; });
  s.els = [...fresh.filter((e) => e.t !== 'text'), ...s.els.filter((e) => e.t !== 'text'), ...boxes,
    ...texts.slice(boxes.length)];
  selId = null;
  deckChanged();
}

function deckLayoutMenu(anchor) {
  menu(anchor || $('#tb-deck [data-c="newSlide"]'), Object.keys(LAYOUTS).map((k) => ({
    label: LAYOUTS[k].name, fn: () => deckChangeLayout(k),
  })), { left: true });
}

// The table and cell an operation applies to: the cell being edited (or edited until the menu
// was opened), else the last one.
function deckTableAt() {
  const el = getEl(selId);
  if (!el || el.t !== 'tbl') { toast(DECK_NEED_SEL); return null; }
  const rows = el.cells.length, cols = el.cells[0].length;
  let r = rows - 1, c = cols - 1;
  const a = document.activeElement;
  if (editingTx === el.id && a && a.matches && a.matches('td[data-r]')) { r = +a.dataset.r; c = +a.dataset.c; }
  else if (deckTblCell && deckTblCell.id === el.id) { r = Math.min(deckTblCell.r, rows - 1); c = Math.min(deckTblCell.c, cols - 1); }
  return { el, r, c };
}

function deckTableOp(op) {
  const at = deckTableAt();
  if (!at) return false;
  const { el, r, c } = at;
  const rows = el.cells.length, cols = el.cells[0].length;
  if ((op === 'dr' && rows <= 1) || (op === 'dc' && cols <= 1)) return false;
  if (((op === 'rb' || op === 'ra') && rows >= DECK_MAX_ROWS) || ((op === 'cr' || op === 'cl') && cols >= DECK_MAX_COLS)) {
    toast('Tabel maksimal ' + userText(DECK_MAX_ROWS) + ' baris dan ' + userText(DECK_MAX_COLS) + ' kolom');
    return false;
  }
  endTxEdit();
  deckHist();
  const rowH = Math.round(el.h / rows);
  if (op === 'rb' || op === 'ra') {
    el.cells.splice(op === 'rb' ? r + 1 : r, 0, Array(cols).fill(''));
    el.h = Math.min(5000, el.h + rowH);
  } else if (op === 'cr' || op === 'cl') {
    for (const row of el.cells) row.splice(op === 'cr' ? c + 1 : c, 0, '');
  } else if (op === 'dr') {
    el.cells.splice(r, 1);
    el.h = Math.max(1, el.h - rowH);
  } else if (op === 'dc') {
    for (const row of el.cells) row.splice(c, 1);
  }
  // The remembered cell moves with its row or column.
  if (deckTblCell && deckTblCell.id === el.id) {
    if (op === 'ra') deckTblCell.r++;
    if (op === 'cl') deckTblCell.c++;
  }
  deckChanged();
  return true;
}

function deckToggle(key, test) {
  deckEdit((el) => {
    if (test && !test(el)) return;
    if (el[key]) delete el[key]; else el[key] = 1;
  });
}

function deckTblToggle(key) {
  deckEdit((el) => { if (el.t === 'tbl') el[key] = el[key] ? 0 : 1; });
}

function deckPicSet(f) {
  deckEdit((el) => { if (el.t === 'img') f(el); });
}

async function deckReplacePic() {
  const el = deckSel();
  if (!el || el.t !== 'img') return;
  const img = await pickImage();
  if (!img || !picIntern(img.src)) return;
  deckEdit((e) => { e.src = picIntern(img.src); });
}

async function deckBgPicture() {
  endTxEdit();
  const img = await pickImage();
  if (!img || !picIntern(img.src)) return;
  deckHist();
  const el = { id: uid(), t: 'img', x: 0, y: 0, w: STAGE_W, h: STAGE_H, src: picIntern(img.src), fit: 'cover' };
  curSlide().els.unshift(el);
  selId = el.id;
  deckChanged();
}

function deckStageMenu(e) {
  // While editing text the browser's own menu (spelling, clipboard) stays.
  if (editingTx) return;
  e.preventDefault();
  const el = getEl(selId);
  const at = atPoint(e.clientX, e.clientY);
  if (!el) {
    menu(at, [
      { label: 'Tempel', dis: !elClip, fn: deckPasteEl },
      { label: 'Tata letak slide…', fn: () => deckLayoutMenu(at) },
      { label: 'Transisi…', fn: deckTransitionDlg },
    ]);
    return;
  }
  const tbl = el.t === 'tbl';
  menu(at, [
    { label: 'Potong', ic: 'cut', fn: deckCutEl },
    { label: 'Salin', ic: 'copy', fn: deckCopyEl },
    { label: 'Tempel', ic: 'paste', dis: !elClip, fn: deckPasteEl },
    { label: 'Gandakan', fn: deckDupEl },
    '-',
    { label: 'Bawa ke depan', ic: 'front', fn: () => deckOrder(true) },
    { label: 'Kirim ke belakang', ic: 'back', fn: () => deckOrder(false) },
    el.t !== 'line' && { label: 'Putar 90°', ic: 'rot', fn: () => deckRotate(90) },
    { label: 'Garis tepi…', fn: deckOutlineDlg },
    { label: 'Animasi…', ic: 'anim', fn: () => deckAnimMenu(at) },
    { label: 'Kuas format', ic: 'brush', fn: deckPainterToggle },
    tbl && '-',
    tbl && { label: 'Sisipkan baris di bawah', ic: 'rowAdd', fn: () => deckTableOp('rb') },
    tbl && { label: 'Sisipkan kolom di kanan', ic: 'colAdd', fn: () => deckTableOp('cr') },
    tbl && { label: 'Hapus baris', ic: 'rowDel', fn: () => deckTableOp('dr') },
    tbl && { label: 'Hapus kolom', ic: 'colDel', fn: () => deckTableOp('dc') },
    '-',
    { label: 'Hapus', hint: 'Del', ic: 'trash', fn: deckDelEl },
  ]);
}

function deckMenus() {
  const sel = () => getEl(selId);
  return [
    { label: 'Berkas', items: () => [
      { label: 'Presentasi baru', fn: () => { const b = $('#bNew'); if (b) b.click(); } },
      { label: 'Jendela baru', hint: 'Ctrl+Shift+N', fn: () => deckCall('newWindow') },
      { label: 'Buka…', hint: 'Ctrl+O', fn: () => { const b = $('#bOpen'); if (b) b.click(); } },
      { label: 'Tutup', hint: 'Ctrl+W', fn: () => deckCall('closeWork') },
      '-',
      { label: 'Simpan', hint: 'Ctrl+S', fn: () => deckCall('saveNow', 'deck') },
      ...(((typeof FORMATS !== 'undefined' && FORMATS) || {}).deck || []).map((f) => ({
        label: 'Simpan sebagai ' + f.label, hint: f.hint, fn: () => { endTxEdit(); f.fn(); },
      })),
      { label: 'Cetak', hint: 'Ctrl+P', fn: () => { endTxEdit(); deckCall('doPrint'); } },
      '-',
      { label: 'Kembali ke Beranda', fn: () => deckCall('showHome') },
    ] },
    { label: 'Edit', items: () => [
      { label: 'Urungkan', hint: 'Ctrl+Z', ic: 'undo', fn: DECKACT.undo },
      { label: 'Ulangi', hint: 'Ctrl+Y', ic: 'redo', fn: DECKACT.redo },
      '-',
      { label: 'Potong objek', hint: 'Ctrl+X', ic: 'cut', dis: !sel(), fn: deckCutEl },
      { label: 'Salin objek', hint: 'Ctrl+C', ic: 'copy', dis: !sel(), fn: deckCopyEl },
      { label: 'Tempel objek', hint: 'Ctrl+V', ic: 'paste', dis: !elClip, fn: deckPasteEl },
      { label: 'Gandakan objek', hint: 'Ctrl+D', dis: !sel(), fn: deckDupEl },
      { label: 'Hapus objek', hint: 'Del', ic: 'trash', dis: !sel(), fn: deckDelEl },
    ] },
    { label: 'Tampilan', items: () => [
      { label: 'Tayangkan dari awal', hint: 'F5', ic: 'play', fn: () => { endTxEdit(); deckCall('play', 0); } },
      { label: 'Tayangkan dari slide ini', hint: 'Shift+F5', fn: () => { endTxEdit(); deckCall('play', S.deck.cur); } },
      { label: 'Tayangkan dengan tampilan penyaji', fn: () => { endTxEdit(); deckCall('play', S.deck.cur, true); } },
      '-',
      { label: 'Catatan pembicara', on: !$('#notes').hidden, fn: () => { $('#notes').hidden = !$('#notes').hidden; fitStage(); } },
    ] },
    { label: 'Sisipkan', items: () => [
      { label: 'Slide baru…', hint: 'Ctrl+M', ic: 'plus', fn: () => addSlideMenu() },
      { label: 'Gandakan slide', ic: 'copy', fn: deckDupSlide },
      '-',
      { label: 'Kotak teks', ic: 'text', fn: deckAddText },
      { label: 'Gambar…', ic: 'image', fn: deckAddImg },
      { label: 'Bentuk…', ic: 'shapes', fn: () => DECKACT.shapes() },
      { label: 'Garis', ic: 'line', fn: () => deckAddLine(0) },
      { label: 'Panah', fn: () => deckAddLine(1) },
      { label: 'Tabel…', ic: 'table', fn: deckTableDlg },
      '-',
      { label: 'Nomor slide & catatan kaki…', fn: deckFooterDlg },
    ] },
    { label: 'Format', items: () => {
      const el = sel();
      const img = el && el.t === 'img', tbl = el && el.t === 'tbl';
      return [
        { label: 'Tebal', hint: 'Ctrl+B', on: !!(el && el.b), fn: deckBold },
        { label: 'Bayangan', on: !!(el && el.sh), fn: () => deckToggle('sh') },
        { label: 'Garis tepi…', ic: 'border', fn: deckOutlineDlg },
        el && el.t === 'shape' && { label: 'Tanpa isian', on: !!el.nf, fn: () => deckToggle('nf', (e) => e.t === 'shape') },
        { label: 'Transparansi…', fn: deckOpacityDlg },
        { label: 'Teks rata atas / tengah / bawah', fn: deckCycleVa },
        { label: 'Spasi baris…', ic: 'lsp', fn: deckLineSpacingDlg },
        '-',
        { label: 'Putar 90° ke kanan', ic: 'rot', fn: () => deckRotate(90) },
        { label: 'Putar 90° ke kiri', fn: () => deckRotate(-90) },
        { label: 'Kembalikan putaran', fn: () => deckEdit((e) => { delete e.rot; }) },
        '-',
        { label: 'Rata kiri slide', fn: () => deckAlignOnSlide('l') },
        { label: 'Tengah slide (mendatar)', fn: () => deckAlignOnSlide('c') },
        { label: 'Rata kanan slide', fn: () => deckAlignOnSlide('r') },
        { label: 'Rata atas slide', fn: () => deckAlignOnSlide('t') },
        { label: 'Tengah slide (tegak)', fn: () => deckAlignOnSlide('m') },
        { label: 'Rata bawah slide', fn: () => deckAlignOnSlide('b') },
        '-',
        { label: 'Bawa ke depan', ic: 'front', fn: () => deckOrder(true) },
        { label: 'Kirim ke belakang', ic: 'back', fn: () => deckOrder(false) },
        { label: 'Kuas format', ic: 'brush', on: !!EPAINT, fn: deckPainterToggle },
        img && '-',
        img && { label: 'Pangkas agar memenuhi bingkai', on: el.fit === 'cover', fn: () => deckPicSet((e) => { e.fit = 'cover'; }) },
        img && { label: 'Regangkan memenuhi bingkai', on: el.fit === 'fill', fn: () => deckPicSet((e) => { e.fit = 'fill'; }) },
        img && { label: 'Balik mendatar', on: !!el.fh, fn: () => deckPicSet((e) => { if (e.fh) delete e.fh; else e.fh = 1; }) },
        img && { label: 'Sudut membulat', on: !!el.rad, fn: () => deckPicSet((e) => { e.rad = e.rad ? 0 : 24; }) },
        img && { label: 'Ganti gambar…', ic: 'image', fn: deckReplacePic },
        tbl && '-',
        tbl && { label: 'Sisipkan baris di bawah', ic: 'rowAdd', fn: () => deckTableOp('rb') },
        tbl && { label: 'Sisipkan baris di atas', fn: () => deckTableOp('ra') },
        tbl && { label: 'Sisipkan kolom di kanan', ic: 'colAdd', fn: () => deckTableOp('cr') },
        tbl && { label: 'Sisipkan kolom di kiri', fn: () => deckTableOp('cl') },
        tbl && { label: 'Hapus baris', ic: 'rowDel', fn: () => deckTableOp('dr') },
        tbl && { label: 'Hapus kolom', ic: 'colDel', fn: () => deckTableOp('dc') },
        tbl && { label: 'Baris judul', on: !!el.hdr, fn: () => deckTblToggle('hdr') },
        tbl && { label: 'Baris berselang warna', on: !!el.band, fn: () => deckTblToggle('band') },
      ];
    } },
    { label: 'Slide', items: () => [
      { label: 'Slide baru…', ic: 'plus', fn: () => addSlideMenu() },
      { label: 'Gandakan slide', ic: 'copy', fn: deckDupSlide },
      { label: 'Hapus slide', ic: 'trash', fn: deckDelSlide },
      { label: 'Sembunyikan slide', on: !!curSlide().hid, fn: deckToggleHidden },
      '-',
      { label: 'Ubah tata letak…', fn: () => deckLayoutMenu() },
      { label: 'Transisi…', fn: deckTransitionDlg },
      { label: 'Animasi objek…', ic: 'anim', fn: () => deckAnimMenu() },
      { label: 'Urutan animasi…', fn: deckAnimOrderDlg },
      '-',
      { label: 'Warna latar…', fn: () => { const i = $('#kBgIn'); if (i) i.click(); } },
      { label: 'Gambar latar…', ic: 'image', fn: deckBgPicture },
      { label: 'Tema…', fn: deckThemeMenu },
    ] },
  ];
}

function deckThemeMenu() {
  menu($('#kTheme') || $('#tb-deck'), THEMES.map((t, i) => ({
    label: 'Tema: ' + t.name, on: S.deck.theme === i, fn: () => deckTheme(i),
  })), { ck: true });
}
