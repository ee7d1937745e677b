// Small Word 97-2003 files made by hand for the .doc reader's tests: a compound file (written with
// the spreadsheet library's compound-file writer) holding "WordDocument", a table stream and "Data",
// with the text in pieces laid out backwards like a fast save, formatted pages, styles, fonts, lists,
// a section, header stories and drawings. Fields of the result can then be broken one at a time.
// Also what the .doc and .docx readers' tests share: LibreOffice Writer as the other program, a
// document for it to save in both formats, the readers run in the page and the open button.
import { createRequire } from 'node:module';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { loProfile } from '../fixtures/office-profile.mjs';

const require = createRequire(import.meta.url);
const XLSX = require('xlsx');

// The namespaces a hand-made word/document.xml or styles.xml declares on its root element.
export const DOCX_NS = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' +
  'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' +
  'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" ' +
  'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' +
  'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" ' +
  'xmlns:v="urn:schemas-microsoft-com:vml" ' +
  'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" ' +
  'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" ' +
  'xmlns:wpg="http://schemas.microsoft.com/office/word/2010/wordprocessingGroup"';

export const u8 = (v) => Buffer.from([v & 255]);
export const u16 = (v) => { const b = Buffer.alloc(2); b.writeUInt16LE(v & 0xFFFF); return b; };
export const i16 = (v) => { const b = Buffer.alloc(2); b.writeInt16LE(v); return b; };
export const u32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v >>> 0); return b; };
export const i32 = (v) => { const b = Buffer.alloc(4); b.writeInt32LE(v | 0); return b; };
export const utf16 = (s) => Buffer.from(s, 'utf16le');
const cat = (...a) => Buffer.concat(a.flat().map((x) => (Buffer.isBuffer(x) ? x : Buffer.from(x))));

// One property modifier: opcode and operand bytes as given.
export const sprm = (op, ...operand) => cat(u16(op), ...operand);

// Character and paragraph modifiers used by the cases.
export const S = {
  bold: (v = 1) => sprm(0x0835, u8(v)),
  italic: (v = 1) => sprm(0x0836, u8(v)),
  strike: () => sprm(0x0837, u8(1)),
  underline: () => sprm(0x2A3E, u8(1)),
  hidden: () => sprm(0x083C, u8(1)),
  caps: () => sprm(0x083B, u8(1)),
  size: (pt) => sprm(0x4A43, u16(pt * 2)),
  ico: (i) => sprm(0x2A42, u8(i)),
  rgb: (r, g, b, auto = 0) => sprm(0x6870, Buffer.from([r, g, b, auto])),
  highlight: (i) => sprm(0x2A0C, u8(i)),
  shade: (cv) => sprm(0xCA71, u8(10), u32(0xFF000000), u32(cv), u16(0)),
  font: (i) => sprm(0x4A4F, u16(i)),
  script: (v) => sprm(0x2A48, u8(v)),
  pic: (at) => sprm(0x6A03, u32(at)),
  spec: () => sprm(0x0855, u8(1)),
  ole: () => sprm(0x080A, u8(1)),
  symbol: (font, code) => sprm(0x6A09, u16(font), u16(code)),
  jc: (v) => sprm(0x2403, u8(v)),
  left: (tw) => sprm(0x840F, i16(tw)),
  first: (tw) => sprm(0x8411, i16(tw)),
  before: (tw) => sprm(0xA413, u16(tw)),
  after: (tw) => sprm(0xA414, u16(tw)),
  line: (v, mult = 1) => sprm(0x6412, i16(v), u16(mult)),
  inTable: () => sprm(0x2416, u8(1)),
  rowEnd: () => sprm(0x2417, u8(1)),
  depth: (n) => sprm(0x6649, i32(n)),
  innerRowEnd: () => sprm(0x244C, u8(1)),
  innerCell: () => sprm(0x244B, u8(1)),
  ilvl: (n) => sprm(0x260A, u8(n)),
  ilfo: (n) => sprm(0x460B, i16(n)),
  pageBefore: () => sprm(0x2407, u8(1)),
  // Tab stops in the long form: 2 deleted, 3 added.
  tabsLong: () => sprm(0xC615, u8(255), u8(2), i16(100), i16(200), i16(10), i16(10), u8(3), i16(300), i16(400), i16(500), u8(0), u8(0), u8(0)),
  tabs: () => sprm(0xC615, u8(4), u8(0), u8(1), i16(720)),
  // A row: boundaries in twips and per-cell merge flags; shading colours (RGB numbers or null).
  tdef: (bounds, flags = []) => {
    const n = bounds.length - 1;
    const body = cat(u8(n), bounds.map(i16), Array.from({ length: n }, (_, k) => cat(u16(flags[k] || 0), Buffer.alloc(18))));
    return sprm(0xD608, u16(body.length + 1), body);
  },
  tshd: (colors) => sprm(0xD612, u8(10 * colors.length), colors.map((c) => cat(u32(0xFF000000), u32(c === null ? 0xFF000000 : c), u16(0)))),
  // Section modifiers.
  pageW: (tw) => sprm(0xB01F, u16(tw)),
  pageH: (tw) => sprm(0xB020, u16(tw)),
  marL: (tw) => sprm(0xB021, u16(tw)),
  marR: (tw) => sprm(0xB022, u16(tw)),
  marT: (tw) => sprm(0x9023, i16(tw)),
  marB: (tw) => sprm(0x9024, i16(tw)),
  titlePage: () => sprm(0x300A, u8(1)),
  landscape: () => sprm(0x301D, u8(2)),
};

