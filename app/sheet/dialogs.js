// The spreadsheet's dialogs: cell notes, lists, sizes, the auto-filter, remove duplicates, format
// as table, page setup and conditional formats. Every text taken from the sheet or a file is
// escaped before it goes into a dialog's markup.

const TSTYLE = [['#4472c4', '#d9e1f2'], ['#70ad47', '#e2efda'], ['#ed7d31', '#fce4d6'], ['#5b5b5b', '#ededed'],
  ['#7030a0', '#e4dfec'], ['#c00000', '#f8d7d7']];
// Limits of a list validation and of a column filter, the same as a loaded file gets.
const DV_MAX = 500;
const AF_VALUES_MAX = 5000;
const AF_TEXT_MAX = 500;
const TABLE_MAX = 50000;

function dlgField(dlg, name) {
  return dlg.querySelector('[name="' + name + '"]');
}

// Gives the keys to a dialog's own field once the dialog's first focus is done, unless the user has
// already moved them to a field or button of it.
function dlgFocus(dlg, name) {
  const a = document.activeElement;
  if (a && a !== dlg && dlg.contains(a)) return;
  const t = dlgField(dlg, name);
  if (t) t.focus();
}

// --- cell notes ---------------------------------------------------------------------------------

async function noteDialog() {
  const r = A.r;
  const c = A.c;
  const cell = cur().cells[CK(r, c)];
  const had = !!(cell && cell.n);
  const res = await dialog({
    title: 'Catatan sel ' + cellRef(r, c),
    body: '<textarea name="nt" rows="6" maxlength="5000">' + esc(had ? cell.n : '') + '</textarea>',
    ok: 'Simpan',
    extra: had ? { label: 'Hapus catatan', danger: true } : null,
    onOpen: (dlg) => setTimeout(() => dlgFocus(dlg, 'nt'), 40),
  });
  if (!res) { focusGrid(); return; }
  const text = res.r === 'extra' ? '' : String(dlgField(res.dlg, 'nt').value).trim().slice(0, 5000);
  pushHist();
  const sh = cur();
  const k = CK(r, c);
  if (text) {
    const live = sh.cells[k] || (sh.cells[k] = { v: '' });
    live.n = text;
  } else if (sh.cells[k]) {
    const live = sh.cells[k];
    delete live.n;
    if (!cellHasEntry(live) && styleEmpty(live.s)) delete sh.cells[k];
  }
  sheetChanged();
  focusGrid();
}

// --- list validation ----------------------------------------------------------------------------

// The parts of rectangle q outside rectangle s (at most four).
function rectMinus(q, s) {
  if (s[0] > q[2] || s[2] < q[0] || s[1] > q[3] || s[3] < q[1]) return [q.slice()];
  const out = [];
  if (q[0] < s[0]) out.push([q[0], q[1], s[0] - 1, q[3]]);
  if (q[2] > s[2]) out.push([s[2] + 1, q[1], q[2], q[3]]);
  const r1 = Math.max(q[0], s[0]);
  const r2 = Math.min(q[2], s[2]);
  if (q[1] < s[1]) out.push([r1, q[1], r2, s[1] - 1]);
  if (q[3] > s[3]) out.push([r1, s[3] + 1, r2, q[3]]);
  return out;
}

async function dvDialog() {
  const n = norm();
  const own = dvAt(A.r, A.c);
  const res = await dialog({
    title: 'Daftar pilihan (dropdown)',
    body: '<p>Sel <b>' + esc(rangeRef(n)) + '</b> hanya bisa diisi dengan pilihan di bawah. Tulis satu pilihan per baris.</p>' +
      '<textarea name="dl" rows="8" placeholder="Lunas&#10;Belum lunas&#10;Cicil">' + esc(own ? (own.l || []).join('\n') : '') + '</textarea>',
    ok: 'Simpan',
    extra: own ? { label: 'Hapus daftar', danger: true } : null,
    onOpen: (dlg) => setTimeout(() => dlgFocus(dlg, 'dl'), 40),
  });
  if (!res) { focusGrid(); return; }
  const lines = [];
  if (res.r === 'ok') {
    const seen = new Set();
    for (const line of String(dlgField(res.dlg, 'dl').value).split('\n')) {
      const t = line.trim().slice(0, 200);
      if (!t || seen.has(t)) continue;
      seen.add(t);
      lines.push(t);
      if (lines.length >= DV_MAX) break;
    }
  }
  pushHist();
  const sh = cur();
  // Only the selection's part of an existing list changes; the rest of its range keeps it.
  const sel = [n.r1, n.c1, n.r2, n.c2];
  const next = [];
  for (const d of sh.dv || []) for (const q of rectMinus(d.r, sel)) next.push({ ...d, r: q });
  if (lines.length) next.push({ r: sel, l: lines });
  sh.dv = next;
  sheetChanged();
  toast(lines.length ? 'Daftar pilihan disimpan' : 'Daftar pilihan dihapus');
  focusGrid();
}

