// Work budgets of the file readers: what a part holds is counted on its raw bytes, in one pass,
// before any parser builds anything from it. Byte caps alone do not bound work: a few kilobytes of
// zip can hold millions of elements, strings or levels of nesting.

const BUDGET = {
  depth: 256, // nesting of XML elements (the engines' XML parsers give up deeper anyway)
  attrs: 1000, // attributes of one element
  elements: 8000000, // elements of one XML part
  sst: 1000000, // shared strings of a workbook
  xf: 65536, // cell formats of a workbook
  sheetCells: 1000000, // cell elements of one worksheet (after the rows beyond the area are cut)
  bookCells: 2000000, // cell elements of all worksheets
  text: 32767, // characters of one cell (the limit of the spreadsheet file formats)
  repeat: 100000, // cells made by the repeat counts of an OpenDocument sheet
  htmlTags: 200000, // tags of an HTML file
};

const budgetNum = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '.');

const budgetDeep = () => pkgFail('isinya bersarang terlalu dalam (lebih dari ' + budgetNum(BUDGET.depth) + ' tingkat)');
const budgetAttrs = () => pkgFail('satu unsur memuat terlalu banyak atribut (lebih dari ' + budgetNum(BUDGET.attrs) + ')');
// Each overrun is refused with one whole reason, so that each translates as one text.
const BUDGET_MANY = {
  elements: (n = BUDGET.elements) => pkgFail('terlalu banyak unsur XML (lebih dari ' + budgetNum(n) + ')'),
  sst: () => pkgFail('terlalu banyak teks bersama (lebih dari ' + budgetNum(BUDGET.sst) + ')'),
  xf: () => pkgFail('terlalu banyak gaya sel (lebih dari ' + budgetNum(BUDGET.xf) + ')'),
  sheetCells: () => pkgFail('terlalu banyak sel dalam satu lembar (lebih dari ' + budgetNum(BUDGET.sheetCells) + ')'),
  bookCells: () => pkgFail('terlalu banyak sel (lebih dari ' + budgetNum(BUDGET.bookCells) + ')'),
  htmlTags: () => pkgFail('terlalu banyak tag HTML (lebih dari ' + budgetNum(BUDGET.htmlTags) + ')'),
};

const BX_SPACE = new Uint8Array(256);
[0x20, 0x09, 0x0a, 0x0d].forEach((c) => { BX_SPACE[c] = 1; });

// One pass over an XML part's bytes. Counts elements (and those whose local name is in `count`),
// tracks the nesting depth and the attributes of each start tag, and refuses the part past the
// budgets; a counted name past its `max` is refused by its `fail`; `elements` lowers the budget of
// elements for a format whose parts are small. Answers {elements, counts}.
function xmlScan(u8, opts = {}) {
  const most = Math.min(BUDGET.elements, opts.elements || Infinity);
  const count = opts.count || [];
  const counts = Object.create(null);
  for (const n of count) counts[n] = 0;
  const max = opts.max || {};
  const n = u8.length;
  let depth = 0;
  let elements = 0;
  for (let i = u8.indexOf(0x3c); i >= 0 && i < n; i = u8.indexOf(0x3c, i + 1)) {
    const next = u8[i + 1];
    if (next === 0x21) { i = xbSkipBang(u8, i) - 1; continue; }
    if (next === 0x3f) {
      const j = u8.indexOf(0x3e, i + 2);
      if (j < 0) break;
      i = j;
      continue;
    }
    if (next === 0x2f) {
      if (depth > 0) depth--;
      const j = u8.indexOf(0x3e, i + 2);
      if (j < 0) break;
      i = j;
      continue;
    }
    // A start tag: its name, then its attributes up to the ">" outside quotes.
    let j = i + 1;
    let colon = -1;
    while (j < n && !BX_SPACE[u8[j]] && u8[j] !== 0x3e && u8[j] !== 0x2f) {
      if (u8[j] === 0x3a) colon = j;
      j++;
    }
    const nameStart = colon >= 0 ? colon + 1 : i + 1;
    const nameEnd = j;
    let attrs = 0;
    let q = 0;
    let self = false;
    for (; j < n; j++) {
      const c = u8[j];
      if (q) { if (c === q) q = 0; continue; }
      if (c === 0x22 || c === 0x27) { q = c; continue; }
      if (c === 0x3d) {
        if (++attrs > BUDGET.attrs) throw budgetAttrs();
        continue;
      }
      if (c === 0x3e) { self = u8[j - 1] === 0x2f; break; }
    }
    if (++elements > most) throw BUDGET_MANY.elements(most);
    for (let m = 0; m < count.length; m++) {
      const name = count[m];
      if (nameEnd - nameStart !== name.length || u8[nameStart] !== name.charCodeAt(0)) continue;
      let same = true;
      for (let k = 1; k < name.length && same; k++) same = u8[nameStart + k] === name.charCodeAt(k);
      if (same && ++counts[name] > (max[name] || Infinity)) throw opts.fail[name]();
    }
    if (!self && ++depth > BUDGET.depth) throw budgetDeep();
    i = j;
  }
  return { elements, counts };
}

