// Several documents per app as file tabs: opening, stashing and switching tabs, the guard before
// unsaved work is left, and closing one item, one tab or the whole window.

function dropTabId(a, id) {
  const i = OPEN[a].indexOf(id);
  if (i >= 0) OPEN[a].splice(i, 1);
  delete TABS[id];
}

// The shown document's text head, read from the page: cheaper than copying the whole markup of a
// long document on every redraw of the tabs.
function docHeadText(max = 200) {
  const pg = $('#page');
  if (!pg) return '';
  const parts = [];
  let n = 0;
  const w = document.createTreeWalker(pg, NodeFilter.SHOW_TEXT);
  for (let t = w.nextNode(); t && n < max; t = w.nextNode()) {
    parts.push(t.data);
    n += t.data.length;
  }
  return parts.join(' ').replace(/\s+/g, ' ').trim();
}

function shownBlank(a) {
  if (a !== 'doc') return isBlank(a, S[a]);
  const pg = $('#page');
  return !docHeadText(1) && !(pg && pg.querySelector('img, table, hr'));
}

function tabUnsaved(a, id) {
  if (id === CUR[a]) return !!UNSAVED[a] && !shownBlank(a);
  return !!(TABS[id] && TABS[id].unsaved);
}

function tabTitle(a, id) {
  if (id !== CUR[a]) return itemTitle(a, TABS[id] ? TABS[id].data : null);
  const d = S[a];
  if (a === 'doc' && !(d && d.title && String(d.title).trim())) {
    const t = docHeadText(120).slice(0, 60).trim();
    return t || APPNAME.doc + ' tanpa judul';
  }
  return itemTitle(a, d);
}

function stashTab(a) {
  commitEdits();
  syncRecent();
  const id = CUR[a];
  if (id === null) return;
  if (a === 'sheet' && typeof histClose === 'function') histClose();
  TABS[id] = {
    data: S[a],
    unsaved: !!UNSAVED[a],
    orig: ORIG[a],
    h: a === 'doc' ? null : H[a],
    view: a === 'sheet' ? { A: { r: A.r, c: A.c }, SEL: Object.assign({}, SEL) } : null,
  };
  if (!OPEN[a].includes(id)) OPEN[a].push(id);
}

// Makes room for new content in app a: a blank, unchanged page gives up its tab, other work goes
// to the background. App a then shows no item.
function newTabFor(a) {
  const id = CUR[a];
  if (id === null) return;
  if (!UNSAVED[a] && shownBlank(a)) dropTabId(a, id);
  else stashTab(a);
  CUR[a] = null;
}

// Loads a background tab's record as the shown item (the caller has stashed or closed the old one).
function loadTab(a, id, rec) {
  CUR[a] = id;
  if (!OPEN[a].includes(id)) OPEN[a].push(id);
  applyApp(a, rec.data, rec.view);
  UNSAVED[a] = !!rec.unsaved;
  ORIG[a] = rec.orig === undefined ? null : rec.orig;
  if (a !== 'doc' && rec.h) H[a] = rec.h;
  DIRTY[a] = false;
}

// A copy of an item's data that the editor may change without touching the original. A document's
// markup is one text, which no one changes in place: it is shared, not copied through JSON (that
// held the window for a tenth of a second on a document of 40,000 paragraphs, twice per restore).
function itemCopy(a, d) {
  if (a === 'doc' && d && typeof d === 'object') return Object.assign({}, d, d.ps ? { ps: clone(d.ps) } : {});
  return clone(d);
}

// The record of a tab: its stash, or (should it be missing) the recent item of that id.
function takeTab(a, id) {
  const rec = TABS[id];
  delete TABS[id];
  if (rec) return rec;
  const it = RECENT.find((x) => x.id === id && x.app === a);
  return it ? { data: itemCopy(a, it.data), unsaved: false, orig: itemCopy(a, it.data), h: null, view: null } : null;
}

function switchTab(a, id) {
  if (CUR[a] !== id && (typeof docLoadRefuse === 'function' && docLoadRefuse())) return;
  if (CUR[a] === id) {
    setApp(a);
    return;
  }
  commitEdits();
  const rec = takeTab(a, id);
  if (!rec) {
    dropTabId(a, id);
    renderFtabs();
    return;
  }
  if (CUR[a] !== null) stashTab(a);
  loadTab(a, id, rec);
  setApp(a);
}

function focusApp(a) {
  if (S.app !== a || onHome() || document.querySelector('.ov')) return;
  if (a === 'doc') {
    const pg = $('#page');
    if (pg) pg.focus();
  } else if (a === 'sheet') {
    const w = $('#gridwrap');
    if (w) w.focus({ preventScroll: true });
  } else if (a === 'deck') {
    // The slide editor takes its keys at the document: the text being edited gets them back, else the
    // slide itself (so a key never presses the control that ran the command again).
    const edit = $('#stage .editing [contenteditable=true]');
    const st = $('#stage');
    if (edit) edit.focus({ preventScroll: true });
    else if (st) {
      if (!st.hasAttribute('tabindex')) st.tabIndex = -1;
      st.focus({ preventScroll: true });
    }
  }
}

