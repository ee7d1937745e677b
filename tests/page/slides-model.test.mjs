// Slide model: the load rules of decks from outside and the drawing of slides.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage } from './harness.mjs';
import { openDeck } from './slides-helpers.mjs';

let srv, browser, page;
before(async () => {
  srv = await startServer();
  browser = await launchBrowser();
  page = await openPage(browser, srv.url);
});
after(async () => { await browser?.close(); await srv?.close(); });

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

// [name, deck given, function of the loaded deck that must hold]
const CASES = [
  ['empty value loads one title slide', null, (d) => d.slides.length === 1 && d.slides[0].els.length === 2 &&
    d.slides[0].els[0].ph === 'Judul presentasi' && d.theme === 0 && d.cur === 0 && d.title === ''],
  ['empty slide list loads one title slide', { slides: [] }, (d) => d.slides.length === 1 && d.slides[0].els[1].ph === 'Subjudul'],
  ['theme 20 loads as 12', { theme: 20 }, (d) => d.theme === 12],
  ['theme rounded and clamped', { theme: 2.6, slides: [{}] }, (d) => d.theme === 3],
  ['theme not a number', { theme: 'x' }, (d) => d.theme === 0],
  ['at most 500 slides, cur clamped', { slides: Array.from({ length: 600 }, () => ({})), cur: 999 },
    (d) => d.slides.length === 500 && d.cur === 499],
  ['slides that are not objects are dropped', { slides: [1, 'x', null, { notes: 'a' }] },
    (d) => d.slides.length === 1 && d.slides[0].notes === 'a'],
  ['unknown type loads as text', { slides: [{ els: [{ t: 'video', html: 'x' }] }] }, (d) => d.slides[0].els[0].t === 'text'],
  ['id cleaned and cut', { slides: [{ els: [{ id: 'a b/c<d>' + 'x'.repeat(30) }] }] },
    (d) => d.slides[0].els[0].id === ('abcd' + 'x'.repeat(30)).slice(0, 20)],
  ['empty or duplicate ids get new ones', { slides: [{ els: [{ id: '' }, { id: 'k' }, { id: 'k' }] }] },
    (d) => { const ids = d.slides[0].els.map((e) => e.id); return new Set(ids).size === 3 && ids[1] === 'k' && /^[0-9a-z]{1,7}$/.test(ids[0]); }],
  ['line keeps negative sizes', { slides: [{ els: [{ t: 'line', w: -50, h: -9000 }] }] },
    (d) => d.slides[0].els[0].w === -50 && d.slides[0].els[0].h === -5000],
  ['sizes clamped, defaults', { slides: [{ els: [{ w: 0, h: 9999 }, { w: 'x' }] }] },
    (d) => d.slides[0].els[0].w === 1 && d.slides[0].els[0].h === 5000 && d.slides[0].els[1].w === 100 && d.slides[0].els[1].h === 50],
  ['position not clamped, non-finite to 0', { slides: [{ els: [{ x: -3000, y: 'NaN' }] }] },
    (d) => d.slides[0].els[0].x === -3000 && d.slides[0].els[0].y === 0],
  ['rotation normalised, zero dropped', { slides: [{ els: [{ rot: -90 }, { rot: 360 }, { rot: 45.6 }] }] },
    (d) => d.slides[0].els[0].rot === 270 && !('rot' in d.slides[0].els[1]) && d.slides[0].els[2].rot === 46],
  ['opacity kept below 1 and clamped', { slides: [{ els: [{ op: 0.01 }, { op: 1.5 }, { op: 0.5 }] }] },
    (d) => d.slides[0].els[0].op === 0.05 && !('op' in d.slides[0].els[1]) && d.slides[0].els[2].op === 0.5],
  ['bad colours dropped', { slides: [{ bg: '#12', els: [{ fill: 'red', ln: 'url(x)', c: '#abcdef' }] }] },
    (d) => d.slides[0].bg === null && d.slides[0].els[0].fill === null && !('ln' in d.slides[0].els[0]) && d.slides[0].els[0].c === '#abcdef'],
  ['line width clamped, dash kinds', { slides: [{ els: [{ lw: 99, ld: 'wavy' }, { lw: 0.1, ld: 'dot' }] }] },
    (d) => d.slides[0].els[0].lw === 30 && !('ld' in d.slides[0].els[0]) && d.slides[0].els[1].lw === 0.5 && d.slides[0].els[1].ld === 'dot'],
  ['pictures only as data:image URLs', { slides: [{ els: [
    { t: 'img', src: 'javascript:alert(1)' }, { t: 'img', src: 'data:text/html;base64,PHNjcmlwdD4=' },
    { t: 'img', src: 'https://example.com/a.png' }, { t: 'img', src: 'data:image/png;base64,AA"onerror="x' },
    { t: 'img', src: PNG, fit: 'cover', rad: 900 }, { t: 'img', src: 'data:image/svg+xml;base64,PHN2Zy8+' }] }] },
    (d) => d.slides[0].els.length === 2 && d.slides[0].els[0].fit === 'cover' && d.slides[0].els[0].rad === 500],
  ['rich text cleaned', { slides: [{ els: [{ html: '<b>ok</b><script>alert(1)</script><img src=x onerror="alert(1)">' }] }] },
    (d) => /<b>ok<\/b>/.test(d.slides[0].els[0].html) && !/script|onerror/i.test(d.slides[0].els[0].html)],
  ['font names cleaned and cut', { slides: [{ els: [{ ff: 'Arial"; } body{<x>' }, { ff: 'F'.repeat(80) }] }] },
    (d) => d.slides[0].els[0].ff === 'Arial  bodyx' && d.slides[0].els[1].ff.length === 60],
  ['font sizes clamped', { slides: [{ els: [{ fs: 2 }, { t: 'tbl', fs: 250 }, { fs: 'big' }] }] },
    (d) => d.slides[0].els[0].fs === 6 && d.slides[0].els[1].fs === 200 && d.slides[0].els[2].fs === 24],
  ['enumerated values checked', { slides: [{ els: [{ al: 'justify', va: 'center', lh: 5 }, { t: 'tbl', al: 'justify', cells: [['a']] }, { t: 'shape', shape: 'blob', va: 'bottom' }] }] },
    (d) => d.slides[0].els[0].al === 'justify' && !('va' in d.slides[0].els[0]) && d.slides[0].els[0].lh === 3 &&
      d.slides[0].els[1].al === 'left' && d.slides[0].els[2].shape === 'rect' && d.slides[0].els[2].va === 'bottom'],
  ['table cells limited and padded', { slides: [{ els: [{ t: 'tbl', cells: [['<b>a</b>', '<script>x</script>'], ['c'], 'bad',
    ...Array.from({ length: 60 }, () => Array(25).fill('z'))] }] }] },
    (d) => { const c = d.slides[0].els[0].cells; return c.length === 50 && c.every((r) => r.length === 20) && c[0][0] === '<b>a</b>' && !/script/.test(c[0][1]) && c[1][1] === ''; }],
  ['table without rows gets one cell; header and bands', { slides: [{ els: [{ t: 'tbl', hdr: 0, band: 'no' }, { t: 'tbl', cells: 'x' }] }] },
    (d) => JSON.stringify(d.slides[0].els[0].cells) === '[[""]]' && d.slides[0].els[0].hdr === 0 && d.slides[0].els[0].band === 1 && d.slides[0].els[1].hdr === 1],
  ['animations only with known keys', { slides: [{ els: [{ an: { t: 'spin' } }, { an: { t: 'fade', o: 'x' } }] }] },
    (d) => !('an' in d.slides[0].els[0]) && d.slides[0].els[1].an.t === 'fade' && d.slides[0].els[1].an.o === 1],
  ['transitions and hidden flag', { slides: [{ tr: '' }, { tr: 'fade', hid: 1 }, { tr: 'boom', hid: 'yes' }] },
    (d) => !('tr' in d.slides[0]) && d.slides[1].tr === 'fade' && d.slides[1].hid === 1 && !('tr' in d.slides[2]) && !('hid' in d.slides[2])],
  ['title cut, long file dropped', { title: 't'.repeat(300), file: '/x'.repeat(3000) },
    (d) => d.title.length === 200 && !('file' in d)],
  ['notes as text, elements not a list', { slides: [{ notes: { a: 1 }, els: 'x' }, { notes: 42 }] },
    (d) => d.slides[0].notes === '' && d.slides[0].els.length === 0 && d.slides[1].notes === '42'],
  ['footer cut; an empty footer is dropped', { ft: { txt: 'f'.repeat(200), num: 'yes' } },
    (d) => d.ft.txt.length === 120 && d.ft.num === 1 && d.ft.skip1 === 0],
  ['footer with nothing to show dropped', { ft: { skip1: 1 } }, (d) => !('ft' in d)],
];

