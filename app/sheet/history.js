// Undo history shared by the spreadsheet and the slide editor.
//
// Decks are small, so a deck step is the deck's JSON text. A workbook can hold close to a million
// cells, so a sheet step never copies the cells: it keeps the workbook's small parts (sheet list,
// sizes, merges, rules, pictures...) as a structural copy, and records only the cells the change
// touches. Between pushHist and the repaint that ends every change, each sheet's cell map is seen
// through a recording proxy: the first touch of a key keeps the original cell object in the step
// and hands the caller a fresh copy to change, so the kept original is never altered. The proxy is
// removed again when the step closes, so reads outside a change cost nothing extra.
const H = { sheet: { u: [], r: [] }, deck: { u: [], r: [] } };
const HDEPTH = 80;
// The open sheet step ({wb, touch}) while a change is in progress, else null.
let HOPEN = null;
let HTIMER = 0;
// While above 0 (the grid painting), reads through the proxy are not recorded: painting reads many
// cells and changes none.
let HPAUSE = 0;
// Proxy -> raw cell map, for the maps seen through a recording proxy.
const HRAW = new WeakMap();
// Raw cell map -> number of stored cells, kept up to date from the keys each step touches, so the
// status line never has to count a large sheet again after a change.
const HCOUNT = new WeakMap();

// Change in the number of stored cells of raw since the step recorded its keys.
function histDelta(seen, raw) {
  let d = 0;
  for (const [k, was] of seen) d += (Object.prototype.hasOwnProperty.call(raw, k) ? 1 : 0) - (was ? 1 : 0);
  return d;
}

function histCount(raw) {
  if (!HCOUNT.has(raw)) return null;
  const seen = HOPEN && HOPEN.touch.get(raw);
  return HCOUNT.get(raw) + (seen ? histDelta(seen, raw) : 0);
}

// Deep copy of plain data; strings (picture data URLs) are shared, not copied.
function histCopy(v) {
  if (v === null || typeof v !== 'object') return v;
  if (Array.isArray(v)) return v.map(histCopy);
  const o = {};
  for (const k of Object.keys(v)) o[k] = histCopy(v[k]);
  return o;
}

function histRaw(cells) {
  return HRAW.get(cells) || cells;
}

// The workbook's state apart from the cell contents, plus a place for the cells a step touches.
function histSnap(wb) {
  const meta = {};
  for (const k of Object.keys(wb)) if (k !== 'sheets') meta[k] = histCopy(wb[k]);
  const sheets = (wb.sheets || []).map((sh) => {
    const m = {};
    for (const k of Object.keys(sh)) if (k !== 'cells') m[k] = histCopy(sh[k]);
    return { ref: sh, meta: m, cells: histRaw(sh.cells) };
  });
  return { wb, meta, sheets, touch: new Map() };
}

function histTrack(step, raw) {
  let seen = step.touch.get(raw);
  if (!seen) step.touch.set(raw, (seen = new Map()));
  return seen;
}

// The number a cell key reaches the proxy as (its decimal text), or -1 for any other property.
function histKey(k) {
  if (typeof k !== 'string') return -1;
  const n = Number(k);
  return Number.isInteger(n) && n >= 0 ? n : -1;
}

function histProxy(step, raw) {
  const seen = histTrack(step, raw);
  const first = (t, p, read) => {
    const k = histKey(p);
    if (k < 0 || seen.has(k)) return;
    const has = Object.prototype.hasOwnProperty.call(t, k);
    const orig = has ? t[k] : undefined;
    seen.set(k, has ? { v: orig } : null);
    // A reader gets a copy to change; the original stays as the step recorded it.
    if (read && orig && typeof orig === 'object') {
      t[k] = histCopy(orig);
      saveCellSet(t, k);
    }
  };
  // Every write is also reported to the auto-save text, in order.
  const px = new Proxy(raw, {
    get(t, k) { if (!HPAUSE) first(t, k, true); return t[k]; },
    set(t, k, v) { first(t, k, false); t[k] = v; saveCellSet(t, histKey(k)); return true; },
    deleteProperty(t, k) { first(t, k, false); const ok = delete t[k]; saveCellDel(t, histKey(k)); return ok; },
    defineProperty(t, k, d) {
      first(t, k, false);
      const ok = Reflect.defineProperty(t, k, d);
      saveCellSet(t, histKey(k));
      return ok;
    },
  });
  HRAW.set(px, raw);
  return px;
}

// Ends the open sheet step: the cell maps are plain objects again.
function histClose() {
  if (HTIMER) { clearTimeout(HTIMER); HTIMER = 0; }
  const step = HOPEN;
  if (!step) return;
  HOPEN = null;
  for (const [raw, seen] of step.touch) {
    if (HCOUNT.has(raw)) HCOUNT.set(raw, HCOUNT.get(raw) + histDelta(seen, raw));
    saveCellsCheck(raw, seen.keys());
  }
  const lists = [step.wb.sheets || [], step.sheets.map((e) => e.ref)];
  for (const list of lists) for (const sh of list) if (sh && HRAW.has(sh.cells)) sh.cells = HRAW.get(sh.cells);
}

