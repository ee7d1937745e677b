// Undo history of the slide editor, and the slides' keys.
//
// A slide's key is its JSON text with pictures as references. Keys are kept by slide object and
// made again only for the slides an edit can have changed since they were made: the current slide,
// the one current at the last refresh, and those the stage showed since (every edit of a slide goes
// through the stage); a change that reaches every slide drops them all and they are made again a
// slice per task. The slide list compares its drawings by key.
//
// An undo step is { head, slides }: head the deck's JSON text without its slides, and per slide
// either its key or the slide object itself when the step alone holds it (the slides an undo or redo
// took out of the deck). Taking a step copies only the slides whose keys are not known; an undo or
// redo keeps in the deck every slide whose key is that of the restored slide, reads only the others
// from their keys, and hands the slides it takes out to the opposite step as they are. So the work
// of a step follows what changed, not the length of the deck.

let deckKeys = new WeakMap();
// Slides the stage showed since the keys were last refreshed.
const deckKeySeen = new Set();
let deckKeyCurWas = null;

// The stage showed slide s: its key is made again at the next refresh.
function deckKeyTouch(s) {
  if (s) deckKeySeen.add(s);
}

function deckSlideKey(s) {
  let k = deckKeys.get(s);
  if (k === undefined) {
    k = JSON.stringify(slideRefs(s));
    deckKeys.set(s, k);
  }
  return k;
}

// Drops the keys an edit can have made untrue (before keys are read).
function deckKeysRefresh(d) {
  for (const s of deckKeySeen) deckKeys.delete(s);
  deckKeySeen.clear();
  deckKeys.delete(deckKeyCurWas);
  deckKeyCurWas = d && d.slides ? d.slides[d.cur] || null : null;
  deckKeys.delete(deckKeyCurWas);
}

// Every slide's key is made again (a change that reaches slides other than the current one), a
// slice of slides per task from now on, all at once when one is wanted sooner.
function deckKeysDropAll() {
  deckKeys = new WeakMap();
  deckKeysLater();
}

// The slide s changed outside the stage.
function deckKeyDrop(s) {
  deckKeys.delete(s);
  deckKeysLater();
}

// A slice: at most this many milliseconds and slides.
const DECK_KEYS_SLICE = 8;
const DECK_KEYS_SLICE_N = 100;
let deckKeysTimer = 0;

function deckKeysLater() {
  if (deckKeysTimer) return;
  deckKeysTimer = setTimeout(function run() {
    deckKeysTimer = 0;
    const d = S && S.deck;
    if (!d || !Array.isArray(d.slides)) return;
    const t0 = performance.now();
    let n = 0;
    for (const s of d.slides) {
      if (deckKeys.has(s)) continue;
      if (performance.now() - t0 > DECK_KEYS_SLICE || n++ >= DECK_KEYS_SLICE_N) {
        deckKeysTimer = setTimeout(run, 0);
        return;
      }
      deckSlideKey(s);
    }
  }, 0);
}

// The deck's JSON text without its slides (its fields in their order, slides empty).
function deckHead(d) {
  return JSON.stringify(Object.assign({}, d, { slides: [] }));
}

// A slide read back from its key, its pictures put back.
function deckSlideFromKey(k) {
  const s = JSON.parse(k);
  for (const e of (s && s.els) || []) if (e && e.t === 'img' && typeof e.src === 'string' && e.src.startsWith(PIC_REF)) {
    e.src = PICS.byRef.get(e.src) || e.src;
  }
  deckKeys.set(s, k);
  return s;
}

// The text of a step (its size in the history; and what the deck was, for a check).
function deckStepText(step) {
  if (typeof step === 'string') return step;
  const head = step.head.slice(0, -1);
  const at = head.lastIndexOf('"slides":[]');
  const body = step.slides.map((s) => (typeof s === 'string' ? s : JSON.stringify(slideRefs(s)))).join(',');
  return head.slice(0, at) + '"slides":[' + body + ']' + head.slice(at + 11) + '}';
}

function deckHist() {
  const h = H.deck;
  const d = S && S.deck;
  if (!h || !d || !Array.isArray(d.slides)) return;
  deckKeysRefresh(d);
  h.u.push({ head: deckHead(d), slides: d.slides.map(deckSlideKey) });
  if (h.u.length > HDEPTH) h.u.splice(0, h.u.length - HDEPTH);
  h.r = [];
}

function deckUndo(redo) {
  const h = H.deck;
  const d = S && S.deck;
  if (!h || !d) return;
  if (!histTake(h, redo, (step) => deckRestore(d, step))) return;
  if (typeof selId !== 'undefined') selId = null;
  renderDeck();
  persistSoon();
}

// Puts the deck of `step` in place of d; answers the step back to d.
function deckRestore(d, step) {
  if (typeof step === 'string') step = { head: step, slides: null };
  const nd = JSON.parse(step.head);
  deckKeysRefresh(d);
  // Slides of the deck now, by key (only those whose key is known and true).
  const live = new Map();
  for (const s of d.slides || []) {
    const k = deckKeys.get(s);
    if (k === undefined) continue;
    const same = live.get(k);
    if (same) same.push(s);
    else live.set(k, [s]);
  }
  const stays = new Set();
  if (step.slides) {
    nd.slides = step.slides.map((x) => {
      if (typeof x !== 'string') return x;
      const same = live.get(x);
      if (same && same.length) {
        const s = same.pop();
        stays.add(s);
        return s;
      }
      return deckSlideFromKey(x);
    });
  } else {
    deckHydrate(nd);
  }
  const back = { head: deckHead(d), slides: (d.slides || []).map((s) => (stays.has(s) ? deckKeys.get(s) : s)) };
  S.deck = nd;
  return back;
}