// Opens a recent item in app a, or a blank page when item is null.
function openItem(a, item) {
  if (typeof docLoadRefuse === 'function' && docLoadRefuse()) return;
  commitEdits();
  if (item && (CUR[a] === item.id || OPEN[a].includes(item.id))) {
    switchTab(a, item.id);
    return;
  }
  if (!item) {
    const spare = OPEN[a].find((id) => id !== CUR[a] && TABS[id] && !TABS[id].unsaved && isBlank(a, TABS[id].data));
    const shownSpare = CUR[a] !== null && !UNSAVED[a] && shownBlank(a);
    if (spare && !shownSpare) {
      switchTab(a, spare);
      return;
    }
  }
  syncRecent();
  newTabFor(a);
  const id = item ? item.id : uid();
  CUR[a] = id;
  if (!OPEN[a].includes(id)) OPEN[a].push(id);
  DIRTY[a] = false;
  UNSAVED[a] = false;
  ORIG[a] = item ? itemCopy(a, item.data) : null;
  applyApp(a, item ? itemCopy(a, item.data) : blankOf(a));
  setApp(a);
  // Focus at once so keys typed right after the click land in the new page or the item just opened
  // (a long document takes them while the rest of it goes in); for a new page again once the view
  // has settled, unless the keys are still in it (a cell being typed into keeps them).
  focusApp(a);
  if (!item) {
    // A menu the user has opened by then (Alt with a letter, F10) keeps them too.
    setTimeout(() => {
      const at = document.activeElement;
      if (!(at && at.closest && (at.closest('#app-' + a) || at.closest('.menu') || at.classList.contains('mb')))) focusApp(a);
    }, 50);
  }
}

// App a shows a blank item (or `data`), with nothing changed and nothing to compare with.
function showBlankItem(a, data) {
  DIRTY[a] = false;
  UNSAVED[a] = false;
  ORIG[a] = null;
  applyApp(a, data || blankOf(a));
}

// A new item whose content the caller fills in (a file being opened), or that shows `data` at once
// (drawing a blank workbook first and then the opened one cost a whole grid's drawing more).
// A file that already has an item (REOPEN) is read into that item, in its place among the tabs.
function startItem(a, data) {
  commitEdits();
  syncRecent();
  const into = typeof REOPEN === 'object' && REOPEN && REOPEN.a === a ? REOPEN.id : null;
  if (into !== null && CUR[a] === into) {
    showBlankItem(a, data);
    ftabsSoon();
    return;
  }
  newTabFor(a);
  if (into !== null) {
    delete TABS[into];
    CUR[a] = into;
    if (!OPEN[a].includes(into)) OPEN[a].push(into);
  } else {
    CUR[a] = uid();
    OPEN[a].push(CUR[a]);
  }
  showBlankItem(a, data);
  ftabsSoon();
}

const ftabsSoon = oncePerFrame(() => renderFtabs());

function renderFtabs() {
  const el = $('#ftabs');
  if (!el || onHome()) return;
  const a = S.app;
  if (!OPEN[a]) return;
  const x = '<svg class="i" viewBox="0 0 24 24" aria-hidden="true"><path d="M7 7l10 10M17 7L7 17"/></svg>';
  const html = OPEN[a].map((id) => {
    const on = id === CUR[a];
    const title = tabTitle(a, id);
    const t = esc(title);
    const dot = tabUnsaved(a, id) ? '<i class="dot" title="Belum disimpan"></i>' : '';
    // A title the page made up for work without one (class dt) is interface text; any other is the user's.
    const dt = isBlankTitle(a, title) ? ' dt' : '';
    return `<div class="ft${on ? ' on' : ''}${dt}" role="tab" tabindex="0" aria-selected="${on}" data-id="${esc(id)}" title="${t}">`
      + `${dot}<span${dt ? ' class="dt"' : ''}>${t}</span><button type="button" data-x title="Tutup" aria-label="Tutup">${x}</button></div>`;
  });
  html.push('<button type="button" class="fadd" title="Baru" aria-label="Baru">+</button>');
  const text = html.join('');
  // Called after every edit (the unsaved dot): the strip is only rebuilt when it looks different,
  // and brought to the current tab only when the current tab or the set of tabs changed, since
  // scrolling it into view lays out the whole page first.
  if (text === ftabsText.text && el === ftabsText.el) return;
  const where = a + '|' + CUR[a] + '|' + OPEN[a].join('|');
  el.innerHTML = text;
  const moved = where !== ftabsText.where;
  ftabsText = { el, text, where };
  const on = el.querySelector('.ft.on');
  // Brought into view in the next frame, which lays the page out anyway: scrolling here laid out
  // then and there the whole app just shown (an opened large deck's editor held the window 170 ms
  // in that task in WebKitGTK on a busy machine, on top of the open's own work).
  if (moved && on && on.scrollIntoView) {
    requestAnimationFrame(() => {
      if (on.isConnected && on.classList.contains('on')) on.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    });
  }
}
let ftabsText = { el: null, text: null, where: null };

