// Small helpers every part of the page uses, and the three pop-ups: toast, dialog and menu.
// Everything a caller passes as a label or title is set as text, never parsed as markup.

const $ = (sel) => document.querySelector(sel);
const $$ = (sel) => Array.from(document.querySelectorAll(sel));

const ESC_MAP = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
function esc(v) {
  if (v === null || v === undefined) return '';
  return String(v).replace(/[&<>"']/g, (c) => ESC_MAP[c]);
}

const PLAIN_ENT = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

// Text of markup. Character references that stand for text are kept as text: a document holding
// only "<" or "&" is not empty and must not leave the recent list as a blank one.
function plain(html) {
  return String(html === null || html === undefined ? '' : html)
    .replace(/<[^>]*>/g, ' ')
    .replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (m, n) => {
      const low = n.toLowerCase();
      if (low === 'nbsp') return ' ';
      if (PLAIN_ENT[low]) return PLAIN_ENT[low];
      if (low[0] === '#') {
        const code = low[1] === 'x' ? parseInt(low.slice(2), 16) : parseInt(low.slice(1), 10);
        return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '';
      }
      return '';
    })
    .replace(/\s+/g, ' ')
    .trim();
}

function debounce(f, ms) {
  let timer = null;
  return function (...args) {
    clearTimeout(timer);
    timer = setTimeout(() => { timer = null; f.apply(this, args); }, ms);
  };
}

// Runs f at most once per animation frame, however often the result is called in between.
function oncePerFrame(f) {
  let queued = false;
  return () => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(() => { queued = false; f(); });
  };
}

function clone(o) {
  if (o === null || o === undefined) return o;
  return JSON.parse(JSON.stringify(o));
}

function range(a, b) {
  const out = [];
  for (let i = a; i <= b; i++) out.push(i);
  return out;
}

function clamp(v, a, b) {
  return Math.min(b, Math.max(a, v));
}

function uid() {
  // The fraction's base-36 digits after "0."; a fraction of exactly 0 would give nothing.
  return Math.random().toString(36).slice(2, 9) || uid();
}

function isField(el) {
  if (!el || el.nodeType !== 1) return false;
  const tag = el.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || !!el.isContentEditable;
}

// The key a keyboard event names. WebKitGTK names Shift+Tab "Unidentified" (GTK turns it into
// ISO_Left_Tab), while its code still says Tab: every check for Tab goes through here.
function keyOf(e) {
  return e.key === 'Unidentified' && e.code === 'Tab' ? 'Tab' : e.key;
}

// Toast: one at a time; a new message replaces the text and restarts the timer.
// The user's part of a message (a file name, a path, a title) is marked, so that the toast and the
// dialog title show it in an element of its own (class "usr") that the interface languages leave as
// written, while the words around it are translated.
const USR_MARK = /\u2068([^\u2068\u2069]*)\u2069/g;
function userText(v) {
  return '\u2068' + String(v === null || v === undefined ? '' : v).replace(/[\u2066\u2068\u2069]/g, '') + '\u2069';
}
// A part of a message that is interface text of its own (a reader's reason for refusing a file, a
// limit that was applied): shown in an element of its own, so the interface languages translate it
// by itself, whatever surrounds it.
const PART_MARK = /\u2066([^\u2066\u2068\u2069]*)\u2069/g;
function msgPart(v) {
  return '\u2066' + String(v === null || v === undefined ? '' : v).replace(/[\u2066\u2068\u2069]/g, '') + '\u2069';
}
const unmarked = (s) => String(s).replace(USR_MARK, '$1').replace(PART_MARK, '$1');
// Escaped markup of a message, its marked parts in their own elements.
function escMarked(v) {
  if (v === null || v === undefined) return '';
  return String(v).split(USR_MARK).map((part, i) => (i % 2 ? '<span class="usr">' + esc(part) + '</span>'
    : part.split(PART_MARK).map((p, j) => (j % 2 ? '<span class="mpart">' + esc(p) + '</span>' : esc(p))).join(''))).join('');
}

