// Word 97-2003 documents (.doc) into the editor, read by hand over the compound file: the body as
// markup for the page and the page settings with the header and footer pictures and WordArt as
// decorations. Every structure is read from the bytes that hold it: counts are cut to the bytes
// present, offsets outside their stream are ignored and reads past the end give 0, so a crafted file
// ends quickly as a document or an error. The markup still goes through cleanHTML.

const DOC97_LIM = {
  input: 100 * 1048576, // whole file
  blocks: 60000, // paragraphs, list items and cells written
  html: 24 * 1048576, // characters of markup before pictures
  pictures: 400, // distinct pictures decoded
  pixels: 25e6, // a device-independent bitmap larger than this is left out
  depth: 6, // drawing containers searched inside one another
  fields: 64, // fields open inside one another
  runs: 100000, // runs of their own formatting written; later changes of formatting are not shown
  notes: 5000, // footnotes and endnotes referenced
};
// The character properties that make a run look different.
const DOC97_FMT = ['b', 'i', 'u', 's', 'c', 'sz', 'ff', 'hl', 'bg', 'va', 'caps'];
const DOC97_PICMARK = '\uE001';
const DOC97_ICO = [null, '#000000', '#0000ff', '#00ffff', '#00ff00', '#ff00ff', '#ff0000', '#ffff00', '#ffffff',
  '#000080', '#008080', '#008000', '#800080', '#800000', '#808000', '#808080', '#c0c0c0'];
const DOC97_OLTYPE = { 1: 'upper-roman', 2: 'lower-roman', 3: 'upper-alpha', 4: 'lower-alpha' };
const DOC97_NOT_WORD = 'bukan dokumen Word 97–2003';
const DOC97_BAD = 'struktur dokumen tidak dikenali';
const DOC97_OLD = 'dokumen Word 6.0/95 belum bisa dibuka';

function doc97Fail(msg) {
  const e = new Error(msg);
  // Every refusal says why in the opener's message: there is no other reader to try.
  e.userMsg = msg;
  return e;
}

// Little-endian reads; past the end they give 0.
const doc97U16 = (b, o) => (o >= 0 && o + 1 < b.length ? b[o] | (b[o + 1] << 8) : 0);
const doc97I16 = (b, o) => (doc97U16(b, o) << 16) >> 16;
const doc97U32 = (b, o) => (o >= 0 && o + 3 < b.length ? (b[o] | (b[o + 1] << 8) | (b[o + 2] << 16)) + b[o + 3] * 0x1000000 : 0);
const doc97I32 = (b, o) => doc97U32(b, o) | 0;
const doc97Tw2pt = (v) => Math.round(v / 2) / 10;
// A colour reference (red in the low byte) as #rrggbb.
const doc97Rgb = (v) => '#' + (0x1000000 + ((v & 255) << 16) + (v & 0xFF00) + ((v >>> 16) & 255)).toString(16).slice(1);

const DOC97_UTF16 = typeof TextDecoder === 'function' ? new TextDecoder('utf-16le') : null;
const DOC97_CP1252 = typeof TextDecoder === 'function' ? new TextDecoder('windows-1252') : null;

// UTF-16 text of n characters at o, cut to the bytes present.
function doc97Utf16(b, o, n) {
  const end = Math.min(b.length, o + 2 * Math.max(0, n));
  if (o < 0 || end <= o) return '';
  return DOC97_UTF16.decode(b.subarray(o, o + ((end - o) & ~1)));
}
// UTF-16 text at o up to a null or the end e.
function doc97Utf16z(b, o, e) {
  let p = o;
  const end = Math.min(e, b.length);
  while (p + 1 < end && (b[p] || b[p + 1])) p += 2;
  return doc97Utf16(b, o, (p - o) >> 1);
}

// The streams directly under the root of the compound file, by name (a stream of the same name in
// an embedded object's storage is not one of them). Read here rather than by the spreadsheet
// library, whose reader takes seconds over a few megabytes: sector chains are followed once each,
// stop at a loop or the end of the file, and give at most the bytes they hold.
function doc97Cfb(u8) {
  const bad = () => doc97Fail(DOC97_NOT_WORD);
  if (u8.length < 1024 || doc97U32(u8, 0) !== 0xE011CFD0 || doc97U32(u8, 4) !== 0xE11AB1A1) throw bad();
  const shift = doc97U16(u8, 0x1E);
  if ((shift !== 9 && shift !== 12) || doc97U16(u8, 0x20) !== 6) throw bad();
  const ssz = 1 << shift;
  const nSec = Math.floor((u8.length - ssz) / ssz) + ((u8.length - ssz) % ssz ? 1 : 0);
  const per = ssz / 4;
  // The allocation table, from the sector list in the header and its continuation sectors.
  const fatSecs = [];
  const nFat = Math.min(doc97U32(u8, 0x2C), nSec);
  for (let k = 0; k < 109 && fatSecs.length < nFat; k++) fatSecs.push(doc97U32(u8, 0x4C + 4 * k));
  const seenDif = new Set();
  for (let d = doc97U32(u8, 0x44); fatSecs.length < nFat && d < nSec && !seenDif.has(d);) {
    seenDif.add(d);
    const o = (d + 1) * ssz;
    for (let k = 0; k < per - 1 && fatSecs.length < nFat; k++) fatSecs.push(doc97U32(u8, o + 4 * k));
    d = doc97U32(u8, o + ssz - 4);
  }
  const fat = new Uint32Array(fatSecs.length * per).fill(0xFFFFFFFE);
  fatSecs.forEach((sec, k) => {
    if (sec >= nSec) return;
    const o = (sec + 1) * ssz;
    for (let j = 0; j < per && o + 4 * j + 3 < u8.length; j++) fat[k * per + j] = doc97U32(u8, o + 4 * j);
  });
  // A chain's bytes, up to size.
  const follow = (src, table, start, size, unit, base, count) => {
    const out = new Uint8Array(Math.max(0, Math.min(size, count * unit)));
    const seen = new Uint8Array(count);
    let n = 0;
    for (let s = start; s < count && !seen[s] && n < out.length; s = s < table.length ? table[s] : 0xFFFFFFFE) {
      seen[s] = 1;
      const o = base(s);
      const piece = src.subarray(o, Math.min(o + unit, src.length, o + out.length - n));
      out.set(piece, n);
      n += piece.length;
      if (piece.length < unit && n < out.length) break;
    }
    return n < out.length ? out.subarray(0, n) : out;
  };
  const big = (start, size) => follow(u8, fat, start, size, ssz, (s) => (s + 1) * ssz, nSec);
  const dir = big(doc97U32(u8, 0x30), nSec * ssz);
  const nEnt = dir.length >> 7;
  if (!nEnt || dir[0x42] !== 5) throw bad();
  const cutoff = doc97U32(u8, 0x38) || 4096;
  const rootStream = big(doc97U32(dir, 0x74), doc97U32(dir, 0x78));
  const miniFatBytes = big(doc97U32(u8, 0x3C), doc97U32(u8, 0x40) * ssz);
  const miniFat = new Uint32Array(miniFatBytes.length >> 2);
  for (let k = 0; k < miniFat.length; k++) miniFat[k] = doc97U32(miniFatBytes, 4 * k);
  const nMini = rootStream.length >> 6;
  // The root's children: a tree of siblings, walked with a stack.
  const names = new Map();
  const seen = new Uint8Array(nEnt);
  const stack = [doc97U32(dir, 0x4C)];
  while (stack.length) {
    const e = stack.pop();
    if (e >= nEnt || seen[e]) continue;
    seen[e] = 1;
    const o = e * 128;
    stack.push(doc97U32(dir, o + 0x44), doc97U32(dir, o + 0x48));
    const len = Math.min(doc97U16(dir, o + 0x40), 64);
    const name = doc97Utf16(dir, o, Math.max(0, (len >> 1) - 1)).toUpperCase();
    if (dir[o + 0x42] === 2 && !names.has(name)) names.set(name, o);
  }
  return (name) => {
    const o = names.get(name.toUpperCase());
    if (o === undefined) return null;
    const start = doc97U32(dir, o + 0x74);
    const size = doc97U32(dir, o + 0x78);
    if (size < cutoff) return follow(rootStream, miniFat, start, size, 64, (s) => s * 64, nMini);
    return big(start, size);
  };
}

// The file information block: flags, story lengths and the (offset, length) pairs into the table.
function doc97Fib(wd) {
  // Word 6.0 and Word 95 mark their block 0xA5DC.
  if (wd && wd.length >= 4 && doc97U16(wd, 0) === 0xA5DC) throw doc97Fail(DOC97_OLD);
  if (!wd || wd.length < 68 || doc97U16(wd, 0) !== 0xA5EC) throw doc97Fail(DOC97_NOT_WORD);
  const nFib = doc97U16(wd, 2);
  if (nFib >= 0x65 && nFib < 0xC0) throw doc97Fail(DOC97_OLD);
  if (nFib < 0x65) throw doc97Fail(DOC97_NOT_WORD);
  const flags = doc97U16(wd, 0x0A);
  if (flags & 0x0100) throw doc97Fail('Dokumen berkata sandi (terenkripsi) belum bisa dibuka');
  const csw = doc97U16(wd, 32);
  const cslw = doc97U16(wd, 34 + 2 * csw);
  const lw = 34 + 2 * csw + 2;
  const cbAt = lw + 4 * cslw;
  const count = doc97U16(wd, cbAt);
  const ccp = (o) => Math.max(0, doc97I32(wd, lw + o));
  return {
    table: flags & 0x0200 ? '1Table' : '0Table',
    ccpText: ccp(12), ccpFtn: ccp(16), ccpHdd: ccp(20), ccpMcr: ccp(24), ccpAtn: ccp(28), ccpEdn: ccp(32), ccpTxbx: ccp(36), ccpHdrTxbx: ccp(40),
    // The pair at index i, when the block lies inside the table stream.
    pair(i, tbl) {
      if (i >= count) return null;
      const fc = doc97U32(wd, cbAt + 2 + 8 * i);
      const lcb = doc97U32(wd, cbAt + 2 + 8 * i + 4);
      if (!lcb || fc + lcb > tbl.length) return null;
      return { fc, lcb, end: fc + lcb };
    },
  };
}

