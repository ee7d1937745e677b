// Notes: the page's copy of the notes and their settings, the cleaner and sanitizer every note passes,
// where notes are kept (the shell's notes store, or this browser's web storage), the queue of edits
// and the sync between windows.

const NCOL = ['yellow', 'green', 'blue', 'pink', 'purple', 'orange', 'gray', 'white'];
const NCOLN = ['Kuning', 'Hijau', 'Biru', 'Merah muda', 'Ungu', 'Oranye', 'Abu-abu', 'Tanpa warna'];
const NREP = { none: 'Sekali', day: 'Setiap hari', wd: 'Hari kerja (Senin–Jumat)', week: 'Setiap minggu',
  month: 'Setiap bulan', year: 'Setiap tahun' };
const NSND = { bel: 'Bel', klasik: 'Klasik', lembut: 'Lembut' };
const NCFG0 = { tray: true, snd: 'bel', vol: 70 };
const NDAY = 864e5;
const NTAGS = new Set(['P', 'DIV', 'BR', 'B', 'STRONG', 'I', 'EM', 'U', 'S', 'STRIKE', 'H1', 'H2', 'H3', 'UL', 'OL',
  'LI', 'A', 'IMG', 'BLOCKQUOTE', 'HR', 'SPAN', 'SUB', 'SUP', 'CODE', 'PRE']);
const NDROP = new Set(['SCRIPT', 'STYLE', 'IFRAME', 'OBJECT', 'EMBED', 'LINK', 'META', 'BASE', 'FORM', 'SVG', 'MATH',
  'TEMPLATE', 'VIDEO', 'AUDIO', 'CANVAS', 'INPUT', 'BUTTON', 'SELECT', 'TEXTAREA']);
const NLS = 'dvr-notes';
// Where a stored text that could not be read is kept, untouched, for the user or support to recover.
const NRESCUE = 'dvr-notes-rusak';
// Times a Date can hold; anything beyond is no reminder (it could never ring, or would never stop).
const NTMAX = 8.64e15;
const NMAXDEPTH = 100;

let NFEAT = false;
let NOTES = [];
let NCFG = Object.assign({}, NCFG0);
let NREADY = null;
const NV = { view: 'all', label: '', q: '', cur: null };
const NPEND = new Map();
const NFIRED = new Set();
const NBOOT = Date.now();
// The error of the last load when it failed: nothing is written until a load succeeds, so the
// notes that could not be read are never overwritten by an empty list.
let NLOADERR = null;
let NLOADED = false;
let nPendTimer = null;

// Whitelist cleaner. Notes made by this page hold only plain whitelisted tags, which need no
// parsing: a store of thousands of notes loads without building a document per note.
const NPLAIN_RE = /<(?!(?:\/?(?:p|div|br|b|strong|i|em|u|s|strike|h1|h2|h3|ul|ol|li|span|sub|sup|code|pre|blockquote|hr)|ul class="chk"|li class="on")>)/i;
function noteClean(html) {
  if (html === null || html === undefined || html === '') return '';
  const src = String(html);
  if (!NPLAIN_RE.test(src)) return src;
  const doc = new DOMParser().parseFromString('<body>' + src, 'text/html');
  // Depth-first with an explicit stack, children before their parent, so deep nesting cannot
  // overflow the call stack; too deep a tree is flattened below the limit.
  const order = [];
  const stack = [[doc.body, 0]];
  while (stack.length) {
    const [el, depth] = stack.pop();
    for (const c of Array.from(el.children)) {
      if (NDROP.has(c.tagName.toUpperCase())) { c.remove(); continue; }
      order.push([c, depth + 1]);
      stack.push([c, depth + 1]);
    }
  }
  for (let i = order.length - 1; i >= 0; i--) {
    const [el, depth] = order[i];
    const tag = el.tagName.toUpperCase();
    if (!NTAGS.has(tag) || depth > NMAXDEPTH) {
      el.replaceWith(...Array.from(el.childNodes));
      continue;
    }
    const keep = {};
    const href = el.getAttribute('href');
    const src2 = el.getAttribute('src');
    const cls = el.getAttribute('class');
    if (tag === 'A' && href !== null && /^(https?:|mailto:)/i.test(href.trim())) keep.href = href.trim();
    if (tag === 'IMG' && src2 !== null && /^data:image\/(png|jpeg|jpg|gif|webp);base64,/i.test(src2)) keep.src = src2;
    if ((tag === 'UL' && cls === 'chk') || (tag === 'LI' && cls === 'on')) keep.class = cls;
    for (const a of Array.from(el.attributes)) el.removeAttribute(a.name);
    for (const k of Object.keys(keep)) el.setAttribute(k, keep[k]);
  }
  // Comments and other non-element nodes at any depth carry nothing a note needs.
  const w = doc.createTreeWalker(doc.body, NodeFilter.SHOW_COMMENT | NodeFilter.SHOW_PROCESSING_INSTRUCTION);
  const junk = [];
  for (let n = w.nextNode(); n; n = w.nextNode()) junk.push(n);
  junk.forEach((n) => n.remove());
  return doc.body.innerHTML;
}

