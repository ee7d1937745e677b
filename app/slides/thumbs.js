// The slide list: one thumbnail per slide, redrawn only when its slide (or what its drawing
// depends on: theme, footer, position) changed; pointer drag to reorder; context menu.
//
// A thumbnail's drawing remembers the slide object and key it was drawn from (the slides' keys are
// kept with the undo history, made again only for the slides an edit can have changed). When slides
// move, are deleted or come in between, a drawing goes with its slide to the slide's new entry
// instead of being drawn again.

let deckThumbDrag = null;

// The stage showed slide s: its thumbnail is compared again at the next update of the list.
function deckThumbTouch(s) {
  deckKeyTouch(s);
}

// Every slide's key is made again (a change that reaches slides other than the current one).
function deckThumbTouchAll() {
  deckKeysDropAll();
}

// What a drawing depends on beyond its slide.
function deckThumbWide(d, i) {
  return d.theme + '|' + (d.ft ? JSON.stringify(d.ft) + '|' + i : '');
}

// A new entry of the list (its drawing comes later).
function deckThumbEntry(box, add) {
  const th = document.createElement('div');
  th.className = 'th';
  th.innerHTML = '<span class="n"></span><div class="tbox"><div class="slide"></div></div>';
  box.insertBefore(th, add);
  return th;
}

const deckThumbBox = (th) => th.lastChild.firstChild;

// The entry's number and marks; true when its drawing is not of its slide as it is now.
function deckThumbSet(d, th, i) {
  const s = d.slides[i];
  // Written only where they differ: rewriting the number of every entry made the window lay the
  // whole list out again after each undo of a long deck.
  if (th.dataset.i !== String(i)) th.dataset.i = i;
  th.classList.toggle('on', i === d.cur);
  th.classList.toggle('hid', !!s.hid);
  if (th.firstChild.textContent !== String(i + 1)) th.firstChild.textContent = i + 1;
  const box = deckThumbBox(th);
  // What the drawing depends on beyond its slide first: a theme change redraws every thumbnail
  // (a slice at a time) without making every slide's key first.
  if (box.dvK === undefined || box.dvW !== deckThumbWide(d, i) || box.dvK !== deckSlideKey(s)) return true;
  box.dvS = s;
  if (th.dataset.wait) deckThumbCancel(th);
  return false;
}

// Drawings whose slide moved to another entry go to that entry; an entry whose slide was drawn
// nowhere keeps its drawing (compared by key: after an undo the slides are new objects with the
// same content), unless another entry took it, and then gets an empty one.
function deckThumbFollow(d, items) {
  const away = [];
  for (let i = 0; i < items.length; i++) if (deckThumbBox(items[i]).dvS !== d.slides[i]) away.push(i);
  if (!away.length) return;
  const bySlide = new Map();
  for (const i of away) {
    const box = deckThumbBox(items[i]);
    if (box.dvS) bySlide.set(box.dvS, box);
  }
  const taken = new Set();
  const want = away.map((i) => {
    const box = i < d.slides.length ? bySlide.get(d.slides[i]) : null;
    if (box) taken.add(box);
    return box || null;
  });
  away.forEach((i, k) => {
    if (i >= d.slides.length) return;
    const tbox = items[i].lastChild;
    let box = want[k];
    if (!box) {
      const own = deckThumbBox(items[i]);
      if (own && !taken.has(own)) return;
      box = document.createElement('div');
      box.className = 'slide';
    }
    if (box.parentNode !== tbox) tbox.replaceChildren(box);
  });
}

function renderThumbs() {
  const box = $('#thumbs');
  const d = S && S.deck;
  if (!box || !d) return;
  clearTimeout(deckThumbMoreTimer);
  deckThumbMoreTimer = 0;
  let add = box.querySelector(':scope > .addsl');
  if (!add) {
    add = document.createElement('button');
    add.className = 'addsl';
    add.append(icon('plus'), ' Slide');
    box.appendChild(add);
  }
  const items = Array.from(box.querySelectorAll(':scope > .th'));
  // A long list gets its entries a batch per task (the window lays out each entry it gets: five
  // hundred at once held it a fifth of a second); those that fill the view and those up to the
  // current slide come at once.
  const want = d.slides.length;
  const make = Math.min(want, Math.max(items.length, d.cur + 1 + DECK_THUMB_FIRST, 2 * DECK_THUMB_FIRST));
  for (let i = items.length; i < make; i++) items.push(deckThumbEntry(box, add));
  // Keys made again: the slides the stage showed since the last update, the current one and the
  // one current at the last update.
  deckKeysRefresh(d);
  deckThumbFollow(d, items);
  while (items.length > want) {
    const gone = items.pop();
    if (deckThumbIO) deckThumbIO.unobserve(gone);
    deckThumbQueue.delete(gone);
    gone.remove();
  }
  if (items.length < want) deckThumbMoreLater(d);
  deckThumbScale(box, items[0]);
  const changed = [];
  items.forEach((th, i) => { if (deckThumbSet(d, th, i)) changed.push(i); });
  if (changed.length <= DECK_THUMB_NOW) {
    // A change to a slide or two (an edit): drawn now where the list shows them. Far out of the
    // list's view, they are drawn when they come near it.
    const view = box.getBoundingClientRect();
    for (const i of changed) {
      const r = items[i].getBoundingClientRect();
      const far = view.height > 0 ? r.bottom < view.top - DECK_THUMB_NEAR || r.top > view.bottom + DECK_THUMB_NEAR
        : i >= DECK_THUMB_FIRST && Math.abs(i - d.cur) > DECK_THUMB_FIRST / 2;
      if (far) deckThumbLater(items[i]);
      else deckThumbDraw(items[i]);
    }
  } else {
    // A new deck, or many slides at once: the current slide's thumbnail now, the others a few per
    // task as the list shows them (nearest first), so the window keeps answering keys and clicks.
    for (const i of changed) if (i !== d.cur) deckThumbLater(items[i]);
    if (changed.includes(d.cur)) deckThumbDraw(items[d.cur]);
  }
  const on = items[d.cur];
  if (on && on.scrollIntoView) on.scrollIntoView({ block: 'nearest' });
  // The keys of slides not drawn yet are made a slice per task, so the first undo step of a long
  // deck does not make them all.
  deckKeysLater();
}

