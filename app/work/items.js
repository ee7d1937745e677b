// Work items: which document each app shows (CUR), its tabs (OPEN), the tabs waiting in the
// background (TABS) and the change flags; blank documents, titles and loading a document into its app.

const APPS = ['doc', 'sheet', 'deck'];
const APPNAME = { doc: 'Dokumen', sheet: 'Lembar kerja', deck: 'Presentasi' };
// The names shown in the header brand.
const APPLABEL = { doc: 'Dokumen', sheet: 'Lembar Kerja', deck: 'Presentasi' };
const ICO = {
  doc: '<svg class="i" viewBox="0 0 24 24" aria-hidden="true"><path d="M6 3h8l4 4v14H6zM14 3v4h4M9 12h6M9 16h6"/></svg>',
  sheet: '<svg class="i" viewBox="0 0 24 24" aria-hidden="true"><rect x="4" y="4" width="16" height="16" rx="1.5"/><path d="M4 10h16M4 15h16M10 4v16"/></svg>',
  deck: '<svg class="i" viewBox="0 0 24 24" aria-hidden="true"><rect x="3" y="4" width="18" height="12" rx="1.5"/><path d="M12 16v4M8 20h8"/></svg>',
};

const CUR = { doc: null, sheet: null, deck: null };
const OPEN = { doc: [], sheet: [], deck: [] };
// Ids come from stored work and may spell any object key, so the map has no prototype.
const TABS = Object.create(null);
const DIRTY = { doc: false, sheet: false, deck: false };
const UNSAVED = { doc: false, sheet: false, deck: false };
const ORIG = { doc: null, sheet: null, deck: null };

function cellShown(v) {
  if (v === null || v === undefined) return '';
  if (typeof v === 'number') return v === 0 ? '' : String(v);
  return String(v);
}

// Runs on every auto-save: the top-left corner is looked at cell by cell first, since listing the
// keys of a large sheet (which for...in does before its first step) costs as much as writing it.
function sheetBlank(d) {
  const has = (cells, k) => {
    if (!Object.prototype.hasOwnProperty.call(cells, k)) return false;
    const c = cells[k];
    const v = c && typeof c === 'object' ? c.v : c;
    return v !== '' && v !== null && v !== undefined;
  };
  for (const sh of Array.isArray(d.sheets) ? d.sheets : []) {
    if (!sh) continue;
    if (Array.isArray(sh.imgs) && sh.imgs.length) return false;
    const cells = sh.cells && typeof sh.cells === 'object' ? sh.cells : {};
    for (let r = 0; r < 8; r++) for (let c = 0; c < 8; c++) if (has(cells, CK(r, c))) return false;
  }
  for (const sh of Array.isArray(d.sheets) ? d.sheets : []) {
    if (!sh) continue;
    const cells = sh.cells && typeof sh.cells === 'object' ? sh.cells : {};
    for (const k in cells) {
      const c = cells[k];
      const v = c && typeof c === 'object' ? c.v : c;
      if (v !== '' && v !== null && v !== undefined) return false;
    }
  }
  return true;
}

// An element's text: text boxes and shapes their markup, tables their cells.
function deckElText(e) {
  if (!e) return '';
  if (e.t === 'tbl') return plain((Array.isArray(e.cells) ? e.cells : []).map((r) => (Array.isArray(r) ? r.join(' ') : '')).join(' '));
  return plain(e.html);
}

// Pictures, lines, shapes and text count as content: a slide of drawn shapes or lines alone is
// work the user made, and a blank item would leave the recent list.
function deckBlank(d) {
  const slides = Array.isArray(d.slides) ? d.slides : [];
  if (slides.length > 1) return false;
  for (const s of slides) {
    if (!s) continue;
    if (s.notes && String(s.notes).trim()) return false;
    for (const e of Array.isArray(s.els) ? s.els : []) {
      if (!e) continue;
      if (e.t === 'img' || e.t === 'line' || e.t === 'shape') return false;
      if (deckElText(e)) return false;
    }
  }
  return true;
}

// Whether markup holds text: the same answer as plain(html) not being empty, found at the first
// text, so a long document is not rewritten whole on every state write to learn that it is not blank.
function htmlHasText(html) {
  const tag = /<[^>]*>/g;
  let from = 0;
  for (;;) {
    const m = tag.exec(html);
    const end = m ? m.index : html.length;
    if (end > from && plain(html.slice(from, end))) return true;
    if (!m) return false;
    from = tag.lastIndex;
  }
}

