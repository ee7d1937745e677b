// The work state in the page and its auto-save: one write in flight per window, 700 ms after the
// last change; with several windows each sends only its own items as a delta for the shell to merge.

const S = { app: 'doc', doc: null, sheet: null, deck: null };
let RECENT = [];
const RECENT_MAX = 25;
const TOUCH = new Set();
const DROP = new Set();
let CLEAR = false;
let persistBlocked = false;
// False until start-up has read the stored state: a write before that would replace it with an empty list.
let stateReady = false;
let saving = null;
let saveAgain = false;
let saveWarned = false;

function syncRecent() {
  if (typeof syncDoc === 'function') syncDoc();
  const now = Date.now();
  const dirty = typeof DIRTY === 'object' && DIRTY ? DIRTY : null;
  for (const a of ['doc', 'sheet', 'deck']) {
    const id = itemCur(a);
    const d = S[a];
    if (id === null || !d) continue;
    let it = RECENT.find((x) => x.id === id);
    if (!it) {
      if (itemBlank(a, d)) continue;
      it = { id, app: a, title: '', at: now, data: d };
      RECENT.push(it);
    } else if (itemBlank(a, d) && itemFlag(dirty, a)) {
      // Emptied by the user: the item leaves the list everywhere.
      RECENT.splice(RECENT.indexOf(it), 1);
      DROP.add(id);
      dirty[a] = false;
      continue;
    }
    it.data = d;
    it.title = itemTitleOf(a, d);
    if (itemFlag(dirty, a)) {
      it.at = now;
      dirty[a] = false;
    }
  }
  RECENT.sort((x, y) => y.at - x.at);
  const cur = new Set(['doc', 'sheet', 'deck'].map(itemCur).filter((x) => x !== null));
  let others = 0;
  RECENT = RECENT.filter((it) => cur.has(it.id) || ++others <= RECENT_MAX);
}

function stateJSON() {
  syncRecent();
  return saveParts({ schema: SCHEMA, app: S.app, recent: RECENT });
}

function deltaState() {
  syncRecent();
  const cur = curIds();
  const ids = new Set(cur.concat([...TOUCH]));
  const parts = saveParts({ schema: SCHEMA, delta: true, cur, recent: RECENT.filter((it) => ids.has(it.id)),
    drop: [...DROP], clear: CLEAR });
  const touched = [...TOUCH];
  const dropped = [...DROP];
  const cleared = CLEAR;
  TOUCH.clear();
  DROP.clear();
  CLEAR = false;
  const undo = () => {
    for (const id of touched) TOUCH.add(id);
    for (const id of dropped) DROP.add(id);
    CLEAR = CLEAR || cleared;
  };
  return { parts, undo };
}

function readRecent(saved) {
  const list = saved && Array.isArray(saved.recent) ? saved.recent : [];
  const now = Date.now();
  const out = [];
  const taken = list.filter((x) => x && typeof x === 'object' && !Array.isArray(x)
    && ['doc', 'sheet', 'deck'].includes(x.app) && x.data !== undefined && x.data !== null).slice(0, 100);
  for (const x of taken) {
    const data = itemSanitize(x.app, x.data);
    const raw = x.id === undefined || x.id === null || x.id === '' ? '' : String(x.id);
    const id = raw.replace(/[^A-Za-z0-9_-]/g, '').slice(0, 20) || uid();
    const at = typeof x.at === 'number' && Number.isFinite(x.at) ? x.at : now;
    if (itemBlank(x.app, data)) continue;
    out.push({ id, app: x.app, title: itemTitleOf(x.app, data), at, data });
  }
  return out;
}

async function refreshRecent() {
  if (!MULTI) return;
  try {
    await persist();
    const st = await Store.load();
    if (st === null) return;
    if (schemaOf(st) !== SCHEMA) return;
    const mineIds = new Set(curIds().concat([...TOUCH]));
    const mine = RECENT.filter((it) => mineIds.has(it.id));
    const disk = readRecent(st).filter((it) => !DROP.has(it.id) && !mineIds.has(it.id));
    RECENT = mine.concat(disk).sort((x, y) => y.at - x.at);
    if (itemsOnHome() && typeof renderHome === 'function') renderHome();
  } catch (e) {
    console.error(e);
  }
}

// ok: the last write went through; false: it failed; 'off': nothing is being written at all.
function setAutoSaveStatus(ok) {
  const el = $('#stR');
  if (!el) return;
  if (ok === 'off') el.textContent = 'Penyimpanan otomatis mati';
  else el.textContent = ok ? (SHELL ? 'Tersimpan otomatis' : 'Disimpan otomatis di perangkat ini') : 'Belum tersimpan otomatis';
}

