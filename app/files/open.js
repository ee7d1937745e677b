// Opening files: the open button (the shell's native dialog or the browser's picker), the files the
// shell hands this window, the opener that sends a file to its app, and the header's file buttons
// and "⋯" menu.

const ACCEPT = {
  doc: '.docx,.doc,.html,.htm,.txt,.md',
  sheet: '.xlsx,.xls,.xlsm,.ods,.csv',
  deck: '.pptx',
  all: '.docx,.doc,.html,.htm,.txt,.md,.xlsx,.xls,.xlsm,.ods,.csv,.pptx,.json',
};
const ACCLBL = { doc: 'Dokumen', sheet: 'Lembar kerja', deck: 'Presentasi', all: 'Berkas Dovira' };

// The app that opens a file name; 'project' for a project file, null when none does.
function openTarget(name) {
  const low = String(name).toLowerCase();
  if (low.endsWith('.json')) return 'project';
  if (/\.(xlsx|xls|ods|csv|xlsm)$/.test(low)) return 'sheet';
  if (/\.(docx|doc|html|htm|txt|md|markdown)$/.test(low)) return 'doc';
  if (low.endsWith('.pptx')) return 'deck';
  return null;
}

function openFailed(name, e) {
  if (e) console.error(e);
  // A refusal with its own reason (a package over its limits) says why.
  const why = e && typeof e.userMsg === 'string' ? ' (' + msgPart(e.userMsg) + ')' : '';
  toast('Berkas tidak bisa dibuka: ' + userText(name) + why, why ? 6000 : 4000);
}

// Reads a file into its app; the opener below calls it.
async function openInApp(to, f, name, prog) {
  if (to === 'sheet') {
    await openSheetFile(f);
  } else if (to === 'deck') {
    if (typeof openPptx !== 'function') return notYet('Membuka presentasi') || null;
    // Read, counted and converted off the page's thread (openPptx).
    await openPptx(f);
  } else {
    if (/\.doc$/i.test(name) && typeof readDoc !== 'function') return notYet('Membuka berkas .doc') || null;
    await openDocFile(f);
    // The editor's pending change would mark the file just read as edited: it is not.
    if (typeof docTimer !== 'undefined') clearTimeout(docTimer);
    docStatus();
    persistLater();
  }
  return to;
}

// Which file an item stands for: the path it saves to, else the file it was opened from. In the
// shell that is a path (compared by its components); in a browser the picked file's name, size and
// modification time, the most a web page learns of a file.
function pathKey(p) {
  const s = String(p);
  if (!s.startsWith('/')) return s;
  return '/' + s.split('/').filter((x) => x && x !== '.').join('/');
}

function pickedKey(f) {
  const n = Number(f && f.size);
  const t = Number(f && f.lastModified);
  return 'pick:' + String(f && f.name ? f.name : '') + ':' + (Number.isFinite(n) ? n : '') + ':' + (Number.isFinite(t) ? t : '');
}

function itemFileKey(d) {
  if (!d || typeof d !== 'object') return '';
  if (typeof d.file === 'string' && d.file) return pathKey(d.file);
  return typeof d.src === 'string' ? d.src : '';
}

// The item of app a that already stands for the file: the one shown, a background tab, or an entry
// of the recent list (newest first).
function fileItem(a, key) {
  if (!key) return null;
  if (CUR[a] !== null && itemFileKey(S[a]) === key) return CUR[a];
  for (const id of OPEN[a]) {
    if (id !== CUR[a] && TABS[id] && itemFileKey(TABS[id].data) === key) return id;
  }
  const it = RECENT.find((x) => x.app === a && itemFileKey(x.data) === key);
  return it ? it.id : null;
}

// Set while a file is read into an item that already stands for it; startItem takes it.
let REOPEN = null;

// A file that already has an item goes to that item: 'reload' reads the file into it, 'keep' shows
// it as it is (the user kept changes not yet saved), 'away' means another window holds it.
async function reopenChoice(a, id) {
  const here = CUR[a] === id || OPEN[a].includes(id);
  if (!here) {
    const owner = typeof itemOwner === 'function' ? await itemOwner(id) : null;
    if (owner) {
      try { await inv('focus_window', { label: owner }); } catch (e) { /* the other window stays where it is */ }
      return 'away';
    }
    return 'reload';
  }
  if (!tabUnsaved(a, id)) return 'reload';
  switchTab(a, id);
  const r = await dialog({
    title: 'Berkas ini sudah terbuka',
    body: '<p><b class="usr">' + esc(tabTitle(a, id)) + '</b></p><p>Ada perubahan yang belum disimpan. Muat ulang isinya dari berkas dan buang perubahan itu?</p>',
    ok: 'Muat ulang dari berkas',
    danger: true,
    cancel: 'Pertahankan perubahan',
  });
  return r && r.r === 'ok' ? 'reload' : 'keep';
}