function isBlank(a, d) {
  if (!d || typeof d !== 'object') return true;
  if (a === 'doc') {
    const html = String(d.html || '');
    return !htmlHasText(html) && !/<(img|table|hr)\b/i.test(html);
  }
  if (a === 'sheet') return sheetBlank(d);
  if (a === 'deck') return deckBlank(d);
  return true;
}

function titleCellText(c0) {
  const t = cellShown(c0 && typeof c0 === 'object' ? c0.v : c0).trim();
  if (!t || t[0] === '=' || (/^[+-]?\d+(\.\d+)?%?$/.test(t) && parseFloat(t) === 0)) return '';
  return t;
}

// The first value of the first sheet in row-then-column order that is not empty, not a numeric
// zero and not a formula. The top rows are looked up cell by cell (titles sit there); only a sheet
// with none there is scanned whole, once over its keys, since sorting a large sheet costs too much.
const TITLE_ROWS = 40;
function sheetTitleText(d) {
  const sh = Array.isArray(d.sheets) ? d.sheets[0] : null;
  const cells = sh && sh.cells && typeof sh.cells === 'object' ? sh.cells : {};
  const cols = Math.min(Number(sh && sh.cols) || 130, 1000);
  for (let r = 0; r < TITLE_ROWS; r++) {
    for (let c = 0; c < cols; c++) {
      const k = CK(r, c);
      if (!Object.prototype.hasOwnProperty.call(cells, k)) continue;
      const t = titleCellText(cells[k]);
      if (t) return t;
    }
  }
  let best = '';
  let br = Infinity;
  let bc = Infinity;
  for (const k in cells) {
    const r = CKR(k);
    const c = CKC(k);
    if (r < TITLE_ROWS || r > br || (r === br && c >= bc)) continue;
    const t = titleCellText(cells[k]);
    if (!t) continue;
    best = t;
    br = r;
    bc = c;
  }
  return best;
}

function deckTitleText(d) {
  for (const s of Array.isArray(d.slides) ? d.slides : []) {
    for (const e of (s && Array.isArray(s.els) ? s.els : [])) {
      const t = deckElText(e);
      if (t) return t;
    }
  }
  return '';
}

// Whether t is the title given to work of app a that has none of its own.
function isBlankTitle(a, t) {
  return t === (APPNAME[a] || 'Dokumen') + ' tanpa judul';
}

function itemTitle(a, d) {
  const own = d && d.title !== undefined && d.title !== null ? String(d.title).trim() : '';
  if (own) return own.slice(0, 80);
  let t = '';
  if (d && typeof d === 'object') {
    if (a === 'doc') t = typeof docKnownClean === 'function' && !docKnownClean(d) ? docHeadTitle(d.html) : plain(d.html);
    else if (a === 'sheet') t = sheetTitleText(d);
    else if (a === 'deck') t = deckTitleText(d);
  }
  t = t.slice(0, 60).trim();
  return t || (APPNAME[a] || 'Dokumen') + ' tanpa judul';
}

function sanitizeApp(a, data) {
  return sanitizeState({ [a]: data })[a];
}

function blankOf(a) {
  if (a === 'doc') return { title: '', html: '<p><br></p>' };
  if (a === 'sheet') return { title: '', sheets: [newSheet(shName(1))], active: 0 };
  return { title: '', theme: 0, cur: 0, slides: [{ bg: null, els: LAYOUTS.title.make(), notes: '' }] };
}

// The title in the page's source language; the page and its window show it in the interface
// language, again after each language change (retitle).
let titleSource = '';
function setTitle(t) {
  titleSource = String(t);
  const shown = typeof trS === 'function' ? trS(titleSource) : titleSource;
  document.title = shown;
  const win = shellWin();
  if (!win || typeof win.setTitle !== 'function') return;
  try {
    Promise.resolve(win.setTitle(shown)).catch(() => {});
  } catch (e) { /* the window keeps its old title */ }
}
function retitle() {
  if (titleSource) setTitle(titleSource);
}

// Ends the editors that hold text not yet in the document: a cell edit, a slide text edit.
function commitEdits() {
  try {
    if (typeof editing !== 'undefined' && editing && typeof commitEdit === 'function') {
      // A refused entry (list validation) has told the user why; the editor must not stay open
      // over another document.
      if (commitEdit() === false && typeof cancelEdit === 'function') cancelEdit();
    }
  } catch (e) { console.error(e); }
  try {
    if (typeof editingTx !== 'undefined' && editingTx && typeof endTxEdit === 'function') endTxEdit();
  } catch (e) { console.error(e); }
}

