// The single file writer every export goes through, and picture input.

const PRIMEXT = { doc: 'docx', sheet: 'xlsx', deck: 'pptx' };
// A path the next saveFile call alone may overwrite (set by saveNow for exactly one call).
let SAVE_TO = null;

function fileExt(path) {
  const m = /\.([A-Za-z0-9]+)$/.exec(String(path === null || path === undefined ? '' : path));
  return m ? m[1].toLowerCase() : '';
}

const DL_REFUSED = {
  declined: 'Penyimpanan dibatalkan',
  rate_limited: 'Tunggu sebentar lalu coba lagi',
  host_unavailable: 'Aplikasi ini tidak bisa menyimpan berkas. Buka di browser atau komputer.',
  rejected_extension: 'Format ini tidak bisa diunduh di sini',
  extension_not_enabled: 'Format ini tidak bisa diunduh di sini',
};

// What is being written, taken before any await: the app, its shown item and its content. A save
// that completes after a dialog marks exactly this clean, wherever the user went meanwhile.
function saveSnap(name) {
  const apps = /\.json$/i.test(name) ? ['doc', 'sheet', 'deck'] : /\.png$/i.test(name) ? [] : [S.app];
  if (apps.includes('doc') && typeof syncDoc === 'function') {
    try { syncDoc(); } catch (e) { console.error(e); }
  }
  const items = {};
  for (const a of apps) items[a] = a === 'doc' ? { id: itemCur(a), text: null, data: docContentCopy(S.doc) } : { id: itemCur(a), text: contentText(S[a], a) };
  return { app: S.app, items };
}

// A document's content as saved, without copying its markup: the markup is one text that no one
// changes in place, and writing a long document through JSON held the window for a second.
function docContentCopy(d) {
  if (!d || typeof d !== 'object') return d === undefined ? null : d;
  const c = Object.assign({}, d, d.ps ? { ps: clone(d.ps) } : {});
  delete c.file;
  return c;
}

// Whether an item's content is what was saved (its remembered file path is not content).
function savedSame(d, it, a) {
  if (it.text !== null) return contentText(d, a) === it.text;
  if (!it.data || typeof it.data !== 'object' || !d || typeof d !== 'object') return contentText(d, a) === contentText(it.data, a);
  return d.html === it.data.html && contentText(Object.assign({}, d, { html: undefined }), a) === contentText(Object.assign({}, it.data, { html: undefined }), a);
}

// The saved content as a record of its own.
function savedData(it, a) {
  return it.text === null ? docContentCopy(it.data) : contentOf(it.text, a);
}

// A document's content for comparison: the remembered file path is not content. A deck's pictures
// are written as their references in the picture store (writing a deck of large pictures out in
// full held the window a second at the start and again at the end of each save).
function contentText(d, a) {
  if (!d || typeof d !== 'object') return JSON.stringify(d === undefined ? null : d);
  const o = Object.assign({}, d, { file: undefined });
  if (a === 'deck' && Array.isArray(d.slides) && typeof slideRefs === 'function') {
    o.slides = d.slides.map((sl) => (sl && typeof sl === 'object' && Array.isArray(sl.els) ? slideRefs(sl) : sl));
  }
  return JSON.stringify(o);
}

// The content back from contentText, pictures in place.
function contentOf(text, a) {
  const d = JSON.parse(text);
  return a === 'deck' && typeof deckHydrate === 'function' ? deckHydrate(d) : d;
}

// The browser's own download of a blob under a file name (the link is let go after a while).
function browserDownload(blob, name) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  setTimeout(() => { URL.revokeObjectURL(url); a.remove(); }, 5000);
}

async function saveFile(name, data, mime) {
  if (typeof docLoadRefuse === 'function' && docLoadRefuse()) return false;
  name = String(name);
  const path = SAVE_TO;
  SAVE_TO = null;
  let blob;
  try {
    blob = data instanceof Blob ? data : new Blob([data], { type: mime || 'application/octet-stream' });
  } catch (e) {
    toast('Gagal menyimpan: ' + errText(e), 4500);
    return false;
  }
  const snap = saveSnap(name);
  const app = snap.app;

  if (SHELL) {
    let bytes;
    try {
      bytes = new Uint8Array(await blob.arrayBuffer());
    } catch (e) {
      toast('Gagal menyimpan: ' + errText(e), 4500);
      return false;
    }
    if (typeof path === 'string' && path && fileExt(path) === fileExt(name)) {
      try {
        await inv('save_to', bytes, { headers: { 'x-path': encodeURIComponent(path) } });
      } catch (e) {
        toast('Gagal menyimpan: ' + errText(e), 4500);
        return false;
      }
      toast('Tersimpan: ' + userText(shownPath(path, name)), 2500);
      savedOK(name, snap);
      return true;
    }
    let chosen;
    try {
      chosen = await inv('save_file', bytes, { headers: { 'x-filename': encodeURIComponent(name) } });
    } catch (e) {
      toast('Gagal menyimpan: ' + errText(e), 4500);
      return undefined;
    }
    if (chosen === null || chosen === undefined) return false;
    toast('Tersimpan: ' + userText(shownPath(String(chosen), name)), 3500);
    rememberSaved(app, String(chosen), snap);
    savedOK(name, snap);
    return true;
  }

  if (DL && typeof DL.save === 'function') {
    try {
      await DL.save({ filename: name, data: blob });
      toast('Tersimpan: ' + userText(name));
      savedOK(name, snap);
      return true;
    } catch (e) {
      const code = e && typeof e === 'object' ? e.code : undefined;
      if (typeof code === 'string' && Object.prototype.hasOwnProperty.call(DL_REFUSED, code)) {
        toast(DL_REFUSED[code]);
        return undefined;
      }
      // Any other refusal: the browser's own download still works.
    }
  }

  browserDownload(blob, name);
  toast('Mengunduh ' + userText(name));
  savedOK(name, snap);
  return true;
}