// What an item held before a failed read replaced it.
function reopenSnapshot(a, id) {
  if (CUR[a] === id) {
    if (a === 'doc' && typeof syncDoc === 'function') syncDoc();
    return { data: clone(S[a]), unsaved: !!UNSAVED[a], orig: ORIG[a] };
  }
  if (TABS[id]) return { data: clone(TABS[id].data), unsaved: !!TABS[id].unsaved, orig: TABS[id].orig };
  const it = RECENT.find((x) => x.id === id);
  return it ? { data: clone(it.data), unsaved: false, orig: clone(it.data) } : null;
}

function reopenRestore(a, id, snap) {
  if (!snap || CUR[a] !== id) return;
  applyApp(a, snap.data);
  UNSAVED[a] = snap.unsaved;
  ORIG[a] = snap.orig === undefined ? null : snap.orig;
  DIRTY[a] = false;
  setApp(a);
}

// f: the file; path: where the shell read it from (none in a browser).
async function openFileObj(f, path) {
  const name = String(f && f.name ? f.name : '');
  const to = openTarget(name);
  if (typeof docLoadRefuse === 'function' && docLoadRefuse()) return null;
  if (!to) {
    toast('Format belum didukung: ' + userText(name));
    return null;
  }
  const key = to === 'project' ? '' : path ? pathKey(path) : pickedKey(f);
  let into = null;
  let snap = null;
  let prog = null;
  try {
    if (key) {
      into = fileItem(to, key);
      if (into !== null) {
        const how = await reopenChoice(to, into);
        if (how === 'away') return null;
        if (how === 'keep') return to;
        snap = reopenSnapshot(to, into);
        REOPEN = { a: to, id: into };
      }
    }
    // A file is read off the page's thread where it can be, with its progress shown after a second
    // and a way to stop it; the readers check the open before they show anything.
    prog = to === 'project' ? null : readerProgress(name);
    READER_PROG = prog;
    if (to === 'project') {
      const o = JSON.parse(await f.text());
      // Refused before the question: there is nothing to confirm.
      if (!isProject(o)) throw new Error('bukan proyek');
      if (!(await confirmReplace(name))) return null;
      const filled = loadProject(o);
      toast('Proyek dibuka');
      persistSoon();
      // Only the apps the project filled hold what the file holds.
      for (const a of filled) markClean(a);
      return null;
    }
    const work = openInApp(to, f, name, prog);
    // A cancelled open answers at once; what it still runs stops before it shows anything.
    work.catch(() => {});
    const got = await Promise.race([work, prog.stopped]);
    if (prog.cancelled()) throw readerCancelled();
    if (got !== to) return got;
    if (S[to] && typeof S[to] === 'object') S[to].src = key;
    markClean(to);
    // Typed into while it was being put in: changed by the user, not by its loading.
    if (to === 'doc' && typeof docLoadTyped === 'function' && docLoadTyped()) docChanged();
    guardOpen(prog);
    if (into !== null) {
      // The item was brought up to date: it is the newest work.
      const it = RECENT.find((x) => x.id === into);
      if (it) it.at = Date.now();
      TOUCH.add(into);
      persistLater();
    }
    return to;
  } catch (e) {
    if (into !== null && REOPEN) reopenRestore(to, into, snap);
    if (e && e.cancelled) {
      toast('Pembukaan dibatalkan: ' + userText(name));
      return null;
    }
    openFailed(name, e);
    return null;
  } finally {
    REOPEN = null;
    if (prog) prog.end();
    if (READER_PROG === prog) READER_PROG = null;
  }
}

function openContext() {
  return onHome() ? 'all' : S.app;
}

function openDialogLabel(ctx) {
  const name = typeof trS === 'function' ? trS(ACCLBL[ctx]) : ACCLBL[ctx];
  return name + ' (' + ACCEPT[ctx].replace(/\./g, '*.').replace(/,/g, ' ') + ')';
}

// Opens a file the shell names: read its bytes, open them, and tie the item to the path.
// The bytes the shell read of a file, as the openers take a file. A deck goes to its reader as the
// bytes themselves, handed over without a copy: made into a File, WebKitGTK copies the bytes to
// another process in the page's task (a deck of 26 MB held the window 0.7 s on a busy machine)
// and the reader then reads them back from there. Any other file is a File.
function shellFileOf(bytes, name) {
  if (openTarget(name) !== 'deck' || !(bytes instanceof Uint8Array)) return new File([bytes], name);
  return {
    name,
    size: bytes.length,
    lastModified: Date.now(),
    type: '',
    arrayBuffer: async () => (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength
      ? bytes.buffer : bytes.slice().buffer),
    text: async () => new TextDecoder().decode(bytes),
  };
}

