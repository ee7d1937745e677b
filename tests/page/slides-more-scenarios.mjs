// Slide editor scenarios for focus and caret after presses, kept text selections, table commands
// at the edited cell, animation steps, colours and theme-following shapes. Each takes a page-like
// object, so the same steps run in Chromium and in WebKitGTK.
import assert from 'node:assert/strict';
import { openDeck, deckOf, stageXY, menuPick, thumbBox } from './slides-helpers.mjs';
import { pauseClockAhead } from './clock.mjs';

const rect = (id, x, y, w, h, more = {}) => ({ id, t: 'shape', shape: 'rect', x, y, w, h, html: '', ...more });
const elOf = async (page, id) => (await deckOf(page)).slides.flatMap((s) => s.els).find((e) => e.id === id);

// The colour a shape is drawn with on the stage.
const drawnFill = (page, id) => page.evaluate((id) => document.querySelector(`#stage [data-id="${id}"] path`).getAttribute('fill'), id);

// A press inside the box being edited but below its text keeps the keys in the text.
export async function pressOffTextKeepsTyping(page) {
  await openDeck(page, { slides: [{ els: [{ id: 'a', t: 'text', x: 100, y: 100, w: 500, h: 300, html: 'Halo' }] }] });
  const line = await stageXY(page, 130, 125);
  await page.mouse.dblclick(line.x, line.y);
  assert.equal(await page.evaluate(() => editingTx), 'a');
  for (const [x, y] of [[350, 330], [104, 390]]) {
    const off = await stageXY(page, x, y);
    await page.mouse.click(off.x, off.y);
    await page.keyboard.type('X');
  }
  assert.equal(await page.evaluate(() => editingTx), 'a');
  const out = await stageXY(page, 800, 480);
  await page.mouse.click(out.x, out.y);
  assert.equal((await elOf(page, 'a')).html, 'HaloXX');
}

// After typing in the speaker notes or the file-name field, a click on a shape gives the keys to
// the slide: Backspace removes the shape and the typed text stays whole.
export async function shapeClickTakesKeysFromFields(page) {
  await openDeck(page, { slides: [{ notes: '', els: [rect('r1', 100, 100, 200, 100), rect('r2', 500, 100, 200, 100)] }] });
  const name = await page.evaluate(() => document.querySelector('#fname').value);
  for (const [field, id, x] of [['#notes', 'r1', 200], ['#fname', 'r2', 600]]) {
    await page.click(field);
    await page.keyboard.press('End');
    await page.keyboard.type('ab');
    const p = await stageXY(page, x, 150);
    await page.mouse.click(p.x, p.y);
    assert.equal(await page.evaluate(() => selId), id);
    await page.keyboard.press('Backspace');
    assert.equal(await elOf(page, id), undefined, `${field}: Backspace removes the shape`);
  }
  assert.equal((await deckOf(page)).slides[0].notes, 'ab');
  assert.equal(await page.evaluate(() => document.querySelector('#fname').value), name + 'ab');
}

// A size applied to selected text keeps that text selected, so the next size applies to it too.
export async function sizeKeepsTextSelection(page) {
  await openDeck(page, { slides: [{ els: [{ id: 'a', t: 'text', x: 100, y: 100, w: 600, h: 200, html: 'satu dua' }] }] });
  const a = await stageXY(page, 200, 130);
  await page.mouse.dblclick(a.x, a.y);
  await page.keyboard.press('End');
  for (let i = 0; i < 3; i++) await page.keyboard.press('Shift+ArrowLeft');
  // What is selected, in which box, and where the keys go.
  const state = () => page.evaluate(() => ({ sel: String(getSelection()), editing: editingTx,
    focus: !!(document.activeElement && document.activeElement.closest('#stage [data-id="a"]')) }));
  const want = { sel: 'dua', editing: 'a', focus: true };
  assert.deepEqual(await state(), want, 'the keys select the last word');
  await page.selectOption('#kFs', '40');
  assert.deepEqual(await state(), want, 'after 40');
  await page.selectOption('#kFs', '20');
  assert.deepEqual(await state(), want, 'after 20');
  const sizes = await page.evaluate(() => {
    const tx = document.querySelector('#stage [data-id="a"] .tx');
    const r = document.createRange();
    const at = (t) => { const w = document.createTreeWalker(tx, NodeFilter.SHOW_TEXT); for (let n; (n = w.nextNode());) if (n.data.includes(t)) return getComputedStyle(n.parentElement).fontSize; return null; };
    r.selectNodeContents(tx);
    return [at('satu'), at('dua')];
  });
  const out = await stageXY(page, 800, 480);
  await page.mouse.click(out.x, out.y);
  assert.deepEqual(sizes, ['24px', '20px']);
  assert.equal((await elOf(page, 'a')).fs, 24, 'the box keeps its size');
}

