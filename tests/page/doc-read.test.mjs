// Word 97-2003 documents in: the .doc reader in Chromium. Files made by LibreOffice Writer from Debian
// are opened through the open button and compared with LibreOffice's own text of the same file; a
// table of small hand-made files covers the reading rules; broken and mutated files each end quickly
// as a document or a clear error.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir, loadavg, cpus } from 'node:os';
import { join } from 'node:path';
import { openPage, useBrowser } from './harness.mjs';
import {
  buildDoc, streamsOf, writeStreams, S, u8, u16, u32, i32, utf16, rec, pngBlip, picf, dggOf, spaOf, PAIR, FIB_LW,
  FIB_PAIRS, SOFFICE, soffice, readWord, openThrough, sameText, FODT_HEAD, LAPORAN, sprm,
} from './doc-fixtures.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });
let dir;
before(() => { dir = mkdtempSync(join(tmpdir(), 'dovira-doc-read-')); });
after(() => { if (dir && !process.env.DOVIRA_KEEP) rmSync(dir, { recursive: true, force: true }); });

// Each file must end within 3 s on a machine of its own; a machine shared beyond its processors
// stretches the bound by its load.
const BOUND = () => 3000 * Math.max(1, loadavg()[0] / cpus().length);

const read = (page, bytes) => readWord(page, bytes, 'doc');

const cat = (...a) => Buffer.concat(a.flat());
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
// A 2 × 2 DIB of 32 bits with bit-field masks, all pixels red (the masks must be skipped to see it).
const DIB = cat(u32(40), i32(2), i32(2), u16(1), u16(32), u32(3), u32(16), i32(2835), i32(2835), u32(0), u32(0),
  u32(0x00FF0000), u32(0x0000FF00), u32(0x000000FF), Array.from({ length: 4 }, () => u32(0x00FF0000)));
const dibBlip = (dib) => rec(0xF01F, 0x7A8, 0, Buffer.alloc(16), u8(0xFF), dib);
const wmfBlip = rec(0xF01B, 0x216, 0, Buffer.alloc(16), Buffer.alloc(34), u8(0), u8(0), Buffer.from('not a picture'));

// Paragraph runs from the text: each paragraph's props by index (marks are "\r" and "\x07").
function parasOf(text, props = {}, istd = {}) {
  const out = [];
  let k = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '\r' || text[i] === '\x07') { out.push({ end: i + 1, props: props[k] || Buffer.alloc(0), istd: istd[k] || 0 }); k++; }
  }
  return out;
}
const docOf = (text, props, more = {}) => buildDoc({ pieces: [{ text, w: 2 }], paras: parasOf(text, props, more.istd), ...more });
const at = (text, s) => text.indexOf(s);
const charsOf = (text, list) => list.map(([s, props]) => ({ from: at(text, s), to: at(text, s) + s.length, props }));

const STYLES = [
  { sti: 0, stk: 1, base: -1, name: 'Normal', chpx: cat(S.size(12), S.font(0)) },
  { sti: 1, stk: 1, base: 0, name: 'heading 1', chpx: cat(S.bold(), S.size(16)) },
  { sti: 2, stk: 1, base: 1, name: 'heading 2', chpx: S.size(14) },
  { sti: 62, stk: 1, base: 0, name: 'Title', chpx: S.size(20) },
  { sti: 65, stk: 2, base: -1, name: 'Default Paragraph Font' },
];