// The pair-table indices the reader uses.
export const PAIR = { stsh: 1, sed: 6, hdd: 11, chpx: 12, papx: 13, ffn: 15, clx: 33, spaMom: 40, spaHdr: 41, dgg: 50, lst: 73, lfo: 74 };
const FIB = { csw: 14, cslw: 22, count: 93 };
export const FIB_LW = 34 + 2 * FIB.csw + 2;
export const FIB_PAIRS = FIB_LW + 4 * FIB.cslw + 2;

// Formatted pages for runs [{a, b, props}] (file positions): CHPX pages or PAPX pages.
function fkpPages(list, para, firstPage) {
  const pages = [];
  // A page's runs follow one another: gaps become runs without properties.
  const runs = [];
  for (const r of list) {
    const prev = runs[runs.length - 1];
    if (prev && prev.b < r.a) runs.push({ a: prev.b, b: r.a });
    runs.push(r);
  }
  const per = para ? 20 : 60;
  for (let k = 0; k < runs.length; k += per) {
    const rs = runs.slice(k, k + per);
    const page = Buffer.alloc(512);
    page[511] = rs.length;
    rs.forEach((r, i) => page.writeUInt32LE(r.a, 4 * i));
    page.writeUInt32LE(rs[rs.length - 1].b, 4 * rs.length);
    let top = 511;
    const rgb = 4 * (rs.length + 1);
    rs.forEach((r, i) => {
      let blob = null;
      if (para) {
        const g = cat(u16(r.istd || 0), r.props || []);
        blob = g.length % 2 ? cat(u8((g.length + 1) / 2), g) : cat(u8(0), u8(g.length / 2), g);
      } else if (r.props && r.props.length) blob = cat(u8(r.props.length), r.props);
      if (!blob) return;
      top = (top - blob.length) & ~1;
      blob.copy(page, top);
      page[rgb + i * (para ? 13 : 1)] = top / 2;
    });
    pages.push({ page, a: rs[0].a, b: rs[rs.length - 1].b, pn: firstPage + pages.length });
  }
  return pages;
}

