// The notes view: three columns (side bar, list, editor), what each shows, and moving between notes.

// Toolbar: [data-n, title, face]; '|' is a separator.
const NTB = [
  ['b', 'Tebal (Ctrl+B)', '<b>B</b>'], ['i', 'Miring (Ctrl+I)', '<i>I</i>'], ['u', 'Garis bawah (Ctrl+U)', '<u>U</u>'],
  ['s', 'Coret', '<s>S</s>'], ['h', 'Judul bagian', nIc('h')], '|',
  ['ul', 'Daftar berpoin', nIc('ul')], ['ol', 'Daftar bernomor', nIc('ol')], ['chk', 'Daftar centang', nIc('chk')],
  ['link', 'Tautan (Ctrl+K)', nIc('link')], ['img', 'Gambar', nIc('img')], '|',
  ['color', 'Warna catatan', nIc('dot')], ['pin', 'Sematkan di atas', nIc('pin')], ['label', 'Label', nIc('label')],
  ['rem', 'Pengingat', nIc('bell')], ['stk', 'Tempel di desktop', nIc('sticky')], ['more', 'Lainnya', nIc('more')],
];

const NVIEWS = [['all', 'Semua catatan', 'note'], ['rem', 'Pengingat', 'bell'], ['arch', 'Arsip', 'box'], ['trash', 'Sampah', 'trash']];

// List items are drawn in pages, so a store of thousands of notes draws only what is seen.
const NLIST_PAGE = 150;
let nListShown = NLIST_PAGE;
let nBuilt = false;

function nBuild() {
  if (nBuilt) return;
  const v = $('#nview');
  if (!v) return;
  nBuilt = true;
  const tb = NTB.map((b) => (b === '|' ? '<span class="nsep"></span>'
    : `<button type="button" data-n="${b[0]}" title="${esc(b[1])}" aria-label="${esc(b[1])}">${b[2]}</button>`)).join('');
  v.innerHTML = '<aside class="nside">'
    + `<button type="button" id="nNewB" class="nnew" title="Catatan baru (Ctrl+N)">${nIc('plus')}<span>Catatan baru</span></button>`
    + `<button type="button" id="nTplB" class="ntplb">${nIc('tpl')}<span>Dari templat…</span></button>`
    + '<nav id="nNav">' + NVIEWS.map(([k, name, ic]) => `<button type="button" data-v="${k}" title="${esc(name)}">${nIc(ic)}<span>${esc(name)}</span><i></i></button>`).join('') + '</nav>'
    + '<h4 class="nlh">Label</h4><div id="nLabels" class="nlabels"></div>'
    + '<div class="nfoot">'
    + `<button type="button" id="nCfgB" title="Pengaturan pengingat">${nIc('gear')}<span>Pengaturan pengingat</span></button>`
    + `<button type="button" id="nBakB" title="Cadangan">${nIc('save')}<span>Cadangan</span></button>`
    + '</div></aside>'
    + '<div class="nlistw"><input id="nQ" type="search" placeholder="Cari catatan…" aria-label="Cari catatan" autocomplete="off" spellcheck="false">'
    + '<div id="nList" class="nlist" role="list"></div></div>'
    + '<div id="nEdW" class="nedw">'
    + `<div id="ntb" class="ntb" role="toolbar" aria-label="Alat catatan">${tb}</div>`
    + '<input id="nTitle" class="ntitle" type="text" maxlength="300" placeholder="Judul" aria-label="Judul" autocomplete="off">'
    + '<div id="nMeta" class="nmeta"></div>'
    + '<div id="ned" class="ned" contenteditable="true" data-ph="Tulis catatan…" role="textbox" aria-multiline="true" aria-label="Isi catatan"></div>'
    + '<div class="nhint"><p>Pilih catatan di sebelah kiri, atau buat catatan baru.</p><button type="button" id="nNewB2" class="btn pri">Catatan baru</button></div>'
    + '</div>'
    + '<input type="file" id="nImgIn" accept="image/*" hidden>'
    + '<input type="file" id="nImpIn" accept=".json,application/json" hidden>';
  nWire();
}

function nVisible() {
  const q = NV.q.trim().toLowerCase();
  let list;
  if (NV.view === 'trash') list = NOTES.filter((n) => n.del);
  else {
    list = NOTES.filter((n) => !n.del);
    if (NV.view === 'arch') list = list.filter((n) => n.arch);
    else if (NV.view === 'rem') list = list.filter((n) => n.rem && !n.rem.done);
    else if (NV.view === 'label') list = list.filter((n) => !n.arch && n.labels.includes(NV.label));
    else list = list.filter((n) => !n.arch);
  }
  if (q) list = list.filter((n) => (n.title + ' ' + nPlain(n) + ' ' + n.labels.join(' ')).toLowerCase().includes(q));
  if (NV.view === 'rem') list.sort((a, b) => a.rem.at - b.rem.at);
  else if (NV.view === 'trash') list.sort((a, b) => b.del - a.del);
  else list.sort((a, b) => (b.pin - a.pin) || (b.upd - a.upd));
  return list;
}