function histOpen(step) {
  HOPEN = step;
  for (const sh of step.wb.sheets || []) {
    if (!sh || !sh.cells || typeof sh.cells !== 'object') continue;
    sh.cells = histProxy(step, histRaw(sh.cells));
  }
  // A change runs synchronously after pushHist (possibly as several calls, each repainting), so
  // the step stays open until the next step, an undo, or the end of the current task.
  HTIMER = setTimeout(histClose, 0);
}

// Writes cell into raw, one of the open step's maps, at key k (null removes the key), recording the
// original first as the proxy would: for commands that change many cells in one loop. The caller
// builds each new cell itself and never changes an object it read from raw.
function histPut(raw, k, cell) {
  k = Number(k);
  if (HOPEN) {
    const seen = histTrack(HOPEN, raw);
    if (!seen.has(k)) seen.set(k, Object.prototype.hasOwnProperty.call(raw, k) ? { v: raw[k] } : null);
  }
  if (cell) {
    raw[k] = cell;
    saveCellSet(raw, k);
  } else if (Object.prototype.hasOwnProperty.call(raw, k)) {
    delete raw[k];
    saveCellDel(raw, k);
  }
}

// Runs f without recording the cell reads it makes.
function histQuiet(f) {
  HPAUSE++;
  try { return f(); } finally { HPAUSE--; }
}

function pushHist(kind = 'sheet') {
  const h = H[kind];
  if (!h || !S || !S[kind]) return;
  if (kind === 'sheet') {
    histClose();
    const step = histSnap(S.sheet);
    h.u.push(step);
    histOpen(step);
  } else {
    h.u.push(JSON.stringify(S[kind]));
  }
  if (h.u.length > HDEPTH) h.u.splice(0, h.u.length - HDEPTH);
  h.r = [];
}

// Puts a recorded step back and returns the step that leads to the state it replaced.
function histRestore(step) {
  const wb = step.wb;
  const back = histSnap(wb);
  for (const [raw, seen] of step.touch) {
    const now = histTrack(back, raw);
    for (const k of seen.keys()) {
      now.set(k, Object.prototype.hasOwnProperty.call(raw, k) ? { v: raw[k] } : null);
    }
  }
  for (const k of Object.keys(wb)) if (k !== 'sheets' && !(k in step.meta)) delete wb[k];
  for (const k of Object.keys(step.meta)) wb[k] = histCopy(step.meta[k]);
  wb.sheets = step.sheets.map((e) => {
    const sh = e.ref;
    for (const k of Object.keys(sh)) delete sh[k];
    for (const k of Object.keys(e.meta)) sh[k] = histCopy(e.meta[k]);
    sh.cells = e.cells;
    return sh;
  });
  for (const [raw, seen] of step.touch) {
    for (const [k, was] of seen) {
      if (was) {
        raw[k] = was.v;
        saveCellSet(raw, k);
      } else {
        delete raw[k];
        saveCellDel(raw, k);
      }
    }
    if (HCOUNT.has(raw)) HCOUNT.set(raw, HCOUNT.get(raw) + histDelta(back.touch.get(raw), raw));
  }
  return back;
}

// Moves one step between an undo stack pair: the step taken from one side is handed to swap, which
// puts it in place and answers what it replaced, kept on the other side. Answers false, with the
// user told, when there is nothing to take.
function histTake(h, redo, swap) {
  const from = redo ? h.r : h.u;
  const to = redo ? h.u : h.r;
  if (!from.length) {
    toast(redo ? 'Tidak ada yang bisa diulang' : 'Tidak ada yang bisa diurungkan');
    return false;
  }
  to.push(swap(from.pop()));
  if (to.length > HDEPTH) to.splice(0, to.length - HDEPTH);
  return true;
}

function undo(kind = 'sheet', redo = false) {
  const h = H[kind];
  if (!h) return;
  if (kind === 'sheet') histClose();
  let wb = null;
  const moved = histTake(h, redo, (step) => {
    if (kind !== 'sheet') {
      const back = JSON.stringify(S[kind]);
      S[kind] = JSON.parse(step);
      return back;
    }
    wb = step.wb;
    return histRestore(step);
  });
  if (!moved) return;
  if (kind === 'sheet') {
    S.sheet = wb;
    if (typeof buildGrid === 'function') buildGrid();
  } else if (kind === 'deck') {
    if (typeof selId !== 'undefined') selId = null;
    if (typeof renderDeck === 'function') renderDeck();
  }
  persistSoon();
}