// The browser's storage for this site cannot hold the work any more: said once, with the way out.
let quotaWarned = false;
function quotaFull() {
  if (quotaWarned) return;
  quotaWarned = true;
  dialog({
    title: 'Penyimpanan browser penuh',
    body: '<p>' + esc('Pekerjaan Anda sudah terlalu besar untuk disimpan otomatis di browser ini. Perubahan terbaru '
      + 'belum tersimpan otomatis; yang sudah tersimpan sebelumnya tetap aman.') + '</p><p>'
      + esc('Simpan pekerjaan ke berkas dengan tombol "Simpan" agar tidak hilang.') + '</p>',
    ok: 'Simpan sekarang',
    cancel: 'Nanti',
  }).then((res) => { if (res && res.r === 'ok') saveNow(); });
}

function saveFailed(e) {
  setAutoSaveStatus(false);
  if (!SHELL && isQuotaError(e)) {
    if (!quotaWarned) console.error('auto-save failed', e);
    quotaFull();
    return;
  }
  console.error('auto-save failed', e);
  if (!saveWarned) {
    saveWarned = true;
    toast('Penyimpanan otomatis gagal. Gunakan Simpan sebagai.', 4500);
  }
}

// Long texts not yet quoted beyond this many characters (the pictures of a deck just opened), or
// more cells than this without their text (a large workbook just opened), are quoted and written a
// slice per task before the state is written, instead of all in the write's one task.
const SAVE_WARM_FIRST = 1 << 20;
const SAVE_WARM_CELLS = 20000;
// True while a write waits for its long texts to be quoted.
let saveWarming = false;

// now: write in this task, without quoting long texts first (the page is being left).
function persist(now) {
  if (!S.doc || !stateReady || persistBlocked) return Promise.resolve();
  // A document still being put into the editor is not stored in part; the opener writes it once whole.
  // A stored document coming back is whole in its record (syncDoc leaves that alone), so the work
  // state is written as usual meanwhile: a change to another item, or a close, is not held back.
  if (typeof docLoading === 'function' && docLoading() && !(typeof docRestoring === 'function' && docRestoring())) return Promise.resolve();
  if (saving && !(now === true && saveWarming)) {
    // One write is in flight and one more follows it; the caller waits for that one, since the
    // write in flight may hold none of what it asks to keep (a reload or an update install after it).
    saveAgain = true;
    return saving.then(persistSettled);
  }
  if (now !== true && !saving && typeof saveLongPending === 'function'
    && (saveCellsPending(SAVE_WARM_CELLS) >= SAVE_WARM_CELLS || saveLongPending(SAVE_WARM_FIRST) >= SAVE_WARM_FIRST)) {
    saveWarming = true;
    const run = saveWarmAll().catch((e) => console.error(e)).then(() => {
      saveWarming = false;
      saving = null;
      // The write below takes every change asked for meanwhile.
      saveAgain = false;
      return persist(true);
    });
    saving = run;
    return run;
  }
  return persistWrite();
}

async function persistSettled() {
  while (saving) await saving;
}

function persistWrite() {
  let undo = null;
  let call;
  try {
    let parts;
    if (MULTI) {
      const d = deltaState();
      parts = d.parts;
      undo = d.undo;
    } else {
      parts = stateJSON();
    }
    call = Store.save(parts);
  } catch (e) {
    if (undo) undo();
    saveFailed(e);
    return Promise.resolve();
  }
  const run = Promise.resolve(call).then(
    () => setAutoSaveStatus(true),
    (e) => {
      if (undo) undo();
      saveFailed(e);
    },
  ).then(() => {
    saving = null;
    if (saveAgain) {
      saveAgain = false;
      persist();
    }
  });
  saving = run;
  return run;
}

let persistTimer = null;
function persistLater() {
  clearTimeout(persistTimer);
  persistTimer = setTimeout(() => {
    persistTimer = null;
    // The auto-save waits for a stored document coming back to be whole: meanwhile its stored markup
    // would be quoted and sent whole (12 MB for 40,000 paragraphs, a third of a second and more in
    // one task), where once it is whole the write takes the pieces kept as it went in.
    if (typeof docRestoring === 'function' && docRestoring()) persistLater();
    else persist();
  }, 700);
}

function persistSoon() {
  if (!itemsOnHome()) {
    const a = S.app;
    if (typeof DIRTY === 'object' && DIRTY) DIRTY[a] = true;
    if (typeof UNSAVED === 'object' && UNSAVED) UNSAVED[a] = true;
    if (typeof ftabsSoon === 'function') ftabsSoon();
  }
  persistLater();
  if (S.app === 'sheet' && typeof chartsSoon === 'function') chartsSoon();
}