// --- column width and row height ----------------------------------------------------------------

async function sizeDialog(title, label, min, max, start) {
  const res = await dialog({
    title,
    body: '<label>' + esc(label) + '<input name="sz" type="number" min="' + min + '" max="' + max + '" value="' + esc(start) + '"></label>',
    ok: 'Terapkan',
  });
  if (!res) { focusGrid(); return null; }
  return String(dlgField(res.dlg, 'sz').value).trim();
}

async function colWidthDlg() {
  const n = norm();
  const sh = cur();
  const v = await sizeDialog('Lebar kolom', 'Lebar (piksel)', 20, 1000, (sh.colW && sh.colW[n.c1]) || 100);
  if (v === null) return;
  const w = clamp(Math.round(Number(v)) || 100, 20, 1000);
  const live = cur();
  live.colW = { ...(live.colW || {}) };
  for (let c = n.c1; c <= n.c2; c++) live.colW[c] = w;
  buildGrid();
  persistSoon();
  focusGrid();
}

async function rowHeightDlg() {
  const n = norm();
  const sh = cur();
  const v = await sizeDialog('Tinggi baris', 'Tinggi (piksel)', 16, 800, (sh.rowH && sh.rowH[n.r1]) || rowHt(sh, n.r1) || 24);
  if (v === null) return;
  const h = clamp(Math.round(Number(v)) || 24, 16, 800);
  const live = cur();
  live.rowH = { ...(live.rowH || {}) };
  for (let r = n.r1; r <= Math.min(n.r2, n.r1 + 5000); r++) live.rowH[r] = h;
  buildGrid();
  persistSoon();
  focusGrid();
}

// --- auto-filter --------------------------------------------------------------------------------

// The distinct displayed texts of a filter column, in sort order (empty text last).
function afValues(sh, c) {
  const si = S.sheet.active;
  const af = sh.af;
  const last = afLast(sh);
  const seen = new Set();
  newPass();
  histQuiet(() => {
    for (let r = af.r + 1; r <= last; r++) seen.add(dispText(si, r, c));
  });
  const list = [...seen].map((t) => ({ t, k: lit(t) }));
  list.sort((a, b) => {
    if (a.t === '' || b.t === '') return a.t === b.t ? 0 : a.t === '' ? 1 : -1;
    return cmpv(a.k, b.k);
  });
  return list.map((x) => x.t);
}

// Sorts the filter's rows below its header by column c, across the filter's columns only; empty
// values go last in both directions.
function afSort(c, descending) {
  const sh = cur();
  const af = sh.af;
  const last = afLast(sh);
  if (last <= af.r + 1) return;
  if (arCutBySort(sh, af.r + 1, last, af.c1, af.c2)) { toast(AR_PART); return; }
  const si = S.sheet.active;
  newPass();
  const rows = [];
  histQuiet(() => { for (let r = af.r + 1; r <= last; r++) rows.push({ r, k: cellVal(si, r, c) }); });
  const empty = (k) => k === null || k === undefined || k === '';
  rows.sort((a, b) => {
    if (empty(a.k) || empty(b.k)) return empty(a.k) === empty(b.k) ? a.r - b.r : empty(a.k) ? 1 : -1;
    const d = cmpv(a.k, b.k);
    return (descending ? -d : d) || a.r - b.r;
  });
  pushHist();
  sortPlace(cur(), rows.map((x) => x.r), af.r + 1, af.c1, af.c2);
  sheetChanged();
  toast(descending ? 'Diurutkan turun' : 'Diurutkan naik');
}

// Height of one value row of the filter list; only the rows in view are in the page, so a column
// of thousands of values opens as fast as a short one.
const AF_ROW = 28;