// The piece table: the text of the document in CP order, from 8-bit and 16-bit pieces. A piece that
// runs past the stream ends the text there; the whole text is never longer than the stream's bytes.
function doc97Pieces(wd, tbl, clx) {
  if (!clx) throw doc97Fail(DOC97_BAD);
  let p = clx.fc;
  while (p < clx.end && tbl[p] === 1) p += 3 + doc97U16(tbl, p + 1);
  if (p >= clx.end || tbl[p] !== 2) throw doc97Fail(DOC97_BAD);
  const size = Math.min(doc97U32(tbl, p + 1), clx.end - p - 5);
  const at = p + 5;
  const n = Math.floor((size - 4) / 12);
  if (n < 1) throw doc97Fail(DOC97_BAD);
  const pieces = [];
  const parts = [];
  let total = 0;
  for (let i = 0; i < n; i++) {
    const a = doc97U32(tbl, at + 4 * i);
    const b = doc97U32(tbl, at + 4 * i + 4);
    if (b === a) continue;
    if (b < a || a !== total) break;
    const raw = doc97U32(tbl, at + 4 * (n + 1) + 8 * i + 2);
    const w = raw & 0x40000000 ? 1 : 2;
    const fc = w === 1 ? (raw & 0x3FFFFFFF) >>> 1 : raw;
    const want = b - a;
    const take = Math.min(want, Math.max(0, Math.floor((wd.length - fc) / w)), wd.length - total);
    if (take > 0) {
      const bytes = wd.subarray(fc, fc + take * w);
      parts.push(w === 1 ? DOC97_CP1252.decode(bytes) : DOC97_UTF16.decode(bytes));
      pieces.push({ cp: total, end: total + take, fc, w });
      total += take;
    }
    if (take < want) break;
  }
  return { pieces, text: parts.join('') };
}

// The property modifier at p (before end): fills m with its opcode, operand offset and size and
// the position after it; false at the end of the block or on an operand that runs past it.
function doc97Sprm(b, p, end, m) {
  if (p + 2 > end) return false;
  const op = doc97U16(b, p);
  p += 2;
  let at = p;
  let size;
  switch (op >> 13) {
    case 0: case 1: size = 1; break;
    case 2: case 4: case 5: size = 2; break;
    case 3: size = 4; break;
    case 7: size = 3; break;
    default:
      if (op === 0xD608 || op === 0xD606) {
        // Table definitions: a u16 count of the bytes that follow, plus one.
        size = doc97U16(b, p) - 1;
        at = p + 2;
      } else if (op === 0xC615 && b[p] === 255) {
        // Tab stops: deleted stops (position and closeness, 4 bytes each), then added stops (3 bytes).
        const del = p + 1 < end ? b[p + 1] : 0;
        const add = p + 2 + 4 * del < end ? b[p + 2 + 4 * del] : 0;
        size = 1 + 4 * del + 1 + 3 * add;
        at = p + 1;
      } else {
        size = p < end ? b[p] : 0;
        at = p + 1;
      }
  }
  if (size < 0 || at + size > end) return false;
  m.op = op;
  m.at = at;
  m.size = size;
  m.next = at + size;
  return true;
}

// Walks a block of property modifiers, calling fn(opcode, operand offset, operand size).
function doc97Sprms(b, s, e, fn) {
  const m = { op: 0, at: 0, size: 0, next: 0 };
  const end = Math.min(e, b.length);
  for (let p = s; doc97Sprm(b, p, end, m); p = m.next) fn(m.op, m.at, m.size);
}

// Character modifiers onto chp; toggles refer to ref (the style's value).
const doc97Toggle = (v, was) => (v === 0x80 ? !!was : v === 0x81 ? !was : v !== 0);

function doc97ApplyChp(ctx, b, s, e, chp, ref, inStyle) {
  const toggle = doc97Toggle;
  const m = { op: 0, at: 0, size: 0, next: 0 };
  const end = Math.min(e, b.length);
  for (let p = s; doc97Sprm(b, p, end, m); p = m.next) {
    const { op, at, size } = m;
    const v = b[at];
    switch (op) {
      case 0x0835: chp.b = toggle(v, ref.b); break;
      case 0x0836: chp.i = toggle(v, ref.i); break;
      case 0x0837: case 0x2A53: chp.s = !!(v & 1); break;
      case 0x2A3E: chp.u = v > 0; break;
      case 0x083C: chp.h = !!(v & 1); break;
      case 0x083B: chp.caps = !!(v & 1); break;
      case 0x4A43: { const hps = doc97U16(b, at); if (hps > 0) chp.sz = Math.min(hps, 3276) / 2; break; }
      case 0x2A42: chp.c = DOC97_ICO[v] || null; break;
      case 0x6870: { const cv = doc97U32(b, at); chp.c = (cv >>> 24) === 0xFF ? null : doc97Rgb(cv); break; }
      case 0x2A0C: chp.hl = DOC97_ICO[v] || null; break;
      case 0xCA71: {
        if (size >= 10) {
          const cv = doc97U32(b, at + 4);
          chp.bg = (cv >>> 24) === 0xFF ? null : doc97Rgb(cv);
        }
        break;
      }
      case 0x4A4F: { const f = ctx.fonts[doc97U16(b, at)]; if (f) chp.ff = f; break; }
      case 0x2A48: chp.va = v === 1 || v === 2 ? v : 0; break;
      case 0x6A03: chp.pic = doc97U32(b, at); break;
      case 0x0855: chp.spec = !!(v & 1); break;
      case 0x0806: chp.data = !!(v & 1); break;
      case 0x080A: chp.ole = !!(v & 1); break;
      case 0x6A09: chp.sym = doc97U16(b, at + 2); break;
      case 0x4A30: {
        // A character style: its own formatting over what is there.
        if (inStyle) break;
        const cs = ctx.style(doc97U16(b, at));
        if (cs && cs.stk === 2) for (const [cb, cs0, ce] of cs.chain) doc97ApplyChp(ctx, cb, cs0, ce, chp, ref, true);
        break;
      }
      default: break;
    }
  }
  return chp;
}

// Paragraph modifiers onto pap.
function doc97ApplyPap(b, s, e, pap) {
  doc97Sprms(b, s, e, (op, at, size) => {
    const v = b[at];
    switch (op) {
      case 0x2403: case 0x2461: pap.jc = v; break;
      case 0x840F: case 0x845E: pap.l = doc97I16(b, at); break;
      case 0x8411: case 0x8460: pap.f = doc97I16(b, at); break;
      case 0xA413: pap.sb = doc97U16(b, at); break;
      case 0xA414: pap.sa = doc97U16(b, at); break;
      case 0x6412: pap.ln = doc97I16(b, at); pap.lm = doc97U16(b, at + 2); break;
      case 0x2416: pap.tbl = !!v; break;
      case 0x2417: pap.ttp = !!v; break;
      case 0x6649: pap.itap = Math.max(0, doc97I32(b, at)); break;
      case 0x244C: pap.ittp = !!v; break;
      case 0x244B: pap.icell = !!v; break;
      case 0x260A: pap.ilvl = v; break;
      case 0x460B: pap.ilfo = doc97I16(b, at); break;
      case 0x2407: pap.pbb = !!v; break;
      case 0xD608: pap.tdef = [b, at, size]; break;
      case 0xD612: pap.tshd = [b, at, size]; break;
      case 0xD609: pap.tshd80 = [b, at, size]; break;
      case 0x2640: pap.lvl = v; break;
      case 0x442C: pap.dcs = doc97U16(b, at) & 7; break;
      default: break;
    }
  });
  return pap;
}

// Fonts: names by index.
function doc97Fonts(tbl, blk) {
  const out = [];
  if (!blk) return out;
  const n = doc97U16(tbl, blk.fc);
  let p = blk.fc + 4;
  for (let i = 0; i < n && p < blk.end; i++) {
    const s = p + 1;
    p = s + tbl[p];
    if (p > blk.end) break;
    out.push(doc97Utf16z(tbl, s + 39, p).trim());
  }
  return out;
}

