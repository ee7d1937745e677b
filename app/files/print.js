// Printing: the print preview of documents and sheets with its settings panel, printing the
// paginated pages, and printing slides straight away.

let PVBUSY = 0;
let pvKeyHandler = null;

// What the print dialog in use calls its way to a PDF file.
function printHint() {
  // GTK's dialog offers its file printer as "Cetak sebagai Berkas" (Print to File); browsers offer
  // "Simpan sebagai PDF".
  const choice = SHELL ? 'Cetak sebagai Berkas' : 'Simpan sebagai PDF';
  return 'Di dialog cetak, pilih "' + choice + '" untuk membuat PDF';
}

// The name a print job, and a PDF printed from it, carries: the document's title, else the name its
// work item shows (not the window's title).
function printName() {
  const d = S[S.app];
  const own = d && typeof d.title === 'string' ? d.title.trim() : '';
  return own || itemTitle(S.app, d);
}

function printNow() {
  setTimeout(() => {
    try {
      document.title = printName();
      window.print();
    } catch (e) {
      console.error(e);
      if (typeof retitle === 'function') retitle();
      toast('Cetak tidak tersedia di tampilan ini. Buka berkas HTML-nya langsung di browser.', 4500);
    }
  }, 300);
}

function printDone() {
  if (typeof retitle === 'function') retitle();
  const area = $('#printArea');
  if (area) area.replaceChildren();
  const st = $('#pageStyle');
  if (st) st.textContent = '';
}
window.addEventListener('afterprint', printDone);

function realPrint() {
  commitEdits();
  if (typeof endTxEdit === 'function' && typeof editingTx !== 'undefined' && editingTx) endTxEdit();
  const area = $('#printArea');
  if (!area || !S.deck) return;
  area.replaceChildren();
  for (const slide of S.deck.slides || []) {
    const el = document.createElement('div');
    el.className = 'pslide slide';
    area.append(el);
    try { renderSlide(slide, el); } catch (e) { console.error(e); }
  }
  $('#pageStyle').textContent = '@page{size:A4 landscape;margin:8mm}';
  toast(printHint(), 4000);
  printNow();
}

async function printPages() {
  const pages = await buildPages();
  if (!pages) {
    realPrint();
    return;
  }
  pages.forEach(fillPage);
  const c = pvConf();
  const area = $('#printArea');
  area.replaceChildren(...pages);
  $('#pageStyle').textContent = `@page{size:${c.W}mm ${c.H}mm;margin:0}`;
  toast(printHint(), 4000);
  printNow();
}

function doPrint() {
  if (onHome() || (typeof docLoadRefuse === 'function' && docLoadRefuse())) return;
  commitEdits();
  if (S.app === 'deck') realPrint();
  else openPreview();
}

// --- preview -------------------------------------------------------------------------------------

const PV_PAPER_LABEL = { A4: 'A4 (21 × 29,7 cm)', F4: 'F4 / Folio (21,5 × 33 cm)' };
const PV_FIELDS = [['mt', 'pvT', 'Atas (cm)'], ['mb', 'pvB', 'Bawah (cm)'], ['ml', 'pvL', 'Kiri (cm)'], ['mr', 'pvR', 'Kanan (cm)']];

function pvSettings(app) {
  return app === 'sheet' ? sheetPs() : dps();
}

function pvPresetOf(app, p) {
  const hit = MPRESET[app].find(([, t, b, l, r]) => t === p.mt && b === p.mb && l === p.ml && r === p.mr);
  return hit ? hit[0] : '';
}

function pvPanelHTML(app, p) {
  const opt = (v, t, cur) => `<option value="${esc(v)}"${v === cur ? ' selected' : ''}>${esc(t)}</option>`;
  const papers = Object.keys(app === 'sheet' ? PAPER : DPAPER).map((k) => opt(k, PV_PAPER_LABEL[k] || k, p.sz)).join('');
  const preset = pvPresetOf(app, p);
  const presets = MPRESET[app].map(([n]) => opt(n, n, preset)).join('') + opt('', 'Kustom', preset);
  const fields = PV_FIELDS.map(([k, id, label]) => `<label>${esc(label)}<input type="text" inputmode="decimal" id="${id}" data-min="0" data-max="8" value="${esc(docCmField(p[k]))}"></label>`).join('');
  const sheetPart = app === 'sheet' ? `<label>Skala<select id="pvFit">${opt('', 'Ukuran asli (100%)', p.fit || '')}${opt('w', 'Muatkan semua kolom dalam 1 halaman', p.fit)}${opt('p', 'Muatkan seluruh lembar dalam 1 halaman', p.fit)}</select></label>
    <label class="ck"><input type="checkbox" id="pvGrid"${p.grid ? ' checked' : ''}> Cetak garis kisi</label>
    <label class="ck"><input type="checkbox" id="pvCtr"${p.ctr ? ' checked' : ''}> Tengahkan di halaman</label>` : '';
  const docPart = app === 'doc' ? '<button class="btn" id="pvHf">Header, footer &amp; nomor halaman…</button>' : '';
  return `<h3>Pratinjau cetak</h3><button class="btn pri" id="pvPrint">Cetak</button>
    <label>Ukuran kertas<select id="pvSz">${papers}</select></label>
    <label>Orientasi<select id="pvOr">${opt('p', 'Tegak', p.or)}${opt('l', 'Mendatar', p.or)}</select></label>
    <label>Margin<select id="pvMp">${presets}</select></label>
    <div class="pvm">${fields}</div>${sheetPart}${docPart}
    <div id="pvInfo" class="pvinfo"></div><span class="sp"></span><button class="btn" id="pvClose">Tutup</button>`;
}