async function openShellPath(path, name) {
  try {
    const bytes = await inv('read_open_file', { path });
    const a = await openFileObj(shellFileOf(bytes, name), path);
    if (a && itemCur(a) !== null) {
      rememberPath(a, path);
      claimNow();
      try { await inv('bind_path', { path, id: itemCur(a) }); } catch (e) { /* a lost binding only loses focus-on-reopen */ }
    }
  } catch (e) {
    openFailed(name, e);
  }
}

async function openButton() {
  closeMenu();
  const ctx = openContext();
  if (MULTI && (OPENDOC || ctx === 'sheet' || ctx === 'deck')) {
    let picked;
    try {
      picked = await inv('pick_open_file', { kind: ctx, label: openDialogLabel(ctx) });
    } catch (e) {
      console.error(e);
      toast(errText(e), 4000);
      return;
    }
    if (Array.isArray(picked) && picked.length >= 2) await openShellPath(String(picked[0]), String(picked[1]));
    focusApp(S.app);
    return;
  }
  const inp = $('#fileIn');
  if (!inp) return;
  inp.accept = ACCEPT[ctx];
  inp.value = '';
  inp.click();
}

async function openSystemFiles() {
  if (!MULTI) return;
  let list;
  try {
    list = await inv('take_open_files');
  } catch (e) {
    return;
  }
  for (const it of Array.isArray(list) ? list : []) {
    if (!Array.isArray(it) || it.length < 2) continue;
    await openShellPath(String(it[0]), String(it[1]));
  }
}

// --- header ---------------------------------------------------------------------------------------

function saveAsMenu(btn) {
  if (onHome() || (typeof docLoadRefuse === 'function' && docLoadRefuse())) return;
  commitEdits();
  const list = FORMATS[S.app] || [];
  menu(btn, [
    ...list.map((f) => ({ label: 'Simpan sebagai ' + f.label, hint: f.hint, fn: f.fn })),
    '-',
    { label: projItem.label, hint: projItem.hint, fn: projItem.fn },
  ]);
}

async function clearRecentAll() {
  const res = await dialog({
    title: 'Kosongkan daftar?',
    body: '<p>Semua pekerjaan yang tersimpan otomatis di Dovira akan dihapus. Berkas yang pernah Anda simpan dengan “Simpan sebagai” tidak terpengaruh.</p>',
    ok: 'Hapus semua',
    danger: true,
  });
  if (!res || res.r !== 'ok') return;
  RECENT = [];
  CLEAR = true;
  for (const id of Object.keys(TABS)) delete TABS[id];
  for (const a of ['doc', 'sheet', 'deck']) {
    OPEN[a].length = 0;
    CUR[a] = null;
    showBlankItem(a);
  }
  claimNow();
  showHome();
  persist();
  toast('Daftar dikosongkan');
}

function moreMenu(btn) {
  const pending = typeof Dovira === 'object' && Dovira && Dovira.pending;
  const items = [
    { label: 'Jendela baru', hint: 'Ctrl+Shift+N', fn: newWindow },
    '-',
    { label: 'Cetak / PDF', hint: 'Ctrl+P', fn: () => { commitEdits(); doPrint(); } },
    { label: 'Tampilan aplikasi', fn: themeDlg },
    { label: 'Pintasan keyboard', fn: shortcuts },
  ];
  if (SHELL) {
    items.push({ label: 'Pengaturan pembaruan', hint: pending ? '● baru' : undefined, fn: () => {
      if (typeof Dovira === 'object' && Dovira && typeof Dovira.settingsDialog === 'function') Dovira.settingsDialog();
      else notYet('Pengaturan pembaruan');
    } });
  }
  items.push({ label: 'Tentang Dovira', fn: about }, '-',
    { label: 'Kosongkan “Terakhir dikerjakan”', fn: clearRecentAll });
  menu(btn, items);
}

function wireFileButtons() {
  const on = (sel, f) => { const el = $(sel); if (el) el.addEventListener('click', f); };
  on('#bOpen', () => { openButton(); });
  on('#bQSave', () => { if (!onHome()) { commitEdits(); saveNow(); } });
  on('#bSave', (e) => saveAsMenu(e.currentTarget));
  on('#bNew', () => { if (!onHome()) openItem(S.app, null); });
  on('#bClose', () => { if (!onHome()) closeWork(); });
  on('#bMore', (e) => moreMenu(e.currentTarget));
  const inp = $('#fileIn');
  if (inp) {
    inp.addEventListener('change', async () => {
      const f = inp.files && inp.files[0];
      if (f) await openFileObj(f);
      focusApp(S.app);
    });
    inp.addEventListener('cancel', () => focusApp(S.app));
  }
}
wireFileButtons();