let toastTimer = null;
function toast(message, ms = 2600) {
  const el = $('#toast');
  if (!el) return;
  const text = message === null || message === undefined ? '' : String(message);
  if (text.includes('\u2068') || text.includes('\u2066')) el.innerHTML = escMarked(text);
  else el.textContent = text;
  el.classList.add('on');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.remove('on'), ms);
}

// Modal dialog. Resolves null when dismissed, else {r, dlg}; dlg stays readable after removal.
function dialog(opts = {}) {
  const o = Object.assign({ title: '', body: '', ok: 'OK', cancel: 'Batal', extra: null, danger: false,
    wide: false, onOpen: null }, opts);
  return new Promise((resolve) => {
    const ov = document.createElement('div');
    ov.className = 'ov';
    const dlg = document.createElement('div');
    dlg.className = 'dlg' + (o.wide ? ' wide' : '');
    dlg.setAttribute('role', 'dialog');
    dlg.setAttribute('aria-modal', 'true');
    const btns = [];
    if (o.extra) btns.push(`<button class="btn${o.extra.danger ? ' danger' : ''} ex" data-r="extra">${esc(o.extra.label)}</button>`);
    btns.push('<span class="sp"></span>');
    if (o.cancel !== null && o.cancel !== undefined) btns.push(`<button class="btn" data-r="no">${esc(o.cancel)}</button>`);
    if (o.ok !== null && o.ok !== undefined) btns.push(`<button class="btn pri${o.danger ? ' danger' : ''}" data-r="ok">${esc(o.ok)}</button>`);
    dlg.innerHTML = `<h3>${escMarked(o.title)}</h3><div class="db">${o.body || ''}</div><div class="acts">${btns.join('')}</div>`;
    if (o.title) dlg.setAttribute('aria-label', unmarked(o.title));
    ov.appendChild(dlg);
    const back = document.activeElement;
    let done = false;
    const close = (value) => {
      if (done) return;
      done = true;
      document.removeEventListener('keydown', onKey, true);
      ov.remove();
      const active = document.activeElement;
      if (!document.querySelector('.ov') && (!active || active === document.body)
        && back && back !== document.body && back.isConnected && back.focus) {
        try { back.focus({ preventScroll: true }); } catch (e) { /* element cannot take focus */ }
      }
      resolve(value);
    };
    const hasOk = o.ok !== null && o.ok !== undefined;
    const onKey = (e) => {
      // Only the topmost dialog answers keys.
      const all = document.querySelectorAll('.ov');
      if (all[all.length - 1] !== ov) return;
      if (keyOf(e) === 'Tab') {
        // Focus stays inside the dialog while it is open.
        const f = [...dlg.querySelectorAll('button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])')]
          .filter((x) => !x.disabled && x.getClientRects().length);
        if (!f.length) return;
        const i = f.indexOf(document.activeElement);
        if (e.shiftKey && i <= 0) { e.preventDefault(); f[f.length - 1].focus(); }
        else if (!e.shiftKey && (i < 0 || i === f.length - 1)) { e.preventDefault(); f[0].focus(); }
      } else if (e.key === 'Escape') {
        e.preventDefault(); e.stopPropagation(); close(null);
      } else if (e.key === 'Enter' && hasOk) {
        const t = e.target;
        if (t && (t.tagName === 'TEXTAREA' || t.tagName === 'BUTTON')) return;
        e.preventDefault(); e.stopPropagation(); close({ r: 'ok', dlg });
      }
    };
    // A drag that starts inside the dialog and ends on the overlay (selecting text) must not dismiss.
    let downOnOverlay = false;
    ov.addEventListener('pointerdown', (e) => { downOnOverlay = e.target === ov; });
    ov.addEventListener('click', (e) => {
      if (e.target === ov) { if (downOnOverlay) close(null); return; }
      const t = e.target.closest('[data-r]');
      if (!t || !dlg.contains(t)) return;
      const r = t.getAttribute('data-r');
      close(r === 'no' ? null : { r, dlg });
    });
    document.addEventListener('keydown', onKey, true);
    document.body.appendChild(ov);
    if (typeof o.onOpen === 'function') o.onOpen(dlg, close);
    setTimeout(() => {
      // Focus already inside the dialog stays: a Tab pressed right after it opened has chosen a field.
      if (done || dlg.contains(document.activeElement)) return;
      const f = dlg.querySelector('input:not([type=hidden]), select');
      if (f) {
        try { f.focus(); if (f.select) f.select(); } catch (e) { /* not focusable */ }
      } else {
        // Keys must not reach the page behind the overlay; focusing a button would let Enter press it.
        dlg.tabIndex = -1;
        dlg.focus({ preventScroll: true });
      }
    }, 30);
  });
}

