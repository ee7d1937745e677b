// The .pptx reader in Chromium: decks made by LibreOffice Impress, and hand-made hostile packages
// (DTD, zip bombs, a size of 0, external pictures, charts) opened through the page's opener.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import { openPage, useBrowser } from './harness.mjs';
import { DECKS, impressFixtures, handZip, openBytes } from './pptx-fixtures.mjs';
import { loProfile } from '../fixtures/office-profile.mjs';

let server, browser, page, dir, fx;
let hits = 0, outside;
useBrowser(async (srv, b) => {
  server = srv;
  browser = b;
  page = await openPage(browser, server.url);
});
before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'dovira-pptx-read-'));
  fx = impressFixtures(dir, DECKS);
  outside = createServer((req, res) => { hits++; res.end(); });
  await new Promise((ok) => outside.listen(0, '127.0.0.1', ok));
});
after(async () => {
  await new Promise((ok) => outside.close(ok));
  if (dir && !process.env.DOVIRA_KEEP) rmSync(dir, { recursive: true, force: true });
});

const near = (a, b, tol, what) => assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} is not ${b} ± ${tol}`);
const textOf = (html) => String(html || '').replace(/<[^>]*>/g, '');

async function variant(bytes, edit) {
  const zip = await JSZip.loadAsync(bytes);
  await edit(zip);
  return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' });
}
const editPart = async (zip, name, f) => zip.file(name, f(await zip.file(name).async('string')));

test('a 16:9 Impress deck: text, shapes, groups, lines, tables, pictures, notes, hidden slides, transitions', async () => {
  const r = await openBytes(page, 'Contoh Lebar.pptx', fx.wide);
  assert.equal(r.r, 'deck');
  assert.match(r.toast, /^3 slide dibuka$/);
  const d = r.deck;
  assert.equal(d.title, 'Contoh Lebar');
  assert.equal(d.slides.length, 3);
  const [s1, s2, s3] = d.slides;
  const cm = (v) => v / 28 * 960;

  assert.equal(s1.tr, 'fade');
  assert.equal(s1.bg, '#ffffcc');
  assert.equal(s1.notes, 'Catatan satu');
  assert.ok(!s1.hid);
  const title = s1.els.find((e) => textOf(e.html) === 'Judul Satu');
  assert.ok(title, 'title text: ' + JSON.stringify(s1.els.map((e) => e.html)));
  near(title.x, cm(2), 1, 'title x');
  near(title.y, cm(1), 1, 'title y');
  near(title.w, cm(24), 1, 'title w');

  const ell = s1.els.find((e) => e.t === 'shape' && textOf(e.html) === 'Elips merah');
  assert.ok(ell, 'ellipse');
  assert.equal(ell.shape, 'ellipse');
  assert.equal(ell.fill, '#ff0000');
  near(ell.x, cm(2), 1, 'ellipse x');
  near(ell.y, cm(5), 1, 'ellipse y');
  near(ell.w, cm(6), 1, 'ellipse w');

  const blues = s1.els.filter((e) => e.t === 'shape' && e.fill === '#0000ff');
  assert.equal(blues.length, 2, 'both shapes of the group');
  near(blues[0].x, cm(10), 1, 'first grouped x');
  near(blues[1].x, cm(14), 1, 'second grouped x');
  near(blues[1].y, cm(7), 1, 'second grouped y');
  assert.equal(blues[0].ln, '#00ff00');

  const line = s1.els.find((e) => e.t === 'line');
  assert.ok(line, 'line');
  near(line.x, cm(2), 1, 'line x');
  near(line.w, cm(8), 1, 'line w');
  near(line.h, cm(2), 1, 'line h');
  assert.equal(line.ln, '#333399');
  assert.equal(line.ae, 1);
  assert.equal(line.ld, 'dash');

  const tbl = s1.els.find((e) => e.t === 'tbl');
  assert.ok(tbl, 'table');
  assert.deepEqual(tbl.cells, [['Kepala', 'a &amp;lt; b'], ['x &lt; y', 'dua']]);
  assert.equal(tbl.hdr, 1);

  assert.equal(s2.hid, 1);
  assert.equal(textOf(s2.els[0].html), 'Tersembunyi');

  const img = s3.els.find((e) => e.t === 'img');
  assert.ok(img, 'picture');
  assert.match(img.src, /^data:image\/png;base64,/);
  near(img.x, cm(4), 1, 'picture x');
  near(img.w, cm(8), 1, 'picture w');
  assert.deepEqual(page.errors, []);
});

test('a 4:3 deck is scaled to the height and centred with 120 px bands', async () => {
  const r = await openBytes(page, 'empat.pptx', fx.four);
  assert.equal(r.r, 'deck');
  const full = r.deck.slides[0].els.find((e) => e.t === 'shape');
  assert.ok(full);
  near(full.x, 120, 1, 'x');
  near(full.y, 0, 1, 'y');
  near(full.w, 720, 1, 'w');
  near(full.h, 540, 1, 'h');
});

// In the page: the size of a picture and the colours at the given points of it (0-1 of the size).
const pixels = (src, points) => page.evaluate(([src, points]) => new Promise((ok) => {
  const img = new Image();
  img.onload = () => {
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    ok({ w: c.width, h: c.height, at: points.map(([x, y]) => Array.from(g.getImageData(Math.floor(x * (c.width - 1)), Math.floor(y * (c.height - 1)), 1, 1).data.slice(0, 3))) });
  };
  img.onerror = () => ok(null);
  img.src = src;
}), [src, points]);
const RED = [255, 0, 0], BLUE = [0, 0, 255];
const close = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 40);

test('cropped pictures from Impress: a centred cover crop stays the whole picture with cover; another crop is cut out', async () => {
  const r = await openBytes(page, 'potong.pptx', fx.crop);
  assert.equal(r.r, 'deck');
  const [cut, cover] = r.deck.slides[0].els.filter((e) => e.t === 'img');
  const cm = (v) => v / 28 * 960;
  for (const [e, x] of [[cut, 2], [cover, 14]]) {
    near(e.x, cm(x), 1, 'x');
    near(e.y, cm(2), 1, 'y');
    near(e.w, cm(9), 1, 'w');
    near(e.h, cm(6), 1, 'h');
  }
  assert.equal(cover.fit, 'cover');
  const whole = await pixels(cover.src, [[0, 0.5], [1, 0.5]]);
  assert.deepEqual([whole.w, whole.h], [200, 100], 'the cover picture keeps all its pixels');
  assert.ok(close(whole.at[0], RED) && close(whole.at[1], BLUE), JSON.stringify(whole.at));

  assert.equal(cut.fit, 'fill');
  const part = await pixels(cut.src, [[0, 0], [0, 1], [0.5, 0.5], [1, 1]]);
  assert.deepEqual([part.w, part.h], [150, 100], 'the red quarter is cut off');
  for (const c of part.at) assert.ok(close(c, BLUE), JSON.stringify(part.at));
  assert.deepEqual(page.errors, []);
});

// A package of n slides that all name one slide part, with one table of rows × cols.
async function bigDeck(n, rows, cols) {
  const z = new JSZip();
  const P = 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' +
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
  const ids = Array.from({ length: n }, (_, i) => `<p:sldId id="${256 + i}" r:id="rId${i + 1}"/>`).join('');
  z.file('ppt/presentation.xml', `<p:presentation ${P}><p:sldIdLst>${ids}</p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/></p:presentation>`);
  z.file('ppt/_rels/presentation.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    Array.from({ length: n }, (_, i) => `<Relationship Id="rId${i + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide1.xml"/>`).join('') +
    '</Relationships>');
  const tr = Array.from({ length: rows }, (_, r) => '<a:tr h="100000">' + Array.from({ length: cols }, (_, c) =>
    `<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>${r}.${c}</a:t></a:r></a:p></a:txBody></a:tc>`).join('') + '</a:tr>').join('');
  z.file('ppt/slides/slide1.xml', `<p:sld ${P}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>` +
    '<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="2" name="t"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>' +
    '<p:xfrm><a:off x="0" y="0"/><a:ext cx="6000000" cy="3000000"/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">' +
    `<a:tbl><a:tblGrid/>${tr}</a:tbl></a:graphicData></a:graphic></p:graphicFrame></p:spTree></p:cSld></p:sld>`);
  return z.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' });
}

// Decks beyond the load limits open cut, and the message says what was cut.
const LIMITS = [
  { name: '500 slides open whole', n: 500, rows: 2, cols: 2, slides: 500, toast: /^500 slide dibuka$/ },
  { name: 'slide 501 on is cut and said', n: 620, rows: 2, cols: 2, slides: 500, toast: /^500 slide dibuka \(dibatasi 500 dari 620 slide\)$/ },
  { name: 'a table of 50 × 20 opens whole', n: 1, rows: 50, cols: 20, slides: 1, cells: [50, 20], toast: /^1 slide dibuka$/ },
  { name: 'row 51 and column 21 on are cut and said', n: 2, rows: 60, cols: 25, slides: 2, cells: [50, 20],
    toast: /^2 slide dibuka · 2 tabel dibatasi 50 baris × 20 kolom$/ },
];
for (const c of LIMITS) {
  test('limits: ' + c.name, async () => {
    const r = await openBytes(page, 'besar.pptx', await bigDeck(c.n, c.rows, c.cols));
    assert.equal(r.r, 'deck');
    assert.equal(r.deck.slides.length, c.slides);
    assert.match(r.toast, c.toast);
    if (c.cells) {
      const t = r.deck.slides[0].els.find((e) => e.t === 'tbl');
      assert.deepEqual([t.cells.length, t.cells[0].length], c.cells);
      assert.equal(t.cells[c.cells[0] - 1][c.cells[1] - 1], `${c.cells[0] - 1}.${c.cells[1] - 1}`);
    }
  });
}

const BOMB_DTD = '<?xml version="1.0"?><!DOCTYPE p [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">' +
  '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">' +
  '<!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;"><!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;"><!ENTITY h "&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;">]>' +
  '<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:sldSz cx="&h;" cy="1"/></p:presentation>';

// Each case: a package made from the 16:9 deck, and what opening it must do.
const CASES = [
  { name: 'a slide size of 0 gives the default size', make: (b) => variant(b, (z) => editPart(z, 'ppt/presentation.xml',
    (x) => x.replace(/<p:sldSz[^>]*\/>/, '<p:sldSz cx="0" cy="0"/>'))),
  check: (r) => {
    assert.equal(r.r, 'deck');
    for (const e of r.deck.slides[0].els) assert.ok(Number.isFinite(e.x) && Math.abs(e.x) < 2000 && e.w < 2000, JSON.stringify(e));
  } },
  { name: 'no slide size gives the default size', make: (b) => variant(b, (z) => editPart(z, 'ppt/presentation.xml',
    (x) => x.replace(/<p:sldSz[^>]*\/>/, ''))),
  check: (r) => assert.equal(r.r, 'deck') },
  { name: 'a part with a DTD is refused before parsing', make: (b) => variant(b, (z) => z.file('ppt/presentation.xml', BOMB_DTD)),
    refused: true },
  { name: 'a DTD in a slide is refused as well', make: (b) => variant(b, (z) => editPart(z, 'ppt/slides/slide1.xml',
    (x) => x.replace('?>', '?><!DOCTYPE x [<!ENTITY a "b">]>'))), refused: true },
  { name: 'a part declaring 400 MB is refused from the directory', make: () => handZip([
    { name: '[Content_Types].xml', data: Buffer.from('<Types/>') },
    { name: 'ppt/media/big.png', data: Buffer.alloc(1000), size: 400 * 1048576 }]), refused: true },
  { name: 'a part that inflates past its declared size is stopped while inflating', make: () => handZip([
    { name: 'ppt/presentation.xml', data: Buffer.alloc(300 * 1048576, 32), size: 1000 }]), refused: true },
  { name: 'a package without slides is refused', make: () => handZip([
    { name: 'ppt/presentation.xml', data: Buffer.from('<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"/>') }]),
  refused: true },
  { name: 'not a zip at all is refused', make: () => Buffer.from('PK\x03\x04 broken'), refused: true },
  { name: 'an external picture is never fetched and is counted', make: (b) => variant(b, async (z) => {
    const rels = Object.keys(z.files).find((n) => /slides\/_rels\/slide3\.xml\.rels$/.test(n));
    await editPart(z, rels, (x) => x.replace(/Target="[^"]*\.png"/, `Target="http://127.0.0.1:${outside.address().port}/x.png" TargetMode="External"`));
  }),
  check: (r) => {
    assert.equal(r.r, 'deck');
    assert.equal(hits, 0, 'nothing was fetched');
    assert.ok(!r.deck.slides[2].els.some((e) => e.t === 'img'));
    assert.match(r.toast, /^3 slide dibuka · 1 objek \(grafik\/SmartArt\/gambar EMF\) tidak bisa ditampilkan$/);
  } },
  { name: 'a chart frame becomes a dashed placeholder and is counted', make: (b) => variant(b, (z) => editPart(z, 'ppt/slides/slide3.xml',
    (x) => x.replace('</p:spTree>', '<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="99" name="Bagan"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>' +
      '<p:xfrm><a:off x="914400" y="914400"/><a:ext cx="914400" cy="914400"/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">' +
      '<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId99"/></a:graphicData></a:graphic></p:graphicFrame></p:spTree>'))),
  check: (r) => {
    assert.equal(r.r, 'deck');
    const ph = r.deck.slides[2].els.find((e) => e.ld === 'dash' && e.t === 'shape');
    assert.ok(ph, 'placeholder');
    assert.equal(textOf(ph.html), '(Grafik/objek ini tidak bisa ditampilkan)');
    assert.equal(ph.ln, '#999999');
    assert.match(r.toast, / · 1 objek /);
  } },
  { name: 'theme colours with modifiers in order; bg1 through lt1', make: (b) => variant(b, async (z) => {
    await editPart(z, 'ppt/theme/theme1.xml', (x) => x.replace(/<a:accent1>[\s\S]*?<\/a:accent1>/, '<a:accent1><a:srgbClr val="4472C4"/></a:accent1>')
      .replace(/<a:lt1>[\s\S]*?<\/a:lt1>/, '<a:lt1><a:srgbClr val="FAFAF0"/></a:lt1>'));
    await editPart(z, 'ppt/slides/slide1.xml', (x) => x.replace(/<a:srgbClr val="FF0000"\s*\/>/i, '<a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr>')
      .replace(/<a:srgbClr val="FFFFCC"\s*\/>/i, '<a:schemeClr val="bg1"/>'));
  }),
  check: (r) => {
    const s = r.deck.slides[0];
    assert.equal(s.bg, '#fafaf0');
    // 4472C4 is hsl(218°, 52%, 52%); 75 % of the lightness is 39 %.
    assert.ok(s.els.some((e) => e.fill === '#2f5597'), JSON.stringify(s.els.map((e) => e.fill)));
  } },
  { name: 'a placeholder without a box takes its layout\'s box and anchor', make: (b) => variant(b, (z) => editPart(z, 'ppt/slides/slide1.xml',
    (x) => x.replace('</p:spTree>', '<p:sp><p:nvSpPr><p:cNvPr id="90" name="t"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr>' +
      '<p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang="id-ID"/><a:t>Dari tata letak</a:t></a:r></a:p></p:txBody></p:sp></p:spTree>'))),
  check: async (r) => {
    const t = r.deck.slides[0].els.find((e) => textOf(e.html) === 'Dari tata letak');
    assert.ok(t);
    const lay = await layoutTitle();
    near(t.x, lay.x, 1, 'x');
    near(t.y, lay.y, 1, 'y');
    near(t.w, lay.w, 1, 'w');
    assert.equal(t.va, 'middle');
  } },
  { name: 'the main size is the most frequent run size; other sizes stay as styled runs', make: (b) => variant(b, (z) => editPart(z, 'ppt/slides/slide3.xml',
    (x) => x.replace('</p:spTree>', '<p:sp><p:nvSpPr><p:cNvPr id="91" name="s"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>' +
      '<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="2000000" cy="1000000"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:p>' +
      '<a:r><a:rPr sz="2400"/><a:t>besar </a:t></a:r><a:r><a:rPr sz="1800"/><a:t>kecil </a:t></a:r><a:r><a:rPr sz="2400"/><a:t>besar</a:t></a:r>' +
      '</a:p></p:txBody></p:sp></p:spTree>'))),
  check: (r) => {
    const t = r.deck.slides[2].els.find((e) => textOf(e.html) === 'besar kecil besar');
    assert.ok(t);
    const px = (pt) => Math.round(pt * 12700 * 960 / 10080000 * 100) / 100;
    assert.equal(t.fs, px(24));
    assert.match(t.html, new RegExp(`<span style="font-size: ?${px(18)}px;?">kecil </span>`));
    assert.equal((t.html.match(/<span/g) || []).length, 1, t.html);
  } },
];

// The title placeholder box of the layout slide 1 uses, in stage units.
async function layoutTitle() {
  const zip = await JSZip.loadAsync(fx.wide);
  const rels = await zip.file('ppt/slides/_rels/slide1.xml.rels').async('string');
  const lay = /Target="\.\.\/slideLayouts\/([^"]+)"/.exec(rels)[1];
  const x = await zip.file('ppt/slideLayouts/' + lay).async('string');
  const m = /<p:ph type="title"\/>[\s\S]*?<a:off x="(\d+)" y="(\d+)"\/><a:ext cx="(\d+)"/.exec(x);
  const k = 960 / 10080000;
  return { x: +m[1] * k, y: +m[2] * k, w: +m[3] * k };
}

for (const c of CASES) {
  test(c.name, async () => {
    const bytes = await c.make(fx.wide);
    const name = 'kasus.pptx';
    const r = await openBytes(page, name, bytes);
    if (c.refused) {
      if (process.env.DOVIRA_VERBOSE) console.log(c.name, Math.round(r.ms), 'ms');
      assert.equal(r.r, null);
      assert.equal(r.opened, false, 'the deck shown stays');
      assert.ok(r.toast.startsWith('Berkas tidak bisa dibuka: ' + name), r.toast);
      assert.ok(r.ms < 5000, 'refused in ' + r.ms + ' ms');
    } else {
      await c.check(r);
    }
  });
}

test('a presentation that lists no slide opens as an empty deck with a message, as LibreOffice opens it', async () => {
  const bytes = await variant(fx.four, (zip) => editPart(zip, 'ppt/presentation.xml', (x) => x.replace(/<p:sldIdLst>[\s\S]*?<\/p:sldIdLst>/, '')));
  const file = join(dir, 'kosong.pptx');
  writeFileSync(file, bytes);
  const out = join(dir, 'kosong-lo');
  execFileSync('soffice', [loProfile(join(dir, 'profile-kosong')), '--headless', '--norestore',
    '--convert-to', 'fodp', '--outdir', out, file], { stdio: 'pipe', timeout: 900000 });
  const loPages = (readFileSync(join(out, 'kosong.fodp'), 'utf8').match(/<draw:page /g) || []).length;
  const got = await openBytes(page, 'kosong.pptx', bytes);
  assert.equal(got.r, 'deck');
  assert.equal(got.deck.slides.length, loPages);
  assert.deepEqual(got.deck.slides[0].els, []);
  assert.equal(got.toast, 'Presentasi ini tidak berisi slide; dibuka dengan satu slide kosong');
  assert.deepEqual(page.errors.map(String), []);
});