test('load rules: a table of malformed decks', async () => {
  for (const [name, given, check] of CASES) {
    const d = await page.evaluate((g) => JSON.parse(JSON.stringify({ ...sanitizeDeck(g) })), given);
    assert.ok(check(d), name + ': ' + JSON.stringify(d).slice(0, 400));
  }
  // Whatever comes in, nothing throws and the result is a loadable deck.
  const odd = [undefined, 5, 'deck', [], { slides: [[]] }, { slides: { length: 3 } }, { ft: [] }, { cur: -4 }];
  for (const g of odd) {
    const ok = await page.evaluate((g) => { const d = sanitizeDeck(g); return d.slides.length >= 1 && d.cur >= 0 && d.cur < d.slides.length; }, g);
    assert.ok(ok, JSON.stringify(g));
  }
});

// Text that skips the parser on load must come out exactly as the cleaner gives it.
const CELL_TEXTS = ['abc', ' abc', 'a &amp; b', 'a & b', 'x &lt; y &gt; z', 'a > b', '&nbsp;x', 'a\u00a0b', 'a\nb', '\nab', 'ab ',
  'a\rb', 'a\u0000b', '\ufeffa', 'a\ufeff', 'a &quot; b', '&#65;', '&amp;lt;', 'a\fb', '\fab', '\u0001x', 'é 😀', '\ud800x',
  'a\tb', '\tab', '<b>x</b>', 'x<br>y', '<script>alert(1)</script>'];

