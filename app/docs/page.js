// Page geometry on screen: paper, margins, header and footer previews, decorations, zoom, and the
// page-setup and header/footer dialogs.

function applyDocPage() {
  if (!docReady()) return;
  const p = dps();
  const [w, h] = docPaperMM(p);
  const st = page.style;
  st.width = w + 'mm';
  st.minHeight = h + 'mm';
  st.padding = `${p.mt}mm ${p.mr}mm ${p.mb}mm ${p.ml}mm`;
  for (const k of ['mt', 'mb', 'ml', 'mr']) st.setProperty('--' + k, p[k] + 'mm');
  st.setProperty('--ph', h + 'mm');
  st.setProperty('--hfa', DOC_HA.includes(p.ha) ? p.ha : 'center');
  const [hdr, ftr] = docHfPreview(p);
  for (const [attr, text] of [['data-hdr', hdr], ['data-ftr', ftr]]) {
    if (text) page.setAttribute(attr, text); else page.removeAttribute(attr);
  }
  decoPage();
}

// Decorations on the first page, as background layers; rebuilt only when their key changes.
function decoPage() {
  if (!docReady()) return;
  const p = dps();
  const layers = decoLayers(p, docPaperMM(p)[1], DECOK);
  const st = page.style;
  if (!layers) {
    if (DECOK) for (const v of ['--dbi', '--dbp', '--dbs']) st.removeProperty(v);
    DECOK = '';
    return;
  }
  if (layers.key === DECOK) return;
  st.setProperty('--dbi', layers.dbi);
  st.setProperty('--dbp', layers.dbp);
  st.setProperty('--dbs', layers.dbs);
  DECOK = layers.key;
}

// --- zoom ---------------------------------------------------------------------------------------

function docSetZoom(z) {
  docReady();
  z = Math.min(2, Math.max(0.5, Number(z) || 1));
  page.style.zoom = String(z);
  const sel = document.getElementById('dZoom');
  if (sel) {
    const opt = Array.from(sel.options).find((o) => Math.abs(Number(o.value) - z) < 1e-9);
    if (opt) sel.value = opt.value;
  }
}

function docWheel(e) {
  if (!(e.ctrlKey || e.metaKey)) return;
  e.preventDefault();
  docSetZoom(Math.round((docZoom() + (e.deltaY < 0 ? 0.1 : -0.1)) * 10) / 10);
}

// --- dialogs ------------------------------------------------------------------------------------

const DOC_PRESETS = [
  ['— pilih —', null],
  ['Normal (2,5 / 2,2 cm)', [25, 25, 22, 22]],
  ['Surat dinas (atas 3, kiri 4, kanan 3, bawah 3 cm)', [30, 30, 40, 30]],
  ['Skripsi (4-3-4-3 cm)', [40, 30, 40, 30]],
  ['Sempit (1,27 cm)', [12.7, 12.7, 12.7, 12.7]],
  ['Lebar (5 cm kiri-kanan)', [25, 25, 50, 50]],
];
const DOC_PAPERS = [['A4', 'A4 (21 × 29,7 cm)'], ['F4', 'F4 / Folio (21,5 × 33 cm)'], ['Letter', 'Letter'], ['Legal', 'Legal'], ['A5', 'A5']];
const docOptHTML = (list, cur) => list.map(([v, t]) => `<option value="${esc(v)}"${v === cur ? ' selected' : ''}>${esc(t)}</option>`).join('');

