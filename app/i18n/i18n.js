// The interface languages. The page is written in Indonesian; English and Malay are laid over it in
// place: every interface text node and attribute is looked up in `I18N` and rewritten, its Indonesian
// source remembered, and while another language is on an observer translates whatever the page adds
// or changes later. Going back to Indonesian writes the remembered sources back. User content
// (documents, cells, slides, notes, file names) sits under `TR_SKIP` and is never touched.

let LANG = (() => {
  try {
    const v = localStorage.getItem('dvr-lang');
    return v === 'en' || v === 'ms' ? v : 'id';
  } catch (e) {
    return 'id';
  }
})();

const DICT = { en: new Map(), ms: new Map() };
for (const [k, en, ms] of I18N) {
  DICT.en.set(k, en);
  DICT.ms.set(k, ms);
}

// Every key once, longest first; keys of equal length keep their table order (the sort is stable).
const TRKEYS = Array.from(new Set(I18N.map((r) => r[0]))).filter((k) => k.length >= 3)
  .sort((a, b) => b.length - a.length);

// The prefix rule tries only the keys that begin with the text's first two characters, in the
// order of TRKEYS.
const TRKEYS_BY_HEAD = new Map();
for (const k of TRKEYS) {
  const h = k.slice(0, 2);
  if (!TRKEYS_BY_HEAD.has(h)) TRKEYS_BY_HEAD.set(h, []);
  TRKEYS_BY_HEAD.get(h).push(k);
}

const TATTR = ['title', 'placeholder', 'aria-label', 'data-ph'];

// Subtrees never translated: user content and language-neutral parts. An element matching it keeps
// its content as it is, while its own interface attributes (a field's placeholder, a tab's title)
// are still translated, unless the element also matches TR_KEEP_ATTR.
const TR_SKIP = [
  // notes: titles, texts and labels of notes, user templates, the alarm's note, the sticky note's title
  '#nList .nt', '#nList .ns', '#nList .lb', '#nLabels b', '.nlbl span', '#nMeta .lb',
  '#nList .nit b:not(.nmuted)', '#nList .nsn', '.nchip.nl', '#nLabels .nlab span', '#nTplMine .ntplc',
  '#alarm .at', '#alarm .as', '#alarm .atitle', '#alarm .asnip', '#stk .stt', '#nTitle',
  // documents, cells, slides, the slideshow with its speaker notes and next-slide preview, printing
  '#page', '#grid tbody', '.slide', '#stage', '#showSlide', '#showNt .usr', '#showNx .shownxs', '#notes',
  '#printArea', '.ppg', '.toc',
  // names of the user's files and sheets
  // (a title the page made up for untitled work, class dt, is interface text)
  '#recent .t b', '#recent .rtx b:not(.dt)', '#ftabs .ft span:not(.dt)', '#sheetTabs [data-i]',
  // the user's part of a message (file names, titles) and the language buttons
  '.usr', '#langs',
  '[contenteditable]', 'textarea', 'script', 'style',
].join(',');

// Elements whose attributes hold user content (a file tab's title is the file's name).
const TR_KEEP_ATTR = '#ftabs .ft:not(.dt),#nLabels .nlab';

// Remembered texts: text node -> {o: Indonesian source, t: text last written}; element -> {attribute
// name: the same pair}.
const TRMEM = new WeakMap();
const TRAMEM = new WeakMap();

// Translations of whole texts per language, so a text seen again costs one lookup.
const TRCACHE = { en: new Map(), ms: new Map() };
const TRCACHE_MAX = 20000;

// Set once a language other than Indonesian has been applied: before that there is nothing to
// write back, and switching to Indonesian leaves the page alone.
let trApplied = false;

