// The text of the work state for auto-save, rebuilt only where something changed.
//
// saveText(value) always answers exactly what JSON.stringify(value) answers: same key order, same
// escapes, same numbers. The cost follows the change, not the size of the work:
// - the cell map of every sheet keeps its text in blocks of cells, in the map's key order. The
//   undo history reports each cell it hands out, sets or deletes (saveCellSet / saveCellDel), and
//   each step's touched cells again when it closes (saveCellsCheck), so only those blocks are
//   rebuilt. A touched cell whose presence disagrees with the blocks (a write around the
//   history) makes the whole map be rebuilt; a map that is replaced (sheet structure, import,
//   undo of either) simply has no cached text yet.
// - long texts (pictures as data URLs, long document bodies) keep their quoted form from one save
//   to the next, looked up by the text itself, so this needs no marks at all; new ones are quoted
//   while the page is idle.
// - everything else (workbook and sheet settings, slides and their elements, item fields) is small
//   and is written anew every time.
// The text comes in parts (saveParts): the cached texts as they are and the rest between them, so
// a large text can be sent piece by piece without ever being one string.
// With window.__DOVIRA_SAVE_CHECK set (the page tests set it), every text is compared with a full
// JSON.stringify and a difference is raised as an error, so a change path that bypasses the marks
// fails the tests instead of losing work.

// Cells per cached block: small enough that rebuilding one after an edit is cheap.
const SAVE_BLOCK = 256;
// Blocks per group: a changed block costs rewriting its group's text (about SAVE_BLOCK *
// SAVE_GROUP cells' worth of copying, no serialising).
const SAVE_GROUP = 64;
// Texts at least this long keep their quoted form.
const SAVE_LONG = 1024;
// Raw cell map -> {blocks: [{keys, text, g}], groups, rows: Map(row -> blocks holding keys of
// that row), wide: blocks spanning too many rows to list}; only maps of the last text are kept,
// so old maps held by the undo history do not hold cached text too. Blocks are found by the row
// number a key starts with, which is far cheaper to keep than a map of every key.
let SAVE_CELLS = new Map();
let SAVE_USED = null;
// Long text -> its quoted form, for the texts of the last save.
let SAVE_STR = new Map();
let SAVE_STR_USED = null;
// A block holding keys of more rows than this is searched directly instead of listed per row.
const SAVE_WIDE = 64;

function saveCellMap(raw) {
  return SAVE_CELLS.get(raw) || null;
}

function saveRowOf(k) {
  const r = parseInt(k, 10);
  return r === r ? r : -1;
}

// Lists block b under row r (or as wide once its rows spread too far).
function saveRowAdd(m, b, r) {
  if (b.wide) return;
  const had = b.lo !== undefined;
  if (had && r >= b.lo && r <= b.hi) return;
  const lo = had ? Math.min(b.lo, r) : r;
  const hi = had ? Math.max(b.hi, r) : r;
  if (hi - lo > SAVE_WIDE) {
    b.wide = true;
    m.wide.push(b);
    return;
  }
  for (let i = lo; i <= hi; i++) {
    if (had && i >= b.lo && i <= b.hi) continue;
    let list = m.rows.get(i);
    if (!list) m.rows.set(i, (list = []));
    list.push(b);
  }
  b.lo = lo;
  b.hi = hi;
}

function saveFind(m, k) {
  const list = m.rows.get(saveRowOf(k));
  if (list) for (const b of list) if (b.keys.includes(k)) return b;
  for (const b of m.wide) if (b.keys.includes(k)) return b;
  return null;
}

// A block and its group must be written again.
function saveBlockDirty(m, b) {
  b.text = null;
  m.groups[b.g] = null;
}

function saveBlockAppend(m, k) {
  let b = m.blocks[m.blocks.length - 1];
  if (!b || b.keys.length >= SAVE_BLOCK) {
    b = { keys: [], text: null, g: Math.floor(m.blocks.length / SAVE_GROUP) };
    m.blocks.push(b);
  }
  b.keys.push(k);
  saveBlockDirty(m, b);
  saveRowAdd(m, b, saveRowOf(k));
}

