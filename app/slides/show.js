// The slideshow: full screen, visible slides in order with their transitions and click-by-click
// entrances, the presenter view, a pen, black and white screens, jumping by number, swipes.

const SHOW_FLY = 'cubic-bezier(.2,.8,.3,1)';
const SHOW_TR_MS = { push: 550, cover: 550 };
const SHOW = { open: false, gen: 0, i: 0, step: 0, typed: '', t0: 0, pen: false, blank: '', pv: false,
  clock: null, fsSeen: false, lateExit: false, down: null, drawing: false };

const showVisible = () => S.deck.slides.map((s, i) => (s.hid ? -1 : i)).filter((i) => i >= 0);

// The animated elements of a slide, in their order.
function showAnims(slide) {
  return slide.els.filter((e) => e.an).map((e, k) => ({ e, k })).sort((a, b) => (a.e.an.o - b.e.an.o) || (a.k - b.k)).map((x) => x.e);
}

function showNextVisible(i, dir) {
  const sl = S.deck.slides;
  for (let j = i + dir; j >= 0 && j < sl.length; j += dir) if (!sl[j].hid) return j;
  return -1;
}

// Position and total over one set of slides: the shown ones, or all when a hidden one is up.
function showCounter() {
  const sl = S.deck.slides;
  if (sl[SHOW.i] && sl[SHOW.i].hid) return [SHOW.i + 1, sl.length];
  const vis = showVisible();
  return [vis.indexOf(SHOW.i) + 1, vis.length];
}

function play(from, presenter) {
  if (SHOW.open) return;
  if (typeof endTxEdit === 'function') endTxEdit();
  const sl = S.deck.slides;
  from = clamp(Math.round(NUM(from, 0)), 0, sl.length - 1);
  let start = sl[from] && !sl[from].hid ? from : showNextVisible(from, 1);
  if (start < 0) start = showNextVisible(from, -1);
  if (start < 0) { toast('Semua slide disembunyikan'); return; }
  const ov = $('#show');
  SHOW.open = true;
  SHOW.gen++;
  SHOW.i = start;
  SHOW.step = 0;
  SHOW.typed = '';
  SHOW.pen = false;
  SHOW.blank = '';
  SHOW.pv = !!presenter;
  SHOW.fsSeen = false;
  SHOW.down = null;
  SHOW.t0 = Date.now();
  $('#showSlide').innerHTML = '';
  $('#showBlank').hidden = true;
  ov.classList.toggle('pv', SHOW.pv);
  ov.classList.remove('pen');
  ov.hidden = false;
  window.addEventListener('keydown', showKey, true);
  window.addEventListener('resize', showResize);
  SHOW.clock = setInterval(showTick, 1000);
  showTick();
  showFullscreen(ov);
  showDraw(false);
  if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
}

function showFullscreen(ov) {
  const gen = SHOW.gen;
  try {
    const req = ov.requestFullscreen || ov.webkitRequestFullscreen;
    const p = req && req.call(ov);
    if (p && p.then) p.then(() => showFsNote(gen), () => {});
  } catch (e) { /* refused: the show runs in the window */ }
}

// Notes that this show has been in full screen. WebKitGTK may hold the change events back until
// the page draws again (after leaving full screen), so the state is also looked at on each tick
// and key, not only in the events. While the last show's exit is still on its way, the full
// screen that is on is that show's, not this one's.
function showFsNote(gen) {
  if (SHOW.open && SHOW.gen === gen && !SHOW.lateExit && showFsElement()) SHOW.fsSeen = true;
}

function showFsElement() {
  return document.fullscreenElement || document.webkitFullscreenElement || null;
}

// Leaving full screen ends the show once. The exit an ended show asked for is not this show's:
// its event is let pass even when it comes after a new show has started; and only a show seen in
// full screen ends this way (a request not yet granted does not count).
function showFsChange() {
  const el = showFsElement();
  if (!el && SHOW.lateExit) { SHOW.lateExit = false; return; }
  if (!SHOW.open) return;
  if (el) { if (!SHOW.lateExit) SHOW.fsSeen = true; return; }
  if (SHOW.fsSeen) showEnd();
}

