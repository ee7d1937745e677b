// The three sample documents offered on an empty home view: one small neighbourhood event seen as
// a plan, its budget and the slides for the meeting.

function sampleDoc() {
  const html = [
    '<h1>Rencana Bakti Sosial RW 05</h1>',
    '<p><i>Disusun oleh Panitia Bakti Sosial, Karang Taruna RW 05</i></p>',
    '<h2>Latar belakang</h2>',
    '<p>Setiap tahun warga RW 05 berkumpul untuk membantu tetangga yang membutuhkan. Tahun ini kegiatan dipusatkan di balai warga dan terbuka untuk semua RT.</p>',
    '<h2>Tujuan</h2>',
    '<ul><li><b>Pemeriksaan kesehatan gratis</b> untuk lansia dan balita.</li>',
    '<li><b>Pembagian sembako</b> bagi 120 keluarga.</li>',
    '<li><b>Kerja bakti</b> membersihkan saluran air dan taman bermain.</li></ul>',
    '<h2>Jadwal</h2>',
    '<table><tbody><tr><th>Waktu</th><th>Kegiatan</th><th>Penanggung jawab</th></tr>',
    '<tr><td>07.00 – 09.00</td><td>Kerja bakti</td><td>Pak Darto (RT 02)</td></tr>',
    '<tr><td>09.00 – 12.00</td><td>Pemeriksaan kesehatan</td><td>Bu Ratna (Posyandu)</td></tr>',
    '<tr><td>12.30 – 14.00</td><td>Pembagian sembako</td><td>Mas Yoga (Karang Taruna)</td></tr></tbody></table>',
    '<h2>Catatan</h2>',
    '<p>Rincian biaya ada di lembar kerja <b>Anggaran Bakti Sosial</b>, dan bahan rapat ada di <b>Presentasi Bakti Sosial</b>. Untuk membuat dokumen sendiri, tekan <b>Baru</b>.</p>',
  ].join('');
  return { title: 'Rencana Bakti Sosial RW 05', html };
}

function sampleSheet() {
  const cells = {};
  const put = (ref, v, s) => {
    const m = /^([A-Z]+)(\d+)$/.exec(ref);
    const cell = { v: String(v) };
    if (s) cell.s = s;
    cells[(Number(m[2]) - 1) + ',' + COLI(m[1])] = cell;
  };
  put('A1', 'Anggaran Bakti Sosial RW 05', { b: 1, fs: 16 });
  const head = { b: 1, bg: '#e6f2ea' };
  put('A3', 'Kebutuhan', head);
  ['Jumlah', 'Satuan', 'Harga satuan', 'Total'].forEach((t, i) => put(COLN(i + 1) + '3', t, Object.assign({ al: 'center' }, head)));
  const items = [
    ['Paket sembako', 120, 'paket', 125000],
    ['Obat dan vitamin', 1, 'paket', 1500000],
    ['Konsumsi relawan', 60, 'porsi', 20000],
    ['Sewa tenda dan kursi', 1, 'set', 750000],
    ['Alat kebersihan', 10, 'set', 45000],
  ];
  items.forEach(([name, qty, unit, price], i) => {
    const r = 4 + i;
    put('A' + r, name);
    put('B' + r, qty);
    put('C' + r, unit, { al: 'center' });
    put('D' + r, price, { nf: 'rp' });
    put('E' + r, `=B${r}*D${r}`, { nf: 'rp' });
  });
  put('D10', 'Total biaya', { b: 1 });
  put('E10', '=SUM(E4:E8)', { b: 1, nf: 'rp', bo: { t: 1, b: 1, l: 1, r: 1 } });
  put('D11', 'Dana tersedia');
  put('E11', 21000000, { nf: 'rp' });
  put('D12', 'Sisa dana');
  put('E12', '=E11-E10', { nf: 'rp' });
  put('D13', 'Terpakai');
  put('E13', '=E10/E11', { nf: 'pct' });
  put('D14', 'Status');
  put('E14', '=IF(E12>=0;"Cukup";"Kurang")', { al: 'right' });
  const sheet = newSheet('Anggaran');
  sheet.cells = cells;
  sheet.colW = { 0: 190, 1: 80, 2: 80, 3: 130, 4: 150 };
  return { title: 'Anggaran Bakti Sosial', sheets: [sheet], active: 0 };
}

function sampleDeck() {
  const text = (x, y, w, h, html, fs, b, al) => ({ id: uid(), t: 'text', x, y, w, h, html, fs, b: b ? 1 : 0, al, fill: null });
  const shape = (x, y, w, h, html, fs, fill, c) => ({ id: uid(), t: 'shape', shape: 'round', x, y, w, h, html, fs, b: 0,
    al: 'center', fill, c });
  const slides = [
    { bg: null, notes: 'Sambut warga, perkenalkan panitia, lalu jelaskan bahwa rapat ini membahas rencana dan anggaran.', els: [
      text(80, 150, 800, 130, 'Bakti Sosial RW 05', 58, true, 'center'),
      text(80, 290, 800, 70, 'Rapat persiapan warga', 26, false, 'center'),
      shape(400, 380, 160, 12, '', 12, '#f6c85f'),
    ] },
    { bg: null, notes: '', els: [
      text(60, 36, 840, 84, 'Tujuan kegiatan', 40, true, 'left'),
      text(60, 132, 840, 370, '<ul><li>Pemeriksaan kesehatan gratis untuk lansia dan balita</li>'
        + '<li>Sembako untuk 120 keluarga</li><li>Kerja bakti saluran air dan taman bermain</li></ul>', 28, false, 'left'),
    ] },
    { bg: null, notes: 'Tekankan bahwa sisa dana akan disimpan untuk kegiatan berikutnya.', els: [
      text(60, 36, 840, 84, 'Anggaran dan waktu', 40, true, 'left'),
      shape(60, 140, 400, 300, 'Total biaya<br><b>Rp18.900.000</b><br>Dana tersedia<br><b>Rp21.000.000</b>', 24, '#f6c85f', '#1f2328'),
      text(500, 160, 400, 260, 'Minggu, 14 Juni<br>07.00 – 14.00 WIB<br>Balai warga RW 05', 26, false, 'left'),
    ] },
  ];
  return { title: 'Presentasi Bakti Sosial', theme: 1, cur: 0, slides };
}
