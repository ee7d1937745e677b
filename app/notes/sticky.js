// The sticky-note page: what runs in a sticky-note window instead of the office page. One note in a
// small frameless editor with its own title strip (drags the window), colour swatches, an
// always-on-top switch, a resize grip and buttons for a new sticky note, the notes tool and closing.

const STK_BTNS = [
  ['new', 'Catatan tempel baru', 'plus'],
  ['col', 'Warna', 'dot'],
  ['top', 'Selalu di atas', 'pin'],
  ['open', 'Buka di Catatan', 'open'],
  ['x', 'Tutup catatan tempel (catatan tetap tersimpan)', 'close'],
];
let stkClosing = false;
let stkTitleShown = null;

const stkNote = () => nFind(STICKY_ID);
const stkColor = (n) => (n && n.color !== 'white' && NCOL.includes(n.color) ? n.color : 'yellow');

function stkBuild() {
  const root = document.createElement('div');
  root.id = 'stk';
  root.innerHTML = '<div class="sh"><span class="stt"></span>'
    + STK_BTNS.map(([k, t, ic]) => `<button type="button" data-s="${k}" title="${esc(t)}" aria-label="${esc(t)}">${nIc(ic)}</button>`).join('')
    + '</div><div class="sw" hidden>'
    + NCOL.map((c, i) => `<button type="button" class="nc-${c}" data-c="${c}" title="${esc(NCOLN[i])}" aria-label="${esc(NCOLN[i])}"></button>`).join('')
    + '</div><div class="ned" contenteditable="true" spellcheck="false" data-ph="Tulis catatan…"></div>'
    + '<div class="sgrip" title="Ubah ukuran"></div>';
  document.body.appendChild(root);
  return root;
}

function stkPh(ed) {
  ed.classList.toggle('ph', !ed.textContent.trim() && !ed.querySelector('img, hr, li'));
}

// The window operations through the bridge; a failure changes nothing on the page.
function stkWin(op, ...args) {
  const w = shellWin();
  if (!w || typeof w[op] !== 'function') return Promise.resolve(null);
  try {
    return Promise.resolve(w[op](...args)).catch((e) => { console.error('sticky: ' + op, e); return null; });
  } catch (e) {
    console.error('sticky: ' + op, e);
    return Promise.resolve(null);
  }
}

// Closes this sticky window through the shell (the note keeps its text); when the shell cannot,
// the window ends itself and the shell records its end.
async function stkClose() {
  if (stkClosing) return;
  stkClosing = true;
  try {
    await inv('sticky_close', { id: STICKY_ID });
  } catch (e) {
    console.error('sticky: close', e);
    stkWin('destroy');
  }
}

async function stkNew() {
  const cur = stkNote();
  const n = noteSan({ id: nId(), color: cur ? cur.color : 'yellow', st: { open: true, top: true } });
  NOTES.unshift(n);
  await notePut(n);
  try { await inv('sticky_open', { id: n.id }); } catch (e) { console.error('sticky: open', e); }
}

function stkTop() {
  const n = stkNote();
  if (!n) return;
  const on = !(n.st && n.st.top !== false);
  n.st = Object.assign({}, n.st || {}, { top: on });
  stkWin('setAlwaysOnTop', on);
  noteSoon(n);
  stkApply();
}

async function stkAct(k, btn) {
  const sw = $('#stk .sw');
  if (k === 'col') {
    sw.hidden = !sw.hidden;
    btn.classList.toggle('on', !sw.hidden);
    return;
  }
  if (k === 'top') return stkTop();
  if (k === 'new') return stkNew();
  await nFlush();
  if (k === 'x') return stkClose();
  if (k === 'open') {
    try { await inv('note_show', { id: STICKY_ID }); } catch (e) { console.error('sticky: show', e); }
  }
  return undefined;
}