// The window changing size out of full screen ends a show that was in it, should the engine's
// change event not reach the page.
function showResize() {
  if (SHOW.open && SHOW.fsSeen && !SHOW.lateExit && !showFsElement()) { showEnd(); return; }
  showLayout();
}

function showTick() {
  showFsNote(SHOW.gen);
  const s = Math.max(0, Math.floor((Date.now() - SHOW.t0) / 1000));
  const el = $('#showTm');
  if (el) el.textContent = Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
}

function showLayout() {
  if (!SHOW.open) return;
  const W = window.innerWidth, H = window.innerHeight;
  const box = $('#showSlide'), pv = $('#showPv'), ink = $('#showInk');
  if (ink.width !== W || ink.height !== H) { ink.width = W; ink.height = H; }
  let k, x, y;
  if (SHOW.pv) {
    k = Math.max(0.05, Math.min(W * 0.62 / STAGE_W, (H - 80) / STAGE_H));
    x = 20;
    y = 56;
    const left = 20 + STAGE_W * k + 20;
    Object.assign(pv.style, { left: left + 'px', top: '56px', width: Math.max(0, W - left - 20) + 'px', height: Math.max(0, H - 56 - 20) + 'px' });
  } else {
    k = Math.min(W / STAGE_W, H / STAGE_H);
    x = (W - STAGE_W * k) / 2;
    y = (H - STAGE_H * k) / 2;
  }
  box.style.transform = `translate(${x}px, ${y}px) scale(${k})`;
  if (SHOW.pv) showPanel();
}

function showPanel() {
  const [n, m] = showCounter();
  $('#showTop').textContent = 'Slide ' + n + ' dari ' + m;
  const nx = $('#showNx');
  const j = showNextVisible(SHOW.i, 1);
  if (j < 0) {
    nx.innerHTML = '<div class="showend">Akhir tayangan</div>';
  } else {
    const w = nx.clientWidth || 300;
    nx.innerHTML = '<div class="shownxs slide"></div>';
    const s = nx.firstChild;
    s.style.transform = `scale(${w / STAGE_W})`;
    renderSlide(S.deck.slides[j], s);
    nx.style.height = Math.round(w * STAGE_H / STAGE_W) + 'px';
  }
  const notes = S.deck.slides[SHOW.i].notes;
  // The speaker's own notes are user content, in an element the interface languages leave alone.
  const nt = $('#showNt');
  if (notes && notes.trim()) {
    const own = document.createElement('span');
    own.className = 'usr';
    own.textContent = notes;
    nt.replaceChildren(own);
  } else {
    nt.textContent = '(Tidak ada catatan untuk slide ini)';
  }
}

// Draws the shown slide; `tr` plays its transition over the slide drawn before.
function showDraw(tr) {
  const box = $('#showSlide');
  const slide = S.deck.slides[SHOW.i];
  const layer = document.createElement('div');
  layer.className = 'showlayer slide';
  renderSlide(slide, layer);
  const anims = showAnims(slide);
  anims.forEach((e, n) => {
    if (n >= SHOW.step) {
      const node = layer.querySelector(`[data-id="${CSS.escape(e.id)}"]`);
      if (node) node.classList.add('showwait');
    }
  });
  const old = Array.from(box.children);
  box.appendChild(layer);
  showInkClear();
  showLayout();
  const [n, m] = showCounter();
  $('#showN').textContent = n + ' / ' + m;
  const kind = tr && old.length ? slide.tr : '';
  if (!kind || !layer.animate) { old.forEach((o) => o.remove()); return; }
  const opt = { duration: SHOW_TR_MS[kind] || 650, easing: 'ease-in-out' };
  let a;
  if (kind === 'push') {
    a = layer.animate([{ transform: 'translateX(960px)' }, { transform: 'translateX(0)' }], opt);
    old.forEach((o) => o.animate([{ transform: 'translateX(0)' }, { transform: 'translateX(-960px)' }], Object.assign({ fill: 'forwards' }, opt)));
  } else if (kind === 'cover') a = layer.animate([{ transform: 'translateX(960px)' }, { transform: 'translateX(0)' }], opt);
  else if (kind === 'wipe') a = layer.animate([{ clipPath: 'inset(0 100% 0 0)' }, { clipPath: 'inset(0 0 0 0)' }], opt);
  else if (kind === 'zoom') a = layer.animate([{ transform: 'scale(.55)', opacity: 0 }, { transform: 'scale(1)', opacity: 1 }], opt);
  else a = layer.animate([{ opacity: 0 }, { opacity: 1 }], opt);
  a.onfinish = () => old.forEach((o) => o.remove());
}