// A margin field in centimetres as millimetres: decimal comma or point, one decimal, 0..80.
function pvFieldMM(v) {
  const cm = parseFloat(String(v == null ? '' : v).trim().replace(',', '.'));
  if (!Number.isFinite(cm)) return 0;
  return Math.min(80, Math.max(0, Math.round(cm * 100) / 10));
}

function pvSave(pv, app) {
  const val = (id) => pv.querySelector('#' + id);
  const p = { sz: val('pvSz').value, or: val('pvOr').value === 'l' ? 'l' : 'p' };
  for (const [k, id] of PV_FIELDS) p[k] = pvFieldMM(val(id).value);
  if (app === 'sheet') {
    const sh = cur();
    sh.ps = Object.assign({}, SPS0, sh.ps || {}, p, { fit: val('pvFit').value, grid: val('pvGrid').checked ? 1 : 0, ctr: val('pvCtr').checked ? 1 : 0 });
  } else if (S.doc) {
    S.doc.ps = Object.assign(dps(), p);
    applyDocPage();
  }
  persistSoon();
}

function closePreview() {
  PVBUSY++;
  const pv = $('#pv');
  if (pv) pv.remove();
  if (pvKeyHandler) document.removeEventListener('keydown', pvKeyHandler, true);
  pvKeyHandler = null;
  if (typeof focusApp === 'function') focusApp(S.app);
}

async function pvRedraw(pv, app) {
  const gen = ++PVBUSY;
  let pages;
  try {
    pages = await buildPages();
  } catch (e) {
    console.error(e);
    pages = null;
  }
  if (gen !== PVBUSY || !pv.isConnected || !pages) return;
  const col = pv.querySelector('#pvPages');
  const c = pvConf(app);
  const z = Math.min(1, (col.clientWidth - 48) / (c.W * MM));
  const boxes = pages.map((pg) => {
    const w = document.createElement('div');
    w.className = 'pvpg';
    w.style.width = c.W * MM * z + 'px';
    w.style.height = c.H * MM * z + 'px';
    pg.style.transform = `scale(${z})`;
    pg.style.transformOrigin = '0 0';
    w.append(pg);
    return w;
  });
  col.replaceChildren(...boxes);
  pv.querySelector('#pvInfo').textContent = pages.length + ' halaman';
  pvFill(pv, col, pages, gen);
}

// Fills the pages that wait for their cells: those near the view at once as they come near, the
// rest in short slices, so a preview of hundreds of pages shows and scrolls at once.
// #pvPages carries data-filling until every page is filled.
function pvFill(pv, col, pages, gen) {
  if (!pages.some((pg) => pg._fill)) return;
  col.dataset.filling = '1';
  const seen = new IntersectionObserver((list) => {
    for (const e of list) if (e.isIntersecting) fillPage(e.target.firstChild);
  }, { root: col, rootMargin: '1500px 0px' });
  for (const box of col.children) seen.observe(box);
  let i = 0;
  const slice = () => {
    if (gen !== PVBUSY || !pv.isConnected) {
      seen.disconnect();
      return;
    }
    const t0 = performance.now();
    while (i < pages.length && performance.now() - t0 < 12) fillPage(pages[i++]);
    if (i < pages.length) {
      setTimeout(slice, 0);
      return;
    }
    seen.disconnect();
    delete col.dataset.filling;
  };
  setTimeout(slice, 0);
}

function openPreview() {
  closeMenu();
  const old = $('#pv');
  if (old) closePreview();
  const app = S.app === 'sheet' ? 'sheet' : 'doc';
  const p = pvSettings(app);
  const pv = document.createElement('div');
  pv.id = 'pv';
  pv.className = 'pv';
  pv.innerHTML = `<aside class="pvside">${pvPanelHTML(app, p)}</aside><div id="pvPages" class="pvpages"></div>`;
  document.body.append(pv);
  const redraw = debounce(() => pvRedraw(pv, app), 120);
  const changed = () => { pvSave(pv, app); redraw(); };
  const q = (id) => pv.querySelector('#' + id);
  q('pvMp').addEventListener('change', () => {
    const hit = MPRESET[app].find(([n]) => n === q('pvMp').value);
    if (hit) PV_FIELDS.forEach(([, id], i) => { q(id).value = docCmField(hit[i + 1]); });
    changed();
  });
  for (const [, id] of PV_FIELDS) {
    q(id).addEventListener('input', () => { q('pvMp').value = ''; changed(); });
  }
  for (const id of ['pvSz', 'pvOr', 'pvFit', 'pvGrid', 'pvCtr']) {
    const el = q(id);
    if (el) el.addEventListener('change', changed);
  }
  q('pvPrint').addEventListener('click', () => printPages());
  q('pvClose').addEventListener('click', closePreview);
  const hf = q('pvHf');
  if (hf) hf.addEventListener('click', async () => { await headerFooterDlg(); redraw(); });
  pvKeyHandler = (e) => {
    if (e.key === 'Escape') {
      if (document.querySelector('.ov')) return;
      e.preventDefault();
      e.stopPropagation();
      closePreview();
    } else if ((e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key && e.key.toLowerCase() === 'p') {
      e.preventDefault();
      e.stopPropagation();
      printPages();
    }
  };
  document.addEventListener('keydown', pvKeyHandler, true);
  q('pvPrint').focus({ preventScroll: true });
  pvRedraw(pv, app);
}
