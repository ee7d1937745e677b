// Actions on notes: reminder and label dialogs, sticky notes, archive and trash, the "more" menu and
// the keyboard of the notes view.

const nDateIn = (t) => { const d = new Date(t); return d.getFullYear() + '-' + nPad(d.getMonth() + 1) + '-' + nPad(d.getDate()); };
const nTimeIn = (t) => { const d = new Date(t); return nPad(d.getHours()) + ':' + nPad(d.getMinutes()); };

async function nRemDlg() {
  const n = nCur();
  if (!n || n.del) return;
  const start = n.rem ? n.rem.base : quickTime('1h');
  const rep = n.rem ? n.rem.rep : 'none';
  const hint = SHELL
    ? 'Saat waktunya tiba, alarm berbunyi dan notifikasi muncul. Dovira harus sedang berjalan (boleh di tray).'
    : 'Di versi browser, pengingat hanya berbunyi selama halaman ini terbuka.';
  const quick = [['1h', '1 jam lagi'], ['ev', 'Nanti malam 19.00'], ['tm', 'Besok 08.00'], ['mon', 'Senin 08.00']];
  const r = await dialog({
    title: 'Atur pengingat',
    ok: 'Simpan',
    extra: n.rem ? { label: 'Hapus pengingat', danger: true } : null,
    body: '<div class="nquick">' + quick.map(([k, l]) => `<button type="button" class="btn" data-q="${k}">${esc(l)}</button>`).join('') + '</div>'
      + `<div class="frow"><label class="fld"><span>Tanggal</span><input id="nRemD" type="date" value="${nDateIn(start)}"></label>`
      + `<label class="fld"><span>Jam</span><input id="nRemT" type="time" value="${nTimeIn(start)}"></label></div>`
      + '<label class="fld"><span>Ulangi</span><select id="nRemR">'
      + Object.keys(NREP).map((k) => `<option value="${k}"${k === rep ? ' selected' : ''}>${esc(NREP[k])}</option>`).join('')
      + `</select></label><p class="nmuted">${esc(hint)}</p>`,
    onOpen: (dlg) => {
      dlg.querySelector('.nquick').addEventListener('click', (e) => {
        const b = e.target.closest('[data-q]');
        if (!b) return;
        const t = quickTime(b.dataset.q);
        dlg.querySelector('#nRemD').value = nDateIn(t);
        dlg.querySelector('#nRemT').value = nTimeIn(t);
      });
    },
  });
  const done = () => { nRender(); nFocusEd(); };
  if (!r) { nFocusEd(); return; }
  if (r.r === 'extra') {
    n.rem = null;
    n.upd = Date.now();
    NPEND.delete(n.id);
    await notePut(n);
    done();
    return;
  }
  const dv = r.dlg.querySelector('#nRemD').value;
  const tv = r.dlg.querySelector('#nRemT').value || '08:00';
  const kind = r.dlg.querySelector('#nRemR').value;
  if (!dv) { toast('Tanggal belum diisi'); nFocusEd(); return; }
  const [y, mo, d] = dv.split('-').map(Number);
  const [hh, mm] = tv.split(':').map(Number);
  let at = new Date(y, mo - 1, d, hh || 0, mm || 0, 0, 0).getTime();
  if (!Number.isFinite(at) || at <= 0) { toast('Tanggal belum diisi'); nFocusEd(); return; }
  const repK = NREP[kind] ? kind : 'none';
  if (at <= Date.now()) {
    if (repK === 'none') {
      toast('Waktu pengingat sudah lewat. Pilih waktu yang akan datang.', 3500);
      nFocusEd();
      return;
    }
    at = nOccAfter(at, repK, d, Date.now());
  }
  n.rem = { at, base: at, rep: repK, dom: d, done: false };
  toast('Pengingat: ' + fmtWhen(at), 2500);
  n.upd = Date.now();
  NPEND.delete(n.id);
  await notePut(n);
  done();
}

async function nLabelDlg() {
  const n = nCur();
  if (!n || n.del) return;
  const all = Array.from(new Set([...nAllLabels().map((x) => x[0]), ...n.labels]));
  const r = await dialog({
    title: 'Label',
    ok: 'Simpan',
    body: '<div class="nlabck">' + all.map((l, i) => `<label class="ck"><input type="checkbox" data-i="${i}"${n.labels.includes(l) ? ' checked' : ''}> <span>${esc(l)}</span></label>`).join('') + '</div>'
      + '<label class="fld"><span>Label baru, misalnya Sekolah</span><input id="nLabNew" type="text" autocomplete="off"></label>',
  });
  if (r) {
    const out = [];
    for (const c of r.dlg.querySelectorAll('input[type=checkbox]')) if (c.checked) out.push(all[Number(c.dataset.i)]);
    for (const s of r.dlg.querySelector('#nLabNew').value.split(',')) {
      const l = s.trim().slice(0, 40).trim();
      if (l && !out.includes(l)) out.push(l);
    }
    n.labels = out.slice(0, 20);
    nTouch(n);
    nRenderEd();
  }
  nFocusEd();
}

async function nSticky() {
  const n = nCur();
  if (!n || n.del || !SHELL || !NFEAT || MOBILE) return;
  if (n.st && n.st.open) {
    try { await inv('sticky_close', { id: n.id }); } catch (e) { console.error(e); }
    n.st = Object.assign({}, n.st, { open: false });
    nRender();
    return;
  }
  if (nIsEmpty(n)) {
    toast('Tulis sesuatu dulu sebelum ditempel di desktop');
    return;
  }
  if (n.color === 'white') n.color = 'yellow';
  n.st = Object.assign({}, n.st || {}, { open: true });
  n.upd = Date.now();
  NPEND.delete(n.id);
  await notePut(n);
  nRender();
  try {
    await inv('sticky_open', { id: n.id });
    toast('Catatan ditempel di desktop', 2200);
  } catch (e) {
    toast(errText(e), 4000);
  }
}