function nRenderSide() {
  const nav = $('#nNav');
  if (!nav) return;
  const c = { all: 0, rem: 0, arch: 0, trash: 0 };
  for (const n of NOTES) {
    if (n.del) c.trash++;
    else {
      if (n.arch) c.arch++; else c.all++;
      if (n.rem && !n.rem.done) c.rem++;
    }
  }
  for (const b of nav.querySelectorAll('[data-v]')) {
    const k = b.dataset.v;
    b.classList.toggle('on', NV.view === k);
    b.querySelector('i').textContent = c[k] ? String(c[k]) : '';
  }
  const labels = nAllLabels();
  $('#nLabels').innerHTML = labels.length
    ? labels.map(([l, n]) => `<button type="button" class="nlab${NV.view === 'label' && NV.label === l ? ' on' : ''}" data-l="${esc(l)}" title="${esc(l)}">${nIc('label')}<span>${esc(l)}</span><i>${n}</i></button>`).join('')
    : '<p class="nmuted">Belum ada label</p>';
}

function nItem(n) {
  const title = nTitle(n);
  const plainText = nPlain(n);
  const snip = String(n.title || '').trim() ? plainText.slice(0, 140) : plainText.slice(60, 200);
  const chips = [];
  if (n.rem && !n.rem.done) chips.push(`<span class="nchip${n.rem.at < Date.now() ? ' late' : ''}">${nIc('bell')}${esc(fmtWhen(n.rem.at))}</span>`);
  const p = nProg(n.html);
  if (p) chips.push(`<span class="nchip">${nIc('chk')}${p[0]}/${p[1]}</span>`);
  if (n.st && n.st.open) chips.push(`<span class="nchip" title="Tertempel di desktop">${nIc('mon')}</span>`);
  for (const l of n.labels) chips.push(`<span class="nchip nl">${esc(l)}</span>`);
  return `<div class="nitem nc-${n.color}${n.id === NV.cur ? ' on' : ''}" role="listitem" tabindex="0" data-id="${esc(n.id)}">`
    + `<div class="nit">${n.pin ? nIc('pin') : ''}${title ? `<b>${esc(title)}</b>` : '<b class="nmuted">Catatan kosong</b>'}</div>`
    + (snip ? `<div class="nsn">${esc(snip)}</div>` : '')
    + (chips.length ? `<div class="nchips">${chips.join('')}</div>` : '')
    + '</div>';
}

function nRenderList(keepPage) {
  const el = $('#nList');
  if (!el) return;
  if (!keepPage) nListShown = NLIST_PAGE;
  const list = nVisible();
  const out = [];
  if (NV.view === 'trash' && list.length) {
    out.push('<div class="ntrashh"><span>Dihapus otomatis setelah 30 hari</span><button type="button" id="nEmptyB" class="btn danger">Kosongkan</button></div>');
  }
  if (!list.length) {
    let msg = 'Belum ada catatan.';
    if (NV.q.trim()) msg = 'Tidak ada catatan yang cocok.';
    else if (NV.view === 'trash') msg = 'Sampah kosong.';
    else if (NV.view === 'arch') msg = 'Belum ada catatan di arsip.';
    else if (NV.view === 'rem') msg = 'Belum ada pengingat. Buka catatan, lalu tekan ikon lonceng.';
    out.push(`<p class="nempty">${esc(msg)}</p>`);
  }
  const mixed = NV.view !== 'trash' && NV.view !== 'rem' && list.some((n) => n.pin) && list.some((n) => !n.pin);
  let head = null;
  const shown = list.slice(0, nListShown);
  for (const n of shown) {
    let h = null;
    if (NV.view === 'rem') h = remGroup(n.rem.at);
    else if (mixed) h = n.pin ? 'Disematkan' : 'Catatan lain';
    if (h !== null && h !== head) {
      head = h;
      out.push(`<h5 class="ngh${h === 'Terlewat' ? ' late' : ''}">${esc(h)}</h5>`);
    }
    out.push(nItem(n));
  }
  if (list.length > shown.length) out.push('<div class="nmore" aria-hidden="true"></div>');
  el.innerHTML = out.join('');
}

function nCur() {
  return NV.cur ? nFind(NV.cur) : null;
}