// Editing that begins before the slide view's first frame (a double click on a busy machine) keeps
// its caret and selection when that frame comes.
export async function editBeforeFirstFrame(page) {
  await openDeck(page, { slides: [{ els: [{ id: 'a', t: 'text', x: 100, y: 100, w: 600, h: 200, html: 'satu dua' }] }] });
  const after = await page.evaluate(() => new Promise((done) => {
    setApp('deck');
    startTxEdit('a');
    const t = document.querySelector('#stage [data-id="a"] .tx').firstChild;
    const r = document.createRange();
    r.setStart(t, 5);
    r.setEnd(t, 8);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
    requestAnimationFrame(() => setTimeout(() => done({ sel: String(getSelection()), editing: editingTx,
      focus: !!document.activeElement.closest('#stage [data-id="a"]') })));
  }));
  assert.deepEqual(after, { sel: 'dua', editing: 'a', focus: true });
  await page.keyboard.type('tiga');
  const out = await stageXY(page, 800, 480);
  await page.mouse.click(out.x, out.y);
  assert.equal((await elOf(page, 'a')).html, 'satu tiga');
}

// A text box from the toolbar takes the keys a moment after it is drawn. A click on another shape
// in that moment (a busy machine) keeps that shape chosen; left alone, the new box is typed into.
// Needs a page with playwright's fake clock installed.
export async function newTextBoxYieldsToAClick(page) {
  await openDeck(page, { slides: [{ els: [rect('r1', 100, 100, 200, 100)] }] });
  await pauseClockAhead(page);
  await page.click('#tb-deck [data-c=addText]');
  const p = await stageXY(page, 200, 150);
  await page.mouse.click(p.x, p.y);
  await page.clock.runFor(100);
  assert.deepEqual(await page.evaluate(() => ({ sel: selId, editing: editingTx })), { sel: 'r1', editing: null });
  await page.keyboard.press('Delete');
  assert.equal(await elOf(page, 'r1'), undefined);
  await page.click('#tb-deck [data-c=addText]');
  await page.clock.runFor(100);
  await page.keyboard.type('Halo');
  const out = await stageXY(page, 800, 480);
  await page.mouse.click(out.x, out.y);
  assert.deepEqual((await deckOf(page)).slides[0].els.map((e) => e.html), ['', 'Halo']);
}

// ▲ and ▼ in the animation order pass exactly one neighbour, also among equal order numbers.
export async function animationOrderSteps(page) {
  const an = (o) => ({ an: { t: 'fade', o } });
  await openDeck(page, { slides: [{ els: [rect('a', 0, 0, 50, 50, an(1)), rect('b', 100, 0, 50, 50, an(2)),
    rect('c', 200, 0, 50, 50, an(2)), rect('d', 300, 0, 50, 50, an(2))] }] });
  const order = async () => (await deckOf(page)).slides[0].els.filter((e) => e.an).sort((x, y) => x.an.o - y.an.o).map((e) => e.id + e.an.o).join(' ');
  await menuPick(page, 'Slide', 'Urutan animasi…');
  await page.waitForSelector('.dlg .anl');
  await page.click('.dlg .anl li:nth-child(4) [data-act="up"]');
  assert.equal(await order(), 'a1 b2 d3 c4');
  await page.click('.dlg .anl li:nth-child(1) [data-act="down"]');
  assert.equal(await order(), 'b1 a2 d3 c4');
  await page.click('.dlg .btn:has-text("Selesai")');
}

// Table rows and columns from the menu bar go in at the cell being edited.
export async function tableMenuAtEditedCell(page) {
  const cells = [['a0', 'a1', 'a2'], ['b0', 'b1', 'b2'], ['c0', 'c1', 'c2']];
  await openDeck(page, { slides: [{ els: [{ id: 't', t: 'tbl', x: 100, y: 100, w: 600, h: 300, cells, hdr: 0 }] }] });
  const mid = await stageXY(page, 400, 250);
  await page.mouse.dblclick(mid.x, mid.y);
  await page.keyboard.type('M');
  await menuPick(page, 'Format', 'Sisipkan baris di bawah');
  let t = await elOf(page, 't');
  assert.deepEqual(t.cells, [['a0', 'a1', 'a2'], ['b0', 'b1M', 'b2'], ['', '', ''], ['c0', 'c1', 'c2']]);
  await menuPick(page, 'Format', 'Hapus kolom');
  t = await elOf(page, 't');
  assert.deepEqual(t.cells, [['a0', 'a2'], ['b0', 'b2'], ['', ''], ['c0', 'c2']]);
  // A plain selection without editing still acts at the last row and column.
  const out = await stageXY(page, 50, 500);
  await page.mouse.click(out.x, out.y);
  await page.mouse.click(mid.x, mid.y);
  await menuPick(page, 'Format', 'Hapus kolom');
  assert.deepEqual((await elOf(page, 't')).cells, [['a0'], ['b0'], [''], ['c0']]);
}

