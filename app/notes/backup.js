// Reminder settings, and the export and import of all notes.

// Plays an alarm tone: the alarm overlay's when the page has it, else a short beep.
function nTryTone(snd, vol) {
  if (typeof tone === 'function') return tone(snd, vol);
  try {
    const ac = new (window.AudioContext || window.webkitAudioContext)();
    const o = ac.createOscillator();
    const g = ac.createGain();
    o.frequency.value = snd === 'lembut' ? 520 : snd === 'klasik' ? 988 : 880;
    g.gain.value = clamp(vol, 10, 100) / 100 * 0.3;
    o.connect(g).connect(ac.destination);
    o.start();
    o.stop(ac.currentTime + 0.4);
    setTimeout(() => ac.close(), 800);
  } catch (e) { /* no audio here */ }
  return undefined;
}

async function nCfgDlg() {
  const desk = SHELL && NFEAT && !MOBILE;
  let auto = false;
  if (desk) {
    try { auto = (await inv('autostart_get')) === true; } catch (e) { auto = false; }
  }
  const vol = clamp(Math.round(Number(NCFG.vol) / 5) * 5 || 70, 10, 100);
  const r = await dialog({
    title: 'Pengaturan pengingat',
    ok: 'Simpan',
    body: '<div class="frow"><label class="fld"><span>Bunyi alarm</span><select id="nSnd">'
      + Object.keys(NSND).map((k) => `<option value="${k}"${k === NCFG.snd ? ' selected' : ''}>${esc(NSND[k])}</option>`).join('')
      + '</select></label><button type="button" class="btn" id="nSndTry">Coba bunyi</button></div>'
      + `<label class="fld"><span>Volume</span><input id="nVol" type="range" min="10" max="100" step="5" value="${vol}"></label>`
      + (desk ? `<label class="ck"><input id="nTray" type="checkbox"${NCFG.tray !== false ? ' checked' : ''}> <span>Tetap berjalan di tray saat jendela ditutup</span></label>`
        + '<p class="nmuted">Hanya bila ada pengingat yang akan datang, agar alarm tetap berbunyi.</p>'
        + `<label class="ck"><input id="nAuto" type="checkbox"${auto ? ' checked' : ''}> <span>Jalankan Dovira saat komputer menyala</span></label>`
        + '<p class="nmuted">Dovira mulai diam-diam di tray, sehingga pengingat dan catatan tempel langsung aktif.</p>' : ''),
    onOpen: (dlg) => {
      dlg.querySelector('#nSndTry').addEventListener('click', () => {
        nTryTone(dlg.querySelector('#nSnd').value, Number(dlg.querySelector('#nVol').value));
      });
    },
  });
  if (!r) return;
  const set = { snd: r.dlg.querySelector('#nSnd').value, vol: clamp(Number(r.dlg.querySelector('#nVol').value) || 70, 10, 100) };
  if (!NSND[set.snd]) set.snd = 'bel';
  if (desk) {
    set.tray = r.dlg.querySelector('#nTray').checked;
    const on = r.dlg.querySelector('#nAuto').checked;
    if (on !== auto) {
      try {
        await inv('autostart_set', { on });
      } catch (e) {
        toast('Pengaturan saat komputer menyala gagal: ' + errText(e), 4500);
      }
    }
  }
  await nCfgSave({ set });
  toast('Pengaturan disimpan', 1800);
}

function nBackup(btn) {
  menu(btn, [
    { label: 'Ekspor semua catatan…', fn: nExport },
    { label: 'Impor catatan…', fn: () => { const i = $('#nImpIn'); i.value = ''; i.click(); } },
  ], { left: true });
}

async function nExport() {
  await nFlush();
  const d = new Date();
  const name = 'catatan-dovira-' + d.getFullYear() + nPad(d.getMonth() + 1) + nPad(d.getDate()) + '.json';
  const text = JSON.stringify({ dovira: 'catatan', v: 1, at: Date.now(), notes: NOTES.map((n) => Object.assign({}, n, { st: null })) });
  const bytes = new TextEncoder().encode(text);
  if (SHELL) {
    try {
      const path = await inv('save_file', bytes, { headers: { 'x-filename': encodeURIComponent(name) } });
      if (path !== null && path !== undefined) toast('Tersimpan: ' + userText(path), 3500);
    } catch (e) {
      toast(errText(e), 4000);
    }
    return;
  }
  browserDownload(new Blob([bytes], { type: 'application/json' }), name);
}

async function nImpPicked() {
  const inp = $('#nImpIn');
  const f = inp.files && inp.files[0];
  if (!f) return;
  let text;
  try { text = await f.text(); } catch (e) { toast('Berkas cadangan tidak bisa dibaca'); return; }
  await nImport(text);
}

// Imports a backup text. Each note is written and awaited before it is shown, so a note the store
// refuses never appears; web storage is written once at the end.
async function nImport(text) {
  if (!nWritable()) { toast(nLoadFailMsg(), 5000); return; }
  let v;
  try { v = JSON.parse(text); } catch (e) { toast('Berkas cadangan tidak bisa dibaca'); return; }
  const notes = (v && Array.isArray(v.notes) ? v.notes : []).map(noteSan).filter(Boolean);
  if (!notes.length) { toast('Tidak ada catatan di berkas ini'); return; }
  await nFlush();
  let added = 0;
  let updated = 0;
  let failed = 0;
  const undo = [];
  for (const n of notes) {
    n.st = null;
    const i = NOTES.findIndex((m) => m.id === n.id);
    if (i >= 0) {
      const old = NOTES[i];
      if (!(n.upd > old.upd)) continue;
      n.st = old.st;
    }
    n.text = nPlain(n).slice(0, 300);
    if (SHELL) {
      if (!NFEAT) { failed++; continue; }
      try {
        await inv('note_put', { note: n });
      } catch (e) {
        failed++;
        continue;
      }
    }
    if (i >= 0) { undo.push([n.id, NOTES[i]]); NOTES[i] = n; updated++; }
    else { undo.push([n.id, null]); NOTES.unshift(n); added++; }
  }
  if (!SHELL && (added || updated) && !nLocalNow()) {
    // Nothing of the import reached storage: take it back rather than show notes that will be lost.
    for (const [id, old] of undo.reverse()) {
      const i = NOTES.findIndex((m) => m.id === id);
      if (old) NOTES[i] = old; else if (i >= 0) NOTES.splice(i, 1);
    }
    failed += added + updated;
    added = 0;
    updated = 0;
  }
  nRender();
  toast(userText(added) + ' catatan ditambahkan, ' + userText(updated) + ' diperbarui' + (failed ? ', ' + userText(failed) + ' gagal' : ''), 3500);
}
