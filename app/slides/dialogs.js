// Dialogs of the slide editor: table, outline, opacity, transition, footer, line spacing and the
// click animations with their order.

const DECK_LSP = [1, 1.15, 1.25, 1.5, 2, 2.5];

function deckDlgNum(dlg, sel, d, lo, hi) {
  const v = Math.round(Number(dlg.querySelector(sel).value));
  return v > 0 ? clamp(v, lo, hi) : d;
}

async function deckTableDlg() {
  endTxEdit();
  const res = await dialog({ title: 'Sisipkan tabel', ok: 'Sisipkan', body:
    '<label class="row">Jumlah kolom <input type="number" id="tCols" value="3" min="1" max="20"></label>' +
    '<label class="row">Jumlah baris <input type="number" id="tRows" value="4" min="1" max="50"></label>' +
    '<label class="row"><input type="checkbox" id="tHdr" checked> Baris pertama sebagai judul</label>' });
  if (!res || res.r !== 'ok') return;
  const cols = deckDlgNum(res.dlg, '#tCols', 3, 1, 20), rows = deckDlgNum(res.dlg, '#tRows', 4, 1, 50);
  const h = Math.min(400, rows * 46);
  addEl({ id: uid(), t: 'tbl', x: 80, y: Math.max(110, 270 - h / 2), w: 800, h,
    cells: Array.from({ length: rows }, () => Array(cols).fill('')),
    hdr: res.dlg.querySelector('#tHdr').checked ? 1 : 0, band: 1, fs: 18, al: 'left' });
}

async function deckOutlineDlg() {
  const el = deckSel();
  if (!el) return;
  const line = el.t === 'line';
  const ld = el.ld || '';
  const res = await dialog({ title: 'Garis tepi', ok: 'Terapkan', extra: line ? null : { label: 'Tanpa garis' }, body:
    `<label class="row">Warna <input type="color" id="oCol" value="${esc(/^#[0-9a-f]{6}$/i.test(el.ln || '') ? el.ln : '#1f2328')}"></label>` +
    `<label class="row">Tebal (px) <input type="number" id="oW" value="${esc(el.lw || 2)}" min="0.5" max="30" step="0.5"></label>` +
    '<label class="row">Jenis <select id="oD">' + [['', 'Utuh'], ['dash', 'Putus-putus'], ['dot', 'Titik-titik']]
      .map(([v, n]) => `<option value="${v}"${v === ld ? ' selected' : ''}>${n}</option>`).join('') + '</select></label>' +
    (line ? `<label class="row"><input type="checkbox" id="oAe"${el.ae ? ' checked' : ''}> Kepala panah di ujung</label>` +
      `<label class="row"><input type="checkbox" id="oAs"${el.as ? ' checked' : ''}> Kepala panah di pangkal</label>` : '') });
  if (!res) return;
  const q = (s) => res.dlg.querySelector(s);
  if (res.r === 'extra') {
    deckEdit((e) => { delete e.ln; delete e.lw; delete e.ld; });
    return;
  }
  if (res.r !== 'ok') return;
  let w = Number(q('#oW').value);
  if (!(w >= 0.5 && w <= 30)) w = 2;
  deckEdit((e) => {
    e.ln = COLOR(q('#oCol').value) || '#1f2328';
    e.lw = w;
    const d = q('#oD').value;
    if (d) e.ld = d; else delete e.ld;
    if (line) {
      if (q('#oAe').checked) e.ae = 1; else delete e.ae;
      if (q('#oAs').checked) e.as = 1; else delete e.as;
    }
  });
}