const nNum = (v) => (typeof v === 'number' ? v : (typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN));
const nTime = (v) => { const x = nNum(v); return Number.isFinite(x) && Math.abs(x) <= NTMAX ? x : NaN; };

function noteRem(r) {
  if (!r || typeof r !== 'object' || Array.isArray(r)) return null;
  const at = nTime(r.at);
  if (!(at > 0)) return null;
  let base = nTime(r.base);
  if (!Number.isFinite(base)) base = at;
  const rep = typeof r.rep === 'string' && Object.prototype.hasOwnProperty.call(NREP, r.rep) ? r.rep : 'none';
  let dom = nNum(r.dom);
  if (!Number.isFinite(dom)) dom = new Date(Number.isFinite(base) ? base : at).getDate();
  dom = clamp(Math.round(dom), 1, 31);
  if (!Number.isFinite(dom)) dom = 1;
  return { at, base, rep, dom, done: !!r.done };
}

// The sticky-window state: its plain values only. Nested values have no use there, and a deep one
// would make the stored file deeper than the store can read back.
function nSt(st) {
  if (!st || typeof st !== 'object' || Array.isArray(st)) return null;
  const out = {};
  for (const k of Object.keys(st)) {
    const v = st[k];
    if (v === null || typeof v === 'boolean' || typeof v === 'string' || (typeof v === 'number' && Number.isFinite(v))) out[k] = v;
  }
  return out;
}

function noteSan(n) {
  if (!n || typeof n !== 'object' || Array.isArray(n)) return null;
  const id = n.id === undefined || n.id === null ? '' : String(n.id);
  if (!/^[A-Za-z0-9_-]{1,40}$/.test(id)) return null;
  const t = Date.now();
  const labels = [];
  if (Array.isArray(n.labels)) {
    for (const l of n.labels) {
      const s = String(l === null || l === undefined ? '' : l).trim().slice(0, 40).trim();
      if (s && !labels.includes(s)) labels.push(s);
      if (labels.length >= 20) break;
    }
  }
  const del = nTime(n.del);
  const created = nTime(n.created);
  const upd = nTime(n.upd);
  return {
    id,
    title: (n.title === undefined || n.title === null ? '' : String(n.title)).slice(0, 300),
    html: noteClean(n.html === undefined || n.html === null ? '' : String(n.html)),
    text: '',
    color: NCOL.includes(n.color) ? n.color : 'white',
    pin: !!n.pin,
    arch: !!n.arch,
    del: Number.isFinite(del) && del > 0 ? del : 0,
    labels,
    created: Number.isFinite(created) ? created : t,
    upd: Number.isFinite(upd) ? upd : t,
    rem: noteRem(n.rem),
    st: nSt(n.st),
  };
}

function nId() {
  return 'n' + Date.now().toString(36) + (Math.random().toString(36).slice(2) + '0000').slice(0, 4);
}

function nPlain(n) {
  return plain(n && n.html);
}

function nTitle(n) {
  const t = String((n && n.title) || '').trim();
  return t || nPlain(n).slice(0, 60);
}

function nIsEmpty(n) {
  if (!n) return true;
  if (String(n.title || '').trim()) return false;
  if (nPlain(n)) return false;
  if (/<(img|hr|li)\b/i.test(String(n.html || ''))) return false;
  return !n.rem;
}

// Markup parsed without running or loading anything (a template's content is inert).
function nInert(html) {
  const t = document.createElement('template');
  t.innerHTML = html;
  return t.content;
}

