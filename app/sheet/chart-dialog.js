// The chart dialog: settings with a live preview, and placing the chart as a picture on the sheet
// (linked to its range), on a new slide, at the end of the document or into a .png file.

const CH_NODATA = 'Pilih rentang berisi angka dulu (boleh dengan judul kolom)';
const CH_SN_MAX = 12;

// The settings kept with a chart picture.
function chSaved(ch, data) {
  const title = Array.from(chText(ch.title || '')).slice(0, 200).join('');
  return { R: chRange(ch.R), type: ch.type, title, by: ch.by === 'row' ? 'row' : 'col', ...chExtra(ch), sig: data ? JSON.stringify(data) : '' };
}

function chDialogBody(ch, editing) {
  const opts = CHT_OK.map((t) => '<option value="' + t + '">' + esc(trS(CHT_NAMES[t])) + '</option>').join('');
  const acts = [];
  if (editing) acts.push(['upd', 'Perbarui grafik']);
  else if (S.app === 'sheet') acts.push(['sheet', 'Sisipkan ke lembar kerja']);
  acts.push(['slide', 'Sisipkan ke slide'], ['doc', 'Sisipkan ke dokumen'], ['png', 'Unduh PNG']);
  return '<div class="chdlg"><div class="chset">' +
    '<div class="row"><label>' + esc(trS('Jenis')) + '<select name="type">' + opts + '</select></label>' +
    '<label>' + esc(trS('Data per')) + '<select name="by"><option value="col">' + esc(trS('Kolom')) + '</option><option value="row">' +
    esc(trS('Baris')) + '</option></select></label></div>' +
    '<label>' + esc(trS('Judul')) + '<input name="title" maxlength="200" placeholder="' + esc(trS('Judul grafik')) + '"></label>' +
    '<div class="row chaxes"><label><span class="chxl"></span><input name="xt" maxlength="80" placeholder="' + esc(trS('mis. Bulan')) +
    '"></label><label><span class="chyl"></span><input name="yt" maxlength="80" placeholder="' + esc(trS('mis. Jumlah (Rp)')) + '"></label></div>' +
    '<div class="chsn"><label>' + esc(trS('Nama seri (keterangan warna)')) + '</label><div class="chsnl"></div></div>' +
    '</div><div class="chpv" aria-live="polite"></div><div class="chacts">' +
    acts.map(([k, t], i) => '<button type="button" class="btn' + (i === 0 ? ' pri' : '') + '" data-ch="' + k + '">' + esc(trS(t)) + '</button>').join('') +
    '</div></div>';
}

// Opens the chart dialog for a new chart over the selection, or for a chart picture of the sheet.
async function chartDialog(picture) {
  if (!S.sheet) return;
  if (typeof editing !== 'undefined' && editing && !commitEdit()) return;
  const pic = picture && picture.ch ? picture : null;
  const ch = pic ? { ...clone(pic.ch), R: chRange(pic.ch.R) }
    : { R: chartRange(), type: 'bar', title: '', by: null, xt: '', yt: '' };
  const grid = chartGrid(ch.R);
  if (!ch.by) ch.by = grid ? chartAutoBy(grid) : 'col';
  if (!chartData(ch.R, ch.by)) { toast(CH_NODATA); return; }
  let closeDlg = null;
  let busy = false;
  const res = dialog({
    title: pic ? 'Ubah grafik' : 'Grafik',
    body: chDialogBody(ch, !!pic),
    ok: null,
    cancel: 'Tutup',
    wide: true,
    onOpen: (dlg, close) => {
      closeDlg = close;
      dlg.classList.add('chartdlg');
      const q = (n) => dlg.querySelector('[name="' + n + '"]');
      q('type').value = ch.type;
      q('by').value = ch.by;
      q('title').value = ch.title || '';
      q('xt').value = ch.xt || '';
      q('yt').value = ch.yt || '';
      const pv = dlg.querySelector('.chpv');
      let derived = [];
      const seriesFields = () => {
        const d = chartData(ch.R, ch.by);
        derived = d ? d.series.map((s) => s.name) : [];
        const list = dlg.querySelector('.chsnl');
        list.textContent = '';
        derived.slice(0, CH_SN_MAX).forEach((name, i) => {
          const inp = document.createElement('input');
          inp.name = 'sn' + i;
          inp.maxLength = 80;
          inp.placeholder = name;
          inp.value = (ch.sn && ch.sn[i]) || '';
          inp.style.borderLeft = '5px solid ' + PAL[i % 8];
          inp.setAttribute('aria-label', trS('Nama seri (keterangan warna)') + ' ' + (i + 1));
          list.appendChild(inp);
        });
      };
      const layout = () => {
        const t = ch.type;
        dlg.querySelector('.chaxes').hidden = t === 'pie' || t === 'radar';
        dlg.querySelector('.chsn').hidden = t === 'pie' || !derived.length;
        dlg.querySelector('.chxl').textContent = trS(t === 'hbar' ? 'Nama kategori (sumbu tegak)' : 'Nama kategori (sumbu mendatar)');
        dlg.querySelector('.chyl').textContent = trS(t === 'hbar' ? 'Nama nilai (sumbu mendatar)' : 'Nama nilai (sumbu tegak)');
      };
      const preview = () => {
        const d = chD(ch);
        pv.textContent = '';
        if (!d) {
          const p = document.createElement('p');
          p.className = 'chnone';
          p.textContent = trS('Tidak ada angka untuk digambar');
          pv.appendChild(p);
          return;
        }
        // The preview is a picture of the SVG text: whatever a cell holds, nothing in it can run.
        const img = document.createElement('img');
        img.alt = ch.title || trS('Grafik');
        img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(chSVG(ch, d));
        pv.appendChild(img);
      };
      const redraw = oncePerFrame(preview);
      dlg.addEventListener('input', (e) => {
        const n = e.target.name || '';
        if (n === 'title') ch.title = e.target.value.slice(0, 200);
        else if (n === 'xt' || n === 'yt') ch[n] = e.target.value.slice(0, 80);
        else if (/^sn\d+$/.test(n)) {
          const i = Number(n.slice(2));
          const v = e.target.value.trim() ? e.target.value.slice(0, 80) : '';
          const sn = Array.from({ length: Math.max(derived.length, (ch.sn || []).length) }, (_, k) => (ch.sn && ch.sn[k]) || null);
          sn[i] = v && v !== derived[i] ? v : null;
          ch.sn = sn.some((x) => x) ? sn.slice(0, 50) : undefined;
        } else return;
        redraw();
      });
      dlg.addEventListener('change', (e) => {
        const n = e.target.name;
        if (n === 'type') ch.type = CHT_OK.includes(e.target.value) ? e.target.value : 'bar';
        else if (n === 'by') {
          ch.by = e.target.value === 'row' ? 'row' : 'col';
          delete ch.sn;
          seriesFields();
        } else return;
        layout();
        preview();
      });
      dlg.querySelector('.chacts').addEventListener('click', async (e) => {
        const b = e.target.closest('button[data-ch]');
        if (!b || busy) return;
        busy = true;
        try {
          await chPlace(b.dataset.ch, ch, pic, closeDlg);
        } finally {
          busy = false;
        }
      });
      seriesFields();
      layout();
      preview();
    },
  });
  await res;
  // Keys go back to the work on screen.
  if (!document.querySelector('.ov')) {
    if (S.app === 'sheet' && typeof focusGrid === 'function') focusGrid();
    else if (typeof focusApp === 'function') focusApp(S.app);
  }
}