function nRenderEd() {
  const w = $('#nEdW');
  if (!w) return;
  const n = nCur();
  const ed = $('#ned');
  const title = $('#nTitle');
  w.classList.toggle('none', !n);
  for (const c of NCOL) w.classList.remove('nc-' + c);
  if (!n) {
    ed.innerHTML = '';
    ed.dataset.id = '';
    title.value = '';
    $('#nMeta').innerHTML = '';
    return;
  }
  w.classList.add('nc-' + n.color);
  const ro = !!n.del;
  ed.contentEditable = ro ? 'false' : 'true';
  title.readOnly = ro;
  if (ed.dataset.id !== n.id || document.activeElement !== ed) {
    ed.innerHTML = n.html;
    ed.dataset.id = n.id;
  }
  if (title.value !== n.title && document.activeElement !== title) title.value = n.title;
  else if (title.dataset.id !== n.id) title.value = n.title;
  title.dataset.id = n.id;
  nPh();
  const tb = $('#ntb');
  for (const b of tb.querySelectorAll('button')) b.disabled = ro;
  const set = (k, on) => { const b = tb.querySelector(`[data-n="${k}"]`); if (b) b.classList.toggle('on', !!on); };
  set('pin', n.pin);
  set('rem', n.rem && !n.rem.done);
  set('stk', n.st && n.st.open);
  set('label', n.labels.length);
  const stk = tb.querySelector('[data-n="stk"]');
  if (stk) stk.hidden = !(SHELL && NFEAT && !MOBILE);
  nRenderMeta();
}

function nRenderMeta() {
  const m = $('#nMeta');
  const n = nCur();
  if (!m) return;
  if (!n) { m.innerHTML = ''; return; }
  const out = [];
  if (n.del) {
    out.push('<div class="ntrashbar"><span>Catatan ini ada di Sampah.</span>'
      + '<button type="button" class="btn" data-m="restore">Pulihkan</button>'
      + '<button type="button" class="btn danger" data-m="kill">Hapus permanen</button></div>');
  }
  const row = [];
  if (n.rem && !n.rem.done) {
    const rep = n.rem.rep !== 'none' ? ' · ' + NREP[n.rem.rep] : '';
    row.push(`<button type="button" class="nchip${n.rem.at < Date.now() ? ' late' : ''}" data-m="rem" title="Ubah pengingat">${nIc('bell')}${esc(fmtWhen(n.rem.at) + rep)}</button>`);
  }
  const p = nProg(n.html);
  if (p) {
    const pct = Math.round((p[0] / p[1]) * 100);
    row.push(`<span class="nprog"><span class="nbar"><i style="width:${pct}%"></i></span>${p[0]}/${p[1]}</span>`);
  }
  for (const l of n.labels) row.push(`<span class="nchip nl">${esc(l)}</span>`);
  row.push(`<span class="nage">Diubah ${esc(ago(n.upd))}</span>`);
  out.push('<div class="nmrow">' + row.join('') + '</div>');
  m.innerHTML = out.join('');
}

function nRender() {
  if (!nBuilt) return;
  nRenderSide();
  nRenderList();
  nRenderEd();
}

function nPh() {
  const ed = $('#ned');
  if (!ed) return;
  const empty = !ed.textContent.trim() && !ed.querySelector('img, hr, li');
  ed.classList.toggle('ph', empty);
}

function nOpenNoteIn(n) {
  if (!n) return;
  NV.view = n.del ? 'trash' : n.arch ? 'arch' : 'all';
  NV.label = '';
  NV.q = '';
  const q = $('#nQ');
  if (q) q.value = '';
  NV.cur = n.id;
}

async function openNotes(id) {
  commitEdits();
  closeMenu();
  if (SHELL && !NFEAT) {
    toast('Perbarui aplikasi Dovira untuk memakai Catatan', 4000);
    return false;
  }
  await notesReady();
  if (NLOADERR) {
    toast(nLoadFailMsg(), 5000);
    return false;
  }
  if (!document.body.classList.contains('onhome') && !document.body.classList.contains('onnotes')) persist();
  nBuild();
  const wasOn = document.body.classList.contains('onnotes');
  if (!wasOn) {
    hideHome();
    document.body.classList.add('onnotes');
    const ico = $('.brand .aico');
    if (ico) ico.innerHTML = nIc('note');
    const name = $('.brand .aname');
    if (name) name.textContent = 'Catatan';
    setTitle('Dovira Catatan');
  }
  if (id) {
    const n = nFind(id);
    if (n) {
      if (NV.cur && NV.cur !== id) leaveNote();
      nOpenNoteIn(n);
    }
  }
  if (NV.cur && !nFind(NV.cur)) NV.cur = null;
  if (!NV.cur) {
    const first = nVisible()[0];
    NV.cur = first ? first.id : null;
  }
  nRender();
  return true;
}

function leaveNote() {
  const n = nCur();
  if (n && nIsEmpty(n) && !(n.st && n.st.open)) {
    nKill(n.id);
    if (NV.cur === n.id) NV.cur = null;
    return;
  }
  nFlush();
}