// Pop-up menus: at most one open; a press outside closes it.
let openMenu = null;
function closeMenu() {
  if (!openMenu) return;
  const m = openMenu;
  openMenu = null;
  m.el.remove();
  document.removeEventListener('pointerdown', m.outside, true);
  document.removeEventListener('keydown', m.onKey, true);
  if (m.bar) m.bar.classList.remove('on');
  if (m.opts.onClose) m.opts.onClose();
}

function atPoint(x, y) {
  return { getBoundingClientRect: () => ({ left: x, right: x, top: y, bottom: y, width: 0, height: 0, x, y }) };
}

function menu(anchor, items, opts = {}) {
  closeMenu();
  const el = document.createElement('div');
  el.className = 'menu' + (opts.cls ? ' ' + opts.cls : '') + (opts.ck ? ' ck' : '');
  el.setAttribute('role', 'menu');
  const list = (items || []).filter((it) => it !== false && it !== null && it !== undefined);
  const buttons = [];
  for (const it of list) {
    if (it === '-') {
      const hr = document.createElement('div');
      hr.className = 'sep';
      hr.setAttribute('role', 'separator');
      el.appendChild(hr);
      continue;
    }
    const b = document.createElement('button');
    b.className = 'mi';
    b.setAttribute('role', opts.ck ? 'menuitemcheckbox' : 'menuitem');
    if (opts.ck) {
      b.setAttribute('aria-checked', it.on ? 'true' : 'false');
      const c = document.createElement('span');
      c.className = 'mck';
      c.textContent = it.on ? '✓' : '';
      b.appendChild(c);
    }
    if (it.ic) b.appendChild(icon(it.ic));
    const l = document.createElement('span');
    l.className = 'ml';
    l.textContent = it.label === null || it.label === undefined ? '' : String(it.label);
    b.appendChild(l);
    if (it.hint) {
      const h = document.createElement('span');
      h.className = 'mh';
      h.textContent = String(it.hint);
      b.appendChild(h);
    }
    if (it.dis) b.disabled = true;
    b.addEventListener('click', (e) => {
      e.stopPropagation();
      if (it.dis) return;
      closeMenu();
      if (typeof it.fn === 'function') it.fn();
    });
    buttons.push(b);
    el.appendChild(b);
  }
  document.body.appendChild(el);
  const r = anchor && anchor.getBoundingClientRect ? anchor.getBoundingClientRect() : { left: 0, right: 0, top: 0, bottom: 0 };
  const vw = document.documentElement.clientWidth || window.innerWidth;
  const vh = document.documentElement.clientHeight || window.innerHeight;
  const w = el.offsetWidth;
  const h = el.offsetHeight;
  let left = opts.left ? r.left : r.right - w;
  left = Math.max(8, Math.min(left, vw - w - 8));
  let top = r.bottom + 6;
  if (top + h > vh) top = Math.max(8, r.top - h - 6);
  el.style.left = left + 'px';
  el.style.top = top + 'px';
  const m = { el, opts, bar: opts.bar || null, outside: null, onKey: null };
  m.outside = (e) => { if (!el.contains(e.target) && !(m.bar && m.bar.contains(e.target))) closeMenu(); };
  m.onKey = (e) => {
    if (openMenu !== m) return;
    const enabled = buttons.filter((b) => !b.disabled);
    const i = enabled.indexOf(document.activeElement);
    if (e.key === 'Escape') {
      e.preventDefault(); e.stopPropagation();
      const back = m.bar;
      closeMenu();
      if (back && back.focus) back.focus({ preventScroll: true });
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      if (!enabled.length) return;
      e.preventDefault(); e.stopPropagation();
      const n = e.key === 'ArrowDown' ? (i + 1) % enabled.length : (i <= 0 ? enabled.length - 1 : i - 1);
      enabled[n].focus({ preventScroll: true });
    } else if ((e.key === 'ArrowRight' || e.key === 'ArrowLeft') && typeof m.opts.nav === 'function') {
      e.preventDefault(); e.stopPropagation();
      m.opts.nav(e.key === 'ArrowRight' ? 1 : -1);
    } else if ((e.key === 'Home' || e.key === 'End') && enabled.length) {
      e.preventDefault();
      enabled[e.key === 'Home' ? 0 : enabled.length - 1].focus({ preventScroll: true });
    }
  };
  openMenu = m;
  // Armed on the next turn so the press that opened the menu does not close it.
  setTimeout(() => { if (openMenu === m) document.addEventListener('pointerdown', m.outside, true); }, 0);
  document.addEventListener('keydown', m.onKey, true);
  if (opts.focus && buttons.length) {
    const first = buttons.find((b) => !b.disabled);
    if (first) first.focus({ preventScroll: true });
  }
  return el;
}