// A cell of raw was set, or handed out to be changed: its block is rebuilt; a new key goes last,
// where the map itself puts it.
function saveCellSet(raw, k) {
  const m = saveCellMap(raw);
  if (!m || typeof k !== 'string') return;
  const b = saveFind(m, k);
  if (b) saveBlockDirty(m, b);
  // Index-like keys are listed before all others, not last: start the map again.
  else if (/^(0|[1-9][0-9]*)$/.test(k)) SAVE_CELLS.delete(raw);
  else saveBlockAppend(m, k);
}

function saveCellDel(raw, k) {
  const m = saveCellMap(raw);
  if (!m || typeof k !== 'string') return;
  const b = saveFind(m, k);
  if (!b) return;
  b.keys.splice(b.keys.indexOf(k), 1);
  saveBlockDirty(m, b);
}

// Before n cells of raw are set or removed in one change: when they are a large part of the map,
// its cached text is dropped (the next save writes the map in full, which costs about what
// rebuilding most blocks would) instead of finding each key's block.
function saveCellsMany(raw, n) {
  const m = saveCellMap(raw);
  if (m && n * 4 > m.blocks.length * SAVE_BLOCK) SAVE_CELLS.delete(raw);
}

// After a change: the touched keys' blocks are rebuilt (a cell handed out may have been changed
// after a save in the same task), and a key whose presence disagrees with the blocks means a
// write went around the marks: the map is rebuilt in full.
function saveCellsCheck(raw, keys) {
  const m = saveCellMap(raw);
  if (!m) return;
  for (const k of keys) {
    if (typeof k !== 'string') continue;
    const b = saveFind(m, k);
    if (!b !== !Object.prototype.hasOwnProperty.call(raw, k)) {
      console.error('auto-save: a cell changed without a mark; the sheet is written in full', k);
      SAVE_CELLS.delete(raw);
      return;
    }
    if (b) saveBlockDirty(m, b);
  }
}

function saveCellsBuild(raw) {
  const m = { blocks: [], groups: [], rows: new Map(), wide: [] };
  const keys = Object.keys(raw);
  for (let i = 0; i < keys.length; i += SAVE_BLOCK) {
    const b = { keys: keys.slice(i, i + SAVE_BLOCK), text: null, g: Math.floor(m.blocks.length / SAVE_GROUP) };
    m.blocks.push(b);
    for (const k of b.keys) saveRowAdd(m, b, saveRowOf(k));
  }
  SAVE_CELLS.set(raw, m);
  return m;
}

// The block's cells in the map's order, written by the engine's own serialiser.
function saveBlockText(raw, b) {
  const o = {};
  for (const k of b.keys) o[k] = raw[k];
  return JSON.stringify(o).slice(1, -1);
}

// A sheet's cell map without the undo history's recording proxy (reads through it would be
// recorded as touches).
function saveRawCells(map) {
  return typeof histRaw === 'function' && map && typeof map === 'object' ? histRaw(map) : map;
}

function saveIsMap(x) {
  return !!x && typeof x === 'object' && !Array.isArray(x) && Object.getPrototypeOf(x) === Object.prototype
    && typeof x.toJSON !== 'function';
}

// A cell map's text: its cached group texts, each as a part of its own.
function saveCellsWrite(raw, out) {
  const m = saveCellMap(raw) || saveCellsBuild(raw);
  if (SAVE_USED) SAVE_USED.add(raw);
  out.add('{');
  let first = true;
  for (let g = 0; g * SAVE_GROUP < m.blocks.length; g++) {
    const gt = saveGroupText(raw, m, g);
    if (gt === '') continue;
    if (!first) out.add(',');
    out.big(gt);
    first = false;
  }
  out.add('}');
}

function saveGroupText(raw, m, g) {
  let gt = m.groups[g];
  if (gt === null || gt === undefined) {
    const parts = [];
    for (const b of m.blocks.slice(g * SAVE_GROUP, (g + 1) * SAVE_GROUP)) {
      if (b.text === null) b.text = saveBlockText(raw, b);
      if (b.text !== '') parts.push(b.text);
    }
    gt = m.groups[g] = parts.join(',');
  }
  return gt;
}