// Builds a .doc. Options:
//   pieces: [{text, w: 1|2}] in CP order (laid out backwards in the stream); the main text first,
//     then the header stories when `stories` is given (built from it instead).
//   paras: [{end, istd, props}] paragraph runs by CP (end exclusive, after the mark).
//   chars: [{from, to, props}] character runs by CP.
//   styles: [{sti, stk, base, name, papx, chpx}] (null for an empty slot); fonts: names.
//   lists: [{id, simple, levels: [{start, nfc, text}]}]; lfo: [{id, starts: {lvl: n}}].
//   sep: section modifiers; stories: texts of header stories 0-11 (each ending in "\r").
//   data: the "Data" stream; dgg, spaMom, spaHdr: drawing blocks (bytes).
//   fib: {nFib, flags, ccpText}; table: the table stream's name.
export function buildDoc(o = {}) {
  const main = o.pieces || [{ text: (o.text || 'Halo') + '\r', w: 2 }];
  let pieces = main.slice();
  const ccpMain = main.reduce((s, p) => s + p.text.length, 0);
  let ccpHdd = 0;
  let hdd = null;
  if (o.stories) {
    hdd = [0];
    for (const s of o.stories) { ccpHdd += s.length; hdd.push(ccpHdd); }
    hdd.push(ccpHdd + 1);
    pieces.push({ text: o.stories.join('') + '\r', w: 2 });
    ccpHdd += 1;
  }
  // Text at 0x800, pieces in reverse order as a fast save leaves them.
  let fc = 0x800;
  const placed = new Array(pieces.length);
  const textBufs = [];
  for (let i = pieces.length - 1; i >= 0; i--) {
    const p = pieces[i];
    const bytes = p.w === 1 ? Buffer.from(p.text, 'latin1') : utf16(p.text);
    placed[i] = { fc, w: p.w, len: p.text.length };
    textBufs.push(bytes);
    fc += bytes.length;
  }
  let cp = 0;
  for (const p of placed) { p.cp = cp; cp += p.len; }
  const ccpAll = cp;
  // CP ranges to file-position runs, one per piece they touch.
  const toFc = (a, b, extra) => {
    const out = [];
    for (const p of placed) {
      const s = Math.max(a, p.cp);
      const e = Math.min(b, p.cp + p.len);
      if (s < e) out.push({ a: p.fc + (s - p.cp) * p.w, b: p.fc + (e - p.cp) * p.w, ...extra });
    }
    return out;
  };
  const paras = o.paras || [{ end: ccpAll }];
  const papRuns = [];
  let from = 0;
  for (const p of paras) { papRuns.push(...toFc(from, p.end, { istd: p.istd, props: p.props })); from = p.end; }
  if (from < ccpAll) papRuns.push(...toFc(from, ccpAll, {}));
  const chpRuns = [];
  for (const c of (o.chars || []).slice().sort((x, y) => x.from - y.from)) chpRuns.push(...toFc(c.from, c.to, { props: c.props }));
  papRuns.sort((x, y) => x.a - y.a);
  chpRuns.sort((x, y) => x.a - y.a);
  let wdText = Buffer.concat(textBufs);
  let wdLen = 0x800 + wdText.length;
  // Section modifiers after the text, then the formatted pages on 512-byte boundaries.
  const sepAt = wdLen;
  const sep = cat(i16((o.sep || Buffer.alloc(0)).length), o.sep || []);
  wdLen += sep.length;
  const firstPage = Math.ceil(wdLen / 512);
  const chpPages = chpRuns.length ? fkpPages(chpRuns, false, firstPage) : [];
  const papPages = fkpPages(papRuns, true, firstPage + chpPages.length);
  const wd = Buffer.alloc((firstPage + chpPages.length + papPages.length) * 512 + (o.wdExtra ? o.wdExtra.length : 0));
  wdText.copy(wd, 0x800);
  sep.copy(wd, sepAt);
  for (const p of [...chpPages, ...papPages]) p.page.copy(wd, p.pn * 512);
  if (o.wdExtra) o.wdExtra.copy(wd, wd.length - o.wdExtra.length);
  // The table stream, block by block.
  const blocks = [];
  const tbl = [];
  let tlen = 0;
  const put = (idx, b) => { if (!b || !b.length) return; blocks.push([idx, tlen, b.length]); tbl.push(b); tlen += b.length; };
  // Fonts.
  const fonts = o.fonts || ['Calibri', 'Symbol', 'Arial'];
  put(PAIR.ffn, cat(u16(fonts.length), u16(0), fonts.map((n) => { const ffn = cat(Buffer.alloc(39), utf16(n), u16(0)); return cat(u8(ffn.length), ffn); })));
  // Styles: Normal (size 12, font 0) unless given.
  const styles = o.styles || [{ sti: 0, stk: 1, base: -1, name: 'Normal', papx: Buffer.alloc(0), chpx: cat(S.size(12), S.font(0)) }];
  const stds = styles.map((st) => {
    if (!st) return u16(0);
    let b = cat(u16(st.sti), u16((st.stk || 1) | ((st.base === undefined || st.base < 0 ? 0xFFF : st.base) << 4)),
      u16((st.stk === 2 ? 1 : 2) | (0 << 4)), u16(0), u16(0), u16(st.name.length), utf16(st.name), u16(0));
    const upx = st.stk === 2 ? [st.chpx || Buffer.alloc(0)] : [cat(u16(0), st.papx || []), st.chpx || Buffer.alloc(0)];
    for (const x of upx) {
      if (b.length % 2) b = cat(b, u8(0));
      b = cat(b, u16(x.length), x);
    }
    if (b.length % 2) b = cat(b, u8(0));
    return cat(u16(b.length), b);
  });
  const stshi = cat(u16(styles.length), u16(10), u16(0), u16(15), u16(15), u16(0), u16(0), u16(0), u16(0));
  put(PAIR.stsh, cat(u16(stshi.length), stshi, stds));
  // Piece table.
  const plc = cat(placed.map((p) => u32(p.cp)), u32(ccpAll), placed.map((p) => cat(u16(0), u32(p.w === 1 ? (p.fc * 2) | 0x40000000 : p.fc), u16(0))));
  put(PAIR.clx, cat(o.prc || [], u8(2), u32(plc.length), plc));
  const bin = (pages) => cat(pages.map((p) => u32(p.a)), u32(pages.length ? pages[pages.length - 1].b : 0), pages.map((p) => u32(p.pn)));
  if (chpPages.length) put(PAIR.chpx, bin(chpPages));
  put(PAIR.papx, bin(papPages));
  put(PAIR.sed, cat(u32(0), u32(ccpMain), u16(0), u32(sepAt), u16(0), u32(0xFFFFFFFF)));
  if (o.lists) {
    const lstf = o.lists.map((l) => cat(i32(l.id), i32(0), Buffer.alloc(18, 0xFF), u8(l.simple ? 1 : 0), u8(0)));
    const lvls = o.lists.map((l) => Array.from({ length: l.simple ? 1 : 9 }, (_, k) => {
      const lv = l.levels[k] || { start: 1, nfc: 0, text: '' };
      return cat(i32(lv.start), u8(lv.nfc), Buffer.alloc(19), u8(0), u8(0), u8(0), u8(0), u16(lv.text.length), utf16(lv.text));
    }));
    const head = cat(i16(o.lists.length), lstf);
    put(PAIR.lst, head);
    // The levels follow the list table outside its own length.
    const lv = cat(lvls.flat());
    tbl.push(lv);
    tlen += lv.length;
  }
  if (o.lfo) {
    const ent = o.lfo.map((l) => cat(i32(l.id), Buffer.alloc(8), u8(Object.keys(l.starts || {}).length), Buffer.alloc(3)));
    const dat = o.lfo.map((l) => cat(u32(0xFFFFFFFF), Object.entries(l.starts || {}).map(([k, v]) => cat(i32(v), u32(Number(k) | 0x10)))));
    put(PAIR.lfo, cat(u32(o.lfo.length), ent, dat));
  }
  if (hdd) put(PAIR.hdd, cat(hdd.map(u32)));
  if (o.spaMom) put(PAIR.spaMom, o.spaMom);
  if (o.spaHdr) put(PAIR.spaHdr, o.spaHdr);
  if (o.dgg) put(PAIR.dgg, o.dgg);
  const table = Buffer.concat(tbl);
  // The file information block.
  const fib = o.fib || {};
  wd.writeUInt16LE(0xA5EC, 0);
  wd.writeUInt16LE(fib.nFib ?? 0xC1, 2);
  wd.writeUInt16LE(fib.flags ?? 0x0200, 0x0A);
  wd.writeUInt16LE(FIB.csw, 32);
  wd.writeUInt16LE(FIB.cslw, 34 + 2 * FIB.csw);
  wd.writeInt32LE(fib.ccpText ?? ccpMain, FIB_LW + 12);
  wd.writeInt32LE(0, FIB_LW + 16);
  wd.writeInt32LE(ccpHdd, FIB_LW + 20);
  wd.writeUInt16LE(FIB.count, FIB_LW + 4 * FIB.cslw);
  for (const [idx, at, len] of blocks) {
    wd.writeUInt32LE(at, FIB_PAIRS + 8 * idx);
    wd.writeUInt32LE(len, FIB_PAIRS + 8 * idx + 4);
  }
  const cfb = XLSX.CFB.utils.cfb_new();
  const streams = { WordDocument: wd, [o.table || '1Table']: table };
  if (o.data) streams.Data = o.data;
  Object.assign(streams, o.streams || {});
  for (const [name, bytes] of Object.entries(streams)) if (bytes) XLSX.CFB.utils.cfb_add(cfb, '/' + name, bytes);
  return Buffer.from(XLSX.CFB.write(cfb, { type: 'buffer' }));
}