// Loads a document into its app. view: for sheets, the active cell and selection to show.
function applyApp(a, data, view) {
  S[a] = data;
  if (a === 'doc') {
    const clean = !data || !data.html || docKnownClean(data);
    // Stored markup not known clean is cleaned on its way into the page; once it is all in, the
    // record holds the page's (clean) markup. A long one gets it when its last slice is in.
    if (!docLoadHTML(data && data.html ? data.html : '<p><br></p>', clean) && !clean) syncDoc();
    imgHide();
    applyDocPage();
  } else if (a === 'sheet') {
    if (typeof histClose === 'function') histClose();
    H.sheet = { u: [], r: [] };
    A = view && view.A ? { r: view.A.r, c: view.A.c } : { r: 0, c: 0 };
    SEL = view && view.SEL ? Object.assign({}, view.SEL) : { r1: 0, c1: 0, r2: 0, c2: 0 };
    if (typeof newPass === 'function') newPass();
    buildGrid();
  } else if (a === 'deck') {
    H.deck = { u: [], r: [] };
    selId = null;
    renderDeck();
  }
  if (typeof saveWarmSoon === 'function') saveWarmSoon();
}

// Shows app a with its item; an app without one gets a new id.
function setApp(a) {
  if (a !== 'doc' && (typeof docLoadRefuse === 'function' && docLoadRefuse())) return;
  commitEdits();
  // Coming back to the slide editor draws its stage again.
  if (a === 'deck' && (S.app !== 'deck' || onHome()) && typeof deckStageShows !== 'undefined') deckStageShows = null;
  if (CUR[a] === null) CUR[a] = uid();
  if (!OPEN[a].includes(CUR[a])) OPEN[a].push(CUR[a]);
  hideHome();
  claimNow();
  S.app = a;
  document.body.dataset.app = a;
  const ico = $('.brand .aico');
  if (ico) ico.innerHTML = ICO[a];
  const name = $('.brand .aname');
  if (name) name.textContent = APPLABEL[a];
  setTitle('Dovira ' + APPLABEL[a]);
  for (const sec of $$('.app')) sec.classList.toggle('on', sec.id === 'app-' + a);
  const fn = $('#fname');
  if (fn) fn.value = S[a] && S[a].title ? S[a].title : '';
  renderFtabs();
  if (a === 'sheet') {
    requestAnimationFrame(() => {
      if (S.app !== 'sheet' || onHome()) return;
      renderSel();
      sheetStatus();
      // Keys already in the sheet (a cell being typed into before this frame) stay where they are.
      const at = document.activeElement;
      if (!document.querySelector('.ov') && !(at && at.closest && at.closest('#app-sheet'))) {
        const w = $('#gridwrap');
        if (w) w.focus({ preventScroll: true });
      }
    });
  } else if (a === 'deck') {
    requestAnimationFrame(() => {
      if (S.app !== 'deck' || onHome()) return;
      fitStage();
      // Shown in steps, each laid out and painted before the next, so no step holds the window
      // long (in one go the first showing of a deck took a quarter to half a second in WebKitGTK):
      // the editor's frame in this frame, the stage in the next task, the slide list after the
      // stage's frame.
      setTimeout(() => {
        if (S.app !== 'deck' || onHome()) return;
        // A text box whose editing began meanwhile was drawn fresh for it; drawing the stage again
        // would drop its caret and selection. A stage drawn for this slide while the editor was
        // on screen is not drawn twice.
        if ((typeof editingTx === 'undefined' || !editingTx) && deckStageShows !== curSlide()) renderStage();
        requestAnimationFrame(() => setTimeout(() => { if (S.app === 'deck' && !onHome()) renderThumbs(); }, 0));
      }, 0);
    });
  } else {
    docStatus();
  }
  persistLater();
}

function markClean(a) {
  if (a === 'doc' && typeof syncDoc === 'function') syncDoc();
  UNSAVED[a] = false;
  // A deck's pictures are shared with the copy, not written out and read back; a document's markup
  // is one text, which no one changes in place: copying it through JSON held the window for a
  // third of a second on a document of 40,000 paragraphs.
  // A workbook just opened has its copy made while it came in (openCopyOf).
  const opened = a === 'sheet' && S[a] && typeof openCopyOf === 'function' ? openCopyOf(S[a]) : null;
  ORIG[a] = !S[a] ? null : opened ? opened : a === 'deck' && typeof deckCopy === 'function' ? deckCopy(S[a])
    : a === 'doc' ? Object.assign({}, S[a], S[a].ps ? { ps: clone(S[a].ps) } : {}) : clone(S[a]);
  ftabsSoon();
}