// While the page is idle, the cell maps of the shown workbook get their cached text in short
// slices, so the first save after opening or restoring a large workbook does not write it all in
// one go. Listing a map's keys once is the one step that cannot be cut up.
const SAVE_WARM_SLICE = 8;
let saveWarmTimer = 0;

function saveWarmLater(ms) {
  clearTimeout(saveWarmTimer);
  saveWarmTimer = setTimeout(saveWarmStep, ms);
}

// Work just opened or restored is warmed shortly after, not at the next idle round: the garbage of
// building its text is then collected before the user's first edits, not in the middle of one.
function saveWarmSoon() {
  saveWarmLater(250);
}

function saveWarmStep() {
  // Only a workbook that is a work item gets saved (and keeps its cached text).
  const saved = S && S.sheet && Array.isArray(S.sheet.sheets) && itemCur('sheet') !== null;
  const sheets = saved ? S.sheet.sheets : [];
  const t0 = performance.now();
  for (const sh of sheets) {
    const raw = sh && typeof sh === 'object' ? saveRawCells(sh.cells) : null;
    if (!saveIsMap(raw)) continue;
    let m = saveCellMap(raw);
    if (!m) {
      m = saveCellsBuild(raw);
      // Kept until the next save, which drops maps it does not write.
      saveWarmLater(0);
      return;
    }
    for (let g = 0; g * SAVE_GROUP < m.blocks.length; g++) {
      if (typeof m.groups[g] === 'string') continue;
      for (const b of m.blocks.slice(g * SAVE_GROUP, (g + 1) * SAVE_GROUP)) {
        if (b.text === null) b.text = saveBlockText(raw, b);
        if (performance.now() - t0 > SAVE_WARM_SLICE) { saveWarmLater(0); return; }
      }
      saveGroupText(raw, m, g);
    }
  }
  if (!saveWarmLong(t0)) { saveWarmLater(0); return; }
  saveWarmLater(2000);
}
saveWarmLater(2000);

// The long texts of the work (pictures, long document bodies) get their quoted form too, so the
// first save after opening a deck of large pictures does not quote them all in one go. Cell maps
// are left to the blocks above. False when the slice ran out.
function saveWarmLong(t0) {
  const stack = [S && S.doc, S && S.sheet, S && S.deck];
  for (const it of Array.isArray(RECENT) ? RECENT : []) stack.push(it && it.data);
  const seen = new Set();
  while (stack.length) {
    const v = stack.pop();
    if (typeof v === 'string') {
      if (v.length >= SAVE_LONG && !SAVE_STR.has(v)) {
        SAVE_STR.set(v, JSON.stringify(v));
        if (performance.now() - t0 > SAVE_WARM_SLICE) return false;
      }
      continue;
    }
    if (!v || typeof v !== 'object' || seen.has(v)) continue;
    seen.add(v);
    if (Array.isArray(v)) for (const x of v) stack.push(x);
    else for (const k of Object.keys(v)) if (k !== 'cells') stack.push(v[k]);
  }
  return true;
}

function saveLongText(s) {
  let q = SAVE_STR.get(s);
  if (q === undefined) q = JSON.stringify(s);
  if (SAVE_STR_USED) SAVE_STR_USED.set(s, q);
  return q;
}

// Where a value sits, so the cell maps are known: 1 the work state, 2 an item, 3 a workbook,
// 4 its sheet list, 5 a sheet; 0 anywhere else.
const SAVE_AT = { STATE: 1, ITEM: 2, BOOK: 3, SHEETS: 4, SHEET: 5 };

function saveChildAt(at, holder, key) {
  if (at === SAVE_AT.STATE) return key === 'recent' ? -1 : 0;
  if (at === -1) return SAVE_AT.ITEM;
  if (at === SAVE_AT.ITEM) return key === 'data' && holder.app === 'sheet' ? SAVE_AT.BOOK : 0;
  if (at === SAVE_AT.BOOK) return key === 'sheets' ? SAVE_AT.SHEETS : 0;
  if (at === SAVE_AT.SHEETS) return SAVE_AT.SHEET;
  return 0;
}

