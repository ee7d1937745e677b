// The text of the work state for auto-save, rebuilt only where something changed.
//
// saveText(value) always answers exactly what JSON.stringify answers for the value in its stored
// form (saveStoredForm: cell maps under "row,column" keys instead of the number keys they have in
// memory): same key order, same escapes, same numbers. The cost follows the change, not the size
// of the work:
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
// JSON.stringify of the stored form and a difference is raised as an error, so a change path that bypasses the marks
// fails the tests instead of losing work.

// Cells per cached block: small enough that rebuilding one after an edit is cheap. A block that
// grows to twice this is split in two.
const SAVE_BLOCK = 256;
// Blocks per group (when a map's text is first built): a changed block costs rewriting its
// group's text (about SAVE_BLOCK * SAVE_GROUP cells' worth of copying, no serialising).
const SAVE_GROUP = 64;
// Texts at least this long keep their quoted form.
const SAVE_LONG = 1024;
// Raw cell map -> {blocks, groups}: the map's keys in their order (the engine lists number keys
// in ascending order), cut into blocks of consecutive keys, each with its text once written
// ({lo, keys, text, grp}); a block holds the keys from its lo up to the next block's lo. Groups
// ({blocks, text}) join the texts of consecutive blocks. Only maps of the last text are kept, so
// old maps held by the undo history do not hold cached text too.
let SAVE_CELLS = new Map();
let SAVE_USED = null;
// Raw cell map -> its keys as numbers in ascending order, listed by the code that filled the map
// as the cells came in (an opened workbook). Its blocks are made from them when first needed:
// listing a large map's keys at once held the window for most of a second in WebKitGTK.
const SAVE_KEYS = new WeakMap();
// Long text -> its quoted form, for the texts of the last save.
let SAVE_STR = new Map();
let SAVE_STR_USED = null;

function saveCellMap(raw) {
  return SAVE_CELLS.get(raw) || (SAVE_KEYS.has(raw) ? saveCellsBuild(raw) : null);
}

// The keys of raw as its filler listed them, each once. They are kept only when they are what
// Object.keys lists first, in that order: indices below 2 ** 32 - 1, ascending (put in order here
// when they came in otherwise). A map changed after this must go through the marks, as any map.
function saveCellsKnown(raw, keys) {
  SAVE_KEYS.delete(raw);
  if (!saveIsMap(raw) || !Array.isArray(keys)) return;
  let sorted = true;
  for (let i = 0; i < keys.length; i++) {
    const k = keys[i];
    if (!Number.isInteger(k) || k < 0 || k >= 4294967295) return;
    if (i && k <= keys[i - 1]) sorted = false;
  }
  let list = keys;
  if (!sorted) {
    list = Array.from(Float64Array.from(keys).sort());
    for (let i = 1; i < list.length; i++) if (list[i] === list[i - 1]) return;
  }
  SAVE_KEYS.set(raw, list);
}

// The block whose keys reach k.
function saveBlockOf(m, k) {
  const bl = m.blocks;
  let lo = 0, hi = bl.length - 1;
  if (hi < 0) return null;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (bl[mid].lo <= k) lo = mid; else hi = mid - 1;
  }
  return bl[lo];
}

// Where k is in keys (sorted), or -(place to insert) - 1.
function saveKeyAt(keys, k) {
  let lo = 0, hi = keys.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (keys[mid] < k) lo = mid + 1; else hi = mid;
  }
  return lo < keys.length && keys[lo] === k ? lo : -lo - 1;
}

function saveFind(m, k) {
  const b = saveBlockOf(m, k);
  return b && saveKeyAt(b.keys, k) >= 0 ? b : null;
}

// A block and its group must be written again.
function saveBlockDirty(b) {
  b.text = null;
  b.grp.text = null;
}

// A block grown too long becomes two, side by side in the same group.
function saveBlockSplit(m, b) {
  const half = b.keys.length >> 1;
  const nb = { lo: b.keys[half], keys: b.keys.slice(half), text: null, grp: b.grp };
  b.keys.length = half;
  m.blocks.splice(m.blocks.indexOf(b) + 1, 0, nb);
  b.grp.blocks.splice(b.grp.blocks.indexOf(b) + 1, 0, nb);
  saveBlockDirty(b);
}

// A cell of raw was set, or handed out to be changed: its block is written again; a new key
// goes into its place in key order, where the map itself lists it.
function saveCellSet(raw, k) {
  const m = saveCellMap(raw);
  if (!m || typeof k !== 'number' || k < 0) return;
  const b = saveBlockOf(m, k);
  if (!b) { SAVE_CELLS.delete(raw); return; }
  const i = saveKeyAt(b.keys, k);
  if (i < 0) {
    b.keys.splice(-i - 1, 0, k);
    if (b.keys.length >= 2 * SAVE_BLOCK) saveBlockSplit(m, b);
  }
  saveBlockDirty(b);
}

