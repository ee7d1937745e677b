// Toolbar actions of the slide editor (`DECKACT`) and the operations behind them.

const DECK_NEED_SEL = 'Pilih objek di slide dulu';
const DECK_SQUARE = ['ellipse', 'star', 'heart', 'oct', 'hex', 'pent', 'plus', 'diamond'];
let deckTxRange = null;

// The selected element, or a toast and null.
function deckSel() {
  const el = getEl(selId);
  if (!el) toast(DECK_NEED_SEL);
  return el;
}

// One undo step, the change, then the common tail.
function deckEdit(f) {
  const el = deckSel();
  if (!el) return;
  deckHist();
  f(el);
  deckChanged();
}

function deckSlidesChanged() {
  selId = null;
  renderDeck();
  persistSoon();
}

function deckInsertSlide(s) {
  if (S.deck.slides.length >= DECK_MAX_SLIDES) { toast('Presentasi maksimal ' + DECK_MAX_SLIDES + ' slide'); return; }
  deckHist();
  S.deck.slides.splice(S.deck.cur + 1, 0, s);
  S.deck.cur++;
  deckSlidesChanged();
}

function addSlideMenu(anchor) {
  endTxEdit();
  menu(anchor || $('#tb-deck [data-c="newSlide"]'), Object.keys(LAYOUTS).map((k) => ({
    label: LAYOUTS[k].name, fn: () => deckInsertSlide(newSlideOf(k)),
  })), { left: true });
}

// A deep copy of a slide with new element ids.
function deckCopySlide(s) {
  const c = clone(slideRefs(s));
  deckHydrate({ slides: [c] });
  for (const e of c.els) e.id = uid();
  return c;
}

function deckDupSlide() {
  endTxEdit();
  deckInsertSlide(deckCopySlide(curSlide()));
}

function deckDelSlide() {
  endTxEdit();
  const d = S.deck;
  if (d.slides.length <= 1) { toast('Presentasi minimal punya satu slide'); return; }
  deckHist();
  d.slides.splice(d.cur, 1);
  d.cur = Math.min(d.cur, d.slides.length - 1);
  deckSlidesChanged();
  toast('Slide dihapus · Ctrl+Z untuk mengembalikan');
}

function deckSwapSlide(dir) {
  endTxEdit();
  const d = S.deck, j = d.cur + dir;
  if (j < 0 || j >= d.slides.length) return;
  deckHist();
  [d.slides[d.cur], d.slides[j]] = [d.slides[j], d.slides[d.cur]];
  d.cur = j;
  deckSlidesChanged();
}

function deckAddText() {
  endTxEdit();
  const el = mkT(280, 220, 400, 90, '', 28, 0, 'left', 'Ketik teks');
  addEl(el);
  // Typing goes into the new box, unless the user has moved on to another one since.
  setTimeout(() => { if (selId === el.id && !editingTx && S.app === 'deck') startTxEdit(el.id); }, 20);
}

function deckAddShape(key) {
  endTxEdit();
  const sq = DECK_SQUARE.includes(key);
  const w = sq ? 200 : 280, h = sq ? 200 : 160;
  // No own fill: the shape is drawn in the theme's accent and follows a later theme change, as the
  // layouts' shapes do; a fill the user picks stays.
  addEl({ id: uid(), t: 'shape', shape: SHP[key] ? key : 'rect', x: (STAGE_W - w) / 2, y: (STAGE_H - h) / 2, w, h,
    html: '', fs: 24, b: 0, al: 'center', fill: null });
}

function deckShapePalette(anchor) {
  endTxEdit();
  const m = menu(anchor, [], { cls: 'shpal', left: true });
  const grid = document.createElement('div');
  grid.className = 'shgrid';
  for (const k of Object.keys(SHP)) {
    const b = document.createElement('button');
    b.className = 'shb';
    b.title = SHP[k].name;
    b.dataset.shape = k;
    b.innerHTML = `<svg width="30" height="22" viewBox="-1 -1 32 24"><path d="${shpPath(k, 30, 22)}"/></svg>`;
    b.addEventListener('click', () => { closeMenu(); deckAddShape(k); });
    grid.appendChild(b);
  }
  m.appendChild(grid);
}