// The style sheet: each style's identifier, kind, base and property blocks; effective properties
// apply the chain from the root base down to the style, at most 12 deep.
function doc97Styles(ctx, tbl, blk) {
  const list = [];
  let defFont = null;
  if (blk) {
    const cbStshi = doc97U16(tbl, blk.fc);
    const h = blk.fc + 2;
    const cstd = doc97U16(tbl, h);
    const cbBase = doc97U16(tbl, h + 2) || 10;
    defFont = ctx.fonts[doc97U16(tbl, h + 12)] || null;
    let p = h + cbStshi;
    for (let i = 0; i < cstd && p + 2 <= blk.end; i++) {
      const cb = doc97U16(tbl, p);
      const s = p + 2;
      p = s + cb;
      if (p > blk.end) break;
      if (!cb) { list.push(null); continue; }
      const stk = doc97U16(tbl, s + 2) & 0xF;
      const base = doc97U16(tbl, s + 2) >> 4;
      const cupx = doc97U16(tbl, s + 4) & 0xF;
      let q = s + cbBase;
      const cch = Math.min(doc97U16(tbl, q), (p - q) >> 1);
      const name = doc97Utf16(tbl, q + 2, cch);
      q += 2 + 2 * cch + 2;
      const upx = [];
      for (let k = 0; k < cupx && k < 3; k++) {
        if ((q - s) & 1) q++;
        const n = doc97U16(tbl, q);
        q += 2;
        if (q + n > p) break;
        upx.push([q, q + n]);
        q += n;
      }
      list.push({
        sti: doc97U16(tbl, s) & 0xFFF, stk, base: base === 0xFFF ? -1 : base, name,
        papx: stk === 1 && upx[0] && upx[0][1] - upx[0][0] >= 2 ? [upx[0][0] + 2, upx[0][1]] : null,
        chpx: stk === 1 ? upx[1] || null : stk === 2 ? upx[0] || null : null,
      });
    }
  }
  const memo = new Map();
  // The effective style: {sti, stk, name, pap, chp, chain (the character blocks, root first)}.
  return (istd) => {
    if (memo.has(istd)) return memo.get(istd);
    const chain = [];
    const seen = new Set();
    for (let k = istd; k >= 0 && k < list.length && list[k] && !seen.has(k) && chain.length < 12; k = list[k].base) {
      seen.add(k);
      chain.unshift(list[k]);
    }
    memo.set(istd, null);
    const own = list[istd] || null;
    const chp = { sz: 10, ff: defFont };
    const pap = {};
    const chpChain = [];
    for (const st of chain) {
      if (st.papx) doc97ApplyPap(tbl, st.papx[0], st.papx[1], pap);
      if (st.chpx) {
        doc97ApplyChp(ctx, tbl, st.chpx[0], st.chpx[1], chp, { ...chp }, true);
        chpChain.push([tbl, st.chpx[0], st.chpx[1]]);
      }
    }
    const r = { sti: own ? own.sti : 0, stk: own ? own.stk : 1, name: own ? own.name : '', pap, chp, chain: chpChain };
    memo.set(istd, r);
    return r;
  };
}

// Formatted pages of one bin table: runs (file positions a to b, and where the properties lie in
// "WordDocument", -1 for none) in typed arrays sorted by start. Each page is read once.
function doc97Runs(wd, tbl, blk, para) {
  const pages = [];
  if (blk) {
    const n = Math.floor((blk.lcb - 4) / 8);
    const seen = new Set();
    for (let i = 0; i < n; i++) {
      const pn = doc97U32(tbl, blk.fc + 4 * (n + 1) + 4 * i) & 0x3FFFFF;
      if (seen.has(pn)) continue;
      seen.add(pn);
      const base = pn * 512;
      if (base + 512 > wd.length) continue;
      const crun = wd[base + 511];
      if (crun && 4 * (crun + 1) + crun * (para ? 13 : 1) <= 511) pages.push(base);
    }
  }
  pages.sort((x, y) => doc97U32(wd, x) - doc97U32(wd, y));
  let total = 0;
  for (const base of pages) total += wd[base + 511];
  let a = new Float64Array(total);
  let b = new Float64Array(total);
  let at = new Int32Array(total);
  let n = 0;
  let sorted = true;
  for (const base of pages) {
    const crun = wd[base + 511];
    const rgb = base + 4 * (crun + 1);
    for (let r = 0; r < crun; r++) {
      const x = doc97U32(wd, base + 4 * r);
      const y = doc97U32(wd, base + 4 * r + 4);
      if (y <= x) continue;
      const off = wd[rgb + r * (para ? 13 : 1)] * 2;
      if (n && x < a[n - 1]) sorted = false;
      a[n] = x;
      b[n] = y;
      at[n] = off ? base + off : -1;
      n++;
    }
  }
  if (!sorted) {
    const idx = Array.from({ length: n }, (_, i) => i).sort((x, y) => a[x] - a[y]);
    const [a2, b2, at2] = [new Float64Array(n), new Float64Array(n), new Int32Array(n)];
    idx.forEach((k, i) => { a2[i] = a[k]; b2[i] = b[k]; at2[i] = at[k]; });
    [a, b, at] = [a2, b2, at2];
  }
  return { a, b, at, n, hint: 0 };
}

// The index of the run holding file position fc, or -1. Text is mostly read in file order, so the
// last run found and the one after it are tried first.
function doc97RunAt(runs, fc) {
  for (let h = runs.hint; h <= runs.hint + 1; h++) if (h < runs.n && runs.a[h] <= fc && fc < runs.b[h]) { runs.hint = h; return h; }
  let lo = 0;
  let hi = runs.n - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (runs.a[mid] <= fc) lo = mid + 1; else hi = mid - 1;
  }
  if (hi >= 0 && fc < runs.b[hi]) { runs.hint = hi; return hi; }
  return -1;
}

