// The spreadsheet's menu bar. Each menu is built when it opens, so its enabled and checked states
// describe the sheet at that moment; every entry runs through the command table.

const NFLIST = [['', 'Umum'], ['n0', 'Angka 1.234'], ['n2', 'Angka 1.234,00'], ['rp', 'Rupiah'], ['pct', 'Persen'],
  ['date', 'Tanggal 03/12/2026'], ['dlong', 'Tanggal 3 Desember 2026'], ['time', 'Waktu 13:45'], ['txt', 'Teks']];
const SHEET_ZOOMS = [0.5, 0.75, 1, 1.25, 1.5, 2];

// Runs a menu command and gives the keys back to the grid, unless it opened a dialog, a menu or a
// field of its own.
function sheetRun(name, ...args) {
  if (!S.sheet) return;
  const f = typeof name === 'function' ? name : SHEETACT[name];
  if (f) f(...args);
  sheetTbDone();
}

function sheetPage(name, ...args) {
  const f = { newWindow: typeof newWindow === 'function' ? newWindow : null,
    closeWork: typeof closeWork === 'function' ? closeWork : null,
    saveNow: typeof saveNow === 'function' ? saveNow : null,
    showHome: typeof showHome === 'function' ? showHome : null }[name];
  return f ? f(...args) : undefined;
}