async function nToTrash() {
  const n = nCur();
  if (!n || n.del) return;
  n.del = Date.now();
  n.pin = false;
  if (n.st) n.st = Object.assign({}, n.st, { open: false });
  noteSoon(n);
  await nFlush();
  const first = nVisible()[0];
  NV.cur = first ? first.id : null;
  nRender();
  toast('Dipindahkan ke Sampah', 2200);
}

function nRestore() {
  const n = nCur();
  if (!n || !n.del) return;
  n.del = 0;
  noteSoon(n);
  NV.view = n.arch ? 'arch' : 'all';
  nRender();
  toast('Catatan dipulihkan');
}

async function nKillAsk() {
  const n = nCur();
  if (!n) return;
  const r = await dialog({ title: 'Hapus permanen?', body: '<p>Catatan ini tidak bisa dikembalikan lagi.</p>', ok: 'Hapus permanen', danger: true });
  if (!r) return;
  await nKill(n.id);
  const first = nVisible()[0];
  NV.cur = first ? first.id : null;
  nRender();
}

async function nEmptyTrash() {
  const gone = NOTES.filter((n) => n.del);
  if (!gone.length) return;
  const r = await dialog({ title: 'Kosongkan Sampah?', body: `<p>${gone.length} catatan akan dihapus permanen.</p>`, ok: 'Kosongkan', danger: true });
  if (!r) return;
  await Promise.all(gone.map((n) => nKill(n.id)));
  if (NV.cur && !nFind(NV.cur)) NV.cur = null;
  nRender();
}

function nArchToggle() {
  const n = nCur();
  if (!n || n.del) return;
  n.arch = !n.arch;
  noteSoon(n);
  if (!nVisible().includes(n)) {
    const first = nVisible()[0];
    NV.cur = first ? first.id : null;
  }
  nRender();
  toast(n.arch ? 'Catatan diarsipkan' : 'Catatan dikeluarkan dari arsip');
}

function nDuplicate() {
  const n = nCur();
  if (!n || n.del) return;
  leaveNote();
  const t = Date.now();
  const c = noteSan(Object.assign({}, n, { id: nId(), title: n.title ? n.title + ' (salinan)' : '', st: null, created: t, upd: t }));
  c.title = c.title.slice(0, 300);
  NOTES.unshift(c);
  NV.cur = c.id;
  noteSoon(c);
  nRender();
  nFocusEd();
}

// The note as a word-processor document in the recent list, opened.
async function nToDoc() {
  const n = nCur();
  if (!n) return;
  await nFlush();
  const tpl = document.createElement('template');
  tpl.innerHTML = n.html;
  const box = tpl.content;
  for (const ul of box.querySelectorAll('ul.chk')) {
    for (const li of ul.children) li.insertBefore(document.createTextNode(li.classList.contains('on') ? '☑ ' : '☐ '), li.firstChild);
    ul.setAttribute('style', 'list-style:none');
    ul.removeAttribute('class');
  }
  for (const li of box.querySelectorAll('li.on')) li.removeAttribute('class');
  const title = String(n.title || '').trim();
  let html = (title ? '<h1>' + esc(title) + '</h1>' : '') + tpl.innerHTML;
  html = typeof cleanHTML === 'function' ? cleanHTML(html) : html;
  if (!plain(html) && !/<(img|table|hr)\b/i.test(html)) html = '<p><br></p>';
  const data = sanitizeApp('doc', { title: title.slice(0, 200), html });
  const id = uid();
  const item = { id, app: 'doc', title: itemTitle('doc', data), at: Date.now(), data };
  RECENT.unshift(item);
  TOUCH.add(id);
  persist();
  openItem('doc', item);
  toast('Catatan dijadikan Dokumen. Simpan sebagai .docx bila perlu.', 3500);
}

async function nCopyText() {
  const n = nCur();
  if (!n) return;
  const ed = $('#ned');
  const title = String(n.title || '').trim();
  const text = (title ? title + '\n\n' : '') + (ed ? ed.innerText : nPlain(n));
  try {
    await navigator.clipboard.writeText(text);
    toast('Teks catatan disalin');
  } catch (e) {
    toast('Tidak bisa menyalin');
  }
}

function nMore(btn) {
  const n = nCur();
  if (!n || n.del) return;
  menu(btn, [
    { label: n.arch ? 'Keluarkan dari arsip' : 'Arsipkan', fn: nArchToggle },
    { label: 'Gandakan', ic: 'copy', fn: nDuplicate },
    { label: 'Jadikan Dokumen', fn: nToDoc },
    { label: 'Simpan sebagai templat…', fn: nSaveTpl },
    { label: 'Salin teks', fn: nCopyText },
    '-',
    { label: 'Hapus', ic: 'trash', fn: nToTrash },
  ], { focus: true });
}

function nKey(e) {
  if (e.defaultPrevented || e.isComposing) return;
  const ctrl = e.ctrlKey || e.metaKey;
  const low = e.key && e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const run = (f) => { e.preventDefault(); f(); };
  if (ctrl && !e.shiftKey && low === 'n') return run(() => nNew());
  if (ctrl && low === 'f') {
    return run(() => { const q = $('#nQ'); if (q) { q.focus(); q.select(); } });
  }
  if (ctrl && low === 's') return run(() => { nFlush(); toast('Catatan tersimpan otomatis', 1600); });
  if (ctrl && (low === 'w' || low === 'o' || low === 'p')) return run(() => {});
  if (e.key === 'Delete' && !ctrl && !e.altKey && !isField(e.target) && nCur()) return run(nToTrash);
}