const CASES = [
  ['a fast-saved file: pieces of 8-bit and 16-bit text read in CP order; both tab-stop modifier forms keep the modifiers after them', () => buildDoc({
    pieces: [{ text: 'Satu dua ', w: 1 }, { text: 'tiga “empat”\rLima', w: 2 }, { text: ' enam é\r', w: 1 }],
    paras: [{ end: 22, props: cat(S.tabsLong(), S.jc(1), S.after(240)) }, { end: 35, props: cat(S.tabs(), S.jc(2)) }],
    chars: [{ from: 5, to: 8, props: S.bold() }],
  }), (r) => assert.match(r.html, /^<p style="text-align:center;margin-bottom:12pt[^"]*">Satu <b>dua<\/b> tiga “empat”<\/p><p style="text-align:right[^"]*">Lima enam é<\/p>$/)],
  ['headings and title by style identifier; a style\'s bold toggled off by 0x81 and kept by 0x80', () => {
    const t = 'Bab\rSub\rJudul\rtebal tidak\r';
    return docOf(t, {}, { styles: STYLES, istd: { 0: 1, 1: 2, 2: 3, 3: 1 }, chars: charsOf(t, [['tidak', S.bold(0x81)], ['tebal', S.bold(0x80)]]) });
  }, (r) => assert.match(r.html, /^<h1[^>]*><b>Bab<\/b><\/h1><h2[^>]*><b>Sub<\/b><\/h2><h1[^>]*>Judul<\/h1><h1[^>]*><b>tebal <span style="font-weight:normal">tidak<\/span><\/b><\/h1>$/)],
  ['hidden text and field instructions are left out, field results kept; web links kept as links, others as text', () => {
    const t = 'a rahasia b \x13 PAGE \x147\x15 c \x13 HYPERLINK "https://contoh.id/?a=1&b=2" \x14situs\x15 \x13 HYPERLINK "javascript:alert(1)" \x14js\x15\r';
    return docOf(t, {}, { chars: charsOf(t, [['rahasia', S.hidden()], ['situs', S.bold()]]) });
  }, (r) => assert.match(r.html, /^<p[^>]*>a  b 7 c <a href="https:\/\/contoh\.id\/\?a=1&amp;b=2"><b>situs<\/b><\/a> js<\/p>$/)],
  ['character formatting: colours only as hex, highlight, shading, size, font, script, capitals, symbol', () => {
    const t = 'merah biru latar sorot besar arial atas kapital ( biasa\r';
    return docOf(t, {}, { chars: charsOf(t, [['merah', S.rgb(0xC0, 0, 0)], ['biru', S.ico(2)], ['latar', S.shade(0x00FF00)], ['sorot', S.highlight(7)],
      ['besar', S.size(20)], ['arial', S.font(2)], ['atas', S.script(1)], ['kapital', S.caps()], ['(', cat(S.spec(), S.symbol(1, 0xF0B7))]]) });
  }, (r) => {
    for (const re of [/color:#c00000"[^>]*>merah/, /color:#0000ff"[^>]*>biru/, /background-color:#00ff00"[^>]*>latar/, /background-color:#ffff00"[^>]*>sorot/,
      /font-size:20pt"[^>]*>besar/, /font-family:&quot;Arial&quot;[^"]*"[^>]*>arial/, /<sup>atas<\/sup>/, /text-transform:uppercase"[^>]*>kapital/, /• biasa/]) assert.match(r.html, re);
  }],
  ['line spacing: single gives 1, one and a half none, four times is clamped', () => docOf('a\rb\rc\r', { 0: S.line(240), 1: S.line(360), 2: S.line(1200) }),
    (r) => assert.match(r.html, /^<p style="line-height:1">a<\/p><p>b<\/p><p style="line-height:4">c<\/p>$/)],
  ['indents outside lists; a page break before and a page-break mark after', () => docOf('kiri\rgantung\rpisah\rsebelum\fsesudah\r', { 0: cat(S.left(720), S.first(360)), 1: cat(S.left(720), S.first(-360)), 2: S.pageBefore() }),
    (r) => assert.match(r.html, /^<p style="margin-left:36pt;text-indent:18pt">kiri<\/p><p style="margin-left:36pt;text-indent:-18pt">gantung<\/p><div class="pb"><\/div><p[^>]*>pisah<\/p><p[^>]*>sebelumsesudah<\/p><div class="pb"><\/div>$/)],
  ['lists: numbers from the level start replaced by the override (5), letters nested, bullets by format 23 and 255, a format 255 level without text is no list', () => {
    const t = 'lima\ra\renam\rtitik\rbintang\rbab\rbiasa\r';
    return docOf(t, { 0: S.ilfo(1), 1: cat(S.ilfo(1), S.ilvl(1)), 2: S.ilfo(1), 3: S.ilfo(2), 4: S.ilfo(3), 5: S.ilfo(4) }, {
      lists: [
        { id: 11, levels: [{ start: 3, nfc: 0, text: '\x00.' }, { start: 1, nfc: 4, text: '\x01)' }] },
        { id: 22, simple: true, levels: [{ start: 1, nfc: 23, text: '•' }] },
        { id: 33, simple: true, levels: [{ start: 1, nfc: 255, text: '*' }] },
        { id: 44, simple: true, levels: [{ start: 1, nfc: 255, text: '' }] },
      ],
      lfo: [{ id: 11, starts: { 0: 5 } }, { id: 22 }, { id: 33 }, { id: 44 }],
    });
  }, (r) => assert.match(r.html, /^<ol start="5"><li[^>]*>lima<ol style="list-style-type:lower-alpha"><li[^>]*>a<\/li><\/ol><\/li><li[^>]*>enam<\/li><\/ol><ul><li[^>]*>titik<\/li><\/ul><ul><li[^>]*>bintang<\/li><\/ul><p[^>]*>bab<\/p><p[^>]*>biasa<\/p>$/)],
  ['an interrupted list continues its numbers', () => docOf('satu\rdua\rsela\rtiga\r', { 0: S.ilfo(1), 1: S.ilfo(1), 3: S.ilfo(1) }, {
    lists: [{ id: 7, levels: [{ start: 1, nfc: 0, text: '\x00.' }] }], lfo: [{ id: 7 }] }),
  (r) => assert.match(r.html, /^<ol><li[^>]*>satu<\/li><li[^>]*>dua<\/li><\/ol><p[^>]*>sela<\/p><ol start="3"><li[^>]*>tiga<\/li><\/ol>$/)],
  ['a table: a vertical merge over three rows, column widths, shading; a row without definition is padded', () => {
    const cell = S.inTable();
    const row = (flags, shd) => cat(S.inTable(), S.rowEnd(), S.tdef([0, 1000, 4000], flags), shd ? S.tshd(shd) : []);
    const t = 'gabung\x07r0\x07\x07\x07r1\x07\x07\x07r2\x07\x07sisa\x07';
    const props = { 0: cell, 1: cell, 2: row([0x60, 0], [0x00FFCC00, null]), 3: cell, 4: cell, 5: row([0x20, 0]), 6: cell, 7: cell, 8: row([0x20, 0]), 9: cell };
    return docOf(t + 'akhir\r', props);
  }, (r) => {
    assert.match(r.html, /<colgroup><col style="width:25\.00%"><col style="width:75\.00%"><\/colgroup>/);
    assert.match(r.html, /<tr><td rowspan="3" style="background-color:#00ccff">gabung<\/td><td>r0<\/td><\/tr><tr><td>r1<\/td><\/tr><tr><td>r2<\/td><\/tr><tr><td>sisa<\/td><td><br><\/td><\/tr><\/tbody><\/table><p[^>]*>akhir<\/p>/);
  }],
  ['a nested table becomes paragraphs of its outer cell', () => {
    const t = 'luar\rdalam\rdalam2\r\r\x07\x07';
    return docOf(t, { 0: S.inTable(), 1: cat(S.inTable(), S.depth(2), S.innerCell()), 2: cat(S.inTable(), S.depth(2), S.innerCell()), 3: cat(S.inTable(), S.depth(2), S.innerRowEnd()), 4: S.inTable(), 5: cat(S.inTable(), S.rowEnd(), S.tdef([0, 2000])) });
  }, (r) => assert.match(r.html, /^<table><colgroup><col style="width:100\.00%"><\/colgroup><tbody><tr><td><p[^>]*>luar<\/p><p[^>]*>dalam<\/p><p[^>]*>dalam2<\/p><p[^>]*><br><\/p><\/td><\/tr><\/tbody><\/table>$/)],
  ['a table whose last cell has no end mark keeps it, and the text after the table', () => {
    const t = 'a\x07b\rc\rsesudah tabel\r';
    return docOf(t, { 0: S.inTable(), 1: S.inTable(), 2: S.inTable() });
  }, (r) => assert.match(r.html, /^<table><tbody><tr><td>a<\/td><td><p[^>]*>b<\/p><p[^>]*>c<\/p><\/td><\/tr><\/tbody><\/table><p[^>]*>sesudah tabel<\/p>$/)],
  ['text carried by a row end stays in the row', () => {
    const t = 'x\x07sisa\x07akhir\r';
    return docOf(t, { 0: S.inTable(), 1: cat(S.inTable(), S.rowEnd(), S.tdef([0, 1000, 2000])) });
  }, (r) => assert.match(r.html, /<tr><td>x<\/td><td>sisa<\/td><\/tr><\/tbody><\/table><p[^>]*>akhir<\/p>$/)],
  ['headings by outline level; a drop cap joins its word', () => docOf('bab\rsub\rD\rahulu kala\r', {
    0: sprm(0x2640, u8(0)), 1: sprm(0x2640, u8(1)), 2: sprm(0x442C, u16(1 | (3 << 3))) }),
  (r) => assert.match(r.html, /^<h1[^>]*>bab<\/h1><h2[^>]*>sub<\/h2><p[^>]*>Dahulu kala<\/p>$/)],
  ['F4 landscape, margins and title page', () => docOf('a\r', {}, { sep: cat(S.pageW(18709), S.pageH(12189), S.landscape(), S.marL(1417), S.marR(1417), S.marT(-1134), S.marB(1134), S.titlePage()) }),
    (r) => assert.deepEqual([r.ps.sz, r.ps.or, r.ps.ml, r.ps.mr, r.ps.mt, r.ps.mb, r.ps.pn1], ['F4', 'l', 25, 25, 20, 20, 0])],
  ['header text and alignment; a footer of only a PAGE field: no text, the page number set', () => {
    const stories = ['', '', '', '', '', '', '', 'Laporan Tahunan\r', '', '\x13 PAGE \x141\x15\r', '', ''];
    return buildDoc({ pieces: [{ text: 'isi\r', w: 2 }], stories, paras: [{ end: 4 }, { end: 20, props: S.jc(1) }, { end: 31, props: S.jc(2) }] });
  }, (r) => assert.deepEqual([r.ps.hdr, r.ps.ha, r.ps.ftr, r.ps.pn], ['Laporan Tahunan', 'center', '', 'fr'])],
  ['a header of only a page number is no static number: the page number is set', () => {
    const stories = ['', '', '', '', '', '', '', '\x13 PAGE \x143\x15\r', '', '', '', ''];
    return buildDoc({ pieces: [{ text: 'isi\r', w: 2 }], stories });
  }, (r) => assert.deepEqual([r.ps.hdr, r.ps.pn], ['', 'hr'])],
  ['pictures: PNG inline with its width, DIB with bit-field masks turned into PNG, metafile left out', () => {
    const p1 = picf(pngBlip(PNG), { dxaGoal: 1500, mx: 2000 });
    const p2 = picf(dibBlip(DIB), { at: 0 });
    const p3 = picf(wmfBlip);
    const data = cat(Buffer.alloc(16), p1, p2, p3);
    const t = 'a\x01b\x01c\x01d\r';
    const ch = (i, loc) => ({ from: i, to: i + 1, props: cat(S.spec(), S.pic(loc)) });
    return docOf(t, {}, { data, chars: [ch(1, 16), ch(3, 16 + p1.length), ch(5, 16 + p1.length + p2.length)] });
  }, (r) => {
    const imgs = r.html.match(/<img [^>]*>/g) || [];
    assert.equal(imgs.length, 2, r.html);
    assert.match(imgs[0], /^<img src="data:image\/png;base64,[^"]+" alt="" style="width:200px;max-width:100%">$/);
    assert.match(imgs[1], /^<img src="data:image\/png;base64,/);
    assert.equal(r.dibPixel, '255,0,0,255');
  }],
  ['drawn objects: a picture and a colour block float left; WordArt in the header becomes a watermark picture', () => {
    const t = 'x\by\bz\r';
    const gtext = cat(utf16('R&D RAHASIA'), u16(0));
    const dgg = dggOf([pngBlip(PNG)], [
      { id: 2049, props: [[0x0104, 1]] },
      { id: 2050, type: 1, props: [[0x0181, 0x0000FF]] },
    ], [{ id: 1026, props: [[0x0104, 1], [0x038F, 2], [0x0390, 1], [0x0391, 1], [0x0392, 1]] },
      { id: 1025, type: 136, props: [[0x00C0, 0, gtext], [0x0181, 0xC0C0C0], [0x0004, 315 * 65536], [0x038F, 2], [0x0390, 1], [0x0391, 2], [0x0392, 1]] }]);
    const stories = ['', '', '', '', '', '', '', 'Kop\b\b\r', '', '', '', ''];
    return buildDoc({ pieces: [{ text: t, w: 2 }], stories, dgg,
      spaMom: spaOf([{ cp: 1, id: 2049, l: 0, t: 0, r: 1500, b: 1500 }, { cp: 3, id: 2050, l: 0, t: 0, r: 3000, b: 300 }], 6),
      spaHdr: spaOf([{ cp: 3, id: 1026, l: 0, t: 0, r: 1134, b: 567 }, { cp: 4, id: 1025, l: 0, t: 0, r: 8505, b: 2835 }], 7) });
  }, (r) => {
    assert.match(r.html, /^<p[^>]*>x<img src="data:image\/png;base64,[^"]+" alt="" style="width:100px;max-width:100%" class="fl">y<img src="data:image\/png;base64,[^"]+" alt="" style="width:200px;max-width:100%" class="fl">z<\/p>$/);
    assert.equal(r.ps.deco.length, 2);
    // The picture centred on the page at its top, 20 × 10 mm; the watermark rotated, larger.
    const [pic, mark] = r.ps.deco;
    assert.deepEqual([pic.x, pic.y, pic.w, pic.h].map((v) => Math.round(v * 10) / 10), [97.9, 0, 20, 10]);
    assert.match(mark.src, /^data:image\/png;base64,/);
    assert.ok(mark.w > 100 && mark.h > 100, JSON.stringify(mark).slice(0, 200));
  }],
];