function filterDlg(c) {
  const sh = cur();
  const af = sh.af;
  if (!af || c < af.c1 || c > af.c2) return null;
  const values = afValues(sh, c);
  const crit = Array.isArray(af.crit && af.crit[c]) ? new Set(af.crit[c].map(String)) : null;
  const checked = Uint8Array.from(values, (t) => (!crit || crit.has(sanCut(t, AF_TEXT_MAX)) ? 1 : 0));
  let shown = values.map((_, i) => i);
  const head = dispText(S.sheet.active, af.r, c);
  const body = '<div class="row"><button class="btn" data-r="az">Urutkan A → Z</button><button class="btn" data-r="za">Urutkan Z → A</button></div>' +
    '<input name="afq" placeholder="Cari nilai…" aria-label="Cari nilai">' +
    '<label class="ck"><input type="checkbox" name="afall"> (Pilih semua)</label>' +
    '<div class="aflist" data-n="' + values.length + '"><div class="afin"></div></div>';
  const wire = (dlg) => {
    const list = dlg.querySelector('.aflist');
    const inner = list.firstElementChild;
    const allBox = dlgField(dlg, 'afall');
    const sync = () => { allBox.checked = shown.every((i) => checked[i]); };
    const draw = () => {
      inner.style.height = shown.length * AF_ROW + 'px';
      list.style.height = Math.min(shown.length, 12) * AF_ROW + 10 + 'px';
      const from = Math.max(0, Math.floor(list.scrollTop / AF_ROW) - 4);
      const to = Math.min(shown.length, from + 24);
      let html = '';
      for (let j = from; j < to; j++) {
        const i = shown[j];
        const t = values[i];
        html += '<label class="ck afv" style="top:' + j * AF_ROW + 'px"><input type="checkbox" data-i="' + i + '"' + (checked[i] ? ' checked' : '') + '> ' +
          (t === '' ? '(Kosong)' : esc(t)) + '</label>';
      }
      inner.innerHTML = html;
    };
    dlgField(dlg, 'afq').addEventListener('input', (e) => {
      const q = e.target.value.toLowerCase();
      shown = values.map((_, i) => i).filter((i) => q === '' || values[i].toLowerCase().includes(q));
      list.scrollTop = 0;
      draw();
      sync();
    });
    allBox.addEventListener('change', () => { for (const i of shown) checked[i] = allBox.checked ? 1 : 0; draw(); });
    list.addEventListener('change', (e) => { const i = +e.target.dataset.i; if (e.target.dataset.i !== undefined) checked[i] = e.target.checked ? 1 : 0; sync(); });
    list.addEventListener('scroll', oncePerFrame(draw), { passive: true });
    draw();
    sync();
    // The list shrinks as the search narrows it: the dialog keeps the top edge it opened with,
    // instead of centring again, so what the pointer is over stays where it was.
    const ov = dlg.parentElement;
    if (ov) {
      const top = dlg.getBoundingClientRect().top - ov.getBoundingClientRect().top - (parseFloat(getComputedStyle(ov).paddingTop) || 0);
      ov.style.alignItems = 'flex-start';
      dlg.style.marginTop = Math.max(0, top) + 'px';
    }
  };
  return dialog({
    title: 'Filter: ' + (head ? userText(head) : 'kolom ' + userText(COLN(c))),
    body,
    ok: 'Terapkan',
    extra: crit ? { label: 'Hapus filter kolom ini' } : null,
    onOpen: wire,
  }).then((res) => {
    if (!res) { focusGrid(); return; }
    if (res.r === 'az' || res.r === 'za') { afSort(c, res.r === 'za'); focusGrid(); return; }
    let keep = null;
    if (res.r === 'ok') {
      const on = values.filter((_, i) => checked[i]);
      if (on.length < values.length) keep = on.map((t) => sanCut(t, AF_TEXT_MAX));
    }
    // A reload keeps at most this many values of a column; a larger choice would hide rows then.
    if (keep && keep.length > AF_VALUES_MAX) { toast('Pilih paling banyak ' + NF.n0.format(AF_VALUES_MAX) + ' nilai'); focusGrid(); return; }
    pushHist();
    const live = cur();
    const next = { ...(live.af.crit || {}) };
    if (keep) next[c] = keep;
    else delete next[c];
    live.af = { ...live.af, crit: next };
    buildGrid();
    persistSoon();
    toast(FHID.size ? FHID.size + ' baris disembunyikan oleh filter' : 'Semua baris ditampilkan', 2000);
    focusGrid();
  });
}