// A shared-strings part with every text run longer than the cell limit cut (in the bytes, at a
// character boundary and outside an entity); null when none is that long. The strings are counted
// on the way (one look at each "<"), so a part of millions of strings is refused quickly.
function xlCutLongTexts(u8, info) {
  const cuts = [];
  // A run of more than four bytes per allowed character holds more characters than a cell keeps.
  const cap = BUDGET.text * 4;
  let strings = 0;
  let prev = -1;
  for (let i = u8.indexOf(0x3c); i >= 0; i = u8.indexOf(0x3c, i + 1)) {
    if (prev >= 0 && i - prev > cap) cuts.push([prev + cap, i]);
    if (u8[i + 1] === 0x73 && u8[i + 2] === 0x69 && (u8[i + 3] === 0x3e || BX_SPACE[u8[i + 3]] || u8[i + 3] === 0x2f)
      && ++strings > BUDGET.sst) throw BUDGET_MANY.sst();
    // Text runs start after a ">"; what lies between "<" and ">" is markup.
    const gt = u8.indexOf(0x3e, i + 1);
    if (gt < 0) break;
    prev = gt + 1;
    i = gt;
  }
  if (!cuts.length) return null;
  info.textCut = true;
  const keep = [];
  let from = 0;
  for (let [at, end] of cuts) {
    // Back to the start of a UTF-8 character, then before an entity the cut would split.
    while (at > from && (u8[at] & 0xc0) === 0x80) at--;
    const amp = u8.lastIndexOf(0x26, at - 1);
    if (amp >= 0 && amp >= at - 12 && u8.indexOf(0x3b, amp) >= at) at = amp;
    keep.push(u8.subarray(from, at));
    from = end;
  }
  keep.push(u8.subarray(from));
  return pkgConcat(keep, keep.reduce((s, k) => s + k.length, 0));
}

// The budgets of a workbook package, on its parts [name, bytes] (changed in place where a part is
// cut). Refuses what is over a budget, with the reason.
function budgetXlParts(parts, info) {
  let cells = 0;
  for (const part of parts) {
    const [name, data] = part;
    if (!pkgIsXml(name)) continue;
    if (/^xl\/sharedStrings\.xml$/i.test(name)) {
      const cut = xlCutLongTexts(data, info);
      if (cut) part[1] = cut;
    } else if (/^xl\/styles\.xml$/i.test(name)) {
      xmlScan(data, { count: ['xf'], max: { xf: BUDGET.xf }, fail: { xf: BUDGET_MANY.xf } });
    } else if (/^xl\/worksheets\/[^/]+\.xml$/i.test(name)) {
      const got = xmlScan(data, { count: ['c'], max: { c: BUDGET.sheetCells }, fail: { c: BUDGET_MANY.sheetCells } });
      cells += got.counts.c;
      if (cells > BUDGET.bookCells) throw BUDGET_MANY.bookCells();
    } else {
      xmlScan(data);
    }
  }
}

// Every cell text longer than the cell limit is cut; `info.textCut` tells the message.
function budgetCutCells(sheets, info) {
  for (const sh of sheets) {
    for (const key of Object.keys(sh.cells || {})) {
      const cell = sh.cells[key];
      if (cell && typeof cell.v === 'string' && cell.v.length > BUDGET.text) {
        cell.v = cutText(cell.v, BUDGET.text);
        info.textCut = true;
      }
    }
  }
}

// The parts of the page's shared objects a file could change through a library fault: their own
// properties now, to compare after an open.
const GUARD_HELD = [Object.prototype, Array.prototype];

function guardTake() {
  return GUARD_HELD.map((o) => new Map(Object.getOwnPropertyNames(o).concat(Object.getOwnPropertySymbols(o))
    .map((k) => [k, Object.getOwnPropertyDescriptor(o, k)])));
}

// Puts back what changed since `taken` (what a library of the page adds when it first runs is
// allowed: `allowed(key)`); answers whether anything had to be put back.
function guardCheck(taken, allowed) {
  let changed = false;
  GUARD_HELD.forEach((o, i) => {
    const was = taken[i];
    for (const k of Object.getOwnPropertyNames(o).concat(Object.getOwnPropertySymbols(o))) {
      const now = Object.getOwnPropertyDescriptor(o, k);
      const before = was.get(k);
      if (!before) {
        if (allowed && allowed(o, k)) continue;
        changed = true;
        try { delete o[k]; } catch { /* a frozen property stays */ }
      } else if (now.value !== before.value || now.get !== before.get || now.set !== before.set) {
        changed = true;
        try { Object.defineProperty(o, k, before); } catch { /* a frozen property stays */ }
      }
    }
    for (const [k, d] of was) {
      if (!Object.prototype.hasOwnProperty.call(o, k)) {
        changed = true;
        try { Object.defineProperty(o, k, d); } catch { /* a frozen object stays */ }
      }
    }
  });
  return changed;
}