// Work to do before any menu-bar menu reads the state (areas above the kit register it here, such
// as the spreadsheet committing a cell edit in progress).
const MENUBAR_BEFORE = [];
// What gives the keys back to the editing surface when the user leaves a menu bar (registered by the
// window's key handling).
const MENUBAR_LEAVE = [];

// Keyboard access to the menu bars. Each menu's access letter is a letter of its label as shown (in
// the interface language): the first letter where no earlier menu of the bar has it, else the next
// free letter of the label. The letter is underlined through a text highlight, so the label stays one
// text node the translation layer can rewrite; the letters are worked out again after a switch.
const MENUBARS = new WeakMap();
const MN_MARKS = typeof CSS === 'object' && CSS && CSS.highlights && typeof Highlight === 'function' ? new Highlight() : null;
if (MN_MARKS) CSS.highlights.set('dvr-access', MN_MARKS);

function mnLetters(labels) {
  const taken = new Set();
  const out = labels.map(() => -1);
  const letterAt = (t, i) => /\p{L}/u.test(t[i] || '');
  labels.forEach((t, n) => {
    for (let i = 0; i < t.length; i++) {
      if (!letterAt(t, i)) continue;
      const k = t[i].toLowerCase();
      if (!taken.has(k)) { taken.add(k); out[n] = i; }
      break;
    }
  });
  labels.forEach((t, n) => {
    if (out[n] >= 0) return;
    for (let i = 0; i < t.length; i++) {
      const k = t[i].toLowerCase();
      if (letterAt(t, i) && !taken.has(k)) { taken.add(k); out[n] = i; break; }
    }
  });
  return out;
}

function mnRefresh() {
  if (MN_MARKS) MN_MARKS.clear();
  for (const el of document.querySelectorAll('[role=menubar]')) {
    const bar = MENUBARS.get(el);
    if (!bar) continue;
    const at = mnLetters(bar.btns.map((b) => b.textContent));
    bar.btns.forEach((b, n) => {
      const t = b.firstChild;
      if (at[n] < 0 || !t || t.nodeType !== 3) {
        delete b.dataset.k;
        b.removeAttribute('aria-keyshortcuts');
        return;
      }
      const k = b.textContent[at[n]].toLowerCase();
      b.dataset.k = k;
      b.setAttribute('aria-keyshortcuts', 'Alt+' + k.toUpperCase());
      if (MN_MARKS) {
        const r = document.createRange();
        r.setStart(t, at[n]);
        r.setEnd(t, at[n] + 1);
        MN_MARKS.add(r);
      }
    });
  }
}