async function saveNow(a = S.app) {
  if (itemsOnHome() || (typeof docLoadRefuse === 'function' && docLoadRefuse())) return false;
  const d = S[a];
  if (SHELL && d && typeof d.file === 'string' && fileExt(d.file) === PRIMEXT[a]) SAVE_TO = d.file;
  try {
    const f = typeof FORMATS === 'object' && FORMATS && Array.isArray(FORMATS[a]) ? FORMATS[a][0] : null;
    if (!f || typeof f.fn !== 'function') return false;
    return await f.fn();
  } finally {
    SAVE_TO = null;
  }
}

function rememberPath(a, path) {
  const d = S[a];
  if (!d || !path) return;
  if (fileExt(path) !== PRIMEXT[a]) return;
  d.file = String(path);
  persistLater();
}

// The chosen path belongs to the item that was exported; if it went to a background tab while the
// dialog was open, the path goes to that tab rather than to whatever app a shows now.
function rememberSaved(a, path, snap) {
  const it = snap && snap.items[a];
  if (it && it.id !== null && itemCur(a) !== it.id) {
    const t = itemTab(it.id);
    if (t && t.data && typeof t.data === 'object' && fileExt(path) === PRIMEXT[a]) t.data.file = path;
    return;
  }
  rememberPath(a, path);
}

function savedOK(name, snap) {
  const n = String(name);
  if (/\.png$/i.test(n)) return;
  const apps = /\.json$/i.test(n) ? ['doc', 'sheet', 'deck'] : [snap ? snap.app : S.app];
  for (const a of apps) markSaved(a, snap && snap.items[a]);
}

// Marks clean what was written: the item and content captured when the save began.
function markSaved(a, it) {
  if (!it) { itemMarkClean(a); return; }
  if (it.id !== null && itemCur(a) !== it.id) {
    const t = itemTab(it.id);
    if (t) {
      t.unsaved = false;
      t.orig = savedData(it, a);
      if (typeof ftabsSoon === 'function') ftabsSoon();
    }
    return;
  }
  if (a === 'doc' && typeof syncDoc === 'function') {
    try { syncDoc(); } catch (e) { console.error(e); }
  }
  if (savedSame(S[a], it, a)) {
    itemMarkClean(a);
  } else if (typeof ORIG === 'object' && ORIG) {
    // Edited while the dialog was open: the file holds the exported content, the newer edits stay unsaved.
    ORIG[a] = savedData(it, a);
  }
}

function readImage(file, max = 1600) {
  return new Promise((resolve, reject) => {
    const fr = new FileReader();
    fr.onerror = () => reject(fr.error || new Error('read failed'));
    fr.onload = () => {
      const src = String(fr.result);
      const img = new Image();
      img.onerror = () => reject(new Error('Gambar tidak bisa dibaca'));
      img.onload = () => {
        const w = img.naturalWidth;
        const h = img.naturalHeight;
        const type = String(file.type || '').toLowerCase();
        if (imageKept(w, h, file.size, type, max)) {
          resolve({ src, w, h });
          return;
        }
        const k = Math.min(1, max / Math.max(w, h, 1));
        const cw = Math.max(1, Math.round(w * k));
        const ch = Math.max(1, Math.round(h * k));
        try {
          const c = document.createElement('canvas');
          c.width = cw;
          c.height = ch;
          c.getContext('2d').drawImage(img, 0, 0, cw, ch);
          const out = /png|gif|svg|webp/.test(type) ? c.toDataURL('image/png') : c.toDataURL('image/jpeg', 0.86);
          resolve({ src: out, w: cw, h: ch });
        } catch (e) {
          reject(e);
        }
      };
      img.src = src;
    };
    fr.readAsDataURL(file);
  });
}

function pickImage() {
  const inp = $('#imgIn');
  if (!inp) return Promise.resolve(null);
  inp.value = '';
  return new Promise((resolve) => {
    let settled = false;
    const finish = async () => {
      if (settled) return;
      settled = true;
      inp.removeEventListener('change', finish);
      inp.removeEventListener('cancel', cancel);
      const f = inp.files && inp.files[0];
      if (!f) { resolve(null); return; }
      try {
        resolve(await readImage(f));
      } catch (e) {
        toast('Gambar tidak bisa dibaca');
        resolve(null);
      }
    };
    const cancel = () => {
      if (settled) return;
      settled = true;
      inp.removeEventListener('change', finish);
      inp.removeEventListener('cancel', cancel);
      resolve(null);
    };
    // Engines that fire no cancel event: the window gets focus back with no file chosen.
    const refocus = () => setTimeout(() => { if (!(inp.files && inp.files.length)) cancel(); }, 1500);
    inp.addEventListener('change', finish);
    inp.addEventListener('cancel', cancel);
    window.addEventListener('focus', refocus, { once: true });
    inp.click();
  });
}

function dataBlob(u) {
  const s = String(u);
  const comma = s.indexOf(',');
  const head = comma < 0 ? '' : s.slice(0, comma);
  const m = /^data:([^;,]*)/.exec(head);
  const type = m && m[1] ? m[1] : 'application/octet-stream';
  const bin = atob(comma < 0 ? '' : s.slice(comma + 1));
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return new Blob([bytes], { type });
}

function fname(ext) {
  const d = S[S.app];
  const title = d && d.title !== undefined && d.title !== null ? String(d.title) : '';
  const base = title.replace(/[\\/:*?"<>|]+/g, '').trim() || 'Tanpa judul';
  return base + '.' + ext;
}
