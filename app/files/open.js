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
    // The slides' budgets (nesting, elements, attributes) are counted off the page's thread first.
    await readerRun('zipXml', { bytes: new Uint8Array(await f.arrayBuffer()) });
    guardOpen(prog);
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

async function openFileObj(f) {
  const name = String(f && f.name ? f.name : '');
  const to = openTarget(name);
  if (!to) {
    toast('Format belum didukung: ' + userText(name));
    return null;
  }
  // A file is read off the page's thread where it can be, with its progress shown after a second
  // and a way to stop it; the readers check the open before they show anything.
  const prog = to === 'project' ? null : readerProgress(name);
  READER_PROG = prog;
  try {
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
    markClean(to);
    guardOpen(prog);
    return to;
  } catch (e) {
    if (e && e.cancelled) {
      toast('Pembukaan dibatalkan: ' + userText(name));
      return null;
    }
    openFailed(name, e);
    return null;
  } finally {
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
async function openShellPath(path, name) {
  try {
    const bytes = await inv('read_open_file', { path });
    const a = await openFileObj(new File([bytes], name));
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
  if (onHome()) return;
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