test('rich text on load: plain text goes in as the cleaner would give it', async () => {
  const r = await page.evaluate((texts) => texts.map((t) => [t, cleanHTML(t), sanitizeDeck({ slides: [{ els: [
    { t: 'tbl', cells: [[t]] }, { t: 'text', html: t }] }] }).slides[0].els.map((e) => (e.t === 'tbl' ? e.cells[0][0] : e.html))]), CELL_TEXTS);
  for (const [t, clean, [cell, text]] of r) {
    assert.equal(cell, clean, 'cell ' + JSON.stringify(t));
    assert.equal(text, clean, 'text ' + JSON.stringify(t));
  }
});

test('picture sizes read from headers match the decoded sizes; Exif JPEGs and SVG are left to a decode', async () => {
  const r = await page.evaluate(async () => {
    const out = [];
    for (const [w, h] of [[7, 3], [300, 1201], [1, 1]]) {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      c.getContext('2d').fillRect(0, 0, 1, 1);
      for (const type of ['image/png', 'image/jpeg', 'image/webp']) {
        const src = c.toDataURL(type);
        out.push([type + ' ' + w + 'x' + h, imageSize(picHead(src)), { w, h }]);
      }
    }
    const bytes = (list) => new Uint8Array(list.flat());
    const le16 = (v) => [v & 255, v >> 8], le32 = (v) => [v & 255, (v >> 8) & 255, (v >> 16) & 255, v >>> 24];
    out.push(['gif', imageSize(bytes([[...'GIF89a'].map((c) => c.charCodeAt(0)), le16(640), le16(480), [0, 0, 0]])), { w: 640, h: 480 }]);
    out.push(['bmp (bottom-up)', imageSize(bytes([[66, 77], Array(16).fill(0), le32(33), le32(-20)])), { w: 33, h: 20 }]);
    const app1 = [0xff, 0xe1, 0, 16, ...[...'Exif'].map((c) => c.charCodeAt(0)), 0, 0, 0, 0, 0, 0, 0, 0];
    const sof = [0xff, 0xc0, 0, 11, 8, 0, 50, 0, 80, 1, 1, 0x11, 0];
    out.push(['jpeg', imageSize(bytes([[0xff, 0xd8], sof])), { w: 80, h: 50 }]);
    out.push(['jpeg with Exif', imageSize(bytes([[0xff, 0xd8], app1, sof])), null]);
    out.push(['svg', imageSize(new TextEncoder().encode('<svg width="10" height="10"/>')), null]);
    out.push(['truncated png', imageSize(bytes([[0x89, 0x50, 0x4e, 0x47]])), null]);
    out.push(['nothing', imageSize(new Uint8Array(0)), null]);
    return out;
  });
  for (const [name, got, want] of r) assert.deepEqual(got, want, name);
});