// The streams of a compound file, to break one and write the file again.
export function streamsOf(bytes) {
  const cfb = XLSX.CFB.read(bytes, { type: 'buffer' });
  const out = {};
  cfb.FullPaths.forEach((p, i) => {
    const e = cfb.FileIndex[i];
    if (e.type === 2 && /^Root Entry\/[^/]+$/.test(p)) out[e.name] = Buffer.from(e.content);
  });
  return out;
}

export function writeStreams(streams) {
  const cfb = XLSX.CFB.utils.cfb_new();
  for (const [name, bytes] of Object.entries(streams)) if (bytes) XLSX.CFB.utils.cfb_add(cfb, '/' + name, bytes);
  return Buffer.from(XLSX.CFB.write(cfb, { type: 'buffer' }));
}

// Drawing records: header and data.
export const rec = (type, inst, ver, ...data) => { const d = cat(...data); return cat(u16(ver | (inst << 4)), u16(type), u32(d.length), d); };

// A PNG blip record (one identifier).
export const pngBlip = (png) => rec(0xF01E, 0x6E0, 0, Buffer.alloc(16), u8(0xFF), png);

// A picture as the "Data" stream holds it: the picture header, a shape, and the picture store entry.
export function picf(blip, { dxaGoal = 1440, mx = 1000, at = 0 } = {}) {
  const fbse = rec(0xF007, 6, 2, u8(6), u8(6), Buffer.alloc(16), u16(0), u32(blip.length), u32(1), u32(0), u8(0), u8(0), u8(0), u8(0), blip);
  const sp = rec(0xF004, 0, 15, rec(0xF00A, 75, 2, u32(1025), u32(0x0A00)), rec(0xF00B, 1, 3, u16(0x4104), u32(1)));
  const head = Buffer.alloc(0x44);
  const total = 0x44 + sp.length + fbse.length;
  head.writeUInt32LE(total, 0);
  head.writeUInt16LE(0x44, 4);
  head.writeUInt16LE(0x64, 6);
  head.writeInt16LE(dxaGoal, 0x1C);
  head.writeUInt16LE(mx, 0x20);
  return cat(Buffer.alloc(at), head, sp, fbse);
}

// Drawing data with a picture store and shapes [{id, type, props: [[pid, value, complexBytes?]]}],
// the shapes of the main text first (drawing kind 0), then those of the headers (kind 1).
export function dggOf(store, mainShapes, hdrShapes = []) {
  const bstore = rec(0xF001, store.length, 15, ...store.map((b) => rec(0xF007, 6, 2, u8(6), u8(6), Buffer.alloc(16), u16(0), u32(b.length), u32(1), u32(0), u8(0), u8(0), u8(0), u8(0), b)));
  const shape = (s) => {
    const simple = s.props.map(([pid, v, data]) => cat(u16(pid | (data ? 0x8000 : 0)), u32(data ? data.length : v)));
    const complex = s.props.filter((p) => p[2]).map((p) => p[2]);
    return rec(0xF004, 0, 15, rec(0xF00A, s.type || 75, 2, u32(s.id), u32(0x0A00)), rec(0xF00B, s.props.length, 3, ...simple, ...complex));
  };
  const dg = (shapes) => rec(0xF002, 0, 15, rec(0xF003, 0, 15, ...shapes.map(shape)));
  return cat(rec(0xF000, 0, 15, bstore), u8(0), dg(mainShapes), u8(1), dg(hdrShapes));
}

