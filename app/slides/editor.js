// The slide editor's frame: drawing the whole deck, the change road, toolbar state, status
// line, speaker notes, picture paste and the wiring of the deck's controls.

const STYLEKEYS = ['fill', 'nf', 'c', 'fs', 'ff', 'b', 'al', 'va', 'ln', 'lw', 'ld', 'sh', 'op', 'lh'];
const DECK_FS = [10, 12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 44, 48, 54, 60, 66, 72, 80, 96, 120];
let deckWired = false;
// The deck object last drawn: a different one (another item, undo) drops editing and the painter.
let deckDrawn = null;

const deckThumbsSoon = deckDebounce(() => renderThumbs(), 250);

function renderDeck() {
  const d = S && S.deck;
  if (!d) return;
  deckWire();
  const other = d !== deckDrawn;
  if (other) {
    deckDrawn = d;
    editingTx = null;
    deckTblCell = null;
    EPAINT = null;
  }
  deckHydrate(d);
  d.cur = clamp(Math.round(NUM(d.cur, 0)), 0, d.slides.length - 1);
  const th = $('#kTheme');
  if (th) th.value = String(d.theme);
  if (!deckShown()) {
    // Out of sight, the deck is drawn when it is shown (setApp), the stage in one task and the
    // slide list in the next; another deck's drawings go now, so showing this one does not lay
    // them out first.
    deckStageShows = null;
    if (other) {
      const stage = $('#stage');
      if (stage) stage.replaceChildren();
      deckThumbsClear();
    }
    return;
  }
  fitStage();
  renderStage();
  renderThumbs();
}

// The common tail of every element change: stage now, thumbnails soon, work state saved.
function deckChanged() {
  renderStage();
  deckThumbsSoon();
  persistSoon();
}

function deckStatus() {
  const d = S && S.deck, st = $('#stL');
  if (!d || !st || S.app !== 'deck') return;
  const s = curSlide();
  const parts = ['Slide ' + (d.cur + 1) + ' dari ' + d.slides.length, 'Tema ' + T().name];
  if (s.hid) parts.push('tersembunyi');
  if (s.tr) parts.push('transisi ' + TRANS[s.tr]);
  // Each part in an element of its own, so the interface languages translate each by itself.
  st.replaceChildren(...parts.flatMap((text, i) => {
    const e = document.createElement('span');
    e.textContent = text;
    return i ? [' · ', e] : [e];
  }));
}