// The index of the first run starting after fc (runs.n when none).
function doc97RunAfter(runs, fc) {
  let lo = 0;
  let hi = runs.n;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (runs.a[mid] <= fc) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// Lists: list id -> levels {start, nfc, text}; overrides (1-based in paragraphs) -> {id, starts}.
function doc97Lists(tbl, lst, lfo) {
  const lists = new Map();
  if (lst) {
    const c = Math.max(0, Math.min(doc97I16(tbl, lst.fc), Math.floor((lst.lcb - 2) / 28)));
    const defs = [];
    for (let i = 0; i < c; i++) {
      const o = lst.fc + 2 + 28 * i;
      defs.push({ id: doc97I32(tbl, o), simple: tbl[o + 26] & 1 });
    }
    // The levels follow the list table, list after list.
    let p = lst.fc + 2 + 28 * c;
    outer: for (const def of defs) {
      const levels = [];
      for (let k = 0; k < (def.simple ? 1 : 9); k++) {
        if (p + 30 > tbl.length) break outer;
        const start = doc97I32(tbl, p);
        const nfc = tbl[p + 4];
        p += 28 + tbl[p + 25] + tbl[p + 24];
        const cch = doc97U16(tbl, p);
        p += 2;
        if (p + 2 * cch > tbl.length) break outer;
        levels.push({ start: start >= 0 ? Math.min(start, 1e6) : 1, nfc, text: doc97Utf16(tbl, p, cch) });
        p += 2 * cch;
      }
      lists.set(def.id, levels);
    }
  }
  const overrides = [];
  if (lfo) {
    const n = Math.min(doc97U32(tbl, lfo.fc), Math.floor((lfo.lcb - 4) / 16));
    for (let i = 0; i < n; i++) {
      const o = lfo.fc + 4 + 16 * i;
      overrides.push({ id: doc97I32(tbl, o), clvl: Math.min(tbl[o + 12], 9), starts: new Map() });
    }
    // Level overrides after the entries: a start number, and maybe a whole level (skipped over).
    let p = lfo.fc + 4 + 16 * n;
    outer: for (const ov of overrides) {
      p += 4;
      for (let k = 0; k < ov.clvl; k++) {
        if (p + 8 > tbl.length) break outer;
        const start = doc97I32(tbl, p);
        const fl = doc97U32(tbl, p + 4);
        p += 8;
        if (fl & 0x10 && start >= 0) ov.starts.set(fl & 0xF, Math.min(start, 1e6));
        if (fl & 0x20) {
          if (p + 30 > tbl.length) break outer;
          p += 28 + tbl[p + 25] + tbl[p + 24];
          p += 2 + 2 * doc97U16(tbl, p);
        }
      }
    }
  }
  return { lists, overrides };
}

// The first section: paper, margins, header distances, title page, orientation.
function doc97Section(wd, tbl, blk) {
  const sec = { w: 12240, h: 15840, l: 1800, r: 1800, t: 1440, b: 1440, hd: 720, fd: 720, title: false, land: false };
  if (!blk || blk.lcb < 16) return sec;
  const n = Math.floor((blk.lcb - 4) / 16);
  const fc = doc97U32(tbl, blk.fc + 4 * (n + 1) + 2);
  if (fc === 0xFFFFFFFF || fc + 2 > wd.length) return sec;
  const cb = doc97I16(wd, fc);
  if (cb <= 0) return sec;
  doc97Sprms(wd, fc + 2, fc + 2 + cb, (op, at) => {
    const u = doc97U16(wd, at);
    switch (op) {
      case 0xB01F: sec.w = u; break;
      case 0xB020: sec.h = u; break;
      case 0xB021: sec.l = u; break;
      case 0xB022: sec.r = u; break;
      case 0x9023: sec.t = Math.abs(doc97I16(wd, at)); break;
      case 0x9024: sec.b = Math.abs(doc97I16(wd, at)); break;
      case 0xB017: sec.hd = u; break;
      case 0xB018: sec.fd = u; break;
      case 0x300A: sec.title = !!wd[at]; break;
      case 0x301D: sec.land = wd[at] === 2; break;
      default: break;
    }
  });
  return sec;
}

// Drawing records (8-byte headers) in [s, e): fn(type, instance, version, data start, data end);
// containers are entered up to maxDepth deep, without recursion. fn answers true to stop, 'skip' to
// leave a container unopened.
function doc97Records(b, s, e, maxDepth, fn) {
  const stack = [[s, Math.min(e, b.length)]];
  while (stack.length) {
    const top = stack[stack.length - 1];
    if (top[0] + 8 > top[1]) { stack.pop(); continue; }
    const p = top[0];
    const vi = doc97U16(b, p);
    const at = p + 8;
    const end = Math.min(at + doc97U32(b, p + 4), top[1]);
    top[0] = at + doc97U32(b, p + 4);
    const r = fn(doc97U16(b, p + 2), vi >> 4, vi & 15, at, end);
    if (r === true) return;
    if ((vi & 15) === 15 && r !== 'skip' && stack.length < maxDepth) stack.push([at, end]);
  }
}

// A blip record as {type, bytes}: JPEG, PNG or DIB; other kinds (metafiles) give null.
function doc97Blip(b, type, inst, at, end) {
  let mime;
  let two;
  if (type === 0xF01D || type === 0xF02A) { mime = 'image/jpeg'; two = inst === 0x46B || inst === 0x6E3; }
  else if (type === 0xF01E) { mime = 'image/png'; two = inst === 0x6E1; }
  else if (type === 0xF01F) { mime = 'image/bmp'; two = inst === 0x7A9; }
  else return null;
  const s = at + 16 + (two ? 16 : 0) + 1;
  return s < end ? { mime, bytes: b.subarray(s, end) } : null;
}

// The first picture in [s, e): a blip, or a picture store entry with its blip embedded or in
// "WordDocument" at its delay offset.
function doc97FindBlip(ctx, b, s, e) {
  let found = null;
  doc97Records(b, s, e, DOC97_LIM.depth, (type, inst, ver, at, end) => {
    if (type === 0xF007) {
      found = doc97StoreBlip(ctx, b, at, end);
      return found ? true : 'skip';
    }
    if (type >= 0xF018 && type <= 0xF117) {
      found = doc97Blip(b, type, inst, at, end);
      return found ? true : 'skip';
    }
    return undefined;
  });
  return found;
}

function doc97StoreBlip(ctx, b, at, end) {
  const s = at + 36 + b[at + 33];
  if (s + 8 <= end) {
    const vi = doc97U16(b, s);
    const blip = doc97Blip(b, doc97U16(b, s + 2), vi >> 4, s + 8, Math.min(end, s + 8 + doc97U32(b, s + 4)));
    if (blip) return blip;
  }
  const wd = ctx.wd;
  const fo = doc97U32(b, at + 28);
  if (doc97U32(b, at + 20) > 0 && fo + 8 <= wd.length) {
    const vi = doc97U16(wd, fo);
    return doc97Blip(wd, doc97U16(wd, fo + 2), vi >> 4, fo + 8, Math.min(wd.length, fo + 8 + doc97U32(wd, fo + 4)));
  }
  return null;
}

// The drawing data: the picture store in order and the shapes by id with their properties. A shape
// inside a group knows the group it stands in at the top (`top`), whose id its anchor carries.
function doc97Drawing(ctx, tbl, blk) {
  const dr = { store: [], shapes: new Map() };
  if (!blk) return dr;
  const shape = (at, end, group) => {
    const sh = { id: -1, type: 0, top: -1, props: new Map(), data: new Map() };
    doc97Records(tbl, at, end, 1, (type, inst, ver, a, e) => {
      if (type === 0xF00A) { sh.id = doc97U32(tbl, a); sh.type = inst; }
      else if (type === 0xF00B || type === 0xF121 || type === 0xF122) {
        const n = Math.min(inst, Math.floor((e - a) / 6));
        let cx = a + 6 * n;
        for (let k = 0; k < n; k++) {
          const id = doc97U16(tbl, a + 6 * k);
          const v = doc97U32(tbl, a + 6 * k + 2);
          const pid = id & 0x3FFF;
          sh.props.set(pid, v);
          if (id & 0x8000) {
            sh.data.set(pid, [cx, Math.min(cx + v, e)]);
            cx += v;
          }
        }
      }
      return 'skip';
    });
    if (sh.id < 0) return;
    // The first shape of a group is the group itself.
    if (group) {
      if (group.top < 0) group.top = sh.id;
      sh.top = group.top;
    }
    dr.shapes.set(sh.id, sh);
  };
  let p = blk.fc;
  while (p + 8 <= blk.end) {
    const type = doc97U16(tbl, p + 2);
    const len = doc97U32(tbl, p + 4);
    const at = p + 8;
    const end = Math.min(at + len, blk.end);
    if (type === 0xF000) {
      doc97Records(tbl, at, end, 2, (t, inst, ver, a, e) => {
        if (t === 0xF001) return undefined;
        if (t === 0xF007) dr.store.push([a, e]);
        else if (t >= 0xF018 && t <= 0xF117) dr.store.push([a - 8, e, true]);
        return 'skip';
      });
    } else if (type === 0xF002) {
      // Group containers met so far, outermost first: the first is the drawing's own root group.
      const groups = [];
      doc97Records(tbl, at, end, DOC97_LIM.depth, (t, inst, ver, a, e) => {
        while (groups.length && a >= groups[groups.length - 1].end) groups.pop();
        if (t === 0xF003) { groups.push({ end: e, top: -1 }); return undefined; }
        if (t === 0xF004) { shape(a, e, groups.length > 1 ? groups[1] : null); return 'skip'; }
        return undefined;
      });
    } else if (p + 9 <= blk.end && doc97U16(tbl, p + 3) === 0xF002) {
      // The one-byte drawing kind before each drawing.
      p += 1;
      continue;
    } else {
      break;
    }
    p = at + len;
  }
  return dr;
}

// Shape anchors: [{cp, id, l, t, r, b, flags}].
function doc97Anchors(tbl, blk) {
  const out = [];
  if (!blk) return out;
  const n = Math.floor((blk.lcb - 4) / 30);
  for (let i = 0; i < n; i++) {
    const o = blk.fc + 4 * (n + 1) + 26 * i;
    out.push({ cp: doc97U32(tbl, blk.fc + 4 * i), id: doc97U32(tbl, o), l: doc97I32(tbl, o + 4), t: doc97I32(tbl, o + 8),
      r: doc97I32(tbl, o + 12), b: doc97I32(tbl, o + 16), flags: doc97U16(tbl, o + 20) });
  }
  return out;
}

// What a shape shows: {pic} (a picture store entry), {art, color} (WordArt), {block} (a solid
// colour), or null.
function doc97ShapeSrc(ctx, sh) {
  if (!sh) return null;
  const tbl = ctx.tbl;
  const pib = sh.props.get(0x0104) || sh.props.get(0x0186) || 0;
  if (pib > 0 && pib <= ctx.dr.store.length) return { pic: pib };
  const fill = sh.props.get(0x0181);
  const color = fill !== undefined && (fill >>> 24) === 0 ? doc97Rgb(fill) : null;
  const art = sh.data.get(0x00C0);
  if (art) {
    const text = doc97Utf16z(tbl, art[0], art[1]).trim();
    if (text) return { art: text.slice(0, 200), color: color || '#c0c0c0' };
  }
  const fb = sh.props.get(0x01BF);
  const off = fb !== undefined && fb & 0x100000 && !(fb & 0x10);
  if (color && color !== '#ffffff' && !off && sh.type !== 202) return { block: color };
  return null;
}

function doc97B64(u8) {
  let s = '';
  for (let i = 0; i < u8.length; i += 0x8000) s += String.fromCharCode.apply(null, u8.subarray(i, i + 0x8000));
  return btoa(s);
}

// A blip as a data URL: JPEG and PNG as they are, a DIB through a bitmap file header and a canvas.
async function doc97BlipSrc(blip) {
  if (!blip || !blip.bytes.length) return null;
  if (blip.mime !== 'image/bmp') return 'data:' + blip.mime + ';base64,' + doc97B64(blip.bytes);
  const d = blip.bytes;
  const hs = doc97U32(d, 0);
  if (hs < 12 || hs > d.length) return null;
  const core = hs === 12;
  const w = core ? doc97U16(d, 4) : Math.abs(doc97I32(d, 4));
  const h = core ? doc97U16(d, 6) : Math.abs(doc97I32(d, 8));
  const bits = doc97U16(d, core ? 10 : 14);
  if (!w || !h || w * h > DOC97_LIM.pixels || typeof createImageBitmap !== 'function') return null;
  const used = core ? 0 : doc97U32(d, 32);
  const colours = used || (bits <= 8 ? 1 << bits : 0);
  // Bit-field masks follow a 40-byte header (three, or four with alpha).
  const comp = core ? 0 : doc97U32(d, 16);
  const masks = hs === 40 && comp === 3 ? 12 : hs === 40 && comp === 6 ? 16 : 0;
  const bmp = new Uint8Array(14 + d.length);
  bmp[0] = 0x42;
  bmp[1] = 0x4D;
  const put = (o, v) => { bmp[o] = v & 255; bmp[o + 1] = (v >>> 8) & 255; bmp[o + 2] = (v >>> 16) & 255; bmp[o + 3] = (v >>> 24) & 255; };
  put(2, bmp.length);
  put(10, 14 + hs + masks + (core ? 3 : 4) * Math.min(colours, 256));
  bmp.set(d, 14);
  try {
    return await docxToPng(bmp, 'image/bmp');
  } catch (e) {
    return null;
  }
}

// A 4 × 4 PNG of one colour, stretched over a coloured shape.
function doc97Block(color) {
  // Read where there is no page to draw on (the reader worker): the page draws it afterwards.
  if (typeof document === 'undefined') return typeof readerLater === 'function' ? readerLater({ kind: 'block', color: String(color) }) : null;
  try {
    const c = document.createElement('canvas');
    c.width = 4;
    c.height = 4;
    const g = c.getContext('2d');
    g.fillStyle = color;
    g.fillRect(0, 0, 4, 4);
    return c.toDataURL('image/png');
  } catch (e) {
    return null;
  }
}

// Pictures are collected as markers while the text is written, then read and put in place.
function doc97PicMark(ctx, key, make, w, cls) {
  if (ctx.picUses.length >= DOC97_LIM.pictures * 50) return '';
  let i = ctx.picKeys.get(key);
  if (i === undefined) {
    if (ctx.picKeys.size >= DOC97_LIM.pictures) return '';
    i = ctx.picJobs.length;
    ctx.picKeys.set(key, i);
    ctx.picJobs.push(make);
  }
  ctx.picUses.push({ i, w, cls });
  return DOC97_PICMARK + (ctx.picUses.length - 1) + DOC97_PICMARK;
}

function doc97InlinePic(ctx, loc) {
  const d = ctx.data;
  // The picture's header: its total size, a header of 0x44 bytes, the mapping mode.
  if (!d || !(loc >= 0) || loc + 0x44 > d.length || doc97U16(d, loc + 4) !== 0x44) return '';
  const end = Math.min(d.length, loc + doc97U32(d, loc));
  let p = loc + 0x44;
  if (doc97U16(d, loc + 6) === 0x66) p += 1 + d[p];
  const mx = doc97U16(d, loc + 0x20) || 1000;
  const w = Math.round(doc97I16(d, loc + 0x1C) * mx / 1000 / 15);
  return doc97PicMark(ctx, 'i' + loc, () => doc97BlipSrc(doc97FindBlip(ctx, d, p, end)), w > 0 ? Math.min(w, 700) : 0, '');
}

// The picture of a shape (store entry or colour block) as a source promise, or null.
function doc97ShapePic(ctx, src) {
  if (!src) return null;
  if (src.pic) {
    const [a, e, bare] = ctx.dr.store[src.pic - 1];
    const tbl = ctx.tbl;
    return () => doc97BlipSrc(bare ? doc97FindBlip(ctx, tbl, a, e) : doc97StoreBlip(ctx, tbl, a, e));
  }
  if (src.block) return async () => doc97Block(src.block);
  return null;
}

// The paragraphs of a story [s, e): {html, pap, style, cell, pb, fields}. A paragraph ends at a
// carriage return, a cell mark, a section mark, or the story end. opts.hf: the text of a header or
// footer (field results left out, PAGE fields noted); opts.main: drawn objects are floated.
function doc97Story(ctx, s, e, opts = {}) {
  const text = ctx.text;
  const paras = [];
  ctx.fields.length = 0;
  let p = s;
  while (p < e && !ctx.cut) {
    let q = p;
    let kind = 0;
    for (; q < e; q++) {
      const c = text.charCodeAt(q);
      if (c === 13 || c === 7) { kind = c; break; }
      // A section mark ends its paragraph; a page break does not.
      if (c === 12 && ctx.papEnds(q)) { kind = 12; break; }
    }
    const mark = q < e ? q : e - 1;
    const pap = ctx.papAt(mark);
    const para = doc97Para(ctx, p, Math.min(q, e), pap, kind, opts);
    para.cp = p;
    paras.push(para);
    if (!doc97Count(ctx)) break;
    p = q + 1;
  }
  return paras;
}

function doc97Count(ctx) {
  if (++ctx.blocks > DOC97_LIM.blocks || ctx.cut) {
    ctx.cut = true;
    return false;
  }
  return true;
}

// One paragraph's content, runs of equal formatting joined.
function doc97Para(ctx, a, b, pap, kind, opts) {
  const text = ctx.text;
  const st = ctx.style(pap.istd || 0);
  const base = st.chp;
  const out = [];
  let buf = '';
  let fmt = null;
  const flush = () => {
    if (buf && fmt) {
      ctx.runs++;
      const h = doc97WrapRun(/[&<>"']/.test(buf) ? esc(buf) : buf, fmt, base);
      out.push(h);
      ctx.size += h.length;
    }
    buf = '';
  };
  const raw = (h) => { if (!h) return; flush(); out.push(h); ctx.size += h.length; };
  const fields = ctx.fields;
  // Characters are hidden inside a field's instruction (and, in a header or footer, its result).
  let hide = false;
  const rehide = () => { hide = fields.some((fl) => !fl.res || opts.hf); };
  rehide();
  let pb = false;
  for (let cp = a; cp < b && ctx.size <= DOC97_LIM.html;) {
    const seg = ctx.chpSeg(cp, b, pap.istd || 0);
    const f = seg.chp;
    if (f !== fmt && (!fmt || (ctx.runs < DOC97_LIM.runs && DOC97_FMT.some((k) => f[k] !== fmt[k])))) { flush(); fmt = f; }
    const plain = !f.h && !(f.spec && f.sym);
    let from = cp;
    for (; cp < seg.end; cp++) {
      const c = text.charCodeAt(cp);
      if (c >= 0x20 && plain && !hide) continue;
      if (from < cp && !hide && plain) buf += text.slice(from, cp);
      from = cp + 1;
      if (c === 0x13) {
        if (fields.length < DOC97_LIM.fields) fields.push({ instr: '', res: false });
        rehide();
        continue;
      }
      if (c === 0x14) {
        const fl = fields[fields.length - 1];
        if (fl) {
          fl.res = true;
          rehide();
          // A link's shown text is wrapped once the field ends in this paragraph.
          const m = /^\s*HYPERLINK\s+"([^"]+)"/.exec(fl.instr);
          if (m && /^(https?:|mailto:)/i.test(m[1]) && !hide) { flush(); fl.link = { href: m[1], from: out.length, out }; }
        }
        rehide();
        continue;
      }
      if (c === 0x15) {
        const fl = fields.pop();
        if (fl && opts.hf && /(^|\s)PAGE(\s|$)/.test(fl.instr.trim())) opts.page = true;
        if (fl && fl.link && fl.link.out === out) {
          flush();
          const inner = out.splice(fl.link.from).join('');
          if (inner) out.push('<a href="' + esc(fl.link.href) + '">' + inner + '</a>');
        }
        rehide();
        continue;
      }
      if (hide) {
        const top = fields[fields.length - 1];
        if (top && !top.res && top.instr.length < 200) top.instr += text[cp];
        continue;
      }
      if (f.h) continue;
      if (c < 0x20) {
        if (c === 0x02) { if (opts.main && ctx.noteAt.has(cp)) raw(doc97NoteRef(ctx, ctx.noteAt.get(cp))); }
        else if (c === 0x01) { if (f.pic >= 0 && !f.ole && !opts.hf) raw(doc97InlinePic(ctx, f.pic)); }
        else if (c === 0x08) { if (opts.main) raw(doc97Float(ctx, cp)); }
        else if (c === 0x0B) raw('<br>');
        else if (c === 0x0C) pb = true;
        else if (c === 0x09) buf += '\u2003';
        else if (c === 0x1E) buf += '\u2011';
        continue;
      }
      buf += f.sym >= 0xF000 ? '•' : String.fromCharCode(f.sym);
    }
    if (from < cp && !hide && plain) buf += text.slice(from, cp);
  }
  flush();
  if (ctx.size > DOC97_LIM.html) ctx.cut = true;
  if (kind === 12) pb = true;
  return { html: out.join(''), pap, st, cell: kind === 7, pb };
}

function doc97WrapRun(html, f, base) {
  if (!html) return '';
  const style = [];
  if (f.c && f.c !== '#000000') style.push('color:' + f.c);
  if (f.sz && f.sz !== base.sz) style.push('font-size:' + f.sz + 'pt');
  if (f.ff && f.ff !== base.ff) style.push('font-family:' + fontCSS(f.ff));
  const bg = f.hl || f.bg;
  if (bg) style.push('background-color:' + bg);
  if (f.caps) style.push('text-transform:uppercase');
  // A run taken out of its style's bold or italic (the paragraph is wrapped in the style's tags).
  if (base.b && !f.b) style.push('font-weight:normal');
  if (base.i && !f.i) style.push('font-style:normal');
  let h = html;
  if (f.b && !base.b) h = '<b>' + h + '</b>';
  if (f.i && !base.i) h = '<i>' + h + '</i>';
  if (f.u) h = '<u>' + h + '</u>';
  if (f.s) h = '<s>' + h + '</s>';
  if (f.va === 1) h = '<sup>' + h + '</sup>';
  else if (f.va === 2) h = '<sub>' + h + '</sub>';
  if (style.length) h = '<span style="' + esc(style.join(';')) + '">' + h + '</span>';
  return h;
}

// A drawn object of the main text: the picture or colour block anchored at cp, floated left.
function doc97Float(ctx, cp) {
  const an = ctx.mainAnchors.get(cp);
  if (!an) return '';
  const sh = ctx.dr.shapes.get(an.id);
  const src = doc97ShapeSrc(ctx, sh);
  if (!src || src.art) return '';
  const make = doc97ShapePic(ctx, src);
  if (!make) return '';
  const w = clamp(Math.round((an.r - an.l) / 15), 8, 700);
  return doc97PicMark(ctx, src.pic ? 's' + src.pic : 'b' + src.block, make, w, 'fl');
}

// The element and style attribute of a paragraph (kept with its properties, which paragraphs of the
// same formatting share).
function doc97Shape(pap, st, inList) {
  const memo = pap.shapes || (pap.shapes = []);
  const k = inList ? 1 : 0;
  if (!memo[k]) memo[k] = doc97ShapeOf(pap, st, inList);
  return memo[k];
}

function doc97ShapeOf(pap, st, inList) {
  const sti = st.sti;
  // Headings by style, else by an outline level of 0-2.
  const tag = sti === 62 ? 'h1' : sti >= 1 && sti <= 9 ? 'h' + Math.min(3, sti) : pap.lvl <= 2 ? 'h' + (pap.lvl + 1) : 'p';
  const style = [];
  if (pap.jc === 1) style.push('text-align:center');
  else if (pap.jc === 2) style.push('text-align:right');
  else if (pap.jc === 3 || pap.jc === 4) style.push('text-align:justify');
  if (pap.sa !== undefined) style.push('margin-bottom:' + doc97Tw2pt(pap.sa) + 'pt');
  if (pap.sb > 0) style.push('margin-top:' + doc97Tw2pt(pap.sb) + 'pt');
  if (pap.lm && pap.ln > 0) {
    const ratio = Math.round(pap.ln / 240 * 100) / 100;
    if (Math.abs(ratio - 1.5) > 0.02) style.push('line-height:' + clamp(ratio, 0.8, 4));
  }
  if (!inList) {
    if (pap.l > 0) style.push('margin-left:' + doc97Tw2pt(pap.l) + 'pt');
    if (pap.f > 0) style.push('text-indent:' + doc97Tw2pt(pap.f) + 'pt');
    else if (pap.f < 0 && pap.l > 0) style.push('text-indent:-' + doc97Tw2pt(-pap.f) + 'pt');
  }
  const c = st.chp;
  if (c.sz && c.sz !== 12) style.push('font-size:' + c.sz + 'pt');
  if (c.ff && !/^(calibri|carlito)$/i.test(c.ff)) style.push('font-family:' + fontCSS(c.ff));
  if (c.c && c.c !== '#000000') style.push('color:' + c.c);
  return { tag, style: style.join(';'), b: !!c.b, i: !!c.i };
}

function doc97CloseLists(box, level = -1) {
  while (box.lists.length && box.lists[box.lists.length - 1].level > level) {
    const l = box.lists.pop();
    box.out.push('</li></' + l.el + '>');
  }
}

// The list level of a paragraph, or null.
function doc97ListOf(ctx, pap) {
  const k = pap.ilfo;
  if (!(k >= 1 && k <= ctx.lists.overrides.length)) return null;
  const ov = ctx.lists.overrides[k - 1];
  const levels = ctx.lists.lists.get(ov.id);
  if (!levels || !levels.length) return null;
  const lvl = Math.min(pap.ilvl || 0, levels.length - 1);
  const def = levels[lvl];
  // A level that shows no number and no text is no list (headings of an outline without numbers).
  if (def.nfc === 255 && !def.text) return null;
  const start = ov.starts.has(lvl) ? ov.starts.get(lvl) : def.start;
  return { k, lvl, nfc: def.nfc, start };
}

// One paragraph into a box (the body or a cell) with its open lists.
function doc97Write(ctx, box, para) {
  const { pap, st } = para;
  const li = doc97ListOf(ctx, pap);
  if (li) {
    const shape = doc97Shape(pap, st, true);
    const el = li.nfc === 23 || li.nfc === 255 ? 'ul' : 'ol';
    const top = () => box.lists[box.lists.length - 1];
    if (top() && top().level > li.lvl) doc97CloseLists(box, li.lvl);
    let open = true;
    if (top() && top().level === li.lvl) {
      if (top().el !== el || top().k !== li.k) doc97CloseLists(box, li.lvl - 1);
      else { box.out.push('</li>'); open = false; }
    }
    const key = li.k + '|' + li.lvl;
    const count = ctx.counters.get(key) || 0;
    if (open) {
      const attrs = [];
      if (el === 'ol') {
        const start = (li.start || 1) + count;
        if (start !== 1) attrs.push('start="' + start + '"');
        if (DOC97_OLTYPE[li.nfc]) attrs.push('style="list-style-type:' + DOC97_OLTYPE[li.nfc] + '"');
      }
      box.out.push('<' + el + (attrs.length ? ' ' + attrs.join(' ') : '') + '>');
      box.lists.push({ el, level: li.lvl, k: li.k });
    }
    ctx.counters.set(key, count + 1);
    for (let d = li.lvl + 1; d <= 8; d++) ctx.counters.delete(li.k + '|' + d);
    box.out.push('<li' + (shape.style ? ' style="' + esc(shape.style) + '"' : '') + '>' + (para.html || '<br>'));
    return;
  }
  doc97CloseLists(box);
  const shape = doc97Shape(pap, st, false);
  if (pap.pbb) box.out.push('<div class="pb"></div>');
  let inner = para.html;
  if (inner && shape.i) inner = '<i>' + inner + '</i>';
  if (inner && shape.b) inner = '<b>' + inner + '</b>';
  box.out.push('<' + shape.tag + (shape.style ? ' style="' + esc(shape.style) + '"' : '') + '>' + (inner || '<br>') + '</' + shape.tag + '>');
  if (para.pb) box.out.push('<div class="pb"></div>');
}

// A row's definition: column boundaries, merge flags and shading colours.
function doc97RowDef(pap) {
  if (!pap.tdef) return null;
  const [b, at, size] = pap.tdef;
  const end = at + size;
  const n = Math.min(b[at] || 0, 63, Math.floor((size - 3) / 22));
  if (!(n > 0)) return null;
  const bounds = [];
  for (let k = 0; k <= n; k++) bounds.push(doc97I16(b, at + 1 + 2 * k));
  const flags = [];
  for (let k = 0; k < n; k++) flags.push(at + 1 + 2 * (n + 1) + 20 * k + 2 <= end ? doc97U16(b, at + 1 + 2 * (n + 1) + 20 * k) : 0);
  const shd = [];
  if (pap.tshd) {
    const [sb, sa, ss] = pap.tshd;
    for (let k = 0; k < n && 10 * k + 10 <= ss; k++) {
      const cv = doc97U32(sb, sa + 10 * k + 4);
      const c = (cv >>> 24) === 0xFF || cv === 0 ? null : doc97Rgb(cv);
      shd.push(c === '#ffffff' ? null : c);
    }
  } else if (pap.tshd80) {
    const [sb, sa, ss] = pap.tshd80;
    for (let k = 0; k < n && 2 * k + 2 <= ss; k++) {
      const c = DOC97_ICO[(doc97U16(sb, sa + 2 * k) >> 5) & 0x1F] || null;
      shd.push(c === '#ffffff' || c === '#000000' ? null : c);
    }
  }
  return { n, bounds, flags, shd };
}

// Consecutive table paragraphs from index i: one table. Answers the index after it.
function doc97Table(ctx, box, paras, i) {
  doc97CloseLists(box);
  const rows = [];
  let row = { cells: [], def: null };
  let cell = { out: [], lists: [] };
  const endCell = () => {
    doc97CloseLists(cell);
    row.cells.push(cell.out.join(''));
    cell = { out: [], lists: [] };
  };
  const inTable = (p) => p.pap.tbl || p.pap.itap > 0;
  for (; i < paras.length && inTable(paras[i]); i++) {
    const p = paras[i];
    const depth = p.pap.itap || 1;
    if (p.pap.ittp) { doc97WriteBoxes(ctx, cell, p); continue; }
    if (p.pap.ttp && depth <= 1) {
      // Text the row end carries, and a cell that never got its end mark, stay as cells.
      if (p.html) doc97Write(ctx, cell, p);
      doc97WriteBoxes(ctx, cell, p);
      if (cell.out.length) endCell();
      row.def = doc97RowDef(p.pap);
      rows.push(row);
      row = { cells: [], def: null };
      continue;
    }
    doc97Write(ctx, cell, p);
    doc97WriteBoxes(ctx, cell, p);
    if (p.cell && depth <= 1) endCell();
  }
  if (cell.out.length) endCell();
  if (row.cells.length) rows.push(row);
  // The grid: every column boundary of every row (few enough), else the longest row.
  const edges = new Set();
  for (const r of rows) if (r.def) for (const x of r.def.bounds) edges.add(x);
  const grid = edges.size >= 2 && edges.size <= 65 ? [...edges].sort((x, y) => x - y) : null;
  const colOf = (x) => (grid ? grid.indexOf(x) : -1);
  const spans = rows.map((r) => r.cells.map((c, k) => {
    const d = r.def;
    if (!d || k >= d.n) return { col: -1, span: 1, v: 0, merged: false };
    const a = colOf(d.bounds[k]);
    const z = colOf(d.bounds[k + 1]);
    const fl = d.flags[k];
    return { col: a, span: a >= 0 && z > a ? z - a : 1, v: fl & 0x60, merged: (fl & 3) === 2, bg: d.shd[k] || null };
  }));
  let cols = grid ? grid.length - 1 : 0;
  for (const r of rows) cols = Math.max(cols, r.cells.length);
  const out = ['<table>'];
  const widths = grid ? grid.slice(1).map((x, k) => x - grid[k]) : null;
  const total = widths ? widths.reduce((s, w) => s + w, 0) : 0;
  if (total > 0) out.push('<colgroup>' + widths.map((w) => '<col style="width:' + (w / total * 100).toFixed(2) + '%">').join('') + '</colgroup>');
  out.push('<tbody>');
  rows.forEach((r, ri) => {
    out.push('<tr>');
    let used = 0;
    for (let k = 0; k < r.cells.length; k++) {
      const sp = spans[ri][k];
      if (sp.merged) continue;
      if (sp.v === 0x20) { used += sp.span; continue; }
      let span = sp.span;
      for (let m = k + 1; m < r.cells.length && spans[ri][m].merged; m++) span += spans[ri][m].span;
      let rowspan = 1;
      if (sp.v === 0x60) {
        for (let q = ri + 1; q < rows.length; q++) {
          const below = spans[q].find((x, m) => (grid && sp.col >= 0 ? x.col === sp.col : m === k));
          if (!below || below.v !== 0x20) break;
          rowspan++;
        }
      }
      let html = r.cells[k];
      const one = /^<p>((?:(?!<\/?p[ >]).)*)<\/p>$/s.exec(html);
      if (one) html = one[1];
      out.push('<td' + (span > 1 ? ' colspan="' + span + '"' : '') + (rowspan > 1 ? ' rowspan="' + rowspan + '"' : '') +
        (sp.bg ? ' style="background-color:' + sp.bg + '"' : '') + '>' + (html || '<br>') + '</td>');
      used += span;
    }
    if (!r.def) for (; used < cols; used++) out.push('<td><br></td>');
    out.push('</tr>');
  });
  out.push('</tbody></table>');
  box.out.push(out.join(''));
  return i;
}

// Footnote and endnote references of the main text: CP -> {kind, i} (i: the note's text among
// its kind's texts, bounded by the text table's CPs relative to the kind's story).
function doc97NoteRefs(tbl, fnRef, fnTxt, enRef, enTxt) {
  const at = new Map();
  const texts = {};
  for (const [kind, ref, txt] of [['fn', fnRef, fnTxt], ['en', enRef, enTxt]]) {
    if (!ref || !txt) continue;
    const n = Math.min(Math.floor((ref.lcb - 4) / 6), DOC97_LIM.notes);
    for (let k = 0; k < n; k++) at.set(doc97U32(tbl, ref.fc + 4 * k), { kind, i: k });
    const m = Math.min(txt.lcb >> 2, DOC97_LIM.notes + 2);
    texts[kind] = [];
    for (let k = 0; k < m; k++) texts[kind].push(doc97U32(tbl, txt.fc + 4 * k));
  }
  return { at, texts };
}

// A reference's mark: its number in one sequence over both kinds, as the marks stand in the text.
function doc97NoteRef(ctx, ref) {
  ctx.notes.push(ref);
  return '<sup>' + ctx.notes.length + '</sup>';
}

// The texts of the referenced notes as a numbered list: base CPs of the footnote and endnote
// stories.
function doc97Notes(ctx, bases) {
  if (!ctx.notes.length) return '';
  const items = [];
  for (const ref of ctx.notes) {
    const cps = ctx.noteTexts[ref.kind] || [];
    let html = '';
    if (ref.i + 1 < cps.length && !ctx.cut) {
      let a = Math.min(bases[ref.kind] + cps[ref.i], ctx.text.length);
      const b = Math.min(bases[ref.kind] + cps[ref.i + 1], ctx.text.length, bases[ref.kind + 'End']);
      // The note's own mark at its start, and the tab or space after it: the item's number stands
      // for both.
      if (a < b && ctx.text.charCodeAt(a) === 2) {
        a++;
        if (a < b && (ctx.text[a] === '\t' || ctx.text[a] === ' ')) a++;
      }
      if (a < b) html = doc97Story(ctx, a, b, {}).map((p) => p.html).filter(Boolean).join('<br>');
    }
    items.push('<li>' + (html.trim() ? html : '<br>') + '</li>');
  }
  return '<ol>' + items.join('') + '</ol>';
}

// Text boxes of the headers and footers hold text the page's header line cannot show: they are
// counted (those with any text) for the opening message.
function doc97HdrBoxes(ctx, blk, s, e) {
  if (s >= e) return 0;
  const shows = (a, b) => /[^\s\x00-\x20\u2003]/.test(ctx.text.slice(a, b));
  const n = blk ? Math.floor((blk.lcb - 4) / 26) : 0;
  if (n < 1) return shows(s, e) ? 1 : 0;
  let count = 0;
  let from = s;
  for (let k = 0; k < n; k++) {
    const a = Math.min(s + doc97U32(ctx.tbl, blk.fc + 4 * k), e);
    const b = Math.min(s + doc97U32(ctx.tbl, blk.fc + 4 * k + 4), e);
    if (a < from || b <= a) continue;
    from = b;
    if (shows(a, b)) count++;
  }
  return count;
}

// The text boxes of the main text. Each box's paragraphs are given to the body paragraph that holds
// the anchor of its shape (or of the group the shape stands in), in `boxes`, to follow it; those of
// a box whose anchor is not found, and any text of the story outside the boxes, are answered, for
// the end of the document. Boxes are read in the story's order and never overlap, so each
// character of the story is read once.
function doc97TextBoxes(ctx, blk, s, e, paras) {
  const rest = [];
  if (s >= e || ctx.cut) return rest;
  const tbl = ctx.tbl;
  const n = blk ? Math.floor((blk.lcb - 4) / 26) : 0;
  // Main-text anchors by shape id, and the shapes naming a box by its number (a text id's high word).
  const anchorCp = new Map();
  for (const an of ctx.mainAnchorList) if (!anchorCp.has(an.id)) anchorCp.set(an.id, an.cp);
  const cpOf = (id) => {
    const sh = ctx.dr.shapes.get(id);
    const top = sh && sh.top >= 0 ? sh.top : id;
    return anchorCp.has(top) ? anchorCp.get(top) : anchorCp.get(id);
  };
  const byTxid = new Map();
  for (const sh of ctx.dr.shapes.values()) {
    const k = (sh.props.get(0x0080) || 0) >>> 16;
    const cp = k > 0 ? cpOf(sh.id) : undefined;
    if (cp !== undefined && !(byTxid.get(k) <= cp)) byTxid.set(k, cp);
  }
  // The paragraph holding a CP of the main text.
  const paraAt = (cp) => {
    let lo = 0;
    let hi = paras.length - 1;
    if (hi < 0 || cp < paras[0].cp) return null;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (paras[mid].cp <= cp) lo = mid; else hi = mid - 1;
    }
    return paras[lo];
  };
  const placed = [];
  let from = s;
  for (let k = 0; k < n; k++) {
    const a = Math.min(s + doc97U32(tbl, blk.fc + 4 * k), e);
    const b = Math.min(s + doc97U32(tbl, blk.fc + 4 * k + 4), e);
    if (a < from || b <= a) continue;
    if (from < a) rest.push([from, a]);
    from = b;
    const o = blk.fc + 4 * (n + 1) + 22 * k;
    let cp = doc97U16(tbl, o + 8) ? undefined : cpOf(doc97I32(tbl, o + 14));
    if (cp === undefined) cp = byTxid.get(k + 1);
    const para = cp === undefined ? null : paraAt(cp);
    if (para) placed.push({ para, cp, a, b });
    else rest.push([a, b]);
  }
  if (from < e) rest.push([from, e]);
  const read = (a, b) => doc97Story(ctx, a, b, {}).filter((p) => p.html.replace(/<[^>]*>|\s|\u2003/g, ''));
  placed.sort((x, y) => x.cp - y.cp);
  for (const pl of placed) {
    if (ctx.cut) break;
    (pl.para.boxes || (pl.para.boxes = [])).push(...read(pl.a, pl.b));
  }
  const out = [];
  for (const [a, b] of rest) if (!ctx.cut) out.push(...read(a, b));
  return out;
}

