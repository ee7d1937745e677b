// The page's start-up, in its fixed order, and the document window's close sequence.

function backupDate() {
  return new Date().toISOString().slice(0, 10);
}

async function loadWorkState() {
  let state = null;
  let error = null;
  try {
    state = await Store.load();
  } catch (e) {
    error = e;
  }
  let migrated = false;
  if (state !== null && !error) {
    try {
      if (!state || typeof state !== 'object' || Array.isArray(state)) throw new Error('Data tidak valid');
      const v = schemaOf(state);
      if (v < SCHEMA) {
        await Store.backup(JSON.stringify(state), 'v' + v + '-' + backupDate());
        migrated = true;
      }
      state = migrate(state);
    } catch (e) {
      error = e;
      state = null;
    }
  }
  return { state, error, migrated };
}

// Stored files that did not read whole were copied aside by the shell before anything could
// replace them; the user learns where the copies are (once per run, in the first window to ask).
async function reportRescueCopies() {
  let r = null;
  try {
    r = await inv('rescue_copies');
  } catch (e) {
    return;
  }
  if (!r || typeof r !== 'object') return;
  const parts = [];
  if (typeof r.state === 'string') parts.push(['Daftar pekerjaan tersimpan rusak dan tidak terbaca utuh. Salinannya disimpan di:', r.state]);
  if (typeof r.notes === 'string') parts.push(['Catatan tersimpan rusak dan tidak terbaca utuh. Salinannya disimpan di:', r.notes]);
  if (!parts.length) return;
  await dialog({
    title: 'Data tersimpan rusak',
    body: parts.map(([text, path]) => '<p>' + esc(text) + '</p><p><span class="usr">' + esc(path) + '</span></p>').join(''),
    ok: 'Mengerti',
    cancel: null,
  });
}

async function init() {
  initStep('icons', () => {
    decorateStatic();
    const logo = $('.brand .logo');
    const hlogo = $('.hlogo');
    if (logo && hlogo) hlogo.src = logo.src;
  });
  if (STICKY_ID) {
    persistBlocked = true;
    // The sticky-note start-up reports readiness itself; without it there is nothing more to start.
    if (typeof stickyInit === 'function') await stickyInit();
    else initReady();
    return;
  }

  for (const a of ['doc', 'sheet', 'deck']) {
    initStep('blank ' + a, () => {
      if (typeof applyApp === 'function' && typeof blankOf === 'function') applyApp(a, blankOf(a));
      else S[a] = sanitizeState({})[a];
    });
  }

  if (SHELL) {
    try {
      const info = await inv('app_info');
      FEATURES = info && Array.isArray(info.features) ? info.features.filter((f) => typeof f === 'string') : [];
    } catch (e) {
      FEATURES = [];
    }
    MULTI = FEATURES.includes('multiwin');
    OPENDOC = FEATURES.includes('opendoc');
    MOBILE = FEATURES.includes('mobile');
    RAWSAVE = FEATURES.includes('rawsave');
    document.body.classList.toggle('mobile', MOBILE);
    // A reloaded window holds nothing yet; the shell still lists what its former page held.
    claimNow();
  }

  const { state, error, migrated } = await loadWorkState();
  stateReady = true;
  if (state) {
    RECENT = initStep('recent', () => readRecent(state)) || [];
    if (migrated) {
      // The upgraded items exist only here until written: with several windows the shell rebuilds
      // the stored list from deltas, so each one must travel with the first delta.
      for (const it of RECENT) TOUCH.add(it.id);
      persist();
    }
  } else if (error) {
    persistBlocked = true;
    setAutoSaveStatus('off');
    const msg = errText(error);
    dialog({
      title: 'Data tersimpan tidak bisa dibuka',
      body: '<p>' + esc(msg) + '</p><p>Data lama tidak diubah. Penyimpanan otomatis dimatikan sementara agar data lama tidak tertimpa.</p>',
      ok: 'Mengerti',
      cancel: null,
    });
  }

  if (SHELL) reportRescueCopies().catch((e) => console.error(e));

  S.app = 'doc';
  document.body.classList.add('onhome');
  initStep('home', () => {
    const st = $('#stL');
    if (st) st.textContent = 'Beranda';
    if (typeof renderHome === 'function') renderHome();
  });
  initStep('language', () => {
    if (typeof setLang === 'function' && typeof LANG !== 'undefined') setLang(LANG);
  });
  initStep('paragraphs', () => document.execCommand('defaultParagraphSeparator', false, 'p'));
  window.addEventListener('resize', debounce(() => {
    initStep('resize', () => {
      if (S.app === 'sheet' && typeof renderSel === 'function') renderSel();
      if (S.app === 'deck') {
        if (typeof fitStage === 'function') fitStage();
        if (typeof renderThumbs === 'function') renderThumbs();
      }
    });
  }, 150));

  initReady();

  if (typeof notesBoot === 'function') {
    initStep('notes', () => Promise.resolve(notesBoot()).catch((e) => console.error('notes start-up', e)));
  }
  if (SHELL) {
    initStep('updates', () => {
      if (typeof Dovira === 'object' && Dovira && typeof Dovira.afterInit === 'function') {
        Promise.resolve(Dovira.afterInit()).catch((e) => console.error(e));
      }
    });
    initStep('handed files', () => {
      if (typeof openSystemFiles === 'function') Promise.resolve(openSystemFiles()).catch((e) => console.error(e));
    });
    window.addEventListener('focus', () => { if (itemsOnHome()) refreshRecent(); });
  }
}