function deckSwatch(btn, input, c) {
  const b = $(btn), i = $(input);
  if (b && b.querySelector('i')) b.querySelector('i').style.background = c;
  if (i && i.value !== c && /^#[0-9a-f]{6}$/i.test(c)) i.value = c;
}

function updDeckTb() {
  const tb = $('#tb-deck');
  if (!tb || !S || !S.deck) return;
  const el = getEl(selId);
  const lit = (c, on, v) => tb.querySelectorAll(`[data-c="${c}"]` + (v ? `[data-v="${v}"]` : ''))
    .forEach((b) => b.classList.toggle('on', !!on));
  for (const v of ['left', 'center', 'right']) lit('al', el && el.al === v, v);
  lit('b', el && el.b);
  lit('painter', EPAINT);
  lit('anim', el && el.an);
  const fs = $('#kFs');
  if (fs) {
    const v = el && el.fs ? String(el.fs) : '';
    if (v && !Array.from(fs.options).some((o) => o.value === v)) fs.add(new Option(v, v));
    fs.value = v;
  }
  const ff = $('#kFf');
  if (ff) ff.value = el && el.ff && Array.from(ff.options).some((o) => o.value === el.ff) ? el.ff : '';
  const s = curSlide();
  deckSwatch('#kBg', '#kBgIn', (s && s.bg) || T().bg);
}

// Fills the deck's selects once.
function deckSelects() {
  const fs = $('#kFs'), ff = $('#kFf'), th = $('#kTheme');
  if (fs && !fs.options.length) {
    fs.add(new Option('', ''));
    for (const n of DECK_FS) fs.add(new Option(String(n), String(n)));
  }
  if (ff && !ff.options.length) {
    ff.add(new Option('(Huruf tema)', ''));
    for (const [name] of FONTS) ff.add(new Option(name, name));
  }
  if (th && !th.options.length) THEMES.forEach((t, i) => th.add(new Option('Tema: ' + t.name, String(i))));
}

function addEl(el) {
  deckHist();
  curSlide().els.push(el);
  selId = el.id;
  deckChanged();
}

function deckPainterOff() {
  if (!EPAINT) return;
  EPAINT = null;
  updDeckTb();
}

function deckPaintApply(id) {
  const el = getEl(id);
  if (!el || !EPAINT) return;
  deckHist();
  const keys = el.t === 'img' ? ['ln', 'lw', 'ld', 'sh', 'op'] : STYLEKEYS;
  for (const k of keys) {
    if (k in EPAINT) el[k] = clone(EPAINT[k]);
    else delete el[k];
  }
  selId = id;
  toast('Format diterapkan', 1200);
  deckChanged();
}

function deckShown() {
  return S && S.app === 'deck' && !document.body.classList.contains('onhome') && !document.body.classList.contains('onnotes');
}

// Scales a picture down (never up) to fit a box and centres it on the slide.
function deckPicEl(img, maxW = 640, maxH = 400) {
  const k = Math.min(1, maxW / img.w, maxH / img.h);
  const w = Math.max(1, Math.round(img.w * k)), h = Math.max(1, Math.round(img.h * k));
  return { id: uid(), t: 'img', x: Math.round((STAGE_W - w) / 2), y: Math.round((STAGE_H - h) / 2), w, h,
    src: picIntern(img.src) || img.src };
}

// The layout's picture place still waiting for its picture: the empty box where the layout put it.
function isPicPlace(el) {
  return !!el && el.t === 'shape' && (el.shape || 'rect') === 'rect' && el.x === PIC_PLACE.x && el.y === PIC_PLACE.y &&
    el.w === PIC_PLACE.w && el.h === PIC_PLACE.h && !el.rot && !plain(el.html || '').trim();
}

// Adds a picture to the current slide: in the slide's picture place when it has one (the picture
// fits the place and takes its turn in the stacking order), else centred on the slide.
function deckAddPic(img) {
  const s = curSlide();
  const i = s ? s.els.findIndex(isPicPlace) : -1;
  if (i < 0) { addEl(deckPicEl(img)); return; }
  const p = s.els[i];
  const k = Math.min(p.w / img.w, p.h / img.h);
  const w = Math.max(1, Math.round(img.w * k)), h = Math.max(1, Math.round(img.h * k));
  const el = { id: uid(), t: 'img', x: Math.round(p.x + (p.w - w) / 2), y: Math.round(p.y + (p.h - h) / 2), w, h,
    src: picIntern(img.src) || img.src };
  deckHist();
  curSlide().els.splice(i, 1, el);
  selId = el.id;
  deckChanged();
}

async function deckPaste(e) {
  if (!deckShown() || editingTx || isField(e.target) || (e.target && e.target.closest && e.target.closest('.ov'))) return;
  const files = Array.from((e.clipboardData && e.clipboardData.files) || []);
  const f = files.find((x) => /^image\//.test(x.type));
  if (!f) return;
  e.preventDefault();
  try {
    const img = await readImage(f);
    if (!picIntern(img.src)) throw new Error('bad picture');
    deckAddPic(img);
  } catch {
    toast('Gambar tidak bisa ditempel');
  }
}

function deckTbClick(e) {
  const b = e.target.closest('button[data-c]');
  if (!b) return;
  const c = b.dataset.c;
  if (c !== 'painter') deckPainterOff();
  const f = DECKACT[c];
  if (f) f(b, b.dataset.v);
}

function deckWire() {
  if (deckWired) return;
  const stage = $('#stage'), thumbs = $('#thumbs'), tb = $('#tb-deck');
  if (!stage || !thumbs || !tb) return;
  deckWired = true;
  deckSelects();
  stage.addEventListener('pointerdown', deckDown);
  stage.addEventListener('mousedown', deckEditPress);
  stage.addEventListener('focusin', deckCellFocus);
  stage.addEventListener('dblclick', deckDbl);
  stage.addEventListener('input', deckTxInput);
  stage.addEventListener('contextmenu', deckStageMenu);
  stage.addEventListener('dragstart', (e) => e.preventDefault());
  thumbs.addEventListener('pointerdown', deckThumbDown);
  thumbs.addEventListener('contextmenu', deckThumbMenu);
  thumbs.addEventListener('click', (e) => {
    const add = e.target.closest('.addsl');
    if (add) addSlideMenu(add);
  });
  // Buttons keep the stage's selection and caret.
  tb.addEventListener('mousedown', (e) => { if (e.target.closest('button')) e.preventDefault(); });
  tb.addEventListener('click', deckTbClick);
  tb.addEventListener('pointerdown', (e) => {
    if (!editingTx || !e.target.closest('select, input')) return;
    const s = window.getSelection();
    deckTxRange = s.rangeCount ? s.getRangeAt(0).cloneRange() : null;
  }, true);
  const pick = (sel, c) => {
    const i = $(sel);
    if (i) i.addEventListener('change', () => { deckPainterOff(); DECKACT[c](null, i.value); });
  };
  pick('#kFcIn', 'fc'); pick('#kFillIn', 'fill'); pick('#kLnIn', 'ln'); pick('#kBgIn', 'bgc');
  const onSel = (sel, f) => { const s = $(sel); if (s) s.addEventListener('change', () => f(s.value)); };
  onSel('#kFs', (v) => deckFontSize(+v));
  onSel('#kFf', (v) => deckFont(v));
  // The keys go back to the slide after a theme is chosen (arrows would choose another one).
  onSel('#kTheme', (v) => { deckTheme(+v); if (typeof focusApp === 'function') focusApp('deck'); });
  const notes = $('#notes');
  if (notes) notes.addEventListener('input', () => {
    const s = curSlide();
    if (!s) return;
    s.notes = notes.value;
    persistSoon();
  });
  document.addEventListener('paste', deckPaste);
  // A press outside the stage, the deck toolbar and menus ends text editing.
  document.addEventListener('pointerdown', (e) => {
    if (!editingTx) return;
    const t = e.target;
    if (t && t.closest && t.closest('#stage, #tb-deck, .menu, .ov')) return;
    endTxEdit();
  }, true);
  if (window.ResizeObserver) new ResizeObserver(() => fitStage()).observe($('#stagewrap'));
  buildMenubar($('#mb-deck'), deckMenus());
}