// Shape anchors [{cp, id, l, t, r, b, flags}] with the final CP.
export function spaOf(list, last) {
  return cat(list.map((a) => u32(a.cp)), u32(last), list.map((a) => cat(i32(a.id), i32(a.l), i32(a.t), i32(a.r), i32(a.b), u16(a.flags || 0), i32(0))));
}

// LibreOffice Writer, when installed: the other program that makes the readers' real files.
export const SOFFICE = ['/usr/bin/soffice', '/usr/bin/libreoffice'].find((p) => existsSync(p));

// Converts a file with LibreOffice Writer headless (own profile and output folder inside dir).
export function soffice(dir, file, to, ext) {
  const out = join(dir, 'lo-' + ext);
  mkdirSync(out, { recursive: true });
  execFileSync(SOFFICE, [loProfile(join(dir, 'profile')), '--headless', '--norestore',
    '--convert-to', to, '--outdir', out, file], { stdio: 'pipe', timeout: 900000 });
  return join(out, file.split('/').pop().replace(/\.[^.]+$/, '.' + ext));
}

// Runs a reader in the page (kind 'doc' or 'docx'); answers {html, ps, cut, ms} or {error, ms}, ms
// being the reader's own time.
export async function readWord(page, bytes, kind) {
  return page.evaluate(async ([k, b64]) => {
    const bin = atob(b64);
    const u = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) u[i] = bin.charCodeAt(i);
    const t0 = performance.now();
    try {
      // Read where the opener reads it: in the reader worker.
      const r = await docxReadOff(u.buffer, k).then((x) => ({ ...x, html: x.chunks.join('') }));
      return { html: r.html, ps: r.ps, cut: r.cut, skipped: r.skipped, ms: performance.now() - t0 };
    } catch (e) {
      return { error: String(e && (e.userMsg || e.message)), ms: performance.now() - t0 };
    }
  }, [kind, Buffer.from(bytes).toString('base64')]);
}

// Picks a file in the browser's chooser after pressing the open button.
export async function openThrough(page, name, body) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#bOpen')]);
  const mimeType = /\.doc$/i.test(name) ? 'application/msword' : 'application/octet-stream';
  await chooser.setFiles({ name, mimeType, buffer: Buffer.from(body) });
}

// Every line of LibreOffice's own text (list numbers aside) is in the page's text, in order.
export function sameText(loText, pageText) {
  let from = 0;
  for (const line of loText.split(/\r?\n/).map((l) => l.replace(/^\s*\d+\.\s*/, '').trim()).filter(Boolean)) {
    for (const word of line.split(/\s+/)) {
      const i = pageText.indexOf(word, from);
      assert.ok(i >= 0, `"${word}" of "${line}" in the page after ${from}:\n${pageText}`);
      from = i + word.length;
    }
  }
}

export const FODT_HEAD = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">`;

// For LibreOffice to save as .doc and .docx: styles, a list starting at 5, merged cells, a coloured
// run, a shaded cell, a header, a footer with the page number, an F4 landscape page.
export const LAPORAN = `${FODT_HEAD}
 <office:styles>
  <style:style style:name="Standard" style:family="paragraph"/>
  <style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph" style:parent-style-name="Standard" style:default-outline-level="1"><style:text-properties fo:font-size="16pt" fo:font-weight="bold"/></style:style>
 </office:styles>
 <office:automatic-styles>
  <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="330mm" fo:page-height="215mm" style:print-orientation="landscape" fo:margin-top="20mm" fo:margin-bottom="20mm" fo:margin-left="25mm" fo:margin-right="25mm"/><style:header-style/><style:footer-style/></style:page-layout>
  <style:style style:name="P1" style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties fo:text-align="end"/></style:style>
  <style:style style:name="P2" style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties fo:text-align="center"/></style:style>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold" fo:color="#c00000"/></style:style>
  <style:style style:name="C1" style:family="table-cell"><style:table-cell-properties fo:background-color="#ffcc00"/></style:style>
  <text:list-style style:name="L1"><text:list-level-style-number text:level="1" style:num-format="1" style:num-suffix="." text:start-value="5"/></text:list-style>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="pm1">
   <style:header><text:p text:style-name="P2">Laporan Tahunan</text:p></style:header>
   <style:footer><text:p text:style-name="P1">Halaman <text:page-number text:select-page="current">1</text:page-number></text:p></style:footer>
  </style:master-page>
 </office:master-styles>
 <office:body><office:text>
  <text:h text:style-name="Heading_20_1" text:outline-level="1">Ringkasan</text:h>
  <text:p text:style-name="Standard">Teks <text:span text:style-name="T1">tebal merah</text:span> biasa.</text:p>
  <text:list text:style-name="L1"><text:list-item><text:p>lima</text:p></text:list-item><text:list-item><text:p>enam</text:p></text:list-item></text:list>
  <table:table table:name="T"><table:table-column table:number-columns-repeated="3"/>
   <table:table-row><table:table-cell table:number-columns-spanned="2"><text:p>gabung</text:p></table:table-cell><table:covered-table-cell/><table:table-cell table:style-name="C1"><text:p>c</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell table:number-rows-spanned="2"><text:p>tegak</text:p></table:table-cell><table:table-cell><text:p>x</text:p></table:table-cell><table:table-cell><text:p>y</text:p></table:table-cell></table:table-row>
   <table:table-row><table:covered-table-cell/><table:table-cell><text:p>z</text:p></table:table-cell><table:table-cell><text:p>w</text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p text:style-name="Standard">Penutup &amp; salam &lt;hormat&gt;.</text:p>
 </office:text></office:body>
</office:document>`;