const TR_NUM = /^([0-9.,%×+-]+\s+)(\S[\s\S]*)$/;
const TR_AFTER_KEY = /[\s:(…“"]/;
const TR_KEY_END = /[\s:(…]$/;

// Splits t into [leading white space, core, trailing white space].
function trSplit(t) {
  const core = t.trim();
  if (!core) return [t, '', ''];
  const lead = t.length - t.trimStart().length;
  return [t.slice(0, lead), core, t.slice(lead + core.length)];
}

function tr1(s, D, d = 0) {
  const hit = D.get(s);
  if (hit !== undefined) return hit;
  if (d > 2) return null;
  if (s.includes(' · ')) {
    let any = false;
    const parts = s.split(' · ').map((p) => {
      const t = tr1(p, D, d + 1);
      if (t === null) return p;
      any = true;
      return t;
    });
    return any ? parts.join(' · ') : null;
  }
  const num = TR_NUM.exec(s);
  if (num) {
    const rest = tr1(num[2], D, d + 1);
    return rest === null ? null : num[1] + rest;
  }
  const keys = TRKEYS_BY_HEAD.get(s.slice(0, 2));
  if (keys) {
    for (const k of keys) {
      if (s.length <= k.length || !s.startsWith(k)) continue;
      if (!TR_AFTER_KEY.test(s[k.length]) && !TR_KEY_END.test(k)) continue;
      const [lead, core, trail] = trSplit(s.slice(k.length));
      let t = core;
      if (core) {
        const c = tr1(core, D, d + 1);
        if (c !== null) t = c;
      }
      return D.get(k) + lead + t + trail;
    }
  }
  return null;
}

function trS(t) {
  if (LANG === 'id' || typeof t !== 'string' || !t) return t;
  const cache = TRCACHE[LANG];
  let out = cache.get(t);
  if (out !== undefined) return out;
  out = t;
  const [lead, core, trail] = trSplit(t);
  if (/[A-Za-z]/.test(core)) {
    const r = tr1(core, DICT[LANG], 0);
    if (r !== null) out = lead + r + trail;
  }
  if (cache.size >= TRCACHE_MAX) cache.clear();
  cache.set(t, out);
  return out;
}
window.trS = trS;

function trText(node) {
  const cur = node.data;
  let m = TRMEM.get(node);
  if (!m || (cur !== m.o && cur !== m.t)) {
    m = { o: cur, t: cur };
    TRMEM.set(node, m);
  }
  const p = node.parentNode;
  if (p && p.nodeName === 'OPTION' && !p.hasAttribute('value')) p.setAttribute('value', m.o.trim());
  const out = trS(m.o);
  m.t = out;
  if (out !== cur) node.data = out;
}

function trAttr(el) {
  let mem = TRAMEM.get(el);
  for (const a of TATTR) {
    const cur = el.getAttribute(a);
    if (cur === null) continue;
    if (!mem) {
      mem = {};
      TRAMEM.set(el, mem);
    }
    let m = mem[a];
    if (!m || (cur !== m.o && cur !== m.t)) m = mem[a] = { o: cur, t: cur };
    const out = trS(m.o);
    m.t = out;
    if (out !== cur) el.setAttribute(a, out);
  }
}

// The attributes of an element that TR_SKIP matches: translated when it is the outermost skipped
// element (its own field placeholder or title), never inside user content.
function trSkipAttr(el) {
  const up = el.parentElement;
  if (up && up.closest(TR_SKIP)) return;
  if (!el.matches(TR_KEEP_ATTR)) trAttr(el);
}

function trElement(el) {
  if (!(el.hasAttribute('title') || el.hasAttribute('placeholder') || el.hasAttribute('aria-label') ||
    el.hasAttribute('data-ph') || TRAMEM.has(el))) return;
  if (!el.matches(TR_KEEP_ATTR)) trAttr(el);
}

// Text that holds no Latin letter and was never translated is left alone without remembering it.
const trNeeded = (node) => /[A-Za-z]/.test(node.data) || TRMEM.has(node);

function trTree(root) {
  if (!root) return;
  if (root.nodeType === 3) {
    const p = root.parentElement;
    if (p && !p.closest(TR_SKIP) && trNeeded(root)) trText(root);
    return;
  }
  if (root.nodeType !== 1) return;
  if (root.closest(TR_SKIP)) {
    if (root.matches(TR_SKIP)) trSkipAttr(root);
    return;
  }
  trElement(root);
  if (!root.firstChild) return;
  // The skipped elements below root, found in one pass of the engine's selector matching.
  const skip = new Set(root.querySelectorAll(TR_SKIP));
  // Document order without recursion: down into elements that are not skipped, then along. A
  // skipped element met on the way is the outermost of its subtree.
  let n = root.firstChild;
  while (n) {
    let down = false;
    if (n.nodeType === 3) {
      if (trNeeded(n)) trText(n);
    } else if (n.nodeType === 1) {
      if (skip.size && skip.has(n)) {
        trElement(n);
      } else {
        trElement(n);
        down = n.firstChild !== null;
      }
    }
    if (down) {
      n = n.firstChild;
      continue;
    }
    while (n !== root && !n.nextSibling) n = n.parentNode;
    n = n === root ? null : n.nextSibling;
  }
}

const TRMO = new MutationObserver((records) => {
  for (const r of records) {
    if (r.type === 'childList') {
      for (const n of r.addedNodes) if (n.isConnected) trTree(n);
    } else if (r.type === 'characterData') {
      if (r.target.isConnected) trTree(r.target);
    } else if (r.type === 'attributes') {
      const el = r.target;
      if (!el.isConnected) continue;
      if (!el.closest(TR_SKIP)) {
        if (!el.matches(TR_KEEP_ATTR)) trAttr(el);
      } else if (el.matches(TR_SKIP)) {
        trSkipAttr(el);
      }
    }
  }
});
const TRMO_OPTS = { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: TATTR };

// A star of n points around (cx, cy), as path data.
function flagStar(cx, cy, outer, inner, n) {
  const pts = [];
  for (let i = 0; i < 2 * n; i++) {
    const r = i % 2 ? inner : outer;
    const a = -Math.PI / 2 + (i * Math.PI) / n;
    pts.push((cx + r * Math.cos(a)).toFixed(2) + ' ' + (cy + r * Math.sin(a)).toFixed(2));
  }
  return 'M' + pts.join('L') + 'Z';
}

// The flags: Indonesia red over white, the Union flag, Malaysia's fourteen stripes with its canton.
const FLAGS = {
  id: { name: 'Bahasa Indonesia',
    svg: '<svg viewBox="0 0 30 20" width="21" height="14" aria-hidden="true"><rect width="30" height="10" fill="#ce1126"/>'
      + '<rect y="10" width="30" height="10" fill="#fff"/></svg>' },
  en: { name: 'English',
    svg: '<svg viewBox="0 0 60 30" width="21" height="14" aria-hidden="true" preserveAspectRatio="none">'
      + '<clipPath id="flagUk"><path d="M30,15h30v15zv15h-30zh-30v-15zv-15h30z"/></clipPath>'
      + '<path d="M0,0v30h60v-30z" fill="#012169"/><path d="M0,0 60,30M60,0 0,30" stroke="#fff" stroke-width="6"/>'
      + '<path d="M0,0 60,30M60,0 0,30" clip-path="url(#flagUk)" stroke="#c8102e" stroke-width="4"/>'
      + '<path d="M30,0v30M0,15h60" stroke="#fff" stroke-width="10"/><path d="M30,0v30M0,15h60" stroke="#c8102e" stroke-width="6"/></svg>' },
  ms: { name: 'Bahasa Melayu',
    svg: '<svg viewBox="0 0 28 14" width="21" height="14" aria-hidden="true" preserveAspectRatio="none">'
      + Array.from({ length: 14 }, (_, i) => `<rect y="${i}" width="28" height="1" fill="${i % 2 ? '#fff' : '#cc0001'}"/>`).join('')
      + '<rect width="14" height="8" fill="#010066"/><circle cx="5.2" cy="4" r="3" fill="#fc0"/>'
      + '<circle cx="6" cy="4" r="2.5" fill="#010066"/>'
      + `<path d="${flagStar(10.4, 4, 2.4, 1, 14)}" fill="#fc0"/></svg>` },
};

function renderLangs() {
  const box = $('#langs');
  if (!box) return;
  box.innerHTML = ['id', 'en', 'ms'].map((l) => `<button type="button" class="hb flag${l === LANG ? ' on' : ''}" data-l="${l}"`
    + ` title="${esc(FLAGS[l].name)}" aria-label="${esc(FLAGS[l].name)}" aria-pressed="${l === LANG}">${FLAGS[l].svg}</button>`).join('');
  if (!box.dataset.wired) {
    box.dataset.wired = '1';
    // A click keeps the keys where the user was working; a flag pressed from the keyboard hands
    // them back to the editing surface.
    box.addEventListener('mousedown', (e) => { if (e.button === 0) e.preventDefault(); });
    box.addEventListener('click', (e) => {
      const b = e.target.closest && e.target.closest('button[data-l]');
      if (!b) return;
      const keyed = box.contains(document.activeElement);
      setLang(b.getAttribute('data-l'));
      if (keyed && typeof focusApp === 'function' && typeof S === 'object') focusApp(S.app);
    });
  }
}

// Parts of the page drawn in the language's own form rather than through the table (the recent
// list's badges and dates): redrawn after a switch.
const LANG_REDRAW = [];

// Switches the interface language. opts.follow: the switch was made in another window (its stored
// value arrived here): nothing is written back, neither to web storage nor to the notes settings.
function setLang(l, opts = {}) {
  l = l === 'en' || l === 'ms' ? l : 'id';
  LANG = l;
  if (!opts.follow) {
    try { localStorage.setItem('dvr-lang', l); } catch (e) { /* kept until the page loads again */ }
  }
  document.documentElement.setAttribute('lang', l);
  renderLangs();
  if (typeof closeMenu === 'function') closeMenu();
  TRMO.disconnect();
  if (l !== 'id') trApplied = true;
  if (trApplied && document.body) trTree(document.body);
  if (l !== 'id' && document.body) TRMO.observe(document.body, TRMO_OPTS);
  for (const redraw of LANG_REDRAW) {
    try { redraw(); } catch (e) { console.error('language: redraw', e); }
  }
  // The menus' access letters follow their labels.
  if (typeof mnRefresh === 'function') mnRefresh();
  if (typeof retitle === 'function') retitle();
  try {
    if (typeof relangSheets === 'function' && typeof S === 'object' && S.sheet) relangSheets();
  } catch (e) {
    console.error('language: sheet names', e);
  }
  try {
    if (typeof STICKY_ID !== 'undefined' && STICKY_ID) {
      if (typeof stkApply === 'function') stkApply();
    } else {
      if (!opts.follow && typeof notesLang === 'function') Promise.resolve(notesLang()).catch((e) => console.error(e));
      if (typeof nRender === 'function' && document.body.classList.contains('onnotes')) nRender();
    }
  } catch (e) {
    console.error('language: notes', e);
  }
}

// A switch made in another window of the same page reaches this one through web storage.
window.addEventListener('storage', (e) => {
  if (e.key !== 'dvr-lang') return;
  const l = e.newValue === 'en' || e.newValue === 'ms' ? e.newValue : 'id';
  if (l !== LANG) setLang(l, { follow: true });
});