function nSelect(id) {
  if (id === NV.cur) return;
  leaveNote();
  NV.cur = nFind(id) ? id : null;
  nRenderList(true);
  nRenderEd();
  nRenderSide();
}

function nSetView(view, label = '') {
  leaveNote();
  NV.view = view;
  NV.label = label;
  const first = nVisible()[0];
  NV.cur = first ? first.id : null;
  nRender();
}

function nNew(tpl) {
  if (!document.body.classList.contains('onnotes')) return null;
  if (NV.view === 'trash' || NV.view === 'arch' || NV.view === 'rem') NV.view = 'all';
  leaveNote();
  NV.q = '';
  const q = $('#nQ');
  if (q) q.value = '';
  const n = noteSan({
    id: nId(),
    title: tpl ? tpl.title : '',
    html: tpl ? tpl.html : '',
    color: tpl ? tpl.color : 'white',
    labels: NV.view === 'label' && NV.label ? [NV.label] : [],
  });
  NOTES.unshift(n);
  NV.cur = n.id;
  if (tpl) noteSoon(n);
  nRender();
  // The new note takes the keys once it is drawn, unless they have moved on since (Enter from the
  // title, a click into the text): a late focus would pull the typing back into the title.
  const from = document.activeElement;
  setTimeout(() => {
    const a = document.activeElement;
    if (a && a !== from && a !== document.body) return;
    const el = tpl ? $('#ned') : $('#nTitle');
    if (el && NV.cur === n.id && !document.querySelector('.ov')) el.focus();
  }, 30);
  return n;
}

function nTouch(n) {
  noteSoon(n);
  nRenderList(true);
  nRenderMeta();
  nRenderSide();
}

// Keyboard focus goes back to the note after a toolbar command or dialog.
function nFocusEd() {
  const ed = $('#ned');
  if (ed && nCur() && !document.querySelector('.ov')) ed.focus({ preventScroll: true });
}

let nSearchTimer = null;
function nWire() {
  const on = (sel, type, f) => { const el = $(sel); if (el) el.addEventListener(type, f); };
  on('#nNewB', 'click', () => nNew());
  on('#nNewB2', 'click', () => nNew());
  on('#nTplB', 'click', () => nTplDlg());
  on('#nCfgB', 'click', () => nCfgDlg());
  on('#nBakB', 'click', (e) => nBackup(e.currentTarget));
  on('#nNav', 'click', (e) => {
    const b = e.target.closest('[data-v]');
    if (b) nSetView(b.dataset.v);
  });
  on('#nLabels', 'click', (e) => {
    const b = e.target.closest('[data-l]');
    if (b) nSetView('label', b.dataset.l);
  });
  on('#nQ', 'input', () => {
    clearTimeout(nSearchTimer);
    nSearchTimer = setTimeout(() => {
      NV.q = $('#nQ').value;
      nRenderList();
    }, 150);
  });
  const list = $('#nList');
  list.addEventListener('click', (e) => {
    if (e.target.closest('#nEmptyB')) { nEmptyTrash(); return; }
    const it = e.target.closest('.nitem');
    if (it) nSelect(it.dataset.id);
  });
  list.addEventListener('keydown', (e) => {
    const it = e.target.closest && e.target.closest('.nitem');
    if (e.key === 'Enter' && it) {
      e.preventDefault();
      nSelect(it.dataset.id);
      nFocusEd();
    }
  });
  list.addEventListener('scroll', () => {
    if (list.scrollTop + list.clientHeight < list.scrollHeight - 400) return;
    if (!list.querySelector('.nmore')) return;
    nListShown += NLIST_PAGE;
    const top = list.scrollTop;
    nRenderList(true);
    list.scrollTop = top;
  });
  const title = $('#nTitle');
  title.addEventListener('input', () => {
    const n = nCur();
    if (!n || n.del) return;
    n.title = title.value.slice(0, 300);
    nTouch(n);
  });
  title.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      nFocusEd();
    }
  });
  nBindEditor($('#ned'), nCur, (n) => nTouch(n), { main: true });
  $('#ntb').addEventListener('mousedown', (e) => { if (e.target.closest('button')) e.preventDefault(); });
  $('#ntb').addEventListener('click', (e) => {
    const b = e.target.closest('[data-n]');
    if (b && !b.disabled) nTool(b.dataset.n, b);
  });
  $('#nMeta').addEventListener('click', (e) => {
    const b = e.target.closest('[data-m]');
    if (!b) return;
    const k = b.dataset.m;
    if (k === 'rem') nRemDlg();
    else if (k === 'restore') nRestore();
    else if (k === 'kill') nKillAsk();
  });
  on('#nImgIn', 'change', nImgPicked);
  on('#nImpIn', 'change', nImpPicked);
}