test('thumbnails far below the list\'s view are drawn as they come near it, with their slide as it is then', async () => {
  await openDeck(page, { slides: Array.from({ length: 40 }, (_, i) => ({ els: [{ t: 'text', x: 10, y: 10, w: 300, h: 60, html: 'Isi ' + (i + 1) }] })) });
  const drawn = () => page.evaluate(() => [...document.querySelectorAll('#thumbs .th')].map((th) => th.querySelector('.slide').textContent));
  // Those in and near the list's view come a few per task.
  await page.waitForFunction(() => [...document.querySelectorAll('#thumbs .th')].filter((th) => th.querySelector('.slide').textContent).length >= 5);
  let t = await drawn();
  assert.equal(t.length, 40);
  assert.equal(t[0], 'Isi 1');
  assert.equal(t[39], '', 'the last thumbnail waits');
  const first = t.filter(Boolean).length;
  assert.ok(first >= 5 && first < 40, first + ' drawn near the view');
  // An edit to a waiting slide is what it shows once drawn.
  await page.evaluate(() => { S.deck.slides[39].els[0].html = 'Diubah'; renderThumbs(); });
  await page.evaluate(() => document.querySelector('#thumbs .th:last-of-type').scrollIntoView());
  await page.waitForFunction(() => document.querySelector('#thumbs .th:last-of-type .slide').textContent === 'Diubah');
  // Going to a slide puts its drawn thumbnail in view.
  await page.evaluate(() => { document.querySelector('#thumbs').scrollTop = 0; deckGoSlide(30); });
  await page.waitForFunction(() => document.querySelector('#thumbs .th:nth-child(31) .slide').textContent === 'Isi 31');
  t = await drawn();
  assert.ok(t.every((x, i) => x === '' || x === (i === 39 ? 'Diubah' : 'Isi ' + (i + 1))), JSON.stringify(t));
  assert.deepEqual(page.errors, []);
});

test('thumbnails coming near together are drawn a few per task, and a picture\'s bytes are the same by either decoder', async () => {
  // The list starts at its top, so slide 31's neighbours wait.
  await page.evaluate(() => { deckGoSlide(0); document.querySelector('#thumbs').scrollTop = 0; });
  await openDeck(page, { slides: Array.from({ length: 40 }, (_, i) => ({ els: [{ t: 'text', x: 10, y: 10, w: 300, h: 60, html: 'Baru ' + (i + 1) }] })) });
  const r = await page.evaluate(async () => {
    document.querySelector('#thumbs').scrollTop = 0;
    await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 50)));
    // Each thumbnail drawing takes 5 ms; draws are counted per task (a microtask ends the task's count).
    const orig = renderSlide;
    const perTask = [];
    let open = false;
    renderSlide = (s, box, ...rest) => {
      if (box.closest('#thumbs')) {
        if (!open) { open = true; perTask.push(0); queueMicrotask(() => { open = false; }); }
        perTask[perTask.length - 1]++;
        const t = performance.now();
        while (performance.now() - t < 5) { /* a slow picture */ }
      }
      return orig(s, box, ...rest);
    };
    try {
      deckGoSlide(30);
      const near = () => [...document.querySelectorAll('#thumbs .th')].filter((th) => th.dataset.wait).length;
      const t0 = performance.now();
      let before = -1;
      while (performance.now() - t0 < 5000) {
        await new Promise((ok) => setTimeout(ok, 100));
        const n = near();
        if (n === before && perTask.length) break;
        before = n;
      }
    } finally {
      renderSlide = orig;
    }
    const b64 = btoa(String.fromCharCode(...Array.from({ length: 3000 }, (_, i) => (i * 7919) % 256)));
    const fast = picBytes(b64);
    const keep = Uint8Array.fromBase64;
    delete Uint8Array.fromBase64;
    let slow;
    try { slow = picBytes(b64); } finally { if (keep) Uint8Array.fromBase64 = keep; }
    return { perTask, same: fast.length === 3000 && fast.every((x, i) => x === slow[i] && x === (i * 7919) % 256) };
  });
  const drawn = r.perTask.reduce((a, b) => a + b, 0);
  assert.ok(drawn >= 6, 'thumbnails drawn near slide 31: ' + drawn);
  assert.ok(Math.max(...r.perTask) <= 3, 'draws per task ' + JSON.stringify(r.perTask));
  assert.ok(r.same);
  assert.deepEqual(page.errors, []);
});