test('reading rules, case by case', async () => {
  const page = await openPage(browser, server.url);
  for (const [name, make, check] of CASES) {
    const r = await read(page, make());
    assert.equal(r.error, undefined, name + ': ' + r.error);
    // The colour of the first converted bitmap's first pixel, where there is one.
    const dib = (r.html.match(/<img src="(data:image\/png;base64,[^"]+)"/g) || [])[1];
    if (dib) {
      r.dibPixel = await page.evaluate(async (src) => {
        const img = new Image();
        img.src = src;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.width;
        c.height = img.height;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return Array.from(g.getImageData(0, 0, 1, 1).data).join(',');
      }, /src="([^"]+)"/.exec(dib)[1]);
    }
    try { check(r); } catch (e) { e.message = name + ': ' + e.message + '\n' + r.html.slice(0, 3000); throw e; }
  }
  assert.deepEqual(page.errors.map(String), []);
});

// A file with a bit of everything, to break in many ways.
function rich() {
  const t = 'Judul\rsatu\rdua\rsel\x07\x07\x01 gambar\bx \x13 PAGE \x141\x15\r';
  const data = cat(Buffer.alloc(8), picf(pngBlip(PNG)));
  const dgg = dggOf([pngBlip(PNG)], [{ id: 2049, props: [[0x0104, 1]] }], [{ id: 1025, type: 136, props: [[0x00C0, 0, cat(utf16('RAHASIA'), u16(0))], [0x0181, 0xC0C0C0]] }]);
  const stories = ['', '', '', '', '', '', '', 'Kop\b\r', '', '\x13 PAGE \x141\x15\r', '', ''];
  return buildDoc({
    pieces: [{ text: t.slice(0, 10), w: 1 }, { text: t.slice(10), w: 2 }], stories, data, dgg,
    paras: parasOf(t, { 1: S.ilfo(1), 2: S.ilfo(1), 3: S.inTable(), 4: cat(S.inTable(), S.rowEnd(), S.tdef([0, 3000], [0x60]), S.tshd([0xFF]), S.tabsLong()) }, { 0: 1 }),
    chars: [{ from: at(t, '\x01'), to: at(t, '\x01') + 1, props: cat(S.spec(), S.pic(8)) }, { from: 0, to: 3, props: cat(S.bold(0x81), S.rgb(1, 2, 3)) }],
    styles: STYLES, lists: [{ id: 5, levels: [{ start: 5, nfc: 0, text: '\x00.' }] }], lfo: [{ id: 5, starts: { 0: 2 } }],
    sep: cat(S.pageW(11906), S.pageH(16838)),
    spaMom: spaOf([{ cp: at(t, '\b'), id: 2049, l: 0, t: 0, r: 1500, b: 1500 }], t.length),
    spaHdr: spaOf([{ cp: 3, id: 1025, l: 0, t: 0, r: 8505, b: 2835 }], 6),
  });
}

