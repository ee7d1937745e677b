// Note templates: the built-in ones and the user's own (kept in the settings), and the dialog that
// starts a note from one.

const NTPL_MAX = 30;

function nLongDate() {
  try {
    return new Date().toLocaleDateString(LOC(), { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
  } catch (e) {
    return new Date().toDateString();
  }
}

const nChkList = (items) => '<ul class="chk">' + items.map((t) => '<li>' + (t ? esc(t) : '<br>') + '</li>').join('') + '</ul>';

const NTPL = [
  { k: 'notulen', name: 'Notulen rapat', desc: 'Agenda, pembahasan, keputusan, tindak lanjut', title: () => 'Notulen rapat', color: 'blue',
    html: (d) => `<p><b>Tanggal:</b> ${esc(d)}</p><p><b>Tempat:</b> </p><p><b>Pemimpin rapat:</b> </p><p><b>Peserta:</b> </p>`
      + '<h3>Agenda</h3><ol><li><br></li></ol><h3>Pembahasan</h3><p><br></p><h3>Keputusan</h3><ul><li><br></li></ul>'
      + '<h3>Tindak lanjut</h3>' + nChkList(['Tugas · penanggung jawab · tenggat']) },
  { k: 'jurnal', name: 'Jurnal mengajar harian', desc: 'Kelas, materi, kehadiran, catatan', title: (d) => 'Jurnal mengajar · ' + d, color: 'green',
    html: () => '<p><b>Kelas:</b> </p><p><b>Mata pelajaran:</b> </p><p><b>Jam ke:</b> </p><h3>Materi</h3><p><br></p>'
      + '<h3>Kegiatan pembelajaran</h3><ul><li>Pendahuluan: </li><li>Inti: </li><li>Penutup: </li></ul>'
      + '<h3>Siswa tidak hadir</h3><ul><li>Sakit: </li><li>Izin: </li><li>Alpa: </li></ul>'
      + '<h3>Catatan &amp; kendala</h3><p><br></p><h3>Tindak lanjut</h3>' + nChkList(['']) },
  { k: 'belanja', name: 'Daftar belanja', desc: 'Daftar centang kebutuhan', title: () => 'Daftar belanja', color: 'yellow',
    html: () => nChkList(['Beras', 'Minyak goreng', 'Telur', 'Gula', '']) },
  { k: 'kegiatan', name: 'Rencana kegiatan', desc: 'Tujuan, waktu, persiapan, anggaran', title: () => 'Rencana kegiatan', color: 'orange',
    html: () => '<p><b>Nama kegiatan:</b> </p><p><b>Tujuan:</b> </p><p><b>Waktu &amp; tempat:</b> </p><p><b>Penanggung jawab:</b> </p>'
      + '<h3>Persiapan</h3>' + nChkList(['Undangan', 'Konsumsi', 'Perlengkapan', 'Dokumentasi'])
      + '<h3>Perkiraan anggaran</h3><ul><li><br></li></ul><h3>Catatan</h3><p><br></p>' },
  { k: 'mingguan', name: 'Daftar tugas mingguan', desc: 'Senin sampai Jumat', title: () => 'Tugas minggu ini', color: 'purple',
    html: () => ['Senin', 'Selasa', 'Rabu', 'Kamis', 'Jumat'].map((d) => '<h3>' + d + '</h3>' + nChkList([''])).join('') },
];

function nTplBuiltin(k) {
  const t = NTPL.find((x) => x.k === k);
  if (!t) return null;
  const d = nLongDate();
  return { title: t.title(d), html: t.html(d), color: t.color };
}

function nTplDlg() {
  const mine = nTplList(NCFG.tpl);
  const row = (t, own) => `<div class="ntpl" data-k="${esc(t.k)}" data-own="${own ? 1 : 0}">`
    + `<button type="button" class="ntplc nc-${NCOL.includes(t.color) ? t.color : 'white'}" data-use><b>${esc(t.name || t.title || 'Templat')}</b><span>${esc(t.desc || '')}</span></button>`
    + (own ? '<button type="button" class="ntplx" data-x title="Hapus templat" aria-label="Hapus templat">×</button>' : '')
    + '</div>';
  const body = '<h4>Templat saya</h4><div class="ntpls" id="nTplMine">'
    + (mine.length ? mine.map((t) => row(t, true)).join('')
      : '<p class="nmuted">Belum ada. Buka catatan yang ingin dijadikan templat, lalu pilih ⋯ → Simpan sebagai templat.</p>')
    + '</div><h4>Templat bawaan</h4><div class="ntpls">' + NTPL.map((t) => row(t, false)).join('') + '</div>';
  return dialog({
    title: 'Buat dari templat',
    wide: true,
    ok: null,
    body,
    onOpen: (dlg, close) => {
      dlg.addEventListener('click', async (e) => {
        const box = e.target.closest('.ntpl');
        if (!box) return;
        const k = box.dataset.k;
        const own = box.dataset.own === '1';
        if (e.target.closest('[data-x]')) {
          const t = nTplList(NCFG.tpl).find((x) => x.k === k);
          box.remove();
          await nCfgSave({ tplDel: k });
          toast('Templat “' + userText(t ? t.name : '') + '” dihapus');
          return;
        }
        if (!e.target.closest('[data-use]')) return;
        close(null);
        let tpl;
        if (own) {
          const t = nTplList(NCFG.tpl).find((x) => x.k === k);
          tpl = t ? { title: String(t.title || ''), html: t.html, color: t.color } : null;
        } else {
          tpl = nTplBuiltin(k);
        }
        if (tpl) {
          if (!document.body.classList.contains('onnotes')) await openNotes();
          nNew(tpl);
        }
      });
    },
  });
}

async function nSaveTpl() {
  const n = nCur();
  if (!n) return;
  const stored = await nCfgStored();
  if (stored) NCFG = Object.assign({}, NCFG0, stored);
  const list = nTplList(NCFG.tpl);
  if (list.length >= NTPL_MAX) {
    toast('Maksimal 30 templat. Hapus salah satu dulu.', 3500);
    return;
  }
  if (String(n.html).length > 400000) {
    toast('Catatan terlalu besar untuk dijadikan templat (kurangi gambar)', 4000);
    return;
  }
  const r = await dialog({
    title: 'Simpan sebagai templat',
    ok: 'Simpan',
    body: `<label class="fld"><span>Nama templat</span><input id="nTplName" type="text" maxlength="60" placeholder="mis. Daftar belanja bulanan" value="${esc(String(n.title || '').slice(0, 60))}"></label>`
      + '<label class="fld"><span>Keterangan (boleh kosong)</span><input id="nTplDesc" type="text" maxlength="80" placeholder="mis. Kebutuhan dapur tiap bulan"></label>'
      + '<p class="nmuted">Judul, isi, dan warna catatan ini akan dipakai setiap kali Anda membuat catatan dari templat ini.</p>',
  });
  if (!r) { nFocusEd(); return; }
  const name = r.dlg.querySelector('#nTplName').value.trim().slice(0, 60);
  const desc = r.dlg.querySelector('#nTplDesc').value.trim().slice(0, 80);
  if (!name) { toast('Nama templat belum diisi'); nFocusEd(); return; }
  const same = nTplList(NCFG.tpl).find((t) => String(t.name || '').toLowerCase() === name.toLowerCase());
  const t = { k: same ? same.k : 'u' + nId(), name, desc, title: n.title, color: n.color, html: noteClean(n.html) };
  await nCfgSave({ tplPut: t });
  toast(same ? 'Templat “' + userText(name) + '” diperbarui' : 'Disimpan sebagai templat “' + userText(name) + '”', 2600);
  nFocusEd();
}