function stkWire(root) {
  const strip = root.querySelector('.sh');
  const ed = root.querySelector('.ned');
  strip.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || (e.target.closest && e.target.closest('button'))) return;
    e.preventDefault();
    stkWin('startDragging');
  });
  root.querySelector('.sgrip').addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    stkWin('startResizeDragging');
  });
  strip.addEventListener('click', (e) => {
    const b = e.target.closest && e.target.closest('button[data-s]');
    if (b) Promise.resolve(stkAct(b.getAttribute('data-s'), b)).catch((err) => console.error(err));
  });
  root.querySelector('.sw').addEventListener('click', (e) => {
    const b = e.target.closest && e.target.closest('button[data-c]');
    const n = stkNote();
    if (!b || !n) return;
    n.color = b.getAttribute('data-c');
    noteSoon(n);
    stkApply();
    root.querySelector('.sw').hidden = true;
    root.querySelector('[data-s=col]').classList.remove('on');
    ed.focus();
  });
  nBindEditor(ed, stkNote, (n) => {
    noteSoon(n);
    stkPh(ed);
    stkApply();
  });
  ed.addEventListener('input', () => stkPh(ed));
  window.addEventListener('blur', () => { nFlush(); });
  // Closed by the window manager (or at Quit): the last keystrokes are written before the window goes.
  const w = shellWin();
  if (w && typeof w.onCloseRequested === 'function') {
    document.addEventListener('keydown', () => { stkLastKey = performance.now(); }, true);
    Promise.resolve(w.onCloseRequested(async () => {
      await stkKeysSettled();
      try { await nFlush(); } catch (e) { console.error(e); }
    })).catch(() => {});
  }
}

// Keys typed just before a close may still be on their way to the page (the engine hands them over one
// at a time): the close waits until the keyboard has been still for a moment, at most 1.5 s.
let stkLastKey = 0;
async function stkKeysSettled() {
  const end = performance.now() + 1500;
  do await new Promise((r) => setTimeout(r, 150));
  while (performance.now() - stkLastKey < 150 && performance.now() < end);
}

function stkCaretEnd(ed) {
  ed.focus({ preventScroll: true });
  const r = document.createRange();
  r.selectNodeContents(ed);
  r.collapse(false);
  const s = getSelection();
  s.removeAllRanges();
  s.addRange(r);
}

// Shows the note as it is now; a note gone or moved to the trash closes the window.
function stkApply(id) {
  if (id !== undefined && id !== null && id !== STICKY_ID) return;
  const root = $('#stk');
  if (!root) return;
  const n = stkNote();
  if (!n || n.del) {
    if (!NLOADERR) stkClose();
    return;
  }
  document.body.className = 'sticky nc-' + stkColor(n);
  const title = nTitle(n);
  root.querySelector('.stt').textContent = title;
  root.querySelector('[data-s=top]').classList.toggle('on', !(n.st && n.st.top === false));
  const ed = root.querySelector('.ned');
  if (document.activeElement !== ed && ed.innerHTML !== n.html) ed.innerHTML = n.html;
  stkPh(ed);
  const shown = (title || trS('Catatan tempel')) + ' · Dovira';
  if (shown !== stkTitleShown) {
    stkTitleShown = shown;
    stkWin('setTitle', shown);
  }
}

async function stickyInit() {
  document.body.classList.add('sticky');
  // The sticky-note page has no work state at all; the office page's is never saved from here.
  if (typeof persistBlocked !== 'undefined') persistBlocked = true;
  initReady();
  if (SHELL) Promise.resolve(inv('bundle_ok')).catch(() => {});
  try {
    const info = await inv('app_info');
    NFEAT = !!(info && Array.isArray(info.features) && info.features.includes('notes'));
  } catch (e) {
    NFEAT = false;
  }
  await notesReady();
  notesListen();
  // Every text of the window is made from here on, in the stored interface language; later switches in
  // other windows arrive through web storage.
  if (typeof setLang === 'function') setLang(LANG, { follow: true });
  const root = stkBuild();
  stkWire(root);
  if (NLOADERR) toast(nLoadFailMsg(), 5000);
  stkApply();
  setTimeout(() => stkCaretEnd(root.querySelector('.ned')), 80);
}
