// The function dialog: the most used functions with a short description and an example each.

const FNHELP = [
  ['TERBILANG', 'Angka jadi kata (untuk kuitansi)', '=TERBILANG(B2)&" rupiah"'],
  ['DATEDIF', 'Selisih tanggal (umur, masa kerja)', '=DATEDIF(B2;TODAY();"Y")'],
  ['NETWORKDAYS', 'Jumlah hari kerja', '=NETWORKDAYS(B2;C2)'],
  ['RANK', 'Peringkat nilai dalam daftar', '=RANK(B2;B$2:B$30)'],
  ['SUMPRODUCT', 'Jumlah hasil kali dua rentang', '=SUMPRODUCT(B2:B10;C2:C10)'],
  ['MAXIFS', 'Nilai terbesar dengan syarat', '=MAXIFS(C2:C10;A2:A10;"Jakarta")'],
  ['MINIFS', 'Nilai terkecil dengan syarat', '=MINIFS(C2:C10;A2:A10;"Jakarta")'],
  ['AVERAGEIFS', 'Rata-rata dengan beberapa syarat', '=AVERAGEIFS(C2:C10;A2:A10;"IPA";B2:B10;">=75")'],
  ['LARGE', 'Nilai terbesar ke-n', '=LARGE(B2:B30;2)'],
  ['SMALL', 'Nilai terkecil ke-n', '=SMALL(B2:B30;2)'],
  ['EDATE', 'Tanggal beberapa bulan sesudahnya', '=EDATE(B2;6)'],
  ['EOMONTH', 'Akhir bulan (jatuh tempo)', '=EOMONTH(B2;0)'],
  ['WORKDAY', 'Tanggal setelah sekian hari kerja', '=WORKDAY(B2;10)'],
  ['TRUNC', 'Buang desimal tanpa membulatkan', '=TRUNC(B2;0)'],
  ['CEILING', 'Bulatkan ke atas ke kelipatan', '=CEILING(B2;1000)'],
  ['FLOOR', 'Bulatkan ke bawah ke kelipatan', '=FLOOR(B2;1000)'],
  ['SWITCH', 'Pilih hasil menurut nilai', '=SWITCH(B2;1;"Senin";2;"Selasa";"Lain")'],
  ['SUM', 'Jumlahkan angka', '=SUM(B2:B10)'],
  ['AVERAGE', 'Rata-rata', '=AVERAGE(B2:B10)'],
  ['MIN', 'Nilai terkecil', '=MIN(B2:B10)'],
  ['MAX', 'Nilai terbesar', '=MAX(B2:B10)'],
  ['COUNT', 'Hitung sel berisi angka', '=COUNT(B2:B10)'],
  ['COUNTA', 'Hitung sel yang tidak kosong', '=COUNTA(A2:A10)'],
  ['IF', 'Pilih nilai berdasarkan syarat', '=IF(B2>=75;"Lulus";"Ulang")'],
  ['IFS', 'Beberapa syarat berurutan', '=IFS(B2>=85;"A";B2>=70;"B";TRUE;"C")'],
  ['IFERROR', 'Nilai pengganti bila terjadi galat', '=IFERROR(B2/C2;0)'],
  ['AND', 'Benar bila semua syarat benar', '=AND(B2>=75;C2>=75)'],
  ['OR', 'Benar bila salah satu syarat benar', '=OR(B2="Lunas";C2=0)'],
  ['SUMIF', 'Jumlah dengan satu syarat', '=SUMIF(A2:A10;"Makan";C2:C10)'],
  ['SUMIFS', 'Jumlah dengan beberapa syarat', '=SUMIFS(C2:C10;A2:A10;"Makan";B2:B10;">100000")'],
  ['COUNTIF', 'Hitung sel dengan satu syarat', '=COUNTIF(B2:B30;"Lunas")'],
  ['COUNTIFS', 'Hitung sel dengan beberapa syarat', '=COUNTIFS(A2:A30;"IPA";B2:B30;">=75")'],
  ['AVERAGEIF', 'Rata-rata dengan satu syarat', '=AVERAGEIF(A2:A30;"IPA";B2:B30)'],
  ['VLOOKUP', 'Cari di kolom pertama tabel', '=VLOOKUP("Beras";A2:C10;3;FALSE)'],
  ['HLOOKUP', 'Cari di baris pertama tabel', '=HLOOKUP("Jan";A1:M3;2;FALSE)'],
  ['XLOOKUP', 'Cari dan ambil nilai pasangannya', '=XLOOKUP("Beras";A2:A10;C2:C10)'],
  ['INDEX', 'Ambil nilai di baris dan kolom tertentu', '=INDEX(A2:C10;3;2)'],
  ['MATCH', 'Posisi nilai dalam daftar', '=MATCH("Beras";A2:A10;0)'],
  ['ROUND', 'Bulatkan ke sekian desimal', '=ROUND(B2;2)'],
  ['ROUNDUP', 'Bulatkan ke atas', '=ROUNDUP(B2;-3)'],
  ['ROUNDDOWN', 'Bulatkan ke bawah', '=ROUNDDOWN(B2;-3)'],
  ['ABS', 'Nilai mutlak', '=ABS(B2)'],
  ['SQRT', 'Akar kuadrat', '=SQRT(B2)'],
  ['POWER', 'Pangkat', '=POWER(B2;2)'],
  ['MOD', 'Sisa pembagian', '=MOD(B2;2)'],
  ['MEDIAN', 'Nilai tengah', '=MEDIAN(B2:B30)'],
  ['STDEV', 'Simpangan baku sampel', '=STDEV(B2:B30)'],
  ['PRODUCT', 'Hasil kali angka', '=PRODUCT(B2;C2)'],
  ['CONCAT', 'Gabungkan teks', '=CONCAT(A2;" ";B2)'],
  ['TEXTJOIN', 'Gabungkan teks dengan pemisah', '=TEXTJOIN(", ";TRUE;A2:A10)'],
  ['LEFT', 'Ambil huruf dari kiri', '=LEFT(A2;3)'],
  ['RIGHT', 'Ambil huruf dari kanan', '=RIGHT(A2;4)'],
  ['MID', 'Ambil huruf dari tengah', '=MID(A2;4;2)'],
  ['LEN', 'Panjang teks', '=LEN(A2)'],
  ['UPPER', 'Jadikan huruf kapital', '=UPPER(A2)'],
  ['LOWER', 'Jadikan huruf kecil', '=LOWER(A2)'],
  ['PROPER', 'Huruf awal tiap kata kapital', '=PROPER(A2)'],
  ['TRIM', 'Buang spasi berlebih', '=TRIM(A2)'],
  ['SUBSTITUTE', 'Ganti bagian teks', '=SUBSTITUTE(A2;"-";"/")'],
  ['TEXT', 'Angka atau tanggal jadi teks berformat', '=TEXT(B2;"dd/mm/yyyy")'],
  ['TODAY', 'Tanggal hari ini', '=TODAY()'],
  ['NOW', 'Tanggal dan jam sekarang', '=NOW()'],
  ['DATE', 'Susun tanggal dari tahun, bulan, hari', '=DATE(2026;8;17)'],
  ['YEAR', 'Tahun dari tanggal', '=YEAR(B2)'],
  ['MONTH', 'Bulan dari tanggal', '=MONTH(B2)'],
  ['DAY', 'Hari (tanggal) dari tanggal', '=DAY(B2)'],
  ['PMT', 'Angsuran pinjaman per periode', '=PMT(1%;12;-10000000)'],
  ['RANDBETWEEN', 'Bilangan acak di antara dua angka', '=RANDBETWEEN(1;100)'],
];

function fxDialog() {
  if (editing && !commitEdit()) return null;
  const items = FNHELP.map(([name, desc, ex], i) => '<button class="fxi" data-r="f' + i + '"><b>' + esc(name) + '</b> — <span>' + esc(desc) +
    '</span><code>' + esc(ex) + '</code></button>').join('');
  return dialog({
    title: 'Sisipkan fungsi',
    body: '<p>Gunakan koma atau titik koma sebagai pemisah argumen.</p><input name="fxq" placeholder="Cari fungsi…" aria-label="Cari fungsi">' +
      '<div class="fxl">' + items + '</div>',
    ok: null,
    cancel: 'Tutup',
    onOpen: (dlg) => {
      dlg.querySelector('[name="fxq"]').addEventListener('input', (e) => {
        const q = e.target.value.toLowerCase();
        for (const b of dlg.querySelectorAll('.fxi')) b.hidden = q !== '' && !b.textContent.toLowerCase().includes(q);
      });
    },
  }).then((res) => {
    const hit = res && /^f\d+$/.exec(res.r) && FNHELP[+res.r.slice(1)];
    if (!hit) { focusGrid(); return; }
    setTimeout(() => startEdit(true, '=' + hit[0] + '('), 30);
  });
}