async function deckOpacityDlg() {
  const el = deckSel();
  if (!el) return;
  const n0 = Math.round((1 - (el.op || 1)) * 100 / 5) * 5;
  const res = await dialog({ title: 'Transparansi', ok: 'Terapkan', body:
    `<label class="row"><span id="opL">Transparansi: ${n0}%</span><input type="range" id="opN" min="0" max="90" step="5" value="${n0}"></label>`,
  onOpen: (dlg) => {
    const r = dlg.querySelector('#opN');
    r.addEventListener('input', () => { dlg.querySelector('#opL').textContent = 'Transparansi: ' + r.value + '%'; });
  } });
  if (!res || res.r !== 'ok') return;
  const n = clamp(Number(res.dlg.querySelector('#opN').value) || 0, 0, 90);
  const op = Math.round((1 - n / 100) * 100) / 100;
  deckEdit((e) => { if (op >= 1) delete e.op; else e.op = op; });
}

async function deckTransitionDlg() {
  endTxEdit();
  const s = curSlide(), n = S.deck.cur + 1;
  const res = await dialog({ title: 'Transisi slide', ok: 'Terapkan', extra: { label: 'Terapkan ke semua slide' }, body:
    `<label class="row">Efek saat masuk ke slide ${n} <select id="trSel">` +
    Object.keys(TRANS).map((k) => `<option value="${k}"${(s.tr || '') === k ? ' selected' : ''}>${esc(TRANS[k])}</option>`).join('') +
    '</select></label>' });
  if (!res || (res.r !== 'ok' && res.r !== 'extra')) return;
  const k = res.dlg.querySelector('#trSel').value;
  const set = (sl) => { if (k && TRANS[k]) sl.tr = k; else delete sl.tr; };
  deckHist();
  if (res.r === 'extra') { S.deck.slides.forEach(set); deckThumbTouchAll(); } else set(curSlide());
  toast(res.r === 'extra' ? 'Transisi diterapkan ke semua slide' : 'Transisi disimpan');
  renderDeck();
  persistSoon();
}

async function deckFooterDlg() {
  endTxEdit();
  const ft = S.deck.ft || { num: 0, date: 0, txt: '', skip1: 1 };
  const ck = (v) => (v ? ' checked' : '');
  const res = await dialog({ title: 'Nomor slide & catatan kaki', ok: 'Terapkan ke semua', body:
    `<label class="row"><input type="checkbox" id="fNum"${ck(ft.num)}> Nomor slide</label>` +
    `<label class="row"><input type="checkbox" id="fDate"${ck(ft.date)}> Tanggal hari ini</label>` +
    `<label class="row">Teks catatan kaki <input type="text" id="fTxt" maxlength="120" placeholder="mis. SMP Negeri 1 · Rapat Komite" value="${esc(ft.txt || '')}"></label>` +
    `<label class="row"><input type="checkbox" id="fSkip"${ck(ft.skip1)}> Jangan tampilkan di slide judul (slide 1)</label>` });
  if (!res || res.r !== 'ok') return;
  const q = (s) => res.dlg.querySelector(s);
  const nf = { num: q('#fNum').checked ? 1 : 0, date: q('#fDate').checked ? 1 : 0,
    txt: q('#fTxt').value.trim().slice(0, 120), skip1: q('#fSkip').checked ? 1 : 0 };
  deckHist();
  if (nf.num || nf.date || nf.txt) S.deck.ft = nf; else delete S.deck.ft;
  renderDeck();
  persistSoon();
}

async function deckLineSpacingDlg() {
  const el = deckSel();
  if (!el) return;
  const cur = el.lh || 1.25;
  const res = await dialog({ title: 'Spasi baris', ok: 'Terapkan', body:
    '<label class="row">Spasi baris <select id="lhSel">' +
    DECK_LSP.map((v) => `<option value="${v}"${v === cur ? ' selected' : ''}>${v}</option>`).join('') + '</select></label>' });
  if (!res || res.r !== 'ok') return;
  const v = Number(res.dlg.querySelector('#lhSel').value);
  deckEdit((e) => { if (deckCanText(e) && DECK_LSP.includes(v)) e.lh = v; });
}