function showReveal(e) {
  const layer = $('#showSlide').lastElementChild;
  const node = layer && layer.querySelector(`[data-id="${CSS.escape(e.id)}"]`);
  if (!node) return;
  node.classList.remove('showwait');
  if (!node.animate) return;
  const rot = e.rot ? ` rotate(${e.rot}deg)` : '';
  const base = rot ? rot.trim() : 'none';
  const kind = e.an.t;
  if (kind === 'fade') node.animate([{ opacity: 0 }, { opacity: 1 }], { duration: 600, easing: 'ease-out' });
  else if (kind === 'flyB') node.animate([{ transform: 'translateY(640px)' + rot }, { transform: base }], { duration: 600, easing: SHOW_FLY });
  else if (kind === 'flyL') node.animate([{ transform: 'translateX(-1100px)' + rot }, { transform: base }], { duration: 600, easing: SHOW_FLY });
  else if (kind === 'zoom') node.animate([{ transform: 'scale(.3)' + rot, opacity: 0 }, { transform: base, opacity: 1 }], { duration: 500, easing: 'ease-out' });
  else if (kind === 'wipe') node.animate([{ clipPath: 'inset(0 100% 0 0)' }, { clipPath: 'inset(0 0 0 0)' }], { duration: 700, easing: 'ease-out' });
}

function showNext() {
  const anims = showAnims(S.deck.slides[SHOW.i]);
  if (SHOW.step < anims.length) {
    showReveal(anims[SHOW.step]);
    SHOW.step++;
    return;
  }
  const j = showNextVisible(SHOW.i, 1);
  if (j < 0) { showEnd(); return; }
  SHOW.i = j;
  SHOW.step = 0;
  showDraw(true);
}

function showPrev() {
  const anims = showAnims(S.deck.slides[SHOW.i]);
  if (SHOW.step > 0) {
    SHOW.step--;
    const layer = $('#showSlide').lastElementChild;
    const node = layer && layer.querySelector(`[data-id="${CSS.escape(anims[SHOW.step].id)}"]`);
    if (node) { node.getAnimations && node.getAnimations().forEach((a) => a.cancel()); node.classList.add('showwait'); }
    return;
  }
  const j = showNextVisible(SHOW.i, -1);
  if (j < 0) return;
  SHOW.i = j;
  SHOW.step = showAnims(S.deck.slides[j]).length;
  showDraw(false);
}

function showGo(i, full) {
  SHOW.i = clamp(i, 0, S.deck.slides.length - 1);
  SHOW.step = full ? showAnims(S.deck.slides[SHOW.i]).length : 0;
  showDraw(false);
}

function showBlank(kind) {
  SHOW.blank = SHOW.blank === kind ? '' : kind;
  const b = $('#showBlank');
  b.hidden = !SHOW.blank;
  b.style.background = SHOW.blank === 'white' ? '#ffffff' : '#000000';
}

function showPen(on) {
  SHOW.pen = on;
  $('#show').classList.toggle('pen', on);
  toast(on ? 'Pena aktif: coret di layar. D untuk mematikan, E untuk menghapus coretan.' : 'Pena mati', 2200);
}

function showInkClear() {
  const c = $('#showInk');
  if (c && c.getContext) c.getContext('2d').clearRect(0, 0, c.width, c.height);
}

const SHOW_NEXT_KEYS = ['ArrowRight', 'ArrowDown', ' ', 'PageDown', 'Enter', 'n', 'N'];
const SHOW_PREV_KEYS = ['ArrowLeft', 'ArrowUp', 'PageUp', 'Backspace', 'p', 'P'];