// Changes a file's streams: fn(streams) edits them in place.
function patch(bytes, fn) {
  const s = streamsOf(bytes);
  fn(s);
  return writeStreams(s);
}
const pairOf = (wd, i) => [wd.readUInt32LE(FIB_PAIRS + 8 * i), wd.readUInt32LE(FIB_PAIRS + 8 * i + 4)];

test('broken files each end within their bound with a document or a clear error', async () => {
  const page = await openPage(browser, server.url);
  const base = rich();
  const ok = (name, bytes) => [name, bytes, null];
  const cases = [
    ['empty', Buffer.alloc(0), /bukan dokumen Word 97–2003/],
    ['noise', Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 7919) & 255)), /bukan dokumen Word 97–2003/],
    ['no WordDocument stream', patch(base, (s) => { delete s.WordDocument; }), /bukan dokumen Word 97–2003/],
    ['WordDocument only inside an embedded object', (() => { const s = streamsOf(base); const wd = s.WordDocument; delete s.WordDocument; s['ObjectPool'] = null; return writeStreams({ ...s, 'ObjectPool/_1/WordDocument': wd }); })(), /bukan dokumen Word 97–2003/],
    ['wrong identifier', patch(base, (s) => { s.WordDocument.writeUInt16LE(0x1234, 0); }), /bukan dokumen Word 97–2003/],
    ['Word 95', patch(base, (s) => { s.WordDocument.writeUInt16LE(0x68, 2); }), /Word 6\.0\/95/],
    ['Word 95 by its own identifier', patch(base, (s) => { s.WordDocument.writeUInt16LE(0xA5DC, 0); s.WordDocument.writeUInt16LE(0x68, 2); }), /Word 6\.0\/95/],
    ['encrypted', patch(base, (s) => { s.WordDocument.writeUInt16LE(0x0300, 0x0A); }), /terenkripsi/],
    ['no table stream', patch(base, (s) => { s['0Table'] = s['1Table']; delete s['1Table']; }), /tabel dokumen tidak ada/],
    ['no piece table', patch(base, (s) => { s.WordDocument.writeUInt32LE(0, FIB_PAIRS + 8 * PAIR.clx + 4); }), /struktur dokumen tidak dikenali/],
    ['piece table outside its stream', patch(base, (s) => { s.WordDocument.writeUInt32LE(0x7FFFFFF0, FIB_PAIRS + 8 * PAIR.clx); }), /struktur dokumen tidak dikenali/],
    ['pair table shorter than the piece table index', patch(base, (s) => { s.WordDocument.writeUInt16LE(20, FIB_LW + 4 * 22); }), /struktur dokumen tidak dikenali/],
    ok('2^31-1 characters claimed by the main text', patch(base, (s) => { s.WordDocument.writeInt32LE(0x7FFFFFFF, FIB_LW + 12); })),
    ok('2^31-1 characters claimed by the last piece', patch(base, (s) => {
      const [fc, lcb] = pairOf(s.WordDocument, PAIR.clx);
      const n = (lcb - 5 - 4) / 12;
      s['1Table'].writeUInt32LE(0x7FFFFFFF, fc + 5 + 4 * n);
      s.WordDocument.writeInt32LE(0x7FFFFFFF, FIB_LW + 12);
      s.WordDocument.writeInt32LE(0x7FFFFFFF, FIB_LW + 20);
    })),
    ok('a hundred thousand pieces over the same bytes', patch(base, (s) => {
      const n = 100000;
      const plc = Buffer.alloc(4 * (n + 1) + 8 * n);
      for (let i = 0; i <= n; i++) plc.writeUInt32LE(i * 5000, 4 * i);
      for (let i = 0; i < n; i++) plc.writeUInt32LE(0x800, 4 * (n + 1) + 8 * i + 2);
      const clx = cat(u8(2), u32(plc.length), plc);
      s.WordDocument.writeUInt32LE(s['1Table'].length, FIB_PAIRS + 8 * PAIR.clx);
      s.WordDocument.writeUInt32LE(clx.length, FIB_PAIRS + 8 * PAIR.clx + 4);
      s['1Table'] = cat(s['1Table'], clx);
    })),
    ok('65535 styles claimed in a small style sheet', patch(base, (s) => { const [fc] = pairOf(s.WordDocument, PAIR.stsh); s['1Table'].writeUInt16LE(0xFFFF, fc + 2); })),
    ok('list and override counts far beyond their bytes', patch(base, (s) => {
      const [lst] = pairOf(s.WordDocument, PAIR.lst);
      const [lfo] = pairOf(s.WordDocument, PAIR.lfo);
      s['1Table'].writeInt16LE(32767, lst);
      s['1Table'].writeUInt32LE(0xFFFFFFFF, lfo);
    })),
    ok('formatted pages beyond the stream and runs counts too large', patch(base, (s) => {
      const [fc, lcb] = pairOf(s.WordDocument, PAIR.chpx);
      for (let o = fc + 8; o < fc + lcb; o += 4) s['1Table'].writeUInt32LE(0x3FFFFF, o);
      const wd = s.WordDocument;
      for (let p = 511; p < wd.length; p += 512) wd[p] = 255;
    })),
    ok('modifier sizes beyond their blocks', patch(base, (s) => {
      const wd = s.WordDocument;
      for (let i = 0; i + 1 < wd.length; i++) if (wd.readUInt16LE(i) === 0xD608) wd.writeUInt16LE(0xFFFF, i + 2);
    })),
    ok('drawing containers nested a hundred thousand deep', patch(base, (s) => {
      let inner = Buffer.alloc(0);
      const head = [];
      for (let k = 0; k < 100000; k++) head.push(cat(u16(0xF), u16(0xF003), u32(0x7FFFFFFF)));
      inner = cat(u8(0), u16(0xF), u16(0xF002), u32(0x7FFFFFFF), head);
      s.WordDocument.writeUInt32LE(s['1Table'].length, FIB_PAIRS + 8 * PAIR.dgg);
      s.WordDocument.writeUInt32LE(inner.length, FIB_PAIRS + 8 * PAIR.dgg + 4);
      s['1Table'] = cat(s['1Table'], inner);
    })),
    ok('picture sizes beyond the data and a bitmap of 30000 × 30000 pixels', patch(base, (s) => {
      s.Data.writeUInt32LE(0xFFFFFFFF, 8);
      const big = cat(u32(40), i32(30000), i32(30000), u16(1), u16(24), u32(0), u32(0), i32(0), i32(0), u32(0), u32(0), Buffer.alloc(1024));
      s.Data = cat(s.Data, picf(dibBlip(big)));
    })),
    ok('five megabytes of text whose formatting changes every few characters', (() => {
      const n = 1400000;
      const chars = [];
      for (let i = 0; i < 200000; i++) chars.push({ from: i * 7, to: i * 7 + 4, props: i % 2 ? S.bold() : S.rgb(i & 255, 3, 4) });
      return buildDoc({ pieces: [{ text: 'ab'.repeat(n / 2 - 1) + 'c\r', w: 1 }], paras: [{ end: n }], chars });
    })()),
    ok('two hundred thousand fields opened', patch(base, (s) => {
      const wd = s.WordDocument;
      for (let o = 0x800; o + 1 < wd.length && o < 0x800 + 400000; o += 2) if (wd.readUInt16LE(o) === 0x20) wd.writeUInt16LE(0x13, o);
    })),
  ];
  for (const [name, bytes, want] of cases) {
    const r = await read(page, bytes);
    assert.ok(r.ms < BOUND(), `${name} took ${r.ms} ms (load ${loadavg()[0]})`);
    if (want) assert.match(r.error || '', want, name);
    else assert.equal(r.error, undefined, name + ': ' + r.error);
    const heap = await page.evaluate(() => (performance.memory ? performance.memory.usedJSHeapSize : 0));
    assert.ok(heap < 400 * 1048576, `${name}: heap ${heap}`);
  }
  // Through the open button: the refusal names the file, and Word 95 says why.
  await openThrough(page, 'lama.doc', cases.find((c) => c[0] === 'Word 95')[1]);
  await page.waitForFunction(() => /Berkas tidak bisa dibuka: lama\.doc \(dokumen Word 6\.0\/95/.test(document.getElementById('toast').textContent));
  await openThrough(page, 'klaim.doc', cases.find((c) => c[0] === '2^31-1 characters claimed by the last piece')[1]);
  await page.waitForFunction(() => /Dibuka: klaim\.doc/.test(document.getElementById('toast').textContent));
  assert.deepEqual(page.errors.map(String), []);
});