// --- remove duplicates --------------------------------------------------------------------------

async function removeDup() {
  const g = selOrRegion();
  if (g.r2 <= g.r1) { toast('Pilih tabel datanya dulu'); return; }
  const res = await dialog({
    title: 'Hapus duplikat',
    body: '<p>Baris yang isinya sama persis di kolom <span class="usr">' + esc(COLN(g.c1)) + '–' + esc(COLN(g.c2)) + '</span> akan dihapus; yang pertama disimpan.</p>' +
      '<label class="ck"><input type="checkbox" name="hdr" checked> Baris pertama adalah judul</label>',
    ok: 'Hapus duplikat',
  });
  if (!res) { focusGrid(); return; }
  const first = dlgField(res.dlg, 'hdr').checked ? g.r1 + 1 : g.r1;
  const sh = cur();
  const si = S.sheet.active;
  const raw = histRaw(sh.cells);
  const keepRows = [];
  const seen = new Set();
  let removed = 0;
  newPass();
  histQuiet(() => {
    for (let r = first; r <= g.r2; r++) {
      const parts = [];
      let any = false;
      for (let c = g.c1; c <= g.c2; c++) {
        const t = raw[CK(r, c)] ? dispText(si, r, c).toLowerCase() : '';
        if (t !== '') any = true;
        parts.push(t);
      }
      // An empty row is no duplicate of another: it stays where it is in the order.
      const key = JSON.stringify(parts);
      if (any && seen.has(key)) { removed++; continue; }
      if (any) seen.add(key);
      keepRows.push(r);
    }
  });
  if (!removed) { toast('Tidak ada duplikat'); focusGrid(); return; }
  pushHist();
  const live = cur();
  const rawNow = histRaw(live.cells);
  const rows = keepRows.map((r) => {
    const row = [];
    for (let c = g.c1; c <= g.c2; c++) row.push(rawNow[CK(r, c)]);
    return row;
  });
  for (let r = first; r <= g.r2; r++) for (let c = g.c1; c <= g.c2; c++) if (rawNow[CK(r, c)]) delete live.cells[CK(r, c)];
  rows.forEach((row, i) => row.forEach((cell, j) => { if (cell) live.cells[CK(first + i, g.c1 + j)] = cell; }));
  emptyParseCache();
  sheetChanged();
  toast(removed + ' baris duplikat dihapus, ' + keepRows.length + ' tersisa', 3500);
  focusGrid();
}

// --- format as table ----------------------------------------------------------------------------

function tableStyleDlg() {
  const g = selOrRegion();
  if (g.r2 <= g.r1) { toast('Pilih tabel datanya dulu'); return null; }
  const samples = TSTYLE.map(([head, band], i) => '<button class="tsty" data-r="t' + i + '" title="Gaya ' + (i + 1) + '">' +
    '<i style="background:' + head + '"></i><i style="background:' + band + '"></i><i></i><i style="background:' + band + '"></i></button>').join('');
  return dialog({
    title: 'Format sebagai tabel',
    body: '<p>Rentang <span class="usr">' + esc(rangeRef(g)) + '</span>, baris pertama jadi judul. Pilih gaya:</p><div class="tstys">' + samples + '</div>',
    ok: null,
  }).then((res) => {
    if (res && /^t\d$/.test(res.r)) tableStyle(g, TSTYLE[+res.r.slice(1)]);
    focusGrid();
  });
}

function tableStyle(g, [head, band]) {
  if ((g.r2 - g.r1 + 1) * (g.c2 - g.c1 + 1) > TABLE_MAX) { toast('Pilihan terlalu besar untuk diberi garis tepi'); return; }
  pushHist();
  const sh = cur();
  for (let r = g.r1; r <= g.r2; r++) {
    for (let c = g.c1; c <= g.c2; c++) {
      const k = CK(r, c);
      const cell = sh.cells[k] || (sh.cells[k] = { v: '' });
      const s = { ...(cell.s || {}) };
      delete s.bd;
      s.bo = { t: 1, b: 1, l: 1, r: 1 };
      if (r === g.r1) {
        s.bg = head;
        s.c = '#ffffff';
        s.b = 1;
      } else {
        if ((r - g.r1) % 2 === 1) s.bg = band;
        else delete s.bg;
        if (String(s.c).toLowerCase() === '#ffffff') delete s.c;
      }
      cell.s = s;
    }
  }
  sh.af = afOver(g);
  buildGrid();
  persistSoon();
  toast('Tabel diformat dan filter diaktifkan');
}