// The paragraphs of the text boxes anchored in a paragraph, after it.
function doc97WriteBoxes(ctx, box, p) {
  if (p.boxes) for (const q of p.boxes) doc97Write(ctx, box, q);
}

// The paragraphs of the main text as markup.
function doc97Body(ctx, paras) {
  const box = { out: [], lists: [] };
  let drop = null;
  for (let i = 0; i < paras.length;) {
    const p = paras[i];
    const inTable = p.pap.tbl || p.pap.itap > 0;
    // A drop cap's own paragraph joins the paragraph that follows it.
    if (drop && !inTable) {
      p.html = drop.html + p.html;
      if (drop.boxes) p.boxes = drop.boxes.concat(p.boxes || []);
      drop = null;
    }
    if (drop) { box.out.push('<p>' + drop.html + '</p>'); doc97WriteBoxes(ctx, box, drop); drop = null; }
    if (inTable) { i = doc97Table(ctx, box, paras, i); continue; }
    if ((p.pap.dcs === 1 || p.pap.dcs === 2) && i + 1 < paras.length) { drop = p; i++; continue; }
    doc97Write(ctx, box, p);
    doc97WriteBoxes(ctx, box, p);
    i++;
  }
  doc97CloseLists(box);
  return box.out.join('');
}

// The text of a header or footer story and its first non-left alignment.
function doc97HfText(ctx, s, e) {
  const opts = { hf: true, page: false };
  ctx.fields.length = 0;
  const paras = doc97Story(ctx, s, e, opts);
  let align = null;
  const texts = [];
  for (const p of paras) {
    texts.push(p.html.replace(/<[^>]*>/g, '').replace(/\u2003/g, ' '));
    if (align === null && (p.pap.jc === 1 || p.pap.jc === 2)) align = p.pap.jc === 1 ? 'center' : 'right';
  }
  const ent = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'" };
  return wordHfText(texts.join(' ').replace(/&(amp|lt|gt|quot|#39);/g, (m) => ent[m]), opts.page, align);
}

// Paper, margins, header and footer from the first section and the header stories.
function doc97PageSettings(ctx, sec, hdd) {
  const ps = { ...DPS0 };
  wordPagePaper(ps, sec.w / 56.7, sec.h / 56.7, sec.land);
  for (const [k, v] of [['mt', sec.t], ['mb', sec.b], ['ml', sec.l], ['mr', sec.r]]) ps[k] = clamp(Math.round(v / 56.7 * 10) / 10, 0, 80);
  if (sec.title) ps.pn1 = 0;
  const story = (k) => (hdd && k + 1 < hdd.length && hdd[k + 1] > hdd[k] ? [hdd[k], hdd[k + 1]] : null);
  const hs = story(7) || story(10);
  const fs = story(9) || story(11);
  if (hs) wordPageHeader(ps, doc97HfText(ctx, hs[0], hs[1]));
  if (fs) wordPageFooter(ps, doc97HfText(ctx, fs[0], fs[1]));
  return ps;
}

// Pictures, colour blocks and WordArt of the header and footer stories as decorations in mm.
async function doc97Deco(ctx, sec, hdd, hdrBase) {
  const out = [];
  if (!hdd || !ctx.hdrAnchors.length) return out;
  const inStory = (an, ks) => ks.some((k) => k + 1 < hdd.length && an.cp >= hdd[k] - hdrBase && an.cp < hdd[k + 1] - hdrBase);
  let list = ctx.hdrAnchors.filter((an) => inStory(an, [7, 9]));
  if (!list.length) list = ctx.hdrAnchors.filter((an) => inStory(an, [10, 11]));
  const pw = sec.w / 56.7;
  const ph = sec.h / 56.7;
  const [ml, mr, mt, mb] = [sec.l / 56.7, sec.r / 56.7, sec.t / 56.7, sec.b / 56.7];
  for (const an of list.slice(0, DECO_MAX)) {
    const sh = ctx.dr.shapes.get(an.id);
    const src = doc97ShapeSrc(ctx, sh);
    const w = (an.r - an.l) / 56.7;
    const h = (an.b - an.t) / 56.7;
    if (!src || !(w > 0 && h > 0)) continue;
    const footer = inStory(an, [9, 11]);
    const relH = sh.props.has(0x0390) ? sh.props.get(0x0390) : (an.flags >> 1) & 3;
    const relV = sh.props.has(0x0392) ? sh.props.get(0x0392) : (an.flags >> 3) & 3;
    const hs = relH === 1 ? [0, pw] : [ml, pw - ml - mr];
    const vs = relV === 1 ? [0, ph] : relV === 0 ? [mt, ph - mt - mb] : [footer ? ph - sec.fd / 56.7 : sec.hd / 56.7, 0];
    const place = (pos, span, off, size) => (pos === 1 ? span[0] : pos === 2 ? span[0] + (span[1] - size) / 2 : pos === 3 ? span[0] + span[1] - size : span[0] + off / 56.7);
    const x = place(sh.props.get(0x038F), hs, an.l, w);
    const y = place(sh.props.get(0x0391), vs, an.t, h);
    if (src.art) {
      const rot = ((sh.props.get(0x0004) || 0) | 0) / 65536;
      const mark = await docxWatermark(src.art, { x, y, w, h, color: src.color, opacity: 0.5, rot, font: 'Calibri,Arial' });
      if (mark) out.push(mark);
      continue;
    }
    const make = doc97ShapePic(ctx, src);
    const pic = make ? await make() : null;
    if (pic) out.push({ src: pic, x, y, w, h });
  }
  return out;
}

// Reads a .doc: bytes -> {html, ps, cut}. Throws when the file is no Word 97-2003 document.
async function readDoc(bytes) {
  const u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (u8.length > DOC97_LIM.input) throw doc97Fail('berkas terlalu besar');
  const get = doc97Cfb(u8);
  const wd = get('WordDocument');
  if (!wd) throw doc97Fail(DOC97_NOT_WORD);
  const fib = doc97Fib(wd);
  const tbl = get(fib.table);
  if (!tbl) throw doc97Fail('tabel dokumen tidak ada');
  const pair = (i) => fib.pair(i, tbl);
  const { pieces, text } = doc97Pieces(wd, tbl, pair(33));
  const ctx = {
    wd, tbl, data: get('Data'), text, pieces, fonts: doc97Fonts(tbl, pair(15)),
    blocks: 0, size: 0, runs: 0, cut: false, fields: [], counters: new Map(), notes: [],
    picKeys: new Map(), picJobs: [], picUses: [],
  };
  ctx.style = doc97Styles(ctx, tbl, pair(1));
  ctx.lists = doc97Lists(tbl, pair(73), pair(74));
  const chpRuns = doc97Runs(wd, tbl, pair(12), false);
  const papRuns = doc97Runs(wd, tbl, pair(13), true);
  // The piece holding a CP, and the file position of that CP.
  let lastPiece = pieces[0];
  const pieceAt = (cp) => {
    if (lastPiece && cp >= lastPiece.cp && cp < lastPiece.end) return lastPiece;
    let lo = 0;
    let hi = pieces.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (pieces[mid].cp <= cp) lo = mid; else hi = mid - 1;
    }
    lastPiece = pieces[lo];
    return lastPiece;
  };
  const fcOf = (cp) => { const pc = pieceAt(cp); return pc.fc + (cp - pc.cp) * pc.w; };
  const papCache = new Map();
  ctx.papAt = (cp) => {
    const run = pieces.length ? doc97RunAt(papRuns, fcOf(cp)) : -1;
    const at = run >= 0 ? papRuns.at[run] : -1;
    if (papCache.has(at)) return papCache.get(at);
    let pap;
    if (at < 0) pap = { ...ctx.style(0).pap, istd: 0, shapes: undefined };
    else {
      const end = at - (at % 512) + 511;
      const cb = wd[at];
      const s = cb ? at + 1 : at + 2;
      const size = cb ? 2 * cb - 1 : 2 * (at + 1 < end ? wd[at + 1] : 0);
      const e = Math.min(s + size, end);
      const istd = doc97U16(wd, s);
      pap = { ...ctx.style(istd).pap, tdef: undefined, tshd: undefined, tshd80: undefined, shapes: undefined };
      doc97ApplyPap(wd, s + 2, e, pap);
      pap.istd = istd;
    }
    papCache.set(at, pap);
    return pap;
  };
  ctx.papEnds = (cp) => {
    const fc = fcOf(cp);
    const run = doc97RunAt(papRuns, fc);
    return run >= 0 && papRuns.b[run] === fc + pieceAt(cp).w;
  };
  const chpCache = new Map();
  const seg = { chp: null, end: 0 };
  // The formatting of the characters from cp: {chp, end} up to the end of its run and piece
  // (one record, filled again on each call).
  ctx.chpSeg = (cp, limit, istd) => {
    const pc = pieceAt(cp);
    const fc = pc.fc + (cp - pc.cp) * pc.w;
    const run = doc97RunAt(chpRuns, fc);
    let end = Math.min(limit, pc.end);
    if (run >= 0) end = Math.min(end, cp + Math.max(1, Math.ceil((chpRuns.b[run] - fc) / pc.w)));
    else {
      // Up to the next run that starts inside this piece.
      const next = doc97RunAfter(chpRuns, fc);
      if (next < chpRuns.n) end = Math.min(end, cp + Math.max(1, Math.ceil((chpRuns.a[next] - fc) / pc.w)));
    }
    const at = run >= 0 ? chpRuns.at[run] : -1;
    let byAt = chpCache.get(istd);
    if (!byAt) { byAt = new Map(); chpCache.set(istd, byAt); }
    let hit = byAt.get(at);
    if (!hit) {
      const st = ctx.style(istd);
      const chp = { ...st.chp, pic: -1, spec: false, data: false, ole: false, sym: 0 };
      if (at >= 0) doc97ApplyChp(ctx, wd, at + 1, Math.min(at + 1 + wd[at], at - (at % 512) + 511), chp, st.chp, false);
      hit = chp;
      byAt.set(at, hit);
    }
    seg.chp = hit;
    seg.end = end;
    return seg;
  };
  const refs = doc97NoteRefs(tbl, pair(2), pair(3), pair(46), pair(47));
  ctx.noteAt = refs.at;
  ctx.noteTexts = refs.texts;
  ctx.dr = doc97Drawing(ctx, tbl, pair(50));
  ctx.mainAnchorList = doc97Anchors(tbl, pair(40));
  ctx.mainAnchors = new Map(ctx.mainAnchorList.map((an) => [an.cp, an]));
  ctx.hdrAnchors = doc97Anchors(tbl, pair(41));
  const ccpText = Math.min(fib.ccpText, text.length);
  const paras = pieces.length ? doc97Story(ctx, 0, ccpText, { main: true }) : [];
  const fnBase = ccpText;
  const hddBase = fnBase + fib.ccpFtn;
  const enBase = hddBase + fib.ccpHdd + fib.ccpMcr + fib.ccpAtn;
  const tbBase = enBase + fib.ccpEdn;
  // Text boxes follow the paragraphs that anchor them; then the notes' texts.
  const loose = fib.ccpTxbx > 0 && tbBase < text.length
    ? doc97TextBoxes(ctx, pair(56), tbBase, Math.min(tbBase + fib.ccpTxbx, text.length), paras) : [];
  let html = doc97Body(ctx, paras);
  if (loose.length) {
    const box = { out: [], lists: [] };
    for (const p of loose) doc97Write(ctx, box, p);
    doc97CloseLists(box);
    html += box.out.join('');
  }
  html += doc97Notes(ctx, { fn: fnBase, fnEnd: hddBase, en: enBase, enEnd: tbBase });
  const comments = pair(4);
  const skipped = {};
  if (comments && comments.lcb >= 10) skipped.comment = Math.floor((comments.lcb - 4) / 34);
  const hdrBoxes = doc97HdrBoxes(ctx, pair(58), tbBase + fib.ccpTxbx, Math.min(tbBase + fib.ccpTxbx + fib.ccpHdrTxbx, text.length));
  if (hdrBoxes) skipped.textbox = hdrBoxes;
  const sec = doc97Section(wd, tbl, pair(6));
  // Header stories: CPs after the main text and the footnotes.
  const hdrBase = ccpText + fib.ccpFtn;
  let hdd = null;
  const hddBlk = pair(11);
  if (fib.ccpHdd > 0 && hddBlk && hddBlk.lcb >= 8 && !ctx.cut) {
    hdd = [];
    const n = Math.min(hddBlk.lcb >> 2, 64);
    for (let k = 0; k < n; k++) hdd.push(Math.min(hdrBase + doc97U32(tbl, hddBlk.fc + 4 * k), hdrBase + fib.ccpHdd, text.length));
  }
  const ps = doc97PageSettings(ctx, sec, hdd);
  const srcs = await Promise.all(ctx.picJobs.map((make) => Promise.resolve().then(make).catch(() => null)));
  html = html.replace(new RegExp(DOC97_PICMARK + '(\\d+)' + DOC97_PICMARK, 'g'), (m, i) => {
    const use = ctx.picUses[Number(i)];
    const src = use && srcs[use.i];
    if (!src) return '';
    return '<img src="' + esc(src) + '" alt="" style="' + (use.w ? 'width:' + use.w + 'px;' : '') + 'max-width:100%"' + (use.cls ? ' class="' + use.cls + '"' : '') + '>';
  });
  try {
    const deco = await doc97Deco(ctx, sec, hdd, hdrBase);
    if (deco.length) ps.deco = deco;
  } catch (e) {
    console.warn('doc97Deco', e);
  }
  return { html: html || '<p><br></p>', ps, cut: ctx.cut, skipped };
}