test('shape outlines and colour rules', async () => {
  const r = await page.evaluate(() => ({
    shapes: Object.keys(SHP).length,
    rect: shpPath('rect', 200, 100),
    tri: shpPath('tri', 10, 10),
    unknown: shpPath('nope', 20, 10),
    star0: SHP.star.pts[0], star1: SHP.star.pts[1],
    light: [isLight('#fff'), isLight('#ffffff'), isLight('#000000'), isLight('#f6c85fcc'), isLight('red')],
    hexA: [hexA('#ff0000', 0.16), hexA('#abc', 0.16)],
  }));
  assert.equal(r.shapes, 22);
  assert.equal(r.rect, 'M0,0 L200,0 L200,100 L0,100 Z');
  assert.equal(r.tri, 'M5,0 L10,10 L0,10 Z');
  assert.equal(r.unknown, 'M0,0 L20,0 L20,10 L0,10 Z');
  assert.deepEqual(r.star0, [0.5, 0.02]);
  assert.deepEqual(r.star1, [0.612, 0.366]);
  assert.deepEqual(r.light, [false, true, false, true, false]);
  assert.deepEqual(r.hexA, ['rgba(255,0,0,0.16)', 'rgba(128,128,128,0.16)']);
});

test('drawing: placeholders, text colour on fills, table bands, lines, footer', async () => {
  await openDeck(page, { theme: 0, ft: { num: 1, txt: 'Kaki', skip1: 1 }, slides: [
    { els: [
      { id: 'ph', t: 'text', x: 10, y: 10, w: 100, h: 40, html: '', ph: 'Judul slide' },
      { id: 'sw', t: 'shape', shape: 'ellipse', x: 10, y: 60, w: 100, h: 80, html: 'a', fill: '#fff' },
      { id: 'sl', t: 'shape', x: 10, y: 160, w: 100, h: 80, html: 'b', fill: '#ffffff' },
      { id: 't0', t: 'tbl', x: 200, y: 10, w: 300, h: 200, hdr: 0, band: 1, cells: [['1'], ['2'], ['3'], ['4']] },
      { id: 't1', t: 'tbl', x: 200, y: 250, w: 300, h: 200, hdr: 1, band: 1, cells: [['h'], ['1'], ['2'], ['3'], ['4']] },
      { id: 'ln', t: 'line', x: 600, y: 300, w: -100, h: -50, ae: 1, as: 1 },
    ] },
    { els: [] },
  ] });
  const r = await page.evaluate(() => {
    const q = (sel) => document.querySelector(sel);
    const bg = (id, i) => getComputedStyle(q(`#stage [data-id="${id}"] tr:nth-child(${i}) td`)).backgroundColor;
    const lnBox = q('#stage [data-id="ln"]');
    const thumb1 = document.querySelector('#thumbs .th:nth-child(1) .slide');
    const thumb2 = document.querySelector('#thumbs .th:nth-child(2) .slide');
    return {
      stagePh: !!q('#stage [data-id="ph"]'),
      thumbPh: !!thumb1.querySelector('[data-id="ph"]'),
      white: getComputedStyle(q('#stage [data-id="sw"] .tx')).color,
      dark: getComputedStyle(q('#stage [data-id="sl"] .tx')).color,
      t0: [1, 2, 3, 4].map((i) => bg('t0', i)),
      t1: [1, 2, 3, 4, 5].map((i) => bg('t1', i)),
      line: [lnBox.style.left, lnBox.style.top, lnBox.style.width, lnBox.style.height,
        lnBox.querySelectorAll('marker').length, lnBox.querySelector('line').getAttribute('marker-start')],
      foot1: thumb1.querySelector('.sfoot'),
      foot2: thumb2.querySelector('.sfoot') && thumb2.querySelector('.sfoot').textContent,
    };
  });
  assert.equal(r.stagePh, true);
  assert.equal(r.thumbPh, false, 'thumbnails leave out empty placeholders');
  assert.equal(r.white, 'rgb(255, 255, 255)', 'a 3-digit fill counts as dark');
  assert.equal(r.dark, 'rgb(29, 29, 31)');
  const tint = 'rgba(194, 78, 40, 0.16)', none = 'rgba(0, 0, 0, 0)';
  assert.deepEqual(r.t0, [none, tint, none, tint]);
  assert.deepEqual(r.t1, ['rgb(194, 78, 40)', none, tint, none, tint]);
  assert.deepEqual(r.line.slice(0, 4), ['488px', '238px', '124px', '74px']);
  assert.equal(r.line[4], 1);
  assert.match(r.line[5], /^url\(#mk\d+\)$/);
  assert.equal(r.foot1, null, 'no footer on slide 1 with skip1');
  assert.equal(r.foot2, 'Kaki2');
});