function saveCellDel(raw, k) {
  const m = saveCellMap(raw);
  if (!m || typeof k !== 'number' || k < 0) return;
  const b = saveBlockOf(m, k);
  const i = b ? saveKeyAt(b.keys, k) : -1;
  if (i < 0) return;
  b.keys.splice(i, 1);
  saveBlockDirty(b);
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
    if (typeof k !== 'number') continue;
    const b = saveFind(m, k);
    if (!b !== !Object.prototype.hasOwnProperty.call(raw, k)) {
      console.error('auto-save: a cell changed without a mark; the sheet is written in full', k);
      SAVE_CELLS.delete(raw);
      return;
    }
    if (b) saveBlockDirty(b);
  }
}

function saveCellsBuild(raw) {
  const m = { blocks: [], groups: [] };
  const known = SAVE_KEYS.get(raw);
  SAVE_KEYS.delete(raw);
  const keys = known || Object.keys(raw);
  for (let i = 0; i < keys.length || !m.blocks.length; i += SAVE_BLOCK) {
    if (m.blocks.length % SAVE_GROUP === 0) m.groups.push({ blocks: [], text: null });
    const grp = m.groups[m.groups.length - 1];
    const b = { lo: i ? Number(keys[i]) : 0, keys: known ? keys.slice(i, i + SAVE_BLOCK) : keys.slice(i, i + SAVE_BLOCK).map(Number), text: null, grp };
    m.blocks.push(b);
    grp.blocks.push(b);
  }
  SAVE_CELLS.set(raw, m);
  return m;
}

// The block's cells in the map's order, as JSON.stringify writes them under their stored
// "row,column" keys.
function saveBlockText(raw, b) {
  let out = '';
  for (const k of b.keys) {
    const t = JSON.stringify(raw[k]);
    if (t === undefined) continue;
    out += (out === '' ? '"' : ',"') + CKR(k) + ',' + CKC(k) + '":' + t;
  }
  return out;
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
  for (const grp of m.groups) {
    const gt = saveGroupText(raw, grp);
    if (gt === '') continue;
    if (!first) out.add(',');
    out.big(gt);
    first = false;
  }
  out.add('}');
}

function saveGroupText(raw, grp) {
  if (grp.text === null) {
    const parts = [];
    for (const b of grp.blocks) {
      if (b.text === null) b.text = saveBlockText(raw, b);
      if (b.text !== '') parts.push(b.text);
    }
    grp.text = parts.join(',');
  }
  return grp.text;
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
  // A stored document coming back has its markup quoted a piece at a time as it goes in; quoted
  // whole meanwhile, it would be thrown away once it is in.
  if (typeof docRestoring === 'function' && docRestoring()) { saveWarmLater(2000); return; }
  const t0 = performance.now();
  if (!saveWarmCells(t0) || !saveWarmLong(t0)) { saveWarmLater(0); return; }
  saveWarmLater(2000);
}

// The cell maps of the shown workbook, when it is a work item (only those get saved and keep their
// cached text).
function saveWarmMaps() {
  const saved = S && S.sheet && Array.isArray(S.sheet.sheets) && itemCur('sheet') !== null;
  const out = [];
  for (const sh of saved ? S.sheet.sheets : []) {
    const raw = sh && typeof sh === 'object' ? saveRawCells(sh.cells) : null;
    if (saveIsMap(raw)) out.push(raw);
  }
  return out;
}

// Gives the cell maps' blocks their text until the slice that began at t0 runs out; true when every
// block has its text. Listing a map's keys takes a slice of its own.
function saveWarmCells(t0) {
  for (const raw of saveWarmMaps()) {
    let m = saveCellMap(raw);
    if (!m) {
      // Kept until the next save, which drops maps it does not write.
      saveCellsBuild(raw);
      return false;
    }
    for (const grp of m.groups) {
      if (grp.text !== null) continue;
      for (const b of grp.blocks) {
        if (b.text === null) b.text = saveBlockText(raw, b);
        if (performance.now() - t0 > SAVE_WARM_SLICE) return false;
      }
      saveGroupText(raw, grp);
    }
  }
  return true;
}

