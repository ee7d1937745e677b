// The shortcuts dialog and the About dialog.

// Rows of the shortcuts table: [keys, meaning] or a heading text. In both columns {X} is a key mark.
const SHORTCUTS = [
  ['{Ctrl}+{S}', 'Simpan (menimpa berkas yang sedang dibuka)'],
  ['{Ctrl}+{Shift}+{S}', 'Simpan sebagai (docx/xlsx/pptx)'],
  ['{Ctrl}+{O}', 'Buka berkas'],
  ['{Ctrl}+{W}', 'Tutup berkas'],
  ['{Ctrl}+{Shift}+{N}', 'Jendela baru (buka beberapa berkas sekaligus)'],
  ['{Ctrl}+{P}', 'Cetak / PDF'],
  ['{Ctrl}+{Z} / {Y}', 'Urungkan / ulangi'],
  ['{Ctrl}+{B} {I} {U}', 'Tebal, miring, garis bawah'],
  ['{Ctrl}+{F}', 'Cari & ganti (dokumen)'],
  'Dokumen',
  ['{Ctrl}+{E} {L} {R} {J}', 'Rata tengah, kiri, kanan, kiri-kanan'],
  ['{Ctrl}+{1} {5} {2}', 'Spasi baris 1; 1,5; 2'],
  ['{Ctrl}+{Enter}', 'Pemisah halaman'],
  ['{Ctrl}+{K}', 'Sisipkan tautan'],
  ['{Ctrl}+{]} / {[}', 'Perbesar / perkecil huruf'],
  ['Klik sel, {Shift}+klik sel lain', 'Pilih beberapa sel tabel (untuk digabung/diwarnai)'],
  'Lembar Kerja',
  ['{Ctrl}+{F} / {H}', 'Cari / ganti'],
  ['{Ctrl}+{Shift}+{L}', 'Filter'],
  ['{Ctrl}+{`}', 'Tampilkan rumus'],
  ['{Alt}+{↓}', 'Buka daftar pilihan sel'],
  ['{Ctrl}+roda tetikus', 'Perbesaran'],
  'Presentasi',
  ['{F5} / {Shift}+{F5}', 'Tayangkan dari awal / dari slide ini'],
  ['{Ctrl}+{M}', 'Slide baru'],
  ['Saat tayangan: {V} {D} {E} {B} {W}', 'Tampilan penyaji, pena, hapus coretan, layar hitam, layar putih'],
  ['Saat tayangan: angka + {Enter}', 'Lompat ke slide'],
  ['{F2} / ketik', 'Edit sel'],
  ['{Enter} {Tab} panah', 'Pindah sel; tahan {Shift} untuk memilih'],
  ['{Ctrl}+{D}', 'Isi ke bawah'],
  ['Kotak kecil di sudut pilihan', 'Seret untuk mengisi atau melanjutkan deret angka'],
  ['{F5}', 'Tayangkan presentasi; panah/klik untuk pindah, {Esc} keluar'],
  ['{Delete}, panah', 'Hapus / geser objek slide ({Shift} = 10px)'],
  ['{Ctrl}+{C}/{V}/{D}', 'Salin, tempel, gandakan objek slide'],
];

function keyMarks(spec) {
  return String(spec).split(/(\{[^}]+\})/).map((p) => (/^\{[^}]+\}$/.test(p) ? '<kbd>' + esc(p.slice(1, -1)) + '</kbd>' : esc(p))).join('');
}

function shortcuts() {
  const rows = SHORTCUTS.map((r) => (typeof r === 'string'
    ? `<tr class="khead"><th colspan="2">${esc(r)}</th></tr>`
    : `<tr><td>${keyMarks(r[0])}</td><td>${keyMarks(r[1])}</td></tr>`));
  return dialog({
    title: 'Pintasan keyboard',
    ok: null,
    cancel: 'Tutup',
    wide: true,
    body: '<table class="keys"><tbody>' + rows.join('') + '</tbody></table>',
  });
}

function about() {
  const info = typeof Dovira === 'object' && Dovira && Dovira.info ? Dovira.info : null;
  const parts = [
    '<p><b>Dovira — Aplikasi Office Praktis &amp; Terjangkau.</b> Dokumen, Lembar Kerja, dan Presentasi dalam satu aplikasi ringan yang bekerja tanpa internet.</p>',
    '<p>Bisa membuka .docx, .html, .txt, .md, .xlsx, .xls, .ods, .csv. Bisa menyimpan ke .docx, .xlsx, .pptx, .csv, .html, .txt, serta PDF lewat Cetak. Pekerjaan tersimpan otomatis di perangkat ini; gunakan “Proyek Dovira (.json)” untuk memindahkan semuanya ke perangkat lain.</p>',
  ];
  if (SHELL && info) {
    parts.push('<p>Versi aplikasi ' + esc(info.shell_version) + ' · isi ' + esc(info.content_version) + '</p>');
  }
  parts.push('<p>Pustaka sumber terbuka di dalamnya: SheetJS (Apache-2.0), PptxGenJS dan JSZip (MIT), Mammoth (BSD-2).</p>');
  return dialog({ title: 'Tentang Dovira', ok: null, cancel: 'Tutup', body: parts.join('') });
}