// Empties the list (another deck is about to be shown).
function deckThumbsClear() {
  const box = $('#thumbs');
  if (!box) return;
  clearTimeout(deckThumbMoreTimer);
  deckThumbMoreTimer = 0;
  for (const th of box.querySelectorAll(':scope > .th')) {
    if (deckThumbIO) deckThumbIO.unobserve(th);
    deckThumbQueue.delete(th);
    th.remove();
  }
}

// The rest of a long list, a batch of entries per task: each drawn when it comes near the list's
// view. Nothing here measures the list (that would lay all of it out again for every batch).
function deckThumbMoreLater(d) {
  deckThumbMoreTimer = setTimeout(() => {
    deckThumbMoreTimer = 0;
    const box = $('#thumbs');
    const add = box && box.querySelector(':scope > .addsl');
    if (!add || S.deck !== d) return;
    const items = box.querySelectorAll(':scope > .th');
    const from = items.length;
    const to = Math.min(d.slides.length, from + DECK_THUMB_MAKE);
    for (let i = from; i < to; i++) {
      const th = deckThumbEntry(box, add);
      if (deckThumbSet(d, th, i)) deckThumbLater(th);
    }
    if (to < d.slides.length) deckThumbMoreLater(d);
  }, 0);
}

const DECK_THUMB_NEAR = 600;
const DECK_THUMB_FIRST = 12;
// Entries added per task to a long list.
const DECK_THUMB_MAKE = 60;
// Changed thumbnails drawn in the same task; more than this wait their turn.
const DECK_THUMB_NOW = 2;
let deckThumbMoreTimer = 0;
let deckThumbIO = null;

function deckThumbLater(th) {
  if (typeof IntersectionObserver !== 'function') { deckThumbDraw(th); return; }
  if (!deckThumbIO) {
    deckThumbIO = new IntersectionObserver((list) => {
      for (const en of list) if (en.isIntersecting) deckThumbQueue.add(en.target);
      deckThumbSlices();
    }, { root: $('#thumbs'), rootMargin: DECK_THUMB_NEAR + 'px 0px' });
  }
  th.dataset.wait = '1';
  deckThumbIO.observe(th);
}

// Thumbnails that came near are drawn a few at a time, at least one per slice, and one slice per
// frame: the window decodes and paints the pictures of a slice before the next one is drawn, so a
// jump through a deck of large pictures never paints a dozen of them in one go.
const DECK_THUMB_SLICE = 8;
// Pictures drawn in one slice.
const DECK_THUMB_PICS = 4;
const deckThumbQueue = new Set();
let deckThumbTimer = 0;

function deckThumbSlices() {
  if (deckThumbTimer || !deckThumbQueue.size) return;
  const run = () => {
    if (deckThumbTimer !== pending) return;
    clearTimeout(backstop);
    deckThumbTimer = 0;
    const t0 = performance.now();
    let pics = 0;
    for (const th of deckThumbQueue) {
      deckThumbQueue.delete(th);
      if (th.isConnected && th.dataset.wait) {
        deckThumbDraw(th);
        pics += deckThumbBox(th).getElementsByTagName('img').length;
      }
      if (performance.now() - t0 > DECK_THUMB_SLICE || pics >= DECK_THUMB_PICS) break;
    }
    deckThumbSlices();
  };
  // After the next frame (or at the latest 100 ms later, when the window draws no frames).
  const pending = {};
  deckThumbTimer = pending;
  requestAnimationFrame(() => setTimeout(run, 0));
  const backstop = setTimeout(run, 100);
}