// Colours of lengths no engine draws (5 or 7 digits) fail the load rule, so such a slide shows the
// theme's background and never the one of the slide drawn before it.
export async function oddColoursFailTheLoadRule(page) {
  await openDeck(page, { slides: [{ bg: '#ff0000' }, { bg: '#12345' }, { bg: '#1234567', els: [rect('r', 0, 0, 50, 50, { fill: '#abcde', ln: '#00ff00' })] }] });
  const d = await deckOf(page);
  assert.deepEqual(d.slides.map((s) => s.bg), ['#ff0000', null, null]);
  assert.deepEqual([d.slides[2].els[0].fill, d.slides[2].els[0].ln], [null, '#00ff00']);
  for (const n of [2, 3]) {
    const first = await thumbBox(page, 1);
    await page.mouse.click(first.x + 30, first.y + 20);
    const b = await thumbBox(page, n);
    await page.mouse.click(b.x + 30, b.y + 20);
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#stage')).backgroundColor), 'rgb(255, 255, 255)');
  }
}

// Shapes from the toolbar follow a later theme change, as the layouts' shapes do; a picked fill stays.
export async function themeShapes(page) {
  await openDeck(page, { slides: [{ els: [] }] });
  for (const shape of ['rect', 'ellipse']) {
    await page.click('#tb-deck [data-c="shapes"]');
    await page.click(`.menu .shb[data-shape="${shape}"]`);
  }
  const [r, e] = (await deckOf(page)).slides[0].els;
  await page.evaluate((id) => { getEl(id).fill = '#00aa00'; renderStage(); }, e.id);
  assert.equal(await drawnFill(page, r.id), '#c24e28');
  await page.selectOption('#kTheme', '3');
  assert.equal(await drawnFill(page, r.id), '#b0442a');
  assert.equal(await drawnFill(page, e.id), '#00aa00');
}

// Pastes a picture of w × h pixels on the stage, as Ctrl+V with a picture on the clipboard does.
const pastePicture = (page, w, h) => page.evaluate(async ([w, h]) => {
  const cv = document.createElement('canvas');
  cv.width = w; cv.height = h;
  const dt = new DataTransfer();
  dt.items.add(new File([await new Promise((ok) => cv.toBlob(ok, 'image/png'))], 'x.png', { type: 'image/png' }));
  document.querySelector('#stage').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true }));
}, [w, h]);

// A picture added to a slide of the picture layout takes the layout's picture place instead of
// covering the title; once the place is taken, the next one is centred as on any slide. With png
// (an 800 × 400 picture) and a page that catches file choosers, the first one comes through
// "Sisipkan" > "Gambar…"; otherwise it is pasted.
export async function pictureTakesLayoutPlace(page, png) {
  await openDeck(page, { slides: [{ els: [] }] });
  await page.click('#tb-deck [data-c="newSlide"]');
  await page.click('.menu .mi:has(.ml:text-is("Gambar dan keterangan"))');
  const before = (await deckOf(page)).slides[1].els;
  if (png && typeof page.waitForEvent === 'function') {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), menuPick(page, 'Sisipkan', 'Gambar…')]);
    await chooser.setFiles({ name: 'foto.png', mimeType: 'image/png', buffer: png });
  } else {
    await pastePicture(page, 800, 400);
  }
  await page.waitForFunction(() => curSlide().els.some((e) => e.t === 'img'));
  const els = (await deckOf(page)).slides[1].els;
  assert.deepEqual(els.map((e) => e.t), ['img', 'text', 'text'], 'the picture stands where the place stood');
  const [pic, title] = els;
  // 800 × 400 fitted into the 400 × 420 place at 500, 60.
  assert.deepEqual([pic.x, pic.y, pic.w, pic.h], [500, 170, 400, 200]);
  assert.ok(pic.x >= title.x + title.w, 'the title stays clear');
  assert.equal(await page.evaluate(() => selId), pic.id);
  await page.keyboard.press('Control+z');
  assert.deepEqual((await deckOf(page)).slides[1].els, before);
  await page.keyboard.press('Control+y');
  // The place is taken: a pasted picture is centred on the slide.
  await pastePicture(page, 200, 100);
  await page.waitForFunction(() => curSlide().els.length === 4);
  const last = (await deckOf(page)).slides[1].els[3];
  assert.deepEqual([last.t, last.x, last.y, last.w, last.h], ['img', 380, 220, 200, 100]);
}