function showKey(e) {
  if (!SHOW.open) return;
  showFsNote(SHOW.gen);
  e.preventDefault();
  e.stopImmediatePropagation();
  const k = e.key;
  if (/^[0-9]$/.test(k)) { SHOW.typed = (SHOW.typed + k).slice(-4); return; }
  const typed = SHOW.typed;
  SHOW.typed = '';
  const nav = SHOW_NEXT_KEYS.includes(k) || SHOW_PREV_KEYS.includes(k) || k === 'Home' || k === 'End';
  if (SHOW.blank && nav) { showBlank(SHOW.blank); return; }
  if (k === 'Enter' && typed) { showGo(Number(typed) - 1, false); return; }
  if (SHOW_NEXT_KEYS.includes(k)) showNext();
  else if (SHOW_PREV_KEYS.includes(k)) showPrev();
  else if (k === 'Home') showGo(0, false);
  else if (k === 'End') showGo(S.deck.slides.length - 1, true);
  else if (k === 'b' || k === 'B' || k === '.') showBlank('black');
  else if (k === 'w' || k === 'W' || k === ',') showBlank('white');
  else if (k === 'v' || k === 'V') { SHOW.pv = !SHOW.pv; $('#show').classList.toggle('pv', SHOW.pv); showLayout(); }
  else if (k === 'd' || k === 'D') showPen(!SHOW.pen);
  else if (k === 'e' || k === 'E') showInkClear();
  else if (k === 'Escape') { if (SHOW.pen) showPen(false); else showEnd(); }
}

function showPointerDown(e) {
  if (!SHOW.open || e.button > 0) return;
  SHOW.down = { x: e.clientX, y: e.clientY };
  if (SHOW.pen) {
    const g = $('#showInk').getContext('2d');
    g.strokeStyle = '#e53935';
    g.lineWidth = 4;
    g.lineCap = 'round';
    g.lineJoin = 'round';
    g.beginPath();
    g.moveTo(e.clientX, e.clientY);
    SHOW.drawing = true;
  }
}

function showPointerMove(e) {
  if (!SHOW.open || !SHOW.pen || !SHOW.drawing) return;
  const g = $('#showInk').getContext('2d');
  g.lineTo(e.clientX, e.clientY);
  g.stroke();
}

function showPointerUp(e) {
  if (!SHOW.open || e.button > 0) return;
  const down = SHOW.down;
  SHOW.down = null;
  if (SHOW.pen) { SHOW.drawing = false; return; }
  if (e.target && e.target.closest && e.target.closest('#showX')) { showEnd(); return; }
  if (SHOW.pv && e.target && e.target.closest && e.target.closest('#showPv')) return;
  if (SHOW.blank) { showBlank(SHOW.blank); return; }
  const dx = down ? e.clientX - down.x : 0;
  if (Math.abs(dx) > 50) { if (dx < 0) showNext(); else showPrev(); return; }
  if (e.clientX > window.innerWidth / 3) showNext(); else showPrev();
}

function showEnd() {
  if (!SHOW.open) return;
  SHOW.open = false;
  clearInterval(SHOW.clock);
  SHOW.clock = null;
  window.removeEventListener('keydown', showKey, true);
  window.removeEventListener('resize', showResize);
  $('#show').hidden = true;
  $('#showSlide').innerHTML = '';
  if (showFsElement()) {
    SHOW.lateExit = true;
    try {
      const ex = document.exitFullscreen || document.webkitExitFullscreen;
      const p = ex && ex.call(document);
      if (p && p.catch) p.catch(() => { if (!showFsElement()) SHOW.lateExit = false; });
    } catch (e) { /* already out */ }
  }
  S.deck.cur = clamp(SHOW.i, 0, S.deck.slides.length - 1);
  selId = null;
  renderDeck();
  if (typeof persistLater === 'function') persistLater();
  if (typeof focusApp === 'function') focusApp('deck');
}

function wireShow() {
  const ov = $('#show');
  if (!ov) return;
  ov.addEventListener('pointerdown', showPointerDown);
  ov.addEventListener('pointermove', showPointerMove);
  ov.addEventListener('pointerup', showPointerUp);
  ov.addEventListener('contextmenu', (e) => e.preventDefault());
  document.addEventListener('fullscreenchange', showFsChange);
  document.addEventListener('webkitfullscreenchange', showFsChange);
}
wireShow();