// Renders the chart's picture, or says why not (null).
async function chRender(ch) {
  const data = chD(ch);
  if (!data) { toast(trS('Tidak ada angka untuk digambar')); return null; }
  try {
    return { data, png: await svgToPng(chSVG(ch, data), 720, 420) };
  } catch (e) {
    toast('Gagal menyimpan: ' + (e && e.message ? e.message : String(e)), 4500);
    return null;
  }
}

const CH_PLACE = {
  async sheet(ch, pic, close) {
    const full = () => (cur().imgs || []).length >= 50;
    if (full()) { toast('Maksimal 50 gambar per lembar'); return; }
    const wb = S.sheet;
    const out = await chRender(ch);
    if (!out || S.sheet !== wb) return;
    if (full()) { toast('Maksimal 50 gambar per lembar'); return; }
    const sh = cur();
    pushHist();
    if (!sh.imgs) sh.imgs = [];
    const saved = chSaved(ch, out.data);
    const im = { id: uid(), src: out.png, r: Math.min(sh.rows - 1, saved.R.r1), c: Math.min(sh.cols - 1, saved.R.c2 + 2), dx: 4, dy: 2,
      w: 480, h: 280, ch: saved };
    sh.imgs.push(im);
    SIMG = im.id;
    close(null);
    renderSheetImgs();
    persistSoon();
    toast('Grafik disisipkan. Seret untuk memindah, tarik sudut untuk mengubah ukuran, klik dua kali untuk mengubah.', 4500);
  },
  async upd(ch, pic, close) {
    const wb = S.sheet;
    const out = await chRender(ch);
    if (!out || S.sheet !== wb) return;
    if (!chFind(wb, pic.id)) { close(null); return; }
    pushHist();
    const now = chFind(wb, pic.id);
    now.src = out.png;
    now.ch = chSaved(ch, out.data);
    close(null);
    renderSheetImgs();
    persistSoon();
  },
  async slide(ch, pic, close) {
    if (!S.deck) return;
    const full = () => S.deck.slides.length >= DECK_MAX_SLIDES;
    if (full()) { toast('Presentasi maksimal ' + DECK_MAX_SLIDES + ' slide'); return; }
    const out = await chRender(ch);
    if (!out) return;
    if (full()) { toast('Presentasi maksimal ' + DECK_MAX_SLIDES + ' slide'); return; }
    close(null);
    setApp('deck');
    deckHist();
    const d = S.deck;
    const title = mkT(60, 30, 840, 84, esc(chText(ch.title || trS('Grafik'))), 40, 1, 'left', 'Judul slide');
    const img = { id: uid(), t: 'img', x: 166, y: 130, w: 628, h: 366, src: picIntern(out.png) || out.png };
    d.slides.splice(d.cur + 1, 0, { bg: null, els: [title, img], notes: '' });
    d.cur++;
    deckSlidesChanged();
    toast('Grafik ditambahkan sebagai slide ' + (d.cur + 1));
  },
  async doc(ch, pic, close) {
    const out = await chRender(ch);
    if (!out) return;
    close(null);
    setApp('doc');
    docStep(() => {
      const p = document.createElement('p');
      const img = document.createElement('img');
      img.src = out.png;
      img.alt = '';
      img.style.width = '100%';
      p.appendChild(img);
      page.appendChild(p);
      docChanged();
    });
    const last = page.lastElementChild;
    if (last && last.scrollIntoView) last.scrollIntoView({ block: 'nearest' });
    toast('Grafik ditambahkan di akhir dokumen');
  },
  async png(ch) {
    const out = await chRender(ch);
    if (!out) return;
    await saveFile(fname('png').replace(/\.png$/, '-grafik.png'), dataBlob(out.png), 'image/png');
  },
};

function chPlace(kind, ch, pic, close) {
  const f = CH_PLACE[kind];
  return f ? f(ch, pic, close) : undefined;
}