// Cells of the shown workbook without their text yet, counted up to `most`.
function saveCellsPending(most) {
  let n = 0;
  for (const raw of saveWarmMaps()) {
    let m = SAVE_CELLS.get(raw);
    // A map not listed yet whose size is known (a workbook just opened) is counted whole: listing a
    // large map's keys is a slice of its own in the warming, not a step of the task that asks.
    const known = !m && typeof histCount === 'function' ? histCount(raw) : null;
    if (known !== null) {
      n += known;
      if (n >= most) break;
      continue;
    }
    // A map's blocks are what its first write needs anyway.
    if (!m) m = saveCellsBuild(raw);
    for (const grp of m.groups) if (grp.text === null) n += grp.blocks.length * SAVE_BLOCK;
    if (n >= most) break;
  }
  return n;
}

saveWarmLater(2000);

// The long texts the next save writes, each once: the current documents and the items' data (with
// several windows only this window's items and those it touched, as its delta carries), without the
// cell maps (left to the blocks above). fn(text) answers false to stop the walk.
function saveLongWalk(fn) {
  const stack = [S && S.doc, S && S.sheet, S && S.deck];
  const mine = typeof MULTI !== 'undefined' && MULTI && typeof curIds === 'function' ? new Set(curIds().concat([...TOUCH])) : null;
  for (const it of Array.isArray(RECENT) ? RECENT : []) if (!mine || (it && mine.has(it.id))) stack.push(it && it.data);
  const seen = new Set();
  while (stack.length) {
    const v = stack.pop();
    if (typeof v === 'string') {
      // The document's markup is written from the editor's kept pieces (saveWrite), never quoted
      // whole. It is told apart before the table of quoted texts is asked: looking a text up there
      // reads all of it once (12 MB of a long document's markup: 60 ms of the first state write).
      if (v.length >= SAVE_LONG && !(typeof docMarkIsLast === 'function' && docMarkIsLast(v)) && !SAVE_STR.has(v) && fn(v) === false) return false;
      continue;
    }
    if (!v || typeof v !== 'object' || seen.has(v)) continue;
    seen.add(v);
    if (Array.isArray(v)) for (const x of v) stack.push(x);
    else for (const k of Object.keys(v)) if (k !== 'cells') stack.push(v[k]);
  }
  return true;
}

// A text longer than this is quoted a piece at a time, so one large picture does not hold the
// window either.
const SAVE_QUOTE_PIECE = 1 << 18;
// The text being quoted in pieces: {s, at, parts}.
let saveQuoting = null;

// Quotes s as JSON.stringify would, a piece at a time until the slice that began at t0 runs out;
// true when done (its quoted form is then kept).
function saveQuoteSome(s, t0) {
  if (!saveQuoting || saveQuoting.s !== s) saveQuoting = { s, at: 0, parts: [] };
  const q = saveQuoting;
  while (q.at < s.length) {
    let cut = Math.min(s.length, q.at + SAVE_QUOTE_PIECE);
    // Never between the halves of a surrogate pair: each half alone would be written escaped.
    const c = s.charCodeAt(cut - 1);
    if (cut < s.length && c >= 0xd800 && c <= 0xdbff) cut++;
    q.parts.push(JSON.stringify(s.slice(q.at, cut)).slice(1, -1));
    q.at = cut;
    if (q.at < s.length && performance.now() - t0 > SAVE_WARM_SLICE) return false;
  }
  SAVE_STR.set(s, '"' + q.parts.join('') + '"');
  saveQuoting = null;
  return true;
}

// The long texts of the work (pictures, long document bodies) get their quoted form too, so the
// first save after opening a deck of large pictures does not quote them all in one go. Cell maps
// are left to the blocks above. False when the slice ran out.
function saveWarmLong(t0) {
  return saveLongWalk((v) => {
    if (v.length > SAVE_QUOTE_PIECE) {
      if (!saveQuoteSome(v, t0)) return false;
    } else {
      SAVE_STR.set(v, JSON.stringify(v));
    }
    return performance.now() - t0 <= SAVE_WARM_SLICE;
  });
}

// Characters of long texts not quoted yet, counted up to `most`.
function saveLongPending(most) {
  let n = 0;
  saveLongWalk((v) => (n += v.length) < most);
  return n;
}

// Writes the text of every cell map and quotes every long text of the work a slice per task;
// resolves when done.
async function saveWarmAll() {
  // Begun in a task of its own: the caller's task (an open that has just shown its work) is long enough.
  await new Promise((ok) => setTimeout(ok, 0));
  for (;;) {
    const t0 = performance.now();
    if (saveWarmCells(t0) && saveWarmLong(t0)) return;
    await new Promise((ok) => setTimeout(ok, 0));
  }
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
  if (t === 'string') {
    if (v.length < SAVE_LONG) return out.add(JSON.stringify(v));
    // The document's markup is written a top-level node at a time from the editor's kept pieces.
    const pieces = typeof docMarkQuoted === 'function' ? docMarkQuoted(v) : null;
    if (!pieces) return out.big(saveLongText(v));
    out.add('"');
    for (const q of pieces) if (q) out.big(q);
    return out.add('"');
  }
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
    else if (at === SAVE_AT.ITEM && k === 'data' && v.app === 'deck' && saveIsMap(x) && Array.isArray(x.slides)) saveDeckWrite(x, depth + 1, out);
    else saveWrite(x, at === 0 ? 0 : saveChildAt(at, v, k), depth + 1, out);
  }
  return out.add('}');
}