// A small 4 × 4 PNG for LibreOffice's sources.
const DOT_PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGM4IScHRwzEcQCxYxBBO0tjggAAAABJRU5ErkJggg==';

// For LibreOffice to save as .docx and .doc: headings by outline level (one by a style of its own,
// one by the paragraph), a footnote and an endnote, a text frame (a cover-page text box), a shape
// holding text, a group of a picture and a shape, an inline picture, and a drop cap.
export const SAMPUL = `${FODT_HEAD}
 <office:styles>
  <style:style style:name="Standard" style:family="paragraph"/>
  <style:style style:name="Bab" style:display-name="Bab Utama" style:family="paragraph" style:parent-style-name="Standard" style:default-outline-level="1"/>
 </office:styles>
 <office:automatic-styles>
  <style:style style:name="P9" style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties><style:drop-cap style:lines="3" style:length="1" style:distance="0.1cm"/></style:paragraph-properties></style:style>
  <style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#729fcf"/></style:style>
 </office:automatic-styles>
 <office:body><office:text>
  <text:p text:style-name="Bab">Pendahuluan</text:p>
  <text:h text:style-name="Standard" text:outline-level="2">Latar belakang</text:h>
  <text:p text:style-name="Standard">Kalimat pertama<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Catatan kaki satu.</text:p></text:note-body></text:note> berlanjut di sini<text:note text:id="n2" text:note-class="endnote"><text:note-citation>i</text:note-citation><text:note-body><text:p>Catatan akhir dua.</text:p></text:note-body></text:note>.</text:p>
  <text:p text:style-name="Standard"><draw:frame draw:name="K1" text:anchor-type="paragraph" svg:width="6cm" svg:height="2cm" svg:x="1cm" svg:y="0cm"><draw:text-box><text:p>Sampul kotak teks</text:p></draw:text-box></draw:frame>Jangkar kotak.</text:p>
  <text:p text:style-name="Standard"><draw:custom-shape draw:style-name="gr1" text:anchor-type="paragraph" svg:width="3cm" svg:height="2cm" svg:x="0cm" svg:y="0cm"><text:p>Isi bentuk</text:p><draw:enhanced-geometry draw:type="rectangle" svg:viewBox="0 0 21600 21600"/></draw:custom-shape>Jangkar bentuk.</text:p>
  <text:p text:style-name="Standard"><draw:g text:anchor-type="paragraph"><draw:frame draw:name="G1" svg:width="2cm" svg:height="2cm" svg:x="0cm" svg:y="0cm"><draw:image><office:binary-data>${DOT_PNG}</office:binary-data></draw:image></draw:frame><draw:custom-shape draw:style-name="gr1" svg:width="2cm" svg:height="2cm" svg:x="3cm" svg:y="0cm"><draw:enhanced-geometry draw:type="ellipse" svg:viewBox="0 0 21600 21600"/></draw:custom-shape></draw:g>Jangkar grup.</text:p>
  <text:p text:style-name="Standard"><draw:frame draw:name="I1" text:anchor-type="as-char" svg:width="2cm" svg:height="2cm"><draw:image><office:binary-data>${DOT_PNG}</office:binary-data></draw:image></draw:frame> gambar biasa.</text:p>
  <text:p text:style-name="P9">Dahulu kala ada sebuah desa kecil di tepi sungai.</text:p>
 </office:text></office:body>
</office:document>`;

// LibreOffice's own reading of a file: it is converted to flat OpenDocument and counted. Words of
// every paragraph (text frames, shapes and notes included; the notes' own citation marks left out),
// headings of outline levels 1-3, and pictures.
export function loReading(dir, file) {
  let x = readFileSync(soffice(dir, file, 'fodt', 'fodt'), 'utf8');
  x = x.slice(x.indexOf('<office:body>')).replace(/<office:binary-data>[\s\S]*?<\/office:binary-data>/g, '')
    .replace(/<text:note-citation[^>]*>[\s\S]*?<\/text:note-citation>/g, '').replace(/<\/?text:note[ >]/g, ' $&');
  const unesc = (s) => s.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&amp;/g, '&');
  const words = unesc(x.replace(/<text:s[^>]*\/>/g, ' ').replace(/<text:tab\/>|<text:line-break\/>/g, ' ').replace(/<\/text:(p|h)>/g, ' ').replace(/<[^>]+>/g, '')).split(/\s+/).filter(Boolean);
  const headings = (x.match(/<text:h [^>]*text:outline-level="([1-3])"/g) || []).length;
  const pictures = (x.match(/<draw:image[ >]/g) || []).length;
  return { words, headings, pictures };
}