async function pageSetupDoc() {
  docReady();
  const p = dps();
  const field = (k, label) => `<div><label>${esc(label)}</label><input type="text" inputmode="decimal" data-m="${k}" value="${esc(docCmField(p[k]))}"></div>`;
  const body = `<label>Kertas</label><select data-k="sz">${docOptHTML(DOC_PAPERS, p.sz)}</select>
    <label>Orientasi</label><select data-k="or">${docOptHTML([['p', 'Tegak'], ['l', 'Mendatar']], p.or)}</select>
    <label>Margin cepat</label><select data-k="preset">${DOC_PRESETS.map(([t], i) => `<option value="${i}">${esc(t)}</option>`).join('')}</select>
    <div class="row">${field('mt', 'Atas (cm)')}${field('mb', 'Bawah (cm)')}</div>
    <div class="row">${field('ml', 'Kiri (cm)')}${field('mr', 'Kanan (cm)')}</div>`;
  const res = await dialog({
    title: 'Pengaturan halaman', ok: 'Terapkan', body,
    onOpen(dlg) {
      dlg.querySelector('[data-k=preset]').addEventListener('change', (e) => {
        const v = DOC_PRESETS[Number(e.target.value)];
        if (!v || !v[1]) return;
        ['mt', 'mb', 'ml', 'mr'].forEach((k, i) => { dlg.querySelector(`[data-m=${k}]`).value = docCmField(v[1][i]); });
      });
    },
  });
  if (!res || res.r !== 'ok') return;
  const d = res.dlg;
  const ps = Object.assign(dps(), { sz: d.querySelector('[data-k=sz]').value, or: d.querySelector('[data-k=or]').value });
  for (const k of ['mt', 'mb', 'ml', 'mr']) ps[k] = docMmFromField(d.querySelector(`[data-m=${k}]`).value);
  docSetPs(ps);
  toast('Pengaturan halaman diterapkan');
}

async function headerFooterDlg() {
  docReady();
  const p = dps();
  const ndeco = Array.isArray(p.deco) ? p.deco.length : 0;
  const body = `<label>Teks header (atas setiap halaman)</label><input type="text" maxlength="300" data-k="hdr" value="${esc(p.hdr)}" placeholder="SMA Negeri 1 Contoh — Laporan Kegiatan">
    <label>Teks footer (bawah setiap halaman)</label><input type="text" maxlength="300" data-k="ftr" value="${esc(p.ftr)}">
    <label>Perataan</label><select data-k="ha">${docOptHTML([['left', 'Kiri'], ['center', 'Tengah'], ['right', 'Kanan']], p.ha)}</select>
    <div class="row"><div><label>Nomor halaman</label><select data-k="pn">${docOptHTML([['', 'Tidak ada'], ['fc', 'Bawah'], ['fr', 'Bawah, kanan'], ['hr', 'Atas, kanan']], p.pn)}</select></div>
    <div><label>Bentuk</label><select data-k="pnf">${docOptHTML([['n', '1'], ['h', 'Halaman 1'], ['hn', 'Halaman 1 dari 5']], p.pnf)}</select></div></div>
    <p><label class="ck"><input type="checkbox" data-k="pn1"${p.pn1 ? '' : ' checked'}> Tanpa nomor di halaman pertama (sampul)</label></p>
    ${ndeco ? `<p><label class="ck"><input type="checkbox" data-k="deco" checked> Tampilkan kop/latar halaman dari berkas asli (${ndeco} gambar)</label></p>` : ''}
    <p>Header, footer, dan nomor halaman tampil penuh di berkas Word (.docx). Di layar ini ditampilkan sebagai pratinjau.</p>`;
  const res = await dialog({ title: 'Header, footer & nomor halaman', ok: 'Terapkan', body });
  if (!res || res.r !== 'ok') return;
  const d = res.dlg;
  const v = (k) => d.querySelector(`[data-k=${k}]`);
  const ps = dps();
  ps.hdr = v('hdr').value.trim().slice(0, 300);
  ps.ftr = v('ftr').value.trim().slice(0, 300);
  ps.ha = v('ha').value;
  ps.pn = v('pn').value;
  ps.pnf = v('pnf').value;
  ps.pn1 = v('pn1').checked ? 0 : 1;
  if (v('deco') && !v('deco').checked) delete ps.deco;
  docSetPs(ps);
}

// New page settings, as one undo step.
function docSetPs(ps) {
  docStep(() => {
    if (typeof S !== 'undefined' && S && S.doc) S.doc.ps = ps;
    applyDocPage();
  });
  if (typeof persistSoon === 'function') persistSoon();
  restore();
}