test('mutated files each end within 3 s, as a document or a clear error', async () => {
  const page = await openPage(browser, server.url);
  const base = rich();
  let seed = 11;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  let docs = 0;
  for (let k = 0; k < 80; k++) {
    let m;
    if (k % 3 === 0) {
      m = Buffer.from(base);
      for (let j = 0; j < 1 + rnd(16); j++) m[rnd(m.length)] = rnd(256);
    } else {
      // Flipped bytes inside the streams, wrapped again, so they reach the reader's own structures.
      m = patch(base, (s) => {
        const names = Object.keys(s);
        for (let j = 0; j < 1 + rnd(24); j++) {
          const b = s[names[rnd(names.length)]];
          if (b.length) b[rnd(b.length)] = rnd(2) ? rnd(256) : 255;
        }
      });
    }
    const r = await read(page, k % 7 === 0 ? m.subarray(0, rnd(m.length)) : m);
    assert.ok(r.ms < BOUND(), `mutant ${k} took ${r.ms} ms (load ${loadavg()[0]})`);
    if (r.error === undefined) docs++;
    else assert.ok(r.error.length > 0);
  }
  assert.ok(docs > 20, 'mutants still read as documents: ' + docs);
  assert.deepEqual(page.errors.map(String), []);
});

// Pictures: a PNG in the line, a JPEG floating at the left of a paragraph; a WordArt watermark in
// the header and a footer holding only the page number.
const GAMBAR = (png, jpeg) => `${FODT_HEAD}
 <office:automatic-styles>
  <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="210mm" fo:page-height="297mm" fo:margin-top="20mm" fo:margin-bottom="20mm" fo:margin-left="20mm" fo:margin-right="20mm"/><style:header-style/><style:footer-style/></style:page-layout>
  <style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="solid" draw:fill-color="#c0c0c0" draw:opacity="50%" style:wrap="run-through" style:run-through="background" style:vertical-pos="center" style:vertical-rel="page" style:horizontal-pos="center" style:horizontal-rel="page"/></style:style>
  <style:style style:name="fr1" style:family="graphic"><style:graphic-properties style:wrap="right" style:horizontal-pos="left" style:horizontal-rel="paragraph" style:vertical-pos="top" style:vertical-rel="paragraph"/></style:style>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="pm1">
   <style:header><text:p>Kop<draw:custom-shape text:anchor-type="char" draw:z-index="0" draw:name="PowerPlusWaterMarkObject1" draw:style-name="gr1" svg:width="160mm" svg:height="40mm" draw:transform="rotate (0.785398163397448) translate (25mm 200mm)"><text:p>R&amp;D RAHASIA</text:p><draw:enhanced-geometry svg:viewBox="0 0 21600 21600" draw:text-areas="0 0 21600 21600" draw:text-path="true" draw:text-path-mode="shape" draw:text-path-scale="shape" draw:type="fontwork-plain-text" draw:enhanced-path="M 0 0 L 21600 0 N M 0 21600 L 21600 21600 N"/></draw:custom-shape></text:p></style:header>
   <style:footer><text:p><text:page-number text:select-page="current">1</text:page-number></text:p></style:footer>
  </style:master-page>
 </office:master-styles>
 <office:body><office:text>
  <text:p>Gambar sebaris <draw:frame draw:name="g1" text:anchor-type="as-char" svg:width="40mm" svg:height="20mm"><draw:image><office:binary-data>${png}</office:binary-data></draw:image></draw:frame> selesai.</text:p>
  <text:p><draw:frame draw:name="g2" draw:style-name="fr1" text:anchor-type="paragraph" svg:width="30mm" svg:height="30mm"><draw:image><office:binary-data>${jpeg}</office:binary-data></draw:image></draw:frame>Gambar mengapung di kiri paragraf ini.</text:p>
 </office:text></office:body>
</office:document>`;