function deckAnimMenu(anchor) {
  const el = deckSel();
  if (!el) return;
  menu(anchor || $('#tb-deck [data-c="anim"]'), [
    { label: 'Tanpa animasi', on: !el.an, fn: () => deckEdit((e) => { delete e.an; }) },
    ...Object.keys(ANIMS).map((k) => ({ label: ANIMS[k], on: !!(el.an && el.an.t === k), fn: () => deckSetAnim(k) })),
    '-',
    { label: 'Urutan animasi…', fn: deckAnimOrderDlg },
  ], { ck: true, left: true });
}

function deckSetAnim(k) {
  deckEdit((el) => {
    const top = Math.max(0, ...curSlide().els.filter((e) => e.an && e !== el).map((e) => e.an.o));
    el.an = { t: k, o: el.an ? el.an.o : top + 1 };
  });
  toast('Animasi: ' + ANIMS[k] + ' (muncul saat diklik)', 1800);
}

function deckElName(el) {
  if (el.t === 'img') return 'Gambar';
  if (el.t === 'line') return 'Garis';
  if (el.t === 'tbl') return 'Tabel';
  const txt = (el.html || '').replace(/<[^>]*>/g, ' ').replace(/&nbsp;/g, ' ').replace(/&[a-z#0-9]+;/gi, '')
    .replace(/\s+/g, ' ').trim();
  if (txt) return txt.slice(0, 40);
  if (el.t === 'shape') return (SHP[el.shape] && SHP[el.shape].name) || 'Bentuk';
  return 'Kotak teks';
}

// Animated elements of the slide in playing order (equal orders keep list order).
function deckAnimSeq(s) {
  return s.els.filter((e) => e.an).map((e, i) => ({ e, i })).sort((a, b) => a.e.an.o - b.e.an.o || a.i - b.i)
    .map((x) => x.e);
}

function deckAnimStep(id, act) {
  const s = curSlide();
  const seq = deckAnimSeq(s);
  const k = seq.findIndex((e) => e.id === id);
  if (k < 0) return;
  deckHist();
  const el = seq[k];
  if (act === 'del') delete el.an;
  else {
    // Numbered by position first, so a step passes exactly one neighbour even among equal orders.
    seq.forEach((e, i) => { e.an.o = i + 1; });
    const j = act === 'up' ? k - 1 : k + 1;
    if (j >= 0 && j < seq.length) [el.an.o, seq[j].an.o] = [seq[j].an.o, el.an.o];
  }
  deckAnimSeq(s).forEach((e, i) => { e.an.o = i + 1; });
  deckChanged();
}

function deckAnimRows() {
  const seq = deckAnimSeq(curSlide());
  if (!seq.length) return '<p class="mute">Belum ada animasi di slide ini. Pilih objek lalu klik tombol Animasi.</p>';
  return '<ol class="anl">' + seq.map((e, i) => `<li data-id="${esc(e.id)}"><b>${i + 1}</b> ` +
    `<span>${esc(deckElName(e))} — ${esc(ANIMS[e.an.t])}</span>` +
    '<button class="btn" data-act="up">▲</button><button class="btn" data-act="down">▼</button>' +
    '<button class="btn" data-act="del">Hapus</button></li>').join('') + '</ol>';
}

function deckAnimOrderDlg() {
  endTxEdit();
  dialog({ title: 'Urutan animasi (slide ' + (S.deck.cur + 1) + ')', ok: null, cancel: 'Selesai', body:
    '<p>Objek muncul satu per satu setiap kali diklik saat tayangan, sesuai urutan ini.</p><div id="anRows"></div>',
  onOpen: (dlg) => {
    const box = dlg.querySelector('#anRows');
    box.innerHTML = deckAnimRows();
    box.addEventListener('click', (e) => {
      const b = e.target.closest('button[data-act]');
      if (!b) return;
      deckAnimStep(b.closest('li').dataset.id, b.dataset.act);
      box.innerHTML = deckAnimRows();
    });
  } });
}