function nProg(html) {
  const s = String(html || '');
  if (!/<ul class="?chk/i.test(s)) return null;
  const box = nInert(s);
  const items = box.querySelectorAll('ul.chk > li');
  if (!items.length) return null;
  let on = 0;
  items.forEach((li) => { if (li.classList.contains('on')) on++; });
  return [on, items.length];
}

function nFind(id) {
  return NOTES.find((n) => n.id === id) || null;
}

function nWritable() {
  return NLOADED && !NLOADERR;
}

// Reads the stored notes: { notes, cfg } or throws. In a browser a text that does not parse, or
// parses to the wrong shape, is first kept under the rescue key.
async function nLoadRaw() {
  if (SHELL) {
    if (!NFEAT) return { notes: [], cfg: {} };
    // A sticky-note window shows one note: it asks for that one, not the whole store.
    const r = await inv('notes_load', STICKY_ID ? { id: STICKY_ID } : undefined);
    if (!r || typeof r !== 'object' || !Array.isArray(r.notes)) throw new Error('Jawaban catatan tidak valid');
    return { notes: r.notes, cfg: r.cfg && typeof r.cfg === 'object' && !Array.isArray(r.cfg) ? r.cfg : {} };
  }
  const text = localStorage.getItem(NLS);
  if (text === null) return { notes: [], cfg: {} };
  let v;
  try {
    v = JSON.parse(text);
    if (!v || typeof v !== 'object' || Array.isArray(v) || !Array.isArray(v.notes)) throw new Error('Data catatan tidak valid');
  } catch (e) {
    nRescue(text);
    throw e;
  }
  return { notes: v.notes, cfg: v.cfg && typeof v.cfg === 'object' && !Array.isArray(v.cfg) ? v.cfg : {}, text };
}

function nRescue(text) {
  try {
    if (localStorage.getItem(NRESCUE) !== text) localStorage.setItem(NRESCUE, text);
  } catch (e) {
    console.error('notes: the unreadable notes could not be kept aside', e);
  }
}

async function nLoad() {
  let raw;
  try {
    raw = await nLoadRaw();
  } catch (e) {
    NLOADERR = e || new Error('load failed');
    console.error('notes: load failed', e);
    return;
  }
  const notes = [];
  const seen = new Set();
  for (const x of raw.notes) {
    const n = noteSan(x);
    if (n && !seen.has(n.id)) { seen.add(n.id); notes.push(n); }
  }
  // Entries this page cannot read would vanish with the next write of the whole store.
  if (!SHELL && raw.text !== undefined && notes.length < raw.notes.length) nRescue(raw.text);
  NOTES = notes;
  NCFG = Object.assign({}, NCFG0, raw.cfg);
  NLOADERR = null;
  NLOADED = true;
  if (!STICKY_ID) {
    const now = Date.now();
    for (const n of NOTES.filter((m) => m.del && now - m.del > 30 * NDAY)) nKill(n.id);
  }
}

// Loads once; a failed load is tried again by the next caller.
function notesReady() {
  if (!NREADY) {
    NREADY = nLoad().then(() => {
      if (NLOADERR) NREADY = null;
      return NOTES;
    });
  }
  return NREADY;
}

function nLoadFailMsg() {
  return 'Catatan tidak bisa dimuat: ' + errText(NLOADERR) + '. Catatan lama tidak diubah.';
}

// Web storage: the whole store as one text, written 300 ms after the last change.
let nLocalTimer = null;
function nLocalSoon() {
  clearTimeout(nLocalTimer);
  nLocalTimer = setTimeout(() => { nLocalTimer = null; nLocalNow(); }, 300);
}

function nLocalNow() {
  clearTimeout(nLocalTimer);
  nLocalTimer = null;
  if (!nWritable()) return false;
  try {
    localStorage.setItem(NLS, JSON.stringify({ notes: NOTES, cfg: NCFG }));
    return true;
  } catch (e) {
    toast('Penyimpanan catatan di browser sudah penuh', 4000);
    return false;
  }
}

async function notePut(n) {
  if (!n || !nWritable()) return false;
  n.text = nPlain(n).slice(0, 300);
  if (!SHELL) {
    nLocalSoon();
    return true;
  }
  if (!NFEAT) return false;
  try {
    await inv('note_put', { note: n });
    return true;
  } catch (e) {
    toast(errText(e), 4000);
    return false;
  }
}

function noteSoon(n) {
  n.upd = Date.now();
  NPEND.set(n.id, n);
  clearTimeout(nPendTimer);
  nPendTimer = setTimeout(() => { nPendTimer = null; nFlush(); }, 400);
}

async function nFlush() {
  clearTimeout(nPendTimer);
  nPendTimer = null;
  const list = Array.from(NPEND.values());
  NPEND.clear();
  await Promise.all(list.map((n) => notePut(n)));
}

function nKill(id) {
  const i = NOTES.findIndex((n) => n.id === id);
  if (i >= 0) NOTES.splice(i, 1);
  NPEND.delete(id);
  if (!nWritable()) return Promise.resolve(false);
  if (!SHELL) {
    nLocalSoon();
    return Promise.resolve(true);
  }
  if (!NFEAT) return Promise.resolve(false);
  return Promise.resolve(inv('note_del', { id })).then(() => true, (e) => {
    console.error('notes: delete failed', e);
    return false;
  });
}

// User templates as stored: kept only with a key and an HTML text.
function nTplList(v) {
  return (Array.isArray(v) ? v : []).filter((t) => t && typeof t === 'object' && t.k && typeof t.html === 'string');
}

// The settings as stored now: another window may have saved since this one loaded.
async function nCfgStored() {
  try {
    if (SHELL) {
      const r = await inv('notes_load');
      return r && r.cfg && typeof r.cfg === 'object' && !Array.isArray(r.cfg) ? r.cfg : null;
    }
    const v = JSON.parse(localStorage.getItem(NLS) || 'null');
    return v && v.cfg && typeof v.cfg === 'object' && !Array.isArray(v.cfg) ? v.cfg : null;
  } catch (e) {
    return null;
  }
}

// Writes the settings. change: { set: {key: value}, tplPut: template, tplDel: key, fresh: true when
// NCFG was just loaded }. The stored settings are read first and the change applied to them key by
// key, so a window's older copy cannot undo what another window saved (a template it never saw).
let nCfgChain = Promise.resolve();
function nCfgSave(change = {}) {
  const run = async () => {
    if (!nWritable()) return false;
    let base = NCFG;
    if (!change.fresh) {
      const stored = await nCfgStored();
      if (stored) base = Object.assign({}, NCFG0, stored);
    }
    const next = Object.assign({}, base, change.set || {});
    if (change.tplPut || change.tplDel || base.tpl !== undefined) {
      let tpl = nTplList(base.tpl);
      if (change.tplDel) tpl = tpl.filter((t) => t.k !== change.tplDel);
      if (change.tplPut) {
        const i = tpl.findIndex((t) => t.k === change.tplPut.k);
        if (i >= 0) tpl[i] = change.tplPut; else tpl.push(change.tplPut);
      }
      next.tpl = tpl;
    }
    NCFG = next;
    if (!SHELL) {
      nLocalSoon();
      return true;
    }
    if (!NFEAT) return false;
    try {
      await inv('notes_cfg', { cfg: Object.assign({}, NCFG, { lang: typeof LANG !== 'undefined' ? LANG : 'id' }) });
      return true;
    } catch (e) {
      console.error('notes: settings not saved', e);
      return false;
    }
  };
  nCfgChain = nCfgChain.then(run, run);
  return nCfgChain;
}

function nAllLabels() {
  const m = new Map();
  for (const n of NOTES) {
    if (n.del) continue;
    for (const l of n.labels) m.set(l, (m.get(l) || 0) + 1);
  }
  return Array.from(m.entries()).sort((a, b) => a[0].localeCompare(b[0]));
}

// A change made in another window ("notes-changed" from the shell).
function nOnChanged(p) {
  if (!p || typeof p !== 'object' || p.from === WINL) return;
  let id = null;
  if (p.del !== null && p.del !== undefined) {
    id = String(p.del);
    const i = NOTES.findIndex((n) => n.id === id);
    if (i >= 0) NOTES.splice(i, 1);
    // A pending local edit would bring the deleted note back.
    NPEND.delete(id);
    if (NV.cur === id) NV.cur = null;
  } else if (p.note) {
    const n = noteSan(p.note);
    if (!n || NPEND.has(n.id)) return;
    id = n.id;
    const i = NOTES.findIndex((m) => m.id === n.id);
    if (i >= 0) NOTES[i] = n; else NOTES.unshift(n);
  } else {
    return;
  }
  if (STICKY_ID) {
    if (typeof stkApply === 'function') stkApply(id);
    return;
  }
  if (document.body.classList.contains('onnotes') && typeof nRender === 'function') {
    const ed = $('#ned');
    const title = $('#nTitle');
    const act = document.activeElement;
    if (id === NV.cur && act && (act === ed || act === title)) {
      nRenderSide();
      nRenderList();
      nRenderMeta();
    } else {
      nRender();
    }
  }
}

// Browser tabs of the same page: another tab wrote the store.
function nOnStorage(e) {
  if (e.key !== NLS || e.newValue === null || !NLOADED) return;
  let v;
  try { v = JSON.parse(e.newValue); } catch (err) { return; }
  if (!v || !Array.isArray(v.notes)) return;
  const next = [];
  for (const x of v.notes) {
    const n = noteSan(x);
    if (!n) continue;
    const mine = NPEND.get(n.id);
    next.push(mine || n);
  }
  for (const n of NPEND.values()) if (!next.includes(n)) next.unshift(n);
  NOTES = next;
  if (v.cfg && typeof v.cfg === 'object' && !Array.isArray(v.cfg)) NCFG = Object.assign({}, NCFG0, v.cfg);
  if (NV.cur && !nFind(NV.cur)) NV.cur = null;
  if (document.body.classList.contains('onnotes') && typeof nRender === 'function') nRender();
}

function notesListen() {
  if (!SHELL || !NFEAT || !SHELL.event || typeof SHELL.event.listen !== 'function') return;
  const on = (name, f) => {
    try {
      Promise.resolve(SHELL.event.listen(name, (ev) => {
        try { f(ev && ev.payload); } catch (e) { console.error(e); }
      })).catch((e) => console.error(e));
    } catch (e) { console.error(e); }
  };
  on('notes-changed', nOnChanged);
  if (STICKY_ID) return;
  on('alarm', (p) => { if (p && p.to === WINL && p.id) nRing(String(p.id), false); });
  on('alarm-stop', (p) => { if (p && p.id && typeof alarmDrop === 'function') alarmDrop(String(p.id)); });
  on('open-notes', (p) => {
    if (p && p.to === WINL && typeof openNotes === 'function') openNotes(p.id ? String(p.id) : undefined);
  });
}

// Rings a note's reminder: the alarm overlay when the page has one, else a plain message.
function nRing(id, missed) {
  if (typeof ringNote === 'function') {
    ringNote(id, missed);
    return;
  }
  const n = nFind(id);
  if (!n) return;
  // The note's title is the user's; only the untitled note's stand-in is interface text.
  toast((missed ? 'Pengingat terlewat: ' : 'Pengingat: ') + (nTitle(n) ? userText(nTitle(n)) : 'Catatan'), 8000);
}

function nTick() {
  const now = Date.now();
  for (const n of NOTES) {
    if (n.del || !n.rem || n.rem.done || n.rem.at > now) continue;
    const key = n.id + '@' + n.rem.at;
    if (NFIRED.has(key)) continue;
    NFIRED.add(key);
    nRing(n.id, n.rem.at < NBOOT - 60000);
  }
}

async function notesBoot() {
  if (SHELL) {
    try {
      const info = await inv('app_info');
      NFEAT = !!(info && Array.isArray(info.features) && info.features.includes('notes'));
    } catch (e) {
      NFEAT = false;
    }
    if (!NFEAT) {
      const card = $('.card[data-app=note]');
      if (card) card.hidden = true;
      return;
    }
  }
  await notesReady();
  notesListen();
  if (!SHELL) window.addEventListener('storage', nOnStorage);
  // After a failed load the shell keeps the settings and sticky notes it has.
  if (NLOADERR) return;
  if (SHELL) {
    try {
      const p = await inv('alarms_pending');
      for (const id of (p && Array.isArray(p.ringing) ? p.ringing : [])) nRing(String(id), false);
      for (const id of (p && Array.isArray(p.missed) ? p.missed : [])) nRing(String(id), true);
    } catch (e) {
      console.error('notes: pending alarms', e);
    }
    await nCfgSave({ fresh: true });
  } else {
    nTick();
    setInterval(nTick, 5000);
  }
}

// Edits still queued reach storage before the page goes: web storage is written at once, since
// nothing scheduled runs after unload.
function nUnload() {
  if (!NPEND.size && !nLocalTimer) return;
  if (SHELL) {
    nFlush();
    return;
  }
  for (const n of NPEND.values()) n.text = nPlain(n).slice(0, 300);
  NPEND.clear();
  clearTimeout(nPendTimer);
  nLocalNow();
}
window.addEventListener('beforeunload', nUnload);
window.addEventListener('pagehide', nUnload);

// The interface language changed: the shell's texts (tray, notifications) follow the notes settings.
function notesLang() {
  if (STICKY_ID || !NLOADED || NLOADERR) return undefined;
  return nCfgSave();
}