// A deck: its slides are written by the engine's own JSON.stringify, one slide at a time, with
// each picture's cached quoted text put in place of a mark (walking a deck of five hundred slides
// value by value held the window a fifth of a second in WebKitGTK; the engine writes it in a few
// milliseconds). A slide the marks do not fit is walked as before.
function saveDeckWrite(deck, depth, out) {
  out.add('{');
  let first = true;
  for (const k of Object.keys(deck)) {
    const x = saveResolve(deck[k], k);
    if (saveSkipped(x)) continue;
    out.add((first ? '' : ',') + JSON.stringify(k) + ':');
    first = false;
    if (k !== 'slides' || !Array.isArray(x)) { saveWrite(x, 0, depth + 1, out); continue; }
    out.add('[');
    for (let i = 0; i < x.length; i++) {
      if (i) out.add(',');
      const sl = saveResolve(x[i], i);
      if (saveSkipped(sl)) out.add('null');
      else if (!saveSlideWrite(sl, out)) saveWrite(sl, 0, depth + 2, out);
    }
    out.add(']');
  }
  out.add('}');
}

// Marks in place of long picture sources: unlike anything a slide holds (a fresh random part per
// page), and found only where a key begins, which inside a JSON string cannot happen.
const SAVE_MARK = 'dvsave' + Math.random().toString(36).slice(2, 12) + ':';
const SAVE_MARK_RE = new RegExp('([{,]"src":)"' + SAVE_MARK + '(\\d+)"', 'g');

// False when the slide is not a plain slide record (then nothing was written).
function saveSlideWrite(sl, out) {
  if (!saveIsMap(sl) || !Array.isArray(sl.els)) return false;
  const long = [];
  let els = sl.els;
  for (let j = 0; j < els.length; j++) {
    const e = els[j];
    if (!saveIsMap(e) || typeof e.src !== 'string' || e.src.length < SAVE_LONG) continue;
    if (els === sl.els) els = els.slice();
    els[j] = Object.assign({}, e, { src: SAVE_MARK + long.length });
    long.push(e.src);
  }
  const text = JSON.stringify(els === sl.els ? sl : Object.assign({}, sl, { els }));
  if (!long.length) { out.add(text); return true; }
  const pieces = text.split(SAVE_MARK_RE);
  // split gives text, key start, mark number, text, …: each mark once, in order.
  if (pieces.length !== 1 + 3 * long.length) return false;
  for (let m = 0; m < long.length; m++) if (pieces[3 * m + 2] !== String(m)) return false;
  for (let m = 0; m < long.length; m++) {
    out.add(pieces[3 * m] + pieces[3 * m + 1]);
    out.big(saveLongText(long[m]));
  }
  out.add(pieces[3 * long.length]);
  return true;
}

// The state as it is stored: the same, with the cell maps of its workbooks under "row,column"
// keys. Only where saveWrite finds cell maps (the items' workbooks) are they changed.
function saveStoredForm(state) {
  if (!state || typeof state !== 'object' || !Array.isArray(state.recent)) return state;
  const sheet = (sh) => {
    const raw = sh && typeof sh === 'object' ? saveRawCells(sh.cells) : null;
    return saveIsMap(raw) ? { ...sh, cells: cellsToStore(raw) } : sh;
  };
  const item = (it) => (it && typeof it === 'object' && it.app === 'sheet' && it.data && typeof it.data === 'object'
    && Array.isArray(it.data.sheets) ? { ...it, data: { ...it.data, sheets: it.data.sheets.map(sheet) } } : it);
  return { ...state, recent: state.recent.map(item) };
}

// The text of a work state or delta in parts: joined, exactly JSON.stringify(saveStoredForm(state)).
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
    const full = JSON.stringify(saveStoredForm(state));
    if (full !== parts.join('')) {
      SAVE_CELLS = new Map();
      setTimeout(() => { throw new Error('auto-save text differs from the full text'); }, 0);
      return [full];
    }
  }
  return parts;
}

// The text of a work state or delta: exactly JSON.stringify(saveStoredForm(state)).
function saveText(state) {
  return saveParts(state).join('');
}