// The guard of one open (its progress record, `readerProgress`, holds what the shared objects were
// before): checked before what a file gave is shown. A file that changed the page's shared objects
// is refused (and the change put back); a cancelled open stops here.
function guardOpen(prog) {
  if (!prog) return;
  if (prog.cancelled()) throw readerCancelled();
  const allowed = typeof __DOVIRA_VENDOR === 'object' && __DOVIRA_VENDOR ? __DOVIRA_VENDOR.added : null;
  if (guardCheck(prog.held, allowed)) {
    prog.held = guardTake();
    throw pkgFail('berkas mengubah objek bersama halaman; tidak dibuka demi keamanan');
  }
}

// A Word body past `keep` blocks: where the first block beyond them starts and where the body's
// closing part (its last section properties, then the end tags) starts; null when it holds no more.
// The budgets of the part are checked on the way.
function docxBodyCut(u8, keep) {
  let cutAt = -1;
  let blocks = 0;
  const n = u8.length;
  let depth = 0;
  let elements = 0;
  for (let i = u8.indexOf(0x3c); i >= 0 && i < n; i = u8.indexOf(0x3c, i + 1)) {
    const next = u8[i + 1];
    if (next === 0x21) { i = xbSkipBang(u8, i) - 1; continue; }
    if (next === 0x3f || next === 0x2f) {
      if (next === 0x2f && depth > 0) depth--;
      const j = u8.indexOf(0x3e, i + 2);
      if (j < 0) break;
      i = j;
      continue;
    }
    let attrs = 0;
    let q = 0;
    let j = i + 1;
    let self = false;
    for (; j < n; j++) {
      const c = u8[j];
      if (q) { if (c === q) q = 0; continue; }
      if (c === 0x22 || c === 0x27) { q = c; continue; }
      if (c === 0x3d) { if (++attrs > BUDGET.attrs) throw budgetAttrs(); continue; }
      if (c === 0x3e) { self = u8[j - 1] === 0x2f; break; }
    }
    if (++elements > BUDGET.elements) throw BUDGET_MANY.elements();
    // The body's children sit at depth 2 (document, body).
    if (depth === 2 && cutAt < 0 && ++blocks > keep && xbName(u8, i + 1, 'sectPr') < 0) cutAt = i;
    if (!self && ++depth > BUDGET.depth) throw budgetDeep();
    i = j;
  }
  if (cutAt < 0) return null;
  let tail = -1;
  for (let k = u8.lastIndexOf(0x3c); k > cutAt; k = u8.lastIndexOf(0x3c, k - 1)) {
    if (u8[k + 1] !== 0x2f && xbName(u8, k + 1, 'sectPr') >= 0) { tail = k; break; }
  }
  if (tail < 0) {
    for (let k = u8.lastIndexOf(0x3c); k > cutAt; k = u8.lastIndexOf(0x3c, k - 1)) {
      if (u8[k + 1] === 0x2f && xbName(u8, k + 2, 'body') >= 0) { tail = k; break; }
    }
  }
  return tail < 0 ? null : { cutAt, tail };
}

// The budgets of an HTML file's text, in one pass: tags, and attributes of one tag.
function htmlScan(text) {
  let tags = 0;
  const n = text.length;
  for (let i = text.indexOf('<'); i >= 0 && i < n; i = text.indexOf('<', i + 1)) {
    const c0 = text.charCodeAt(i + 1);
    const letter = (c0 | 0x20) >= 0x61 && (c0 | 0x20) <= 0x7a;
    if (!letter) continue;
    if (++tags > BUDGET.htmlTags) throw BUDGET_MANY.htmlTags();
    // Attributes: each run of text after a blank, outside quotes, up to the tag's end.
    let attrs = 0;
    let q = 0;
    let blank = false;
    let j = i + 1;
    for (; j < n; j++) {
      const c = text.charCodeAt(j);
      if (q) { if (c === q) q = 0; continue; }
      if (c === 0x3e) break;
      if (c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d || c === 0x2f) { blank = true; continue; }
      if (blank && c !== 0x3d) {
        blank = false;
        if (++attrs > BUDGET.attrs) throw budgetAttrs();
      }
      if (c === 0x22 || c === 0x27) q = c;
    }
    i = j;
  }
  return { tags };
}
