// The .pptx writer in Chromium: the package is checked by xmllint, read back by LibreOffice Impress
// headless (every text in its PDF) and by our own reader (the deck we wrote).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import JSZip from 'jszip';
import { openPage, useBrowser } from './harness.mjs';
import { openDeck, menuPick } from './slides-helpers.mjs';
import { PNG_B64, pngOf, openBytes } from './pptx-fixtures.mjs';
import { loProfile } from '../fixtures/office-profile.mjs';

let server, browser, dir;
useBrowser((srv, b) => { server = srv; browser = b; });
before(() => { dir = mkdtempSync(join(tmpdir(), 'dovira-pptx-write-')); });
after(() => { if (dir && !process.env.DOVIRA_KEEP) rmSync(dir, { recursive: true, force: true }); });

const PNG = 'data:image/png;base64,' + PNG_B64;
// 30 × 60 pixels, upright: cover sizing into a wide box cuts its top and bottom.
const TALL = 'data:image/png;base64,' + pngOf(30, 60, (x, y) => [y * 4, 100, 200]);
const el = (t, x, y, w, h, more = {}) => ({ t, x, y, w, h, ...more });

// A deck with the hard cases: a form feed in text, font names the library would not escape, table
// text with entities typed by the user, entrances out of order, a hidden slide, pictures.
const DECK = {
  title: 'Uji Tulis',
  theme: 7,
  slides: [
    { bg: '#ffffff', tr: 'zoom', notes: 'Catatan pertama', els: [
      el('text', 40, 30, 600, 80, { html: 'Judul Bersih', fs: 40, b: 1 }),
      el('text', 40, 130, 400, 60, { html: 'Halo dunia', fs: 24, ff: 'Tom & Jerry', an: { t: 'fade', o: 2 } }),
      el('shape', 500, 130, 200, 100, { shape: 'ellipse', fill: '#3366cc', op: 0.4, html: 'Elips <b>tebal</b>', fs: 20,
        ff: 'A & B', an: { t: 'flyL', o: 1 } }),
      el('tbl', 40, 260, 480, 120, { cells: [['Kepala', 'Nilai'], ['&amp;lt;', '&lt;b&gt; x&nbsp;y &#38; z']], fs: 18 }),
      el('line', 600, 300, -100, 80, { ln: '#aa0000', lw: 3, ae: 1, ld: 'dash' }),
    ] },
    { bg: '#f0f0f0', hid: 1, notes: '', tr: 'push', els: [
      el('text', 60, 60, 500, 60, { html: 'Slide tersembunyi', fs: 28 }),
      el('img', 100, 150, 300, 300, { src: PNG, fit: 'cover' }),
      el('img', 500, 150, 300, 300, { src: PNG }),
      el('img', 420, 20, 400, 100, { src: TALL, fit: 'cover' }),
    ] },
  ],
};

async function build(page) {
  const b64 = await page.evaluate(async () => {
    const blob = await buildPptx();
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { type: blob.type, data: btoa(s) };
  });
  return { type: b64.type, bytes: Buffer.from(b64.data, 'base64') };
}