// Every word LibreOffice read is in the page's text at least as often (its order aside: frames and
// notes stand elsewhere in each program).
// pageText: the page's text with a blank around each note mark (docPageWords).
export function sameWords(loWords, pageText) {
  const have = new Map();
  for (const w of pageText.split(/[\s\u00a0\u2003]+/).filter(Boolean)) have.set(w, (have.get(w) || 0) + 1);
  const missing = [];
  for (const w of loWords) {
    const n = have.get(w) || 0;
    if (n > 0) have.set(w, n - 1); else missing.push(w);
  }
  assert.deepEqual(missing, [], 'words LibreOffice reads that the page lacks:\n' + pageText);
}

// The page's text as words, a note's superscript mark standing apart from the word it follows.
export async function docPageWords(page) {
  return page.evaluate(() => {
    const c = document.getElementById('page').cloneNode(true);
    for (const s of c.querySelectorAll('sup')) { s.before(' '); s.after(' '); }
    for (const b of c.querySelectorAll('p,li,h1,h2,h3,h4,td,div,br')) b.after(' ');
    return c.textContent;
  });
}

// What a document opened from the LibreOffice-made cover holds: its headings, pictures, note marks and
// the notes' texts (the list that ends the document).
export async function coverParts(page) {
  return page.evaluate(() => {
    const p = document.getElementById('page');
    const notes = p.lastElementChild;
    return {
      headings: p.querySelectorAll('h1,h2,h3').length,
      pictures: p.querySelectorAll('img').length,
      marks: Array.from(p.querySelectorAll('sup')).map((x) => x.textContent),
      notes: notes.tagName === 'OL' ? Array.from(notes.children).map((li) => li.textContent.trim()) : [],
      text: p.innerText,
    };
  });
}

// Text boxes between paragraphs: a frame of two paragraphs, a frame in a table cell, a shape holding
// text, a group of two shapes with text, and a second frame further on; and a frame in the header.
export const KOTAK = `${FODT_HEAD}
 <office:automatic-styles>
  <style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#729fcf"/></style:style>
  <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="210mm" fo:page-height="297mm"/><style:header-style/></style:page-layout>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="pm1">
   <style:header><text:p>Kop surat<draw:frame draw:name="KH" text:anchor-type="paragraph" svg:width="5cm" svg:height="1cm" svg:x="10cm" svg:y="0cm"><draw:text-box><text:p>Alamat kantor di kotak</text:p></draw:text-box></draw:frame></text:p></style:header>
  </style:master-page>
 </office:master-styles>
 <office:body><office:text>
  <text:p>Paragraf pembuka.</text:p>
  <text:p><draw:frame draw:name="K1" text:anchor-type="paragraph" svg:width="6cm" svg:height="2cm" svg:x="1cm" svg:y="0cm"><draw:text-box><text:p>Isi kotak pertama</text:p><text:p>baris kedua kotak</text:p></draw:text-box></draw:frame>Jangkar satu.</text:p>
  <text:p>Paragraf tengah.</text:p>
  <table:table table:name="T"><table:table-column table:number-columns-repeated="2"/>
   <table:table-row><table:table-cell><text:p>sel kiri<draw:frame draw:name="K3" text:anchor-type="paragraph" svg:width="3cm" svg:height="1cm" svg:x="0cm" svg:y="0cm"><draw:text-box><text:p>kotak dalam sel</text:p></draw:text-box></draw:frame></text:p></table:table-cell><table:table-cell><text:p>sel kanan</text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p><draw:custom-shape draw:style-name="gr1" text:anchor-type="paragraph" svg:width="3cm" svg:height="2cm" svg:x="0cm" svg:y="0cm"><text:p>Isi bentuk biru</text:p><draw:enhanced-geometry draw:type="rectangle" svg:viewBox="0 0 21600 21600"/></draw:custom-shape>Jangkar bentuk.</text:p>
  <text:p><draw:g text:anchor-type="paragraph"><draw:custom-shape draw:style-name="gr1" svg:width="2cm" svg:height="2cm" svg:x="0cm" svg:y="0cm"><text:p>grup kiri</text:p><draw:enhanced-geometry draw:type="rectangle" svg:viewBox="0 0 21600 21600"/></draw:custom-shape><draw:custom-shape draw:style-name="gr1" svg:width="2cm" svg:height="2cm" svg:x="3cm" svg:y="0cm"><text:p>grup kanan</text:p><draw:enhanced-geometry draw:type="ellipse" svg:viewBox="0 0 21600 21600"/></draw:custom-shape></draw:g>Jangkar grup.</text:p>
  <text:p><draw:frame draw:name="K2" text:anchor-type="paragraph" svg:width="6cm" svg:height="2cm" svg:x="8cm" svg:y="0cm"><draw:text-box><text:p>Kotak kedua di sini</text:p></draw:text-box></draw:frame>Jangkar dua.</text:p>
  <text:p>Paragraf penutup.</text:p>
 </office:text></office:body>
</office:document>`;