// The text in parts: cached texts (cell groups, long texts) are parts of their own, everything
// between them is gathered into one part. Joined, the parts are the text; the parts let the text
// be sent piece by piece without ever being one string.
class SaveOut {
  constructor() {
    this.parts = [];
    this.cur = '';
  }

  add(s) {
    this.cur += s;
  }

  big(s) {
    if (this.cur !== '') this.parts.push(this.cur);
    this.cur = '';
    this.parts.push(s);
  }

  end() {
    if (this.cur !== '') this.parts.push(this.cur);
    this.cur = '';
    return this.parts;
  }
}

// A value as JSON.stringify sees it after its toJSON (called once, with its key).
function saveResolve(v, key) {
  if (v !== null && (typeof v === 'object' || typeof v === 'bigint') && typeof v.toJSON === 'function') {
    return v.toJSON(String(key));
  }
  return v;
}

// Values JSON.stringify leaves out of objects (and writes as null in arrays).
function saveSkipped(v) {
  return v === undefined || typeof v === 'function' || typeof v === 'symbol';
}

// The steps of JSON.stringify for one resolved value (boxed values, skipped kinds), with the cell
// maps and long texts taken from the caches.
function saveWrite(v, at, depth, out) {
  if (v === null) return out.add('null');
  const t = typeof v;
  if (t === 'string') return v.length >= SAVE_LONG ? out.big(saveLongText(v)) : out.add(JSON.stringify(v));
  if (t !== 'object') return out.add(JSON.stringify(v));
  if (v instanceof Number || v instanceof String || v instanceof Boolean || v instanceof BigInt) return out.add(JSON.stringify(v));
  if (depth > 2000) throw new RangeError('auto-save: the work state nests too deep');
  if (Array.isArray(v)) {
    out.add('[');
    for (let i = 0; i < v.length; i++) {
      if (i) out.add(',');
      const x = saveResolve(v[i], i);
      if (saveSkipped(x)) out.add('null');
      else saveWrite(x, at === 0 ? 0 : saveChildAt(at, v, i), depth + 1, out);
    }
    return out.add(']');
  }
  out.add('{');
  let first = true;
  for (const k of Object.keys(v)) {
    const raw = at === SAVE_AT.SHEET && k === 'cells' ? saveRawCells(v[k]) : null;
    const cells = raw !== null && saveIsMap(raw);
    const x = cells ? raw : saveResolve(raw !== null ? raw : v[k], k);
    if (!cells && saveSkipped(x)) continue;
    out.add((first ? '' : ',') + JSON.stringify(k) + ':');
    first = false;
    if (cells) saveCellsWrite(x, out);
    else saveWrite(x, at === 0 ? 0 : saveChildAt(at, v, k), depth + 1, out);
  }
  return out.add('}');
}

// The text of a work state or delta in parts: joined, exactly JSON.stringify(state).
function saveParts(state) {
  SAVE_USED = new Set();
  SAVE_STR_USED = new Map();
  const out = new SaveOut();
  let parts;
  try {
    const v = saveResolve(state, '');
    if (saveSkipped(v)) throw new TypeError('auto-save: nothing to write');
    saveWrite(v, SAVE_AT.STATE, 0, out);
    parts = out.end();
    SAVE_STR = SAVE_STR_USED;
    for (const raw of [...SAVE_CELLS.keys()]) if (!SAVE_USED.has(raw)) SAVE_CELLS.delete(raw);
  } catch (e) {
    SAVE_CELLS = new Map();
    throw e;
  } finally {
    SAVE_USED = null;
    SAVE_STR_USED = null;
  }
  if (window.__DOVIRA_SAVE_CHECK) {
    const full = JSON.stringify(state);
    if (full !== parts.join('')) {
      SAVE_CELLS = new Map();
      setTimeout(() => { throw new Error('auto-save text differs from the full text'); }, 0);
      return [full];
    }
  }
  return parts;
}

// The text of a work state or delta: exactly JSON.stringify(state).
function saveText(state) {
  return saveParts(state).join('');
}