// --- page setup ---------------------------------------------------------------------------------

const PS_PAPER_LABEL = { A4: 'A4 (21 × 29,7 cm)', F4: 'F4 / Folio (21,5 × 33 cm)' };

function psCm(mm) {
  return String(Math.round((Number(mm) || 0) / 10 * 100) / 100).replace('.', ',');
}

// A margin typed in cm as mm (0.1 mm steps, 0..80), or null when it does not read as a number.
function psMM(text) {
  const t = String(text == null ? '' : text).trim().replace(',', '.');
  if (!/^\d*(\.\d*)?$/.test(t) || t === '' || t === '.') return null;
  return Math.min(80, Math.max(0, Math.round(Number(t) * 100) / 10));
}

async function pageSetupDlg() {
  const p = Object.assign({}, SPS0, cur().ps || {});
  const opt = (v, t, now) => '<option value="' + esc(v) + '"' + (String(v) === String(now) ? ' selected' : '') + '>' + esc(t) + '</option>';
  const reps = [opt(0, 'Tidak ada', p.rep), opt(1, 'Baris 1', p.rep)];
  for (let i = 2; i <= 10; i++) reps.push(opt(i, 'Baris 1–' + i, p.rep));
  const margin = (k, label) => '<label>' + esc(label) + '<input name="' + k + '" inputmode="decimal" value="' + esc(psCm(p[k])) + '"></label>';
  const res = await dialog({
    title: 'Pengaturan halaman',
    body: '<label>Ukuran kertas<select name="sz">' + Object.keys(PAPER).map((k) => opt(k, PS_PAPER_LABEL[k] || k, p.sz)).join('') + '</select></label>' +
      '<label>Orientasi<select name="or">' + opt('p', 'Tegak', p.or) + opt('l', 'Mendatar', p.or) + '</select></label>' +
      '<label>Skala<select name="fit">' + opt('', 'Ukuran asli (100%)', p.fit || '') + opt('w', 'Muatkan semua kolom dalam 1 halaman', p.fit) +
      opt('p', 'Muatkan seluruh lembar dalam 1 halaman', p.fit) + '</select></label>' +
      '<label>Baris judul yang diulang di tiap halaman<select name="rep">' + reps.join('') + '</select></label>' +
      '<label>Margin (cm)</label><div class="row">' + margin('mt', 'Atas (cm)') + margin('mb', 'Bawah (cm)') + margin('ml', 'Kiri (cm)') + margin('mr', 'Kanan (cm)') + '</div>' +
      '<label class="ck"><input type="checkbox" name="grid"' + (p.grid ? ' checked' : '') + '> Cetak garis kisi</label>' +
      '<label class="ck"><input type="checkbox" name="ctr"' + (p.ctr ? ' checked' : '') + '> Tengahkan di halaman</label>',
    ok: 'Simpan',
  });
  if (!res) { focusGrid(); return; }
  const f = (k) => dlgField(res.dlg, k);
  const next = { ...p, sz: Object.prototype.hasOwnProperty.call(PAPER, f('sz').value) ? f('sz').value : 'A4',
    or: f('or').value === 'l' ? 'l' : 'p', fit: ['w', 'p'].includes(f('fit').value) ? f('fit').value : '',
    rep: clamp(Number(f('rep').value) | 0, 0, 10), grid: f('grid').checked ? 1 : 0, ctr: f('ctr').checked ? 1 : 0 };
  for (const k of ['mt', 'mb', 'ml', 'mr']) {
    const mm = psMM(f(k).value);
    if (mm !== null) next[k] = mm;
  }
  pushHist();
  cur().ps = next;
  persistSoon();
  toast('Pengaturan halaman disimpan');
  focusGrid();
}

// --- conditional formats ------------------------------------------------------------------------

const CF_ONE = ['gt', 'lt', 'ge', 'le', 'eq', 'ne', 'bt', 'tx', 'top', 'bot'];