function deckAddLine(kind) {
  endTxEdit();
  const el = { id: uid(), t: 'line', x: 330, y: 270, w: 300, h: 0, ln: T().ink, lw: 3 };
  if (kind >= 1) el.ae = 1;
  if (kind >= 2) el.as = 1;
  addEl(el);
}

function deckLineMenu(anchor) {
  menu(anchor, [
    { label: 'Garis', fn: () => deckAddLine(0) },
    { label: 'Panah', fn: () => deckAddLine(1) },
    { label: 'Panah dua arah', fn: () => deckAddLine(2) },
  ], { left: true });
}

async function deckAddImg() {
  endTxEdit();
  const img = await pickImage();
  if (!img) return;
  if (!picIntern(img.src)) { toast('Gambar tidak bisa dibaca'); return; }
  deckAddPic(img);
}

// A select or colour picker of the toolbar took the focus: put the text selection back once.
function deckRestoreRange() {
  const r = deckTxRange;
  deckTxRange = null;
  if (!editingTx || !r) return;
  const s = window.getSelection();
  s.removeAllRanges();
  s.addRange(r);
}

function deckFontSize(n) {
  if (!(n > 0)) return;
  n = clamp(Math.round(n), 6, 300);
  deckRestoreRange();
  if (editingTx && selSpan('fontSize', n + 'px')) return;
  deckEdit((el) => { if (el.t !== 'img' && el.t !== 'line') el.fs = el.t === 'tbl' ? Math.min(200, n) : n; });
}

function deckFont(name) {
  deckRestoreRange();
  if (editingTx && name && selSpan('fontFamily', fontCSS(name))) return;
  deckEdit((el) => { if (name) el.ff = name; else delete el.ff; });
}

function deckTheme(i) {
  endTxEdit();
  deckHist();
  S.deck.theme = clamp(Math.round(i) || 0, 0, THEMES.length - 1);
  // Only the slides that had a background of their own change (and have their keys made again).
  for (const s of S.deck.slides) {
    if (s.bg == null) continue;
    s.bg = null;
    deckKeyDrop(s);
  }
  renderDeck();
  persistSoon();
}

function deckColor(kind, v) {
  const c = COLOR(v);
  if (!c) return;
  if (kind === 'fc') {
    deckSwatch('#kFc', '#kFcIn', c);
    if (editingTx) {
      deckRestoreRange();
      const { ok } = deckTxSel();
      if (ok) {
        document.execCommand('styleWithCSS', false, true);
        document.execCommand('foreColor', false, c);
        deckTxInput();
        return;
      }
    }
    deckEdit((el) => { if (el.t === 'line') el.ln = c; else if (el.t !== 'img') el.c = c; });
  } else if (kind === 'fill') {
    deckSwatch('#kFill', '#kFillIn', c);
    deckEdit((el) => { if (el.t !== 'img' && el.t !== 'line') { el.fill = c; delete el.nf; } });
  } else if (kind === 'ln') {
    deckSwatch('#kLn', '#kLnIn', c);
    deckEdit((el) => { el.ln = c; if (el.lw == null) el.lw = el.t === 'line' ? 3 : 2; });
  } else if (kind === 'bgc') {
    deckSwatch('#kBg', '#kBgIn', c);
    endTxEdit();
    deckHist();
    curSlide().bg = c;
    deckChanged();
  }
}

const deckPick = (id) => { const i = $(id); return i ? i.value : null; };

function deckBold() {
  if (editingTx) { deckTxCmd('bold'); return; }
  deckEdit((el) => { if (el.t !== 'img' && el.t !== 'line') el.b = el.b ? 0 : 1; });
}

function deckAlign(v) {
  if (!['left', 'center', 'right'].includes(v)) return;
  deckEdit((el) => { if (el.t !== 'img') el.al = v; });
}

function deckOrder(toFront) {
  deckEdit((el) => {
    const els = curSlide().els;
    els.splice(els.indexOf(el), 1);
    if (toFront) els.push(el); else els.unshift(el);
  });
}