test('a deck written as .pptx reads back in LibreOffice and in our reader', async () => {
  const page = await openPage(browser, server.url);
  try {
    await openDeck(page, DECK);
    // Characters a user can paste but XML cannot carry reach the writer untouched by the load rules.
    await page.evaluate(() => {
      S.deck.slides[0].els[0].html = 'Judul\u000c Bersih\u0001';
      S.deck.slides[0].notes = 'Catatan\u000b pertama';
    });
    const out = await build(page);
    assert.equal(out.type, 'application/vnd.openxmlformats-officedocument.presentationml.presentation');
    const file = join(dir, 'uji.pptx');
    writeFileSync(file, out.bytes);

    // The package passes a zip checker (sizes and CRCs); pictures are stored, the parts deflated.
    assert.match(execFileSync('unzip', ['-tq', file], { encoding: 'utf8' }), /No errors detected/);
    const methods = execFileSync('unzip', ['-v', file], { encoding: 'utf8' });
    assert.match(methods, /Stored .* ppt\/media\/image-[\d-]+\.png/);
    assert.match(methods, /Defl:N .* ppt\/slides\/slide1\.xml/);

    // Every XML part is well formed and free of characters XML forbids.
    const zip = await JSZip.loadAsync(out.bytes);
    const names = Object.keys(zip.files).filter((n) => /\.(xml|rels)$/.test(n));
    const parts = {};
    for (const n of names) {
      parts[n] = await zip.file(n).async('string');
      const p = join(dir, 'parts', n);
      mkdirSync(dirname(p), { recursive: true });
      writeFileSync(p, parts[n]);
      assert.doesNotMatch(parts[n], /[\u0000-\u0008\u000B\u000C\u000E-\u001F]/, n);
    }
    execFileSync('xmllint', ['--noout', ...names.map((n) => join(dir, 'parts', n))], { stdio: 'pipe' });

    const s1 = parts['ppt/slides/slide1.xml'];
    assert.doesNotMatch(s1, /typeface="[^"]*&[^"]*"/, 'no font name with an ampersand');
    const ids = [...s1.matchAll(/<p:cNvPr id="(\d+)"/g)].map((m) => +m[1]);
    assert.deepEqual(ids, ids.map((_, i) => i + 1), 'shapes numbered in order');
    assert.match(s1, /<\/p:clrMapOvr><p:transition spd="med"><p:zoom\/><\/p:transition><p:timing>/);
    const spid = (name) => new RegExp(`<p:cNvPr id="(\\d+)" name="${name}"`).exec(s1)[1];
    const order = [...s1.matchAll(/presetID="(\d+)" presetClass="entr" presetSubtype="(\d+)"[\s\S]*?<p:spTgt spid="(\d+)"/g)]
      .map((m) => [m[1], m[2], m[3]]);
    assert.deepEqual(order, [['2', '8', spid('dvr_2')], ['10', '0', spid('dvr_1')]], 'order 1 (fly from the left) first');
    assert.match(s1, /<a:alpha val="40000"\/>/, 'opacity 0.4 is transparency 60');
    const s2 = parts['ppt/slides/slide2.xml'];
    assert.match(s2, /<p:sld[^>]* show="0"/);
    assert.match(s2, /<p:push dir="l"\/>/);
    assert.equal((s2.match(/<a:srcRect /g) || []).length, 2, 'the cover pictures are cropped');

    // LibreOffice: every text of every slide survives into its PDF.
    const outDir = join(dir, 'lo');
    execFileSync('soffice', [loProfile(join(dir, 'profile')), '--headless', '--norestore',
      '--convert-to', 'pdf', '--outdir', outDir, file], { stdio: 'pipe', timeout: 900000 });
    const pdf = execFileSync('pdftotext', [join(outDir, 'uji.pdf'), '-'], { encoding: 'utf8' });
    for (const t of ['Judul Bersih', 'Halo dunia', 'Elips tebal', 'Kepala', 'Nilai', '&lt;', '<b> x y & z']) {
      assert.ok(pdf.includes(t), `"${t}" in the PDF:\n${pdf}`);
    }

    // Our own reader: the deck we wrote.
    const r = await openBytes(page, 'uji.pptx', out.bytes);
    assert.equal(r.r, 'deck');
    const [a, b] = r.deck.slides;
    assert.equal(a.tr, 'zoom');
    assert.equal(b.tr, 'push');
    assert.equal(b.hid, 1);
    assert.equal(a.notes, 'Catatan pertama');
    const src = DECK.slides[0].els;
    for (let k = 0; k < 4; k++) {
      const w = a.els[k], o = src[k];
      for (const f of ['x', 'y', 'w', 'h']) assert.ok(Math.abs(w[f] - o[f]) <= 1, `element ${k} ${f}: ${w[f]} vs ${o[f]}`);
    }
    assert.equal(a.els[0].html.replace(/<[^>]*>/g, ''), 'Judul Bersih');
    // Sizes come back as they were, half points included (18 px is 13.5 pt).
    assert.deepEqual(a.els.slice(0, 4).map((e) => e.fs), src.slice(0, 4).map((e) => e.fs));
    assert.deepEqual(a.els[1].an, { t: 'fade', o: 2 });
    assert.deepEqual(a.els[2].an, { t: 'flyL', o: 1 });
    assert.deepEqual(a.els[3].cells, [['Kepala', 'Nilai'], ['&amp;lt;', '&lt;b&gt; x y &amp; z']]);
    const line = a.els[4];
    assert.equal(line.t, 'line');
    assert.deepEqual([line.x, line.y, line.w, line.h], [600, 300, -100, 80]);
    assert.equal(line.ae, 1);
    // Contain: a box of the picture's aspect (2:1), centred in the 300 × 300 frame.
    const contain = b.els[2];
    assert.deepEqual([contain.x, contain.y, contain.w, contain.h], [500, 225, 300, 150]);
    assert.equal(contain.src, PNG);
    // Cover: the same picture, whole, in the same box, drawn with cover (not stretched).
    for (const k of [1, 3]) {
      const w = b.els[k], o = DECK.slides[1].els[k];
      assert.deepEqual([w.t, w.fit, w.src === o.src], ['img', 'cover', true], `picture ${k}`);
      for (const f of ['x', 'y', 'w', 'h']) assert.ok(Math.abs(w[f] - o[f]) <= 1, `picture ${k} ${f}: ${w[f]} vs ${o[f]}`);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

test('"Simpan sebagai PowerPoint" in the menu writes the file and the open button reads it back', async () => {
  const page = await openPage(browser, server.url);
  try {
    await openDeck(page, { title: 'Simpan Saya', slides: [{ els: [el('text', 10, 10, 300, 50, { html: 'Isi' })] }] });
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      menuPick(page, 'Berkas', 'Simpan sebagai PowerPoint'),
    ]);
    assert.equal(download.suggestedFilename(), 'Simpan Saya.pptx');
    const path = join(dir, 'simpan.pptx');
    await download.saveAs(path);
    const before = await page.evaluate(() => S.deck);
    await page.setInputFiles('#fileIn', path);
    await page.waitForFunction(() => /1 slide dibuka/.test(document.querySelector('#toast').textContent));
    const d = await page.evaluate(() => JSON.parse(JSON.stringify(S.deck)));
    assert.notDeepEqual(d, before);
    assert.equal(d.title, 'simpan');
    assert.equal(d.slides[0].els[0].html.replace(/<[^>]*>/g, ''), 'Isi');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

test('a deck saved with a theme reopens with that theme, its title in the theme\'s font and as many lines', async () => {
  const page = await openPage(browser, server.url);
  try {
    await openDeck(page, { title: 'Tema', slides: [{ els: [
      el('text', 80, 160, 800, 130, { html: 'Rapat Kerja', fs: 58, b: 1, al: 'center' }),
      el('text', 80, 300, 800, 70, { html: 'Subjudul', fs: 26, al: 'center' }),
    ] }] });
    await page.selectOption('#kTheme', '3');
    assert.equal(await page.evaluate(() => S.deck.theme), 3);
    // The text block of each element as drawn: its font and how many lines it takes.
    const drawn = () => page.evaluate(() => [...document.querySelectorAll('#stage .tx')].map((t) => {
      const inner = t.querySelector('span') || t;
      const lh = parseFloat(getComputedStyle(t).lineHeight);
      return { font: getComputedStyle(inner).fontFamily, lines: Math.round(inner.getBoundingClientRect().height / lh) };
    }));
    const before = await drawn();
    assert.equal(before[0].font, await page.evaluate(() => THEMES[3].font));
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      menuPick(page, 'Berkas', 'Simpan sebagai PowerPoint'),
    ]);
    const path = join(dir, 'tema.pptx');
    await download.saveAs(path);
    // The package names the theme and gives its font to titles and text alike.
    const theme = await (await JSZip.loadAsync(readFileSync(path))).file('ppt/theme/theme1.xml').async('string');
    assert.ok(/<a:theme [^>]*name="Pasir"/.test(theme), 'theme name: ' + theme.slice(0, 200));
    assert.ok(/<a:majorFont><a:latin typeface="Georgia"\/>[\s\S]*<a:minorFont><a:latin typeface="Georgia"\/>/.test(theme), 'theme fonts');

    await page.setInputFiles('#fileIn', path);
    await page.waitForFunction(() => /1 slide dibuka/.test(document.querySelector('#toast').textContent));
    assert.deepEqual(await page.evaluate(() => [S.deck.theme, document.querySelector('#kTheme').value]), [3, '3']);
    assert.match(await page.evaluate(() => document.getElementById('stL').textContent), /· Tema Pasir/);
    const d = await page.evaluate(() => JSON.parse(JSON.stringify(S.deck)));
    assert.deepEqual(d.slides[0].els.map((e) => e.ff), [undefined, undefined], 'text in the theme font names no font of its own');
    assert.doesNotMatch(d.slides[0].els[0].html, /font-family/);
    assert.deepEqual(await drawn(), before);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

test('line spacing survives save and reopen, twice: every choice of the dialog and the default', async () => {
  const page = await openPage(browser, server.url);
  try {
    // null: a text box whose spacing was never chosen (drawn at 1.25).
    const cases = [null, 1, 1.15, 1.25, 1.5, 2, 2.5];
    const want = cases.map((lh) => lh || 1.25);
    const deck = { title: 'Spasi', slides: [{ bg: '#ffffff', els: cases.map((lh, i) =>
      el('text', 40, 20 + i * 70, 600, 60, { html: 'Baris ' + i, fs: 20, ...(lh ? { lh } : {}) })) }] };
    await openDeck(page, deck);
    let bytes = (await build(page)).bytes;
    for (const round of [1, 2]) {
      const r = await openBytes(page, 'spasi.pptx', bytes);
      assert.equal(r.r, 'deck');
      const got = r.deck.slides[0].els.map((e) => e.lh);
      assert.deepEqual(cases.map((lh, i) => [lh, got[i]]), cases.map((lh, i) => [lh, want[i]]), `round ${round}`);
      bytes = (await build(page)).bytes;
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});