function sheetMenus() {
  const act = (label, name, more = {}) => ({ label, fn: () => sheetRun(name, more.v), ...more });
  const style = () => { const c = cur().cells[CK(A.r, A.c)]; return (c && c.s) || {}; };
  const frz = () => cur().frz || null;
  const isFrz = (r, c) => { const f = frz(); return !!f && (f.r | 0) === r && (f.c | 0) === c; };
  return [
    { label: 'Berkas', items: () => [
      { label: 'Baru', fn: () => { const b = document.getElementById('bNew'); if (b) b.click(); } },
      { label: 'Jendela baru', hint: 'Ctrl+Shift+N', fn: () => sheetPage('newWindow') },
      { label: 'Buka…', hint: 'Ctrl+O', fn: () => { const b = document.getElementById('bOpen'); if (b) b.click(); } },
      { label: 'Tutup', hint: 'Ctrl+W', fn: () => sheetPage('closeWork') },
      '-',
      { label: 'Simpan', hint: 'Ctrl+S', fn: () => sheetPage('saveNow', 'sheet') },
      ...(((typeof FORMATS !== 'undefined' && FORMATS) || {}).sheet || []).map((f) => ({
        label: 'Simpan sebagai ' + f.label, hint: f.hint, fn: () => f.fn && f.fn(),
      })),
      '-',
      { label: 'Pengaturan halaman…', fn: () => sheetRun(pageSetupDlg) },
      { label: 'Cetak', hint: 'Ctrl+P', fn: () => sheetRun('print') },
      '-',
      { label: 'Kembali ke Beranda', fn: () => sheetPage('showHome') },
    ] },
    { label: 'Edit', items: () => [
      act('Urungkan', 'undo', { hint: 'Ctrl+Z', ic: 'undo' }),
      act('Ulangi', 'redo', { hint: 'Ctrl+Y', ic: 'redo' }),
      '-',
      act('Potong', 'cut', { ic: 'cut' }),
      act('Salin', 'copy', { ic: 'copy' }),
      act('Tempel', 'paste', { ic: 'paste' }),
      act('Tempel nilai saja', 'pasteValues'),
      '-',
      { label: 'Hapus isi', hint: 'Delete', fn: () => sheetRun(clearSel) },
      act('Hapus format', 'clearfmt'),
      { label: 'Hapus semua (isi & format)', fn: () => sheetRun(clearAll) },
      '-',
      { label: 'Pilih semua', hint: 'Ctrl+A', fn: () => sheetRun(selectAll) },
      { label: 'Isi ke bawah', hint: 'Ctrl+D', fn: () => sheetRun(fillDown) },
      '-',
      { label: 'Cari', hint: 'Ctrl+F', ic: 'search', fn: () => sheetFind(true, false) },
      { label: 'Ganti', hint: 'Ctrl+H', fn: () => sheetFind(true, true) },
    ] },
    { label: 'Tampilan', items: () => [
      { label: 'Bekukan baris atas', on: isFrz(1, 0), fn: () => sheetRun(setFreeze, 1, 0) },
      { label: 'Bekukan kolom pertama', on: isFrz(0, 1), fn: () => sheetRun(setFreeze, 0, 1) },
      { label: 'Bekukan di atas & kiri sel ' + cellRef(A.r, A.c), on: isFrz(A.r, A.c) && (A.r > 0 || A.c > 0), dis: A.r === 0 && A.c === 0,
        fn: () => sheetRun(setFreeze, A.r, A.c) },
      { label: 'Lepas bekuan', dis: !frz(), fn: () => sheetRun(setFreeze, 0, 0) },
      '-',
      { label: 'Garis kisi', on: S.sheet.nogrid !== 1, fn: () => sheetRun(toggleGridlines) },
      { label: 'Tampilkan rumus', hint: 'Ctrl+`', on: SHOWF, fn: () => sheetRun('showF') },
      '-',
      ...SHEET_ZOOMS.map((z) => ({ label: 'Perbesaran ' + Math.round(z * 100) + ' %', on: Math.abs((ZOOM || 1) - z) < 1e-9, fn: () => sheetRun('zoom', z) })),
    ] },
    { label: 'Sisipkan', items: () => {
      const cell = cur().cells[CK(A.r, A.c)];
      return [
        act('Gambar…', 'image', { ic: 'image' }),
        '-',
        act('Baris di atas', 'insRow', { ic: 'rowAdd' }),
        { label: 'Baris di bawah', fn: () => sheetRun(insertRows, true) },
        act('Kolom di kiri', 'insCol', { ic: 'colAdd' }),
        { label: 'Kolom di kanan', fn: () => sheetRun(insertCols, true) },
        '-',
        { label: 'Lembar baru', ic: 'plus', fn: () => sheetRun(addSheet) },
        { label: 'Hapus lembar ini…', ic: 'trash', dis: S.sheet.sheets.length <= 1, fn: () => sheetRun(sheetDel, S.sheet.active) },
        '-',
        act('Fungsi…', 'fx'),
        act('Jumlah otomatis', 'sum'),
        act('Grafik…', 'chart', { ic: 'chart' }),
        act('Tanggal hari ini', 'today', { hint: 'Ctrl+;' }),
        act('Waktu sekarang', 'now', { hint: 'Ctrl+Shift+;' }),
        act(cell && cell.n ? 'Edit catatan…' : 'Catatan…', 'note'),
      ];
    } },
    { label: 'Format', items: () => {
      const s = style();
      const nf = s.nf || '';
      return [
        act('Tebal', 'b', { hint: 'Ctrl+B', on: !!s.b }),
        act('Miring', 'i', { hint: 'Ctrl+I', on: !!s.i }),
        act('Garis bawah', 'u', { hint: 'Ctrl+U', on: !!s.u }),
        act('Coret', 'st', { hint: 'Ctrl+5', on: !!s.st }),
        act('Perbesar huruf', 'fontUp'),
        act('Perkecil huruf', 'fontDown'),
        '-',
        { label: 'Garis tepi…', ic: 'border', fn: () => sheetRun('bdMenu', null, document.querySelector('#mb-sheet .mb[data-m="4"]')) },
        { label: 'Gabung & tengahkan', ic: 'merge', fn: () => sheetRun(mergeSel, true) },
        { label: 'Gabungkan sel', fn: () => sheetRun(mergeSel, false) },
        { label: 'Pisahkan sel', dis: !mAt(A.r, A.c), fn: () => sheetRun(unmergeSel) },
        '-',
        act('Rata kiri', 'al', { v: 'left', on: s.al === 'left', ic: 'al' }),
        act('Rata tengah', 'al', { v: 'center', on: s.al === 'center', ic: 'ac' }),
        act('Rata kanan', 'al', { v: 'right', on: s.al === 'right', ic: 'ar' }),
        act('Rata atas', 'va', { v: 'top', on: s.va === 'top' }),
        act('Rata tengah (vertikal)', 'va', { v: 'middle', on: !s.va || s.va === 'middle' }),
        act('Rata bawah', 'va', { v: 'bottom', on: s.va === 'bottom' }),
        act('Teks turun baris', 'wr', { on: !!s.wr, ic: 'wrap' }),
        '-',
        { label: 'Format bersyarat…', fn: () => sheetRun(cfDialog) },
        { label: 'Format sebagai tabel…', fn: () => sheetRun(tableStyleDlg) },
        act('Kuas format', 'painter', { on: !!PAINT, ic: 'brush' }),
        '-',
        ...NFLIST.map(([k, label]) => ({ label: 'Angka: ' + label, on: nf === k, fn: () => sheetRun('nf', k) })),
        '-',
        { label: 'Lebar kolom…', fn: () => sheetRun(colWidthDlg) },
        act('Lebar kolom otomatis', 'autofit'),
        { label: 'Tinggi baris…', fn: () => sheetRun(rowHeightDlg) },
        '-',
        act('Sembunyikan baris', 'hideRows'),
        act('Tampilkan baris', 'showRows'),
        act('Sembunyikan kolom', 'hideCols'),
        act('Tampilkan kolom', 'showCols'),
        '-',
        act('Hapus format', 'clearfmt', { ic: 'clear' }),
      ];
    } },
    { label: 'Data', items: () => {
      const af = cur().af;
      return [
        act('Urutkan A → Z (naik)', 'sortA', { ic: 'sortA' }),
        act('Urutkan Z → A (turun)', 'sortD', { ic: 'sortD' }),
        act('Filter', 'filter', { hint: 'Ctrl+Shift+L', on: !!af, ic: 'filter' }),
        { label: 'Hapus semua filter', dis: !(af && Object.keys(af.crit || {}).length), fn: () => sheetRun(clearAllFilters) },
        '-',
        { label: 'Daftar pilihan (dropdown)…', fn: () => sheetRun(dvDialog) },
        { label: 'Hapus duplikat…', fn: () => sheetRun(removeDup) },
        '-',
        act('Hapus baris', 'delRow', { ic: 'rowDel' }),
        act('Hapus kolom', 'delCol', { ic: 'colDel' }),
      ];
    } },
  ];
}

function sheetMenusWire() {
  const el = document.getElementById('mb-sheet');
  if (el && !el.childElementCount) buildMenubar(el, sheetMenus());
}

sheetMenusWire();