function deckRotate(deg) {
  deckEdit((el) => {
    if (el.t === 'line') return;
    const r = ((((el.rot || 0) + deg) % 360) + 360) % 360;
    if (r) el.rot = r; else delete el.rot;
  });
}

function deckPainterToggle() {
  if (EPAINT) { deckPainterOff(); return; }
  const el = deckSel();
  if (!el) return;
  EPAINT = {};
  for (const k of STYLEKEYS) if (k in el) EPAINT[k] = clone(el[k]);
  toast('Kuas format aktif: klik objek tujuan', 2500);
  updDeckTb();
}

function deckDelEl() {
  const el = deckSel();
  if (!el) return;
  if (editingTx) endTxEdit();
  deckHist();
  const els = curSlide().els;
  els.splice(els.indexOf(el), 1);
  selId = null;
  deckChanged();
}

// A copy of an element with a new id, moved by (dx, dy).
function deckElCopy(el, dx, dy) {
  const c = clone(el.t === 'img' ? Object.assign({}, el, { src: '' }) : el);
  if (el.t === 'img') c.src = el.src;
  c.id = uid();
  c.x += dx; c.y += dy;
  return c;
}

function deckCopyEl() {
  const el = deckSel();
  if (!el) return;
  elClip = { el: deckElCopy(el, 0, 0), n: 0 };
  toast('Objek disalin');
}

function deckCutEl() {
  const el = deckSel();
  if (!el) return;
  elClip = { el: deckElCopy(el, 0, 0), n: 0 };
  deckDelEl();
}

// Each paste cascades 20 units further from the copied element.
function deckPasteEl() {
  if (!elClip) return;
  endTxEdit();
  elClip.n++;
  addEl(deckElCopy(elClip.el, 20 * elClip.n, 20 * elClip.n));
}

function deckDupEl() {
  const el = deckSel();
  if (!el) return;
  endTxEdit();
  addEl(deckElCopy(el, 20, 20));
}

const DECKACT = {
  undo: () => { if (editingTx) { document.execCommand('undo'); deckTxInput(); } else deckUndo(); },
  redo: () => { if (editingTx) { document.execCommand('redo'); deckTxInput(); } else deckUndo(true); },
  newSlide: (b) => addSlideMenu(b),
  dupSlide: deckDupSlide,
  delSlide: deckDelSlide,
  upSlide: () => deckSwapSlide(-1),
  downSlide: () => deckSwapSlide(1),
  addText: deckAddText,
  addImg: deckAddImg,
  addRect: () => deckAddShape('rect'),
  addRound: () => deckAddShape('round'),
  addEll: () => deckAddShape('ellipse'),
  shapes: (b) => deckShapePalette(b || $('#tb-deck [data-c="shapes"]')),
  addLine: (b) => deckLineMenu(b || $('#tb-deck [data-c="addLine"]')),
  addTbl: () => deckTableDlg(),
  b: deckBold,
  i: () => deckTxCmd('italic'),
  u: () => deckTxCmd('underline'),
  ul: () => deckTxCmd('insertUnorderedList'),
  ol: () => deckTxCmd('insertOrderedList'),
  fc: (b, v) => deckColor('fc', v || deckPick('#kFcIn') || '#1f2328'),
  fill: (b, v) => deckColor('fill', v || deckPick('#kFillIn') || '#f6c85f'),
  ln: (b, v) => deckColor('ln', v || deckPick('#kLnIn') || '#1f2328'),
  bgc: (b, v) => deckColor('bgc', v || deckPick('#kBgIn') || '#ffffff'),
  al: (b, v) => deckAlign(v),
  front: () => deckOrder(true),
  back: () => deckOrder(false),
  rotR: () => deckRotate(90),
  painter: deckPainterToggle,
  anim: (b) => deckAnimMenu(b || $('#tb-deck [data-c="anim"]')),
  delEl: deckDelEl,
  play: () => { endTxEdit(); deckCall('play', S.deck.cur); },
};