function cfSample(rule) {
  if (rule.t === 'bar') return '<span class="cfs" style="background:linear-gradient(90deg,#8fb4e3,#dbe8f7)"></span>';
  if (rule.t === 'scale') return '<span class="cfs" style="background:linear-gradient(90deg,#f8696b,#ffeb84,#63be7b)"></span>';
  const s = rule.st || {};
  const css = (s.bg ? 'background:' + s.bg + ';' : '') + (s.c ? 'color:' + s.c + ';' : '') + (s.b ? 'font-weight:700;' : '');
  return '<span class="cfs" style="' + esc(css) + '">Ab</span>';
}

function cfOperands(rule) {
  if (rule.t === 'bt') return esc(rule.a) + ' dan ' + esc(rule.b);
  return CF_ONE.includes(rule.t) ? esc(rule.a) : '';
}

function cfDialog() {
  const sh = cur();
  const n = norm();
  const rules = (sh.cf || []).map((rule, i) => '<tr><td>' + cfSample(rule) + '</td><td>' + esc(rangeRef({ r1: rule.r[0], c1: rule.r[1], r2: rule.r[2], c2: rule.r[3] })) +
    '</td><td>' + esc(CFNAMES[rule.t] || rule.t) + ' ' + cfOperands(rule) + '</td><td><button class="btn" data-del="' + i + '">Hapus</button></td></tr>').join('');
  const types = CFTYPES.map((t) => '<option value="' + t + '">' + esc(CFNAMES[t]) + '</option>').join('');
  const presets = CFPRESET.map((p, i) => '<option value="' + i + '">' + esc(p.label) + '</option>').join('');
  const body = '<h4>Aturan yang ada</h4>' + (rules ? '<table class="cfl">' + rules + '</table>' : '<p>Belum ada aturan di lembar ini.</p>') +
    '<h4>Aturan baru untuk ' + esc(rangeRef(n)) + '</h4>' +
    '<select name="cft" aria-label="Jenis aturan">' + types + '</select>' +
    '<div class="row"><input name="cfa" placeholder="Nilai" aria-label="Nilai"><input name="cfb" placeholder="Nilai kedua" aria-label="Nilai kedua"></div>' +
    '<label>Tampilan<select name="cfp">' + presets + '</select></label>';
  const wire = (dlg, close) => {
    const t = dlgField(dlg, 'cft');
    const sync = () => {
      const v = t.value;
      dlgField(dlg, 'cfa').hidden = !CF_ONE.includes(v);
      dlgField(dlg, 'cfa').placeholder = v === 'top' || v === 'bot' ? 'Jumlah (mis. 10)' : 'Nilai';
      dlgField(dlg, 'cfb').hidden = v !== 'bt';
      dlgField(dlg, 'cfp').disabled = v === 'bar' || v === 'scale';
    };
    t.addEventListener('change', sync);
    sync();
    dlg.addEventListener('click', (e) => {
      const b = e.target.closest('[data-del]');
      if (!b) return;
      pushHist();
      const live = cur();
      live.cf = live.cf.filter((_, i) => i !== +b.dataset.del);
      sheetChanged();
      close(null);
      setTimeout(cfDialog, 0);
    });
  };
  return dialog({ title: 'Format bersyarat', body, ok: 'Tambahkan aturan', wide: true, onOpen: wire }).then((res) => {
    if (!res || res.r !== 'ok') { if (!document.querySelector('.ov')) focusGrid(); return; }
    const f = (k) => dlgField(res.dlg, k);
    const t = CFTYPES.includes(f('cft').value) ? f('cft').value : 'gt';
    const a = String(f('cfa').value).trim();
    const b = String(f('cfb').value).trim();
    if (['gt', 'lt', 'ge', 'le', 'eq', 'ne', 'bt', 'tx'].includes(t) && (a === '' || (t === 'bt' && b === ''))) {
      toast('Isi nilainya dulu');
      focusGrid();
      return;
    }
    const rule = { r: [n.r1, n.c1, n.r2, n.c2], t };
    if (CF_ONE.includes(t)) rule.a = t === 'tx' || t === 'eq' || t === 'ne' ? a : normInput(a).v;
    if (t === 'bt') rule.b = normInput(b).v;
    const preset = CFPRESET[+f('cfp').value] || CFPRESET[0];
    rule.st = t === 'bar' || t === 'scale' ? {} : { ...preset.st };
    pushHist();
    const live = cur();
    live.cf = [...(live.cf || []), rule];
    sheetChanged();
    toast('Aturan ditambahkan');
    focusGrid();
  });
}