function deckThumbCancel(th) {
  if (deckThumbIO) deckThumbIO.unobserve(th);
  deckThumbQueue.delete(th);
  delete th.dataset.wait;
}

// Draws a thumbnail's slide as it is now.
function deckThumbDraw(th) {
  deckThumbCancel(th);
  const d = S.deck, i = +th.dataset.i;
  const s = d && d.slides[i];
  if (!s) return;
  const box = deckThumbBox(th);
  renderSlide(s, box);
  box.dvS = s;
  box.dvK = deckSlideKey(s);
  box.dvW = deckThumbWide(d, i);
}

// The drawings' scale follows the entries' width: read when the window has laid the list out
// (reading it while drawing the list would lay the list out then and there).
let deckThumbRO = null;
let deckThumbSized = null;
function deckThumbScale(box, first) {
  if (!first) return;
  const tbox = first.lastChild;
  const set = (w) => box.style.setProperty('--ts', ((w || 150) / STAGE_W).toFixed(5));
  if (typeof ResizeObserver !== 'function') { set(tbox.clientWidth); return; }
  if (deckThumbSized === tbox) return;
  if (!deckThumbRO) deckThumbRO = new ResizeObserver(() => { if (deckThumbSized) set(deckThumbSized.clientWidth); });
  if (deckThumbSized) deckThumbRO.unobserve(deckThumbSized);
  deckThumbSized = tbox;
  deckThumbRO.observe(tbox);
}

function deckGoSlide(i) {
  endTxEdit();
  selId = null;
  S.deck.cur = clamp(i, 0, S.deck.slides.length - 1);
  renderStage();
  renderThumbs();
}

// Moves slide `from` before slide `to` and makes it current.
function deckMoveSlide(from, to) {
  const sl = S.deck.slides;
  if (from === to || from < 0 || from >= sl.length || to < 0 || to > sl.length) return;
  deckHist();
  const [s] = sl.splice(from, 1);
  const at = to > from ? to - 1 : to;
  sl.splice(at, 0, s);
  S.deck.cur = at;
  selId = null;
  renderDeck();
  persistSoon();
}

function deckThumbDown(e) {
  const th = e.target.closest('.th');
  if (!th || e.button !== 0) return;
  e.preventDefault();
  deckThumbDrag = { i: +th.dataset.i, sx: e.clientX, sy: e.clientY, on: false, over: null };
  window.addEventListener('pointermove', deckThumbMove);
  window.addEventListener('pointerup', deckThumbUp);
  window.addEventListener('pointercancel', deckThumbUp);
}

function deckThumbMark(over) {
  $$('#thumbs > .th.drop').forEach((t) => t.classList.remove('drop'));
  if (over) over.classList.add('drop');
}

function deckThumbMove(e) {
  const d = deckThumbDrag;
  if (!d) return;
  if (!d.on && Math.abs(e.clientX - d.sx) + Math.abs(e.clientY - d.sy) < 6) return;
  d.on = true;
  $('#thumbs').classList.add('dragging');
  const hit = document.elementFromPoint(e.clientX, e.clientY);
  const over = hit && hit.closest ? hit.closest('#thumbs > .th') : null;
  d.over = over ? +over.dataset.i : null;
  deckThumbMark(over && d.over !== d.i ? over : null);
}

function deckThumbUp(e) {
  window.removeEventListener('pointermove', deckThumbMove);
  window.removeEventListener('pointerup', deckThumbUp);
  window.removeEventListener('pointercancel', deckThumbUp);
  const d = deckThumbDrag;
  deckThumbDrag = null;
  if (!d) return;
  $('#thumbs').classList.remove('dragging');
  deckThumbMark(null);
  if (!d.on) { if (e.type === 'pointerup') deckGoSlide(d.i); return; }
  if (d.over != null && d.over !== d.i) deckMoveSlide(d.i, d.over);
}

function deckThumbMenu(e) {
  const th = e.target.closest('.th');
  if (!th) return;
  e.preventDefault();
  deckGoSlide(+th.dataset.i);
  const s = curSlide();
  menu(atPoint(e.clientX, e.clientY), [
    { label: 'Slide baru', hint: 'Ctrl+M', fn: () => addSlideMenu(th) },
    { label: 'Gandakan slide', fn: () => DECKACT.dupSlide() },
    { label: s.hid ? 'Tampilkan slide' : 'Sembunyikan slide', fn: deckToggleHidden },
    { label: 'Pindah ke atas', fn: () => DECKACT.upSlide() },
    { label: 'Pindah ke bawah', fn: () => DECKACT.downSlide() },
    '-',
    { label: 'Hapus slide', fn: () => DECKACT.delSlide() },
  ]);
}

function deckToggleHidden() {
  const s = curSlide();
  deckHist();
  if (s.hid) delete s.hid; else s.hid = 1;
  toast(s.hid ? 'Slide disembunyikan saat tayangan' : 'Slide ditampilkan lagi');
  renderDeck();
  persistSoon();
}