// Eight comments (one over a range, one in a cell, five in one paragraph), footnotes (one of two
// paragraphs, one in a cell) and endnotes between them.
export const CATATAN = `${FODT_HEAD.replace('<office:document ', '<office:document xmlns:dc="http://purl.org/dc/elements/1.1/" ')}
 <office:body><office:text>
  <text:p>Awal<office:annotation><dc:creator>Ani</dc:creator><text:p>Komentar pertama.</text:p></office:annotation> kalimat<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Kaki satu.</text:p><text:p>Lanjutan kaki satu.</text:p></text:note-body></text:note> pertama.</text:p>
  <text:p>Dua<text:note text:id="n2" text:note-class="endnote"><text:note-citation>i</text:note-citation><text:note-body><text:p>Akhir satu.</text:p></text:note-body></text:note> <office:annotation office:name="a2"><dc:creator>Budi</dc:creator><text:p>Komentar kedua.</text:p></office:annotation>rentang<office:annotation-end office:name="a2"/> tiga.</text:p>
  <table:table table:name="T"><table:table-column table:number-columns-repeated="2"/>
   <table:table-row><table:table-cell><text:p>sel<text:note text:id="n3" text:note-class="footnote"><text:note-citation>2</text:note-citation><text:note-body><text:p>Kaki dalam sel.</text:p></text:note-body></text:note> kiri</text:p></table:table-cell><table:table-cell><text:p>kanan<office:annotation><dc:creator>Cici</dc:creator><text:p>Komentar ketiga.</text:p></office:annotation></text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p>Satu${[1, 2, 3, 4, 5].map((k) => `<office:annotation><dc:creator>Dedi</dc:creator><text:p>Komentar tambahan ${k}.</text:p></office:annotation> kata`).join('')} lagi.</text:p>
  <text:p>Penutup<text:note text:id="n4" text:note-class="footnote"><text:note-citation>3</text:note-citation><text:note-body><text:p>Kaki tiga.</text:p></text:note-body></text:note> akhir<text:note text:id="n5" text:note-class="endnote"><text:note-citation>ii</text:note-citation><text:note-body><text:p>Akhir dua.</text:p></text:note-body></text:note>.</text:p>
 </office:text></office:body>
</office:document>`;

// LibreOffice's reading of a .doc, as flat OpenDocument read in the page: the words of the body with
// each paragraph's frames, shapes and groups right after the paragraph's own words (where this editor
// puts them), without notes and comments; the notes' texts in the order of their marks (paragraphs
// as lines); the number of comments.
export async function loBody(page, dir, file) {
  const xml = readFileSync(soffice(dir, file, 'fodt', 'fodt'), 'utf8');
  return page.evaluate((src) => {
    const d = new DOMParser().parseFromString(src, 'application/xml');
    const TEXT = 'urn:oasis:names:tc:opendocument:xmlns:text:1.0';
    const OFFICE = 'urn:oasis:names:tc:opendocument:xmlns:office:1.0';
    const DRAW = 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0';
    const body = d.getElementsByTagNameNS(OFFICE, 'text')[0];
    const own = (el, skipDraw) => {
      let s = '';
      for (const n of el.childNodes) {
        if (n.nodeType === 3) s += n.nodeValue;
        else if (n.nodeType !== 1) continue;
        else if (n.namespaceURI === DRAW && skipDraw) continue;
        else if (n.localName === 'note' || n.localName === 'annotation') continue;
        else if (n.localName === 's' || n.localName === 'tab' || n.localName === 'line-break') s += ' ';
        else s += own(n, skipDraw);
      }
      return s;
    };
    // Inside a drawn object of the paragraph (not in a note or a comment).
    const drawn = (q, stop) => {
      for (let e = q.parentNode; e && e !== stop; e = e.parentNode) {
        if (e.localName === 'note' || e.localName === 'annotation') return false;
        if (e.namespaceURI === DRAW) return true;
      }
      return false;
    };
    const words = [];
    const plain = [];
    const boxed = [];
    const para = (p) => {
      const w = own(p, true).split(/\s+/).filter(Boolean);
      words.push(...w);
      plain.push(...w);
      // The paragraphs of every drawn object in it, in order (a group's members one after another).
      for (const q of p.getElementsByTagNameNS(TEXT, 'p')) {
        if (!drawn(q, p)) continue;
        const v = own(q, true).split(/\s+/).filter(Boolean);
        words.push(...v);
        boxed.push(...v);
      }
    };
    const walk = (el) => {
      for (const n of el.children) {
        if (n.localName === 'p' || n.localName === 'h') para(n);
        else if (n.namespaceURI !== DRAW) walk(n);
      }
    };
    walk(body);
    const notes = Array.from(body.getElementsByTagNameNS(TEXT, 'note-body'))
      .map((nb) => Array.from(nb.getElementsByTagNameNS(TEXT, 'p')).map((q) => own(q, true).trim()).join('\n'));
    const hdrBoxes = Array.from(d.getElementsByTagNameNS(DRAW, 'text-box')).filter((b) => b.closest('header,footer,header-first,footer-first,header-left,footer-left')).length;
    return { words, plain, boxed, notes, hdrBoxes, comments: body.getElementsByTagNameNS(OFFICE, 'annotation').length };
  }, xml);
}