function notesOn() {
  return typeof NFEAT !== 'undefined' ? !!NFEAT : FEATURES.includes('notes');
}

// At a close the shell is asked itself when the page has not heard its features yet: a window closed
// while the page was still starting must not end the reminders that lie ahead.
async function notesOnAtClose() {
  if (notesOn() || !SHELL) return notesOn();
  try {
    const info = await inv('app_info');
    return !!(info && Array.isArray(info.features) && info.features.includes('notes'));
  } catch (e) {
    return false;
  }
}

// The close request of a document window: ask about unsaved tabs, write everything, then either
// stay in the tray (hidden) or let the window close.
async function onCloseRequest(ev) {
  const win = shellWin();
  if (itemsAnyUnsaved() && win) {
    try { await win.show(); } catch (e) { /* best effort */ }
  }
  let ok = true;
  if (typeof confirmClose === 'function') {
    try { ok = await confirmClose(); } catch (e) { ok = true; }
  }
  if (ok === false) {
    ev.preventDefault();
    try { await inv('quit_cancel'); } catch (e) { /* best effort */ }
    return;
  }
  try { if (typeof nFlush === 'function') await nFlush(); } catch (e) { console.error(e); }
  try { await persist(); } catch (e) { console.error(e); }
  try { while (saving) await saving; } catch (e) { console.error(e); }
  if (await notesOnAtClose()) {
    let keep = false;
    try { keep = (await inv('keep_running')) === true; } catch (e) { keep = false; }
    if (keep) {
      ev.preventDefault();
      if (document.body.classList.contains('onnotes')) {
        initStep('leave notes', () => {
          if (typeof showHome === 'function') showHome();
          else { document.body.classList.remove('onnotes'); document.body.classList.add('onhome'); }
        });
      }
      try { if (win) await win.hide(); } catch (e) { /* best effort */ }
    }
  }
}

function installCloseHandler() {
  if (STICKY_ID) return;
  const win = shellWin();
  if (!win || typeof win.onCloseRequested !== 'function') return;
  try {
    Promise.resolve(win.onCloseRequested(onCloseRequest)).catch(() => {});
  } catch (e) { /* no close hook: the window closes plainly */ }
}

window.addEventListener('beforeunload', (e) => {
  persist(true);
  if (!SHELL && itemsAnyUnsaved(false)) {
    e.preventDefault();
    e.returnValue = '';
  }
});

// Starts once the whole joined script has run, so names declared by later files are ready.
queueMicrotask(() => {
  installCloseHandler();
  init().catch((e) => console.error('start-up failed', e));
});