async function openedText(page, name) {
  await page.waitForFunction((n) => document.getElementById('toast').textContent.includes('Dibuka: ' + n), name);
  return page.evaluate(() => ({ text: document.getElementById('page').innerText, html: document.getElementById('page').innerHTML, ps: S.doc.ps, focus: document.activeElement && document.activeElement.id }));
}

test('documents saved by LibreOffice Writer as Word 97 open through the open button', { skip: SOFFICE ? false : 'LibreOffice (soffice) is not installed' }, async () => {
  const page = await openPage(browser, server.url);
  // Styles, list, merged cells, colours, header, footer, F4 landscape.
  const src = join(dir, 'laporan.fodt');
  writeFileSync(src, LAPORAN);
  const doc = soffice(dir, src, 'doc:MS Word 97', 'doc');
  const loText = readFileSync(soffice(dir, doc, 'txt:Text (encoded):UTF8', 'txt'), 'utf8').replace(/^\uFEFF/, '');
  await openThrough(page, 'laporan.doc', readFileSync(doc));
  let got = await openedText(page, 'laporan.doc');
  sameText(loText, got.text);
  assert.match(got.html, /<h1[^>]*>(<b>)?Ringkasan(<\/b>)?<\/h1>/);
  assert.match(got.html, /<ol start="5"[^>]*><li[^>]*>lima<\/li><li[^>]*>enam<\/li><\/ol>/);
  assert.match(got.html, /colspan="2"[^>]*>(<p[^>]*>)?gabung/);
  assert.match(got.html, /rowspan="2"[^>]*>(<p[^>]*>)?tegak/);
  assert.match(got.html, /background-color:\s*(#ffcc00|rgb\(255, 204, 0\))[^>]*>(<p[^>]*>)?c</);
  assert.match(got.html, /color:\s*(#c00000|rgb\(192, 0, 0\))/);
  assert.deepEqual([got.ps.sz, got.ps.or, got.ps.hdr, got.ps.pn, got.ps.ml, got.ps.mr], ['F4', 'l', 'Laporan Tahunan', 'fr', 25, 25]);

  // Pictures and decorations: the pictures are made in the page (PNG and JPEG).
  const pics = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 60;
    c.height = 30;
    const g = c.getContext('2d');
    g.fillStyle = '#1e64c8';
    g.fillRect(0, 0, 60, 30);
    return [c.toDataURL('image/png').split(',')[1], c.toDataURL('image/jpeg').split(',')[1]];
  });
  const src2 = join(dir, 'gambar.fodt');
  writeFileSync(src2, GAMBAR(...pics));
  const doc2 = soffice(dir, src2, 'doc:MS Word 97', 'doc');
  await openThrough(page, 'gambar.doc', readFileSync(doc2));
  got = await openedText(page, 'gambar.doc');
  const imgs = got.html.match(/<img [^>]*>/g) || [];
  assert.equal(imgs.length, 2, got.html.slice(0, 2000));
  assert.match(imgs[0], /src="data:image\/(png|jpeg);base64,/);
  assert.match(imgs[1], /class="fl"/);
  assert.match(got.text, /Gambar sebaris\s+selesai\.\s+Gambar mengapung/);
  assert.equal(got.ps.deco.length, 1);
  assert.match(got.ps.deco[0].src, /^data:image\/png;base64,/);
  assert.deepEqual([got.ps.ftr, got.ps.pn, got.ps.hdr], ['', 'fc', 'Kop']);

  // A list written by this editor to start at 5, saved again by LibreOffice as Word 97, reopens at 5.
  // (LibreOffice's Word 97 file puts the second item into a list of its own, and numbers it 1 in
  // its own text: the page shows the same numbers.)
  const ours = await page.evaluate(async () => {
    docLoadHTML('<p>awal</p><ol start="5"><li>lima</li><li>enam</li></ol>');
    const u = new Uint8Array(await (await buildDocx()).arrayBuffer());
    let s = '';
    for (const c of u) s += String.fromCharCode(c);
    return btoa(s);
  });
  writeFileSync(join(dir, 'ulang.docx'), Buffer.from(ours, 'base64'));
  const doc3 = soffice(dir, join(dir, 'ulang.docx'), 'doc:MS Word 97', 'doc');
  await openThrough(page, 'ulang.doc', readFileSync(doc3));
  got = await openedText(page, 'ulang.doc');
  const loList = readFileSync(soffice(dir, doc3, 'txt:Text (encoded):UTF8', 'txt'), 'utf8');
  assert.match(loList, /5\. lima\s+1\. enam/);
  assert.match(got.html, /<ol start="5"[^>]*><li[^>]*>lima<\/li><\/ol><ol[^>]*><li[^>]*>enam<\/li><\/ol>/);
  // Typing goes on in the opened document.
  await page.click('#page p');
  await page.keyboard.press('End');
  await page.keyboard.type(' lagi');
  assert.match(await page.evaluate(() => document.getElementById('page').innerText), /awal lagi/);
  assert.deepEqual(page.errors.map(String), []);
});

test('a refused file says why: an old Word file and a file that is no Word document', async () => {
  const page = await openPage(browser, server.url);
  const w95 = patch(rich(), (s) => { s.WordDocument.writeUInt16LE(0xA5DC, 0); s.WordDocument.writeUInt16LE(0x68, 2); });
  for (const [name, bytes, why] of [['surat lama.doc', w95, 'dokumen Word 6.0/95 belum bisa dibuka'],
    ['catatan.doc', Buffer.from('{\\rtf1\\ansi Halo}' + ' '.repeat(2000)), 'bukan dokumen Word 97–2003']]) {
    await openThrough(page, name, bytes);
    await page.waitForFunction((n) => document.getElementById('toast').textContent.includes(n), name);
    assert.equal(await page.evaluate(() => document.getElementById('toast').textContent), 'Berkas tidak bisa dibuka: ' + name + ' (' + why + ')');
  }
  assert.deepEqual(page.errors.map(String), []);
});