function discardWork(a) {
  const id = CUR[a];
  if (id !== null) {
    dropTabId(a, id);
    const i = RECENT.findIndex((x) => x.id === id);
    if (ORIG[a]) {
      const data = clone(ORIG[a]);
      if (i >= 0) {
        RECENT[i].data = data;
        RECENT[i].title = itemTitle(a, data);
      } else {
        // Emptied before the change was refused: the content as last opened comes back to the list.
        RECENT.push({ id, app: a, title: itemTitle(a, data), at: Date.now(), data });
        DROP.delete(id);
      }
      TOUCH.add(id);
    } else {
      if (i >= 0) RECENT.splice(i, 1);
      TOUCH.delete(id);
      DROP.add(id);
    }
  }
  CUR[a] = null;
  claimNow();
  showBlankItem(a);
}

// Asks before app a's unsaved work is left: "none", "saved", "discarded", or false (cancelled).
async function guardUnsaved(a) {
  commitEdits();
  if (a === 'doc' && typeof syncDoc === 'function') syncDoc();
  if (!UNSAVED[a] || CUR[a] === null || isBlank(a, S[a])) return 'none';
  if (onHome() || S.app !== a) setApp(a);
  const r = await dialog({
    title: 'Simpan perubahan?',
    body: '<p><b class="usr">' + esc(itemTitle(a, S[a])) + '</b></p><p>Perubahan belum disimpan ke berkas. Simpan dulu?</p>',
    ok: 'Simpan',
    cancel: 'Batal',
    extra: { label: 'Jangan simpan', danger: true },
  });
  if (!r) return false;
  if (r.r === 'extra') {
    discardWork(a);
    persist();
    return 'discarded';
  }
  let saved = false;
  try {
    saved = await saveNow(a);
  } catch (e) {
    console.error(e);
    saved = false;
  }
  return saved === true && !UNSAVED[a] ? 'saved' : false;
}

let closing = false;
// Closes the item on screen (Ctrl+W); the next tab, or the home view, takes its place.
async function closeWork() {
  if (onHome() || closing || (typeof docLoadRefuse === 'function' && docLoadRefuse())) return;
  closing = true;
  try {
    const a = S.app;
    const id = CUR[a];
    if (id === null) {
      showHome();
      return;
    }
    const pos = OPEN[a].indexOf(id);
    const g = await guardUnsaved(a);
    if (g === false) return;
    if (g !== 'discarded' && CUR[a] === id) {
      syncRecent();
      TOUCH.add(id);
      CUR[a] = null;
      showBlankItem(a);
    }
    dropTabId(a, id);
    const list = OPEN[a];
    const next = pos >= 0 && pos < list.length ? list[pos] : list[list.length - 1];
    const rec = next === undefined ? null : takeTab(a, next);
    if (rec) {
      loadTab(a, next, rec);
      setApp(a);
    } else {
      if (next !== undefined) dropTabId(a, next);
      claimNow();
      showHome();
    }
  } finally {
    closing = false;
  }
}

function closeTab(a, id) {
  if (CUR[a] !== id) switchTab(a, id);
  return closeWork();
}

// Before the window closes: every unsaved tab of every app is offered for saving.
async function confirmClose() {
  if (typeof docLoadRefuse === 'function' && docLoadRefuse()) return false;
  for (const a of APPS) {
    const ids = OPEN[a].slice();
    if (CUR[a] !== null && !ids.includes(CUR[a])) ids.unshift(CUR[a]);
    for (const id of ids) {
      if (!tabUnsaved(a, id)) continue;
      if (CUR[a] !== id) switchTab(a, id);
      if ((await guardUnsaved(a)) === false) return false;
    }
  }
  return true;
}

function wireFtabs() {
  const el = $('#ftabs');
  if (!el) return;
  el.addEventListener('click', (e) => {
    const a = S.app;
    if (e.target.closest('.fadd')) { openItem(a, null); return; }
    const ft = e.target.closest('.ft');
    if (!ft) return;
    const id = ft.dataset.id;
    if (e.target.closest('[data-x]')) closeTab(a, id);
    else {
      switchTab(a, id);
      // The strip is drawn again for the new tab, so the clicked tab no longer holds the focus:
      // the keys go to the item now shown, as they do after opening one.
      focusApp(S.app);
    }
  });
  el.addEventListener('keydown', (e) => {
    const ft = e.target.closest && e.target.closest('.ft');
    if (ft && e.target === ft && (e.key === 'Enter' || e.key === ' ')) {
      e.preventDefault();
      switchTab(S.app, ft.dataset.id);
      focusApp(S.app);
    }
  });
  // The middle button closes a tab; its press would otherwise start scrolling.
  el.addEventListener('mousedown', (e) => { if (e.button === 1) e.preventDefault(); });
  el.addEventListener('auxclick', (e) => {
    if (e.button !== 1) return;
    const ft = e.target.closest('.ft');
    if (!ft) return;
    e.preventDefault();
    closeTab(S.app, ft.dataset.id);
  });
}
wireFtabs();