// The menu bar's keys for the page's key handler. F10: the keys go to the bar's first menu (and back
// to the editing surface when they are already on the bar); Alt+letter: the menu with that access
// letter opens with its first entry focused. Answers whether the key was taken.
function menubarKey(e, el, back) {
  const bar = el && MENUBARS.get(el);
  if (!bar || e.ctrlKey || e.metaKey || e.shiftKey) return false;
  if (e.key === 'F10' && !e.altKey) {
    e.preventDefault();
    if (el.contains(document.activeElement)) {
      closeMenu();
      if (back) back();
    } else {
      closeMenu();
      mnRefresh();
      bar.btns[0].focus({ preventScroll: true });
    }
    return true;
  }
  if (!e.altKey || !e.key || e.key.length !== 1) return false;
  mnRefresh();
  // The letter as typed; with a layout whose Alt layer gives another character, the key's own letter.
  let k = e.key.toLowerCase();
  let i = bar.btns.findIndex((b) => b.dataset.k === k);
  if (i < 0 && /^Key[A-Z]$/.test(e.code || '')) {
    k = e.code.slice(3).toLowerCase();
    i = bar.btns.findIndex((b) => b.dataset.k === k);
  }
  if (i < 0) return false;
  e.preventDefault();
  bar.btns[i].focus({ preventScroll: true });
  bar.open(i, true);
  return true;
}

// Menu bar: each def a button whose items are built each time its menu opens.
function buildMenubar(el, defs) {
  if (!el) return;
  el.textContent = '';
  el.setAttribute('role', 'menubar');
  const btns = defs.map((d, i) => {
    const b = document.createElement('button');
    b.className = 'mb';
    b.textContent = String(d.label);
    b.dataset.m = String(i);
    b.setAttribute('role', 'menuitem');
    b.setAttribute('aria-haspopup', 'true');
    el.appendChild(b);
    return b;
  });
  const open = (i, focus) => {
    for (const before of MENUBAR_BEFORE) {
      try { before(); } catch (e) { console.error(e); }
    }
    const b = btns[i];
    const items = typeof defs[i].items === 'function' ? defs[i].items() : defs[i].items;
    // Left and right inside an open menu move to the neighbouring menu of the bar.
    const nav = (d) => { const n = (i + d + btns.length) % btns.length; btns[n].focus(); open(n, true); };
    menu(b, items, { left: true, cls: 'dd', ck: true, bar: b, focus, nav });
    b.classList.add('on');
  };
  MENUBARS.set(el, { btns, open });
  const isOpen = (b) => openMenu && openMenu.bar === b;
  btns.forEach((b, i) => {
    b.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      if (isOpen(b)) closeMenu(); else open(i, false);
    });
    b.addEventListener('click', (e) => {
      // Keyboard activation (Enter or Space) arrives as a click with no pointer press before it.
      if (e.detail === 0) { if (isOpen(b)) closeMenu(); else open(i, true); }
    });
    b.addEventListener('pointerenter', () => {
      if (openMenu && openMenu.bar && btns.includes(openMenu.bar) && openMenu.bar !== b) open(i, false);
    });
    b.addEventListener('keydown', (e) => {
      if (e.key === 'ArrowRight' || e.key === 'ArrowLeft') {
        e.preventDefault();
        const n = (i + (e.key === 'ArrowRight' ? 1 : btns.length - 1)) % btns.length;
        const wasOpen = openMenu && btns.includes(openMenu.bar);
        btns[n].focus();
        if (wasOpen) open(n, true);
      } else if (e.key === 'ArrowDown') {
        e.preventDefault();
        open(i, true);
      } else if (e.key === 'Escape' && !openMenu) {
        // Leaving the bar gives the keys back to the editing surface.
        e.preventDefault();
        for (const leave of MENUBAR_LEAVE) {
          try { leave(); } catch (err) { console.error(err); }
        }
      }
    });
  });
  mnRefresh();
  // Once the translation layer has rewritten the new labels (its observer runs first).
  queueMicrotask(mnRefresh);
}
