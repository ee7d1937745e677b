// Slide editor scenarios. Each takes a page-like object (evaluate, click, mouse, keyboard, $) on
// the built page and throws on failure, so the same scenarios can run in other engines.
import assert from 'node:assert/strict';
import { openDeck, deckOf, stageXY, drag, handleXY, rotateTo, menuPick, thumbBox } from './slides-helpers.mjs';

const rect = (id, x, y, w, h, more = {}) => ({ id, t: 'shape', shape: 'rect', x, y, w, h, html: '', ...more });
// Pointer positions are whole pixels in some drivers, so a dragged value may land one unit off;
// snapped and clamped values are still checked exactly.
function near(actual, expected, msg) {
  assert.equal(actual.length, expected.length, msg);
  actual.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) <= 1, `${msg || ''} ${JSON.stringify(actual)} vs ${JSON.stringify(expected)}`));
}
// Only the page calls every driver offers: evaluate, click, $, mouse, keyboard, fill, selectOption.
const textOf = (page, sel) => page.evaluate((s) => document.querySelector(s).textContent, sel);
const setChecked = (page, sel, on) => page.evaluate(([s, on]) => { document.querySelector(s).checked = on; }, [sel, on]);
const rightClick = (page, sel) => page.evaluate((s) => {
  const e = document.querySelector(s), r = e.getBoundingClientRect();
  e.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2,
    clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 }));
}, sel);
// Fills a field and waits until it holds the text (some drivers type asynchronously).
async function fillField(page, sel, value) {
  await page.fill(sel, value);
  await page.waitForFunction(([s, v]) => document.querySelector(s).value === v, [sel, value]);
}
const elOf = async (page, id) => (await deckOf(page)).slides.flatMap((s) => s.els).find((e) => e.id === id);

export async function createAndMove(page) {
  await openDeck(page, { slides: [{ els: [] }] });
  await page.click('#tb-deck [data-c="shapes"]');
  await page.click('.menu .shb[data-shape="diamond"]');
  let d = await deckOf(page);
  const e = d.slides[0].els[0];
  // No own fill: it is drawn in the theme's accent (and follows a theme change, see themeShapes).
  assert.deepEqual([e.t, e.shape, e.x, e.y, e.w, e.h, e.fill, e.al], ['shape', 'diamond', 380, 170, 200, 200, null, 'center']);
  assert.equal(await page.evaluate((id) => document.querySelector(`#stage [data-id="${id}"] path`).getAttribute('fill'), e.id), '#c24e28');
  // A small move (under 4 units) changes nothing; a move near the centre snaps on that axis only.
  const from = await stageXY(page, 480, 270);
  await drag(page, from, { x: from.x + 2, y: from.y + 1 });
  assert.deepEqual(((await elOf(page, e.id))), e);
  // The new shape was selected, so that press without movement started editing its text.
  assert.equal(await page.evaluate(() => editingTx), e.id);
  const empty = await stageXY(page, 50, 50);
  await page.mouse.click(empty.x, empty.y);
  assert.deepEqual(await page.evaluate(() => [editingTx, selId]), [null, null]);
  await drag(page, from, await stageXY(page, 480 + 5, 270 + 100));
  let m = await elOf(page, e.id);
  assert.equal(m.x, 380, 'x snapped to the centre');
  near([m.y], [270], 'y moved');
  const p2 = await stageXY(page, 480, 370);
  await drag(page, p2, await stageXY(page, 480 - 37, 370 - 100 + 3));
  m = await elOf(page, e.id);
  assert.equal(m.y, 170, 'y snapped to the centre');
  near([m.x], [343], 'x moved');
}

export async function resizeAndRotate(page) {
  const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
  await openDeck(page, { slides: [{ els: [rect('r', 100, 100, 200, 100), { id: 'p', t: 'img', x: 500, y: 100, w: 200, h: 100, src: PNG }] }] });
  const c = await stageXY(page, 200, 150);
  await page.mouse.click(c.x, c.y);
  let h = await handleXY(page, 'e');
  await drag(page, h, { x: h.x + 40 * c.sc, y: h.y + 30 * c.sc });
  let r = await elOf(page, 'r');
  assert.deepEqual([r.x, r.y, r.h], [100, 100, 100], 'east handle grows the width only');
  near([r.w], [240]);
  const right = r.x + r.w;
  h = await handleXY(page, 'nw');
  await drag(page, h, { x: h.x + 500 * c.sc, y: h.y + 20 * c.sc });
  r = await elOf(page, 'r');
  assert.deepEqual([r.x + r.w, r.y + r.h, r.w], [right, 200, 20], 'never smaller than 20, opposite edges stay');
  near([r.y], [120]);
  // A picture's corner keeps its aspect ratio.
  const pc = await stageXY(page, 600, 150);
  await page.mouse.click(pc.x, pc.y);
  h = await handleXY(page, 'se');
  await drag(page, h, { x: h.x + 100 * c.sc, y: h.y + 5 * c.sc });
  const p = await elOf(page, 'p');
  assert.deepEqual([p.x, p.y, p.h], [500, 100, Math.round(p.w / 2)], 'a picture corner keeps the aspect ratio');
  near([p.w], [300]);
  // Rotation snaps near right angles; Shift snaps to 15 degrees.
  for (const [deg, shift, want] of [[93, false, 90], [96, false, 96], [97, true, 90], [98, true, 105], [358, false, undefined]]) {
    await rotateTo(page, deg, shift);
    assert.equal((await elOf(page, 'p')).rot, want, `rotation drag at ${deg}${shift ? ' with Shift' : ''}`);
  }
}

export async function lineEnds(page) {
  await openDeck(page, { slides: [{ els: [{ id: 'l', t: 'line', x: 100, y: 100, w: 300, h: 0, lw: 3 }] }] });
  const on = await stageXY(page, 250, 100);
  await page.mouse.click(on.x, on.y);
  const h = await handleXY(page, 'p2');
  await drag(page, h, { x: h.x + 50 * on.sc, y: h.y + 40 * on.sc });
  let l = await elOf(page, 'l');
  assert.deepEqual([l.x, l.y], [100, 100]);
  near([l.w, l.h], [350, 40]);
  const end = { x: l.x + l.w, y: l.y + l.h };
  const s = await handleXY(page, 'p1');
  await drag(page, s, { x: s.x - 20 * on.sc, y: s.y + 10 * on.sc }, { shift: true });
  l = await elOf(page, 'l');
  assert.deepEqual([l.x + l.w, l.y, l.h], [end.x, end.y, 0], 'Shift makes it horizontal; the start moves onto the line');
  near([l.x], [80]);
}

export async function textEditing(page) {
  await openDeck(page, { slides: [{ els: [
    { id: 'a', t: 'text', x: 100, y: 100, w: 300, h: 80, html: '', ph: 'Ketik teks' },
    { id: 'b', t: 'text', x: 100, y: 300, w: 300, h: 150, html: '<ul><li><br></li></ul>', ph: 'Isi' },
    { id: 't', t: 'tbl', x: 500, y: 100, w: 300, h: 100, cells: [['', ''], ['', '']] },
  ] }] });
  const a = await stageXY(page, 250, 140);
  await page.mouse.dblclick(a.x, a.y);
  await page.keyboard.type('Halo <b>dunia</b>');
  const out = await stageXY(page, 700, 450);
  await page.mouse.click(out.x, out.y);
  assert.equal((await elOf(page, 'a')).html, 'Halo &lt;b&gt;dunia&lt;/b&gt;');
  // An untouched layout list stays a list; a box emptied by the user becomes empty.
  const b = await stageXY(page, 250, 370);
  await page.mouse.dblclick(b.x, b.y);
  await page.mouse.click(out.x, out.y);
  assert.match((await elOf(page, 'b')).html, /<li>/);
  await page.mouse.dblclick(a.x, a.y);
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Delete');
  await page.mouse.click(out.x, out.y);
  assert.equal((await elOf(page, 'a')).html, '');
  // A table cell: the clicked cell is edited.
  const cell = await stageXY(page, 730, 175);
  await page.mouse.dblclick(cell.x, cell.y);
  await page.keyboard.type('X1');
  await page.mouse.click(out.x, out.y);
  assert.deepEqual((await elOf(page, 't')).cells, [['', ''], ['', 'X1']]);
  // Editing is one undo step.
  await page.click('#tb-deck [data-c="undo"]');
  assert.deepEqual((await elOf(page, 't')).cells, [['', ''], ['', '']]);
}

// Text typed past its box's height stays in sight below the box, as in the slide show's programs
// (the box was cut at its edge, hiding the line being typed).
export async function textPastItsBox(page) {
  await openDeck(page, { slides: [{ els: [
    { id: 'a', t: 'text', x: 100, y: 100, w: 400, h: 60, html: '', fs: 40, ph: 'Judul' },
  ] }] });
  const a = await stageXY(page, 300, 130);
  await page.mouse.dblclick(a.x, a.y);
  await page.keyboard.type('Rapat warga Desember di balai desa');
  const seen = await page.evaluate(() => {
    const tx = document.querySelector('#stage .el .tx');
    const box = tx.closest('.el').getBoundingClientRect();
    const r = document.createRange();
    r.selectNodeContents(tx);
    const rects = [...r.getClientRects()];
    const last = rects[rects.length - 1];
    const x = last.left + last.width / 2, y = last.top + last.height / 2;
    return { below: y > box.bottom, hit: tx.contains(document.elementFromPoint(x, y)) };
  });
  assert.deepEqual(seen, { below: true, hit: true }, 'the last line is below the box and drawn');
  await page.keyboard.type(' 2026');
  assert.match((await page.evaluate(() => document.querySelector('#stage .el .tx').textContent)), /balai desa 2026$/);
}

export async function reorderByDrag(page) {
  await openDeck(page, { slides: ['a', 'b', 'c', 'd'].map((n) => ({ notes: n })) });
  const b1 = await thumbBox(page, 1), b3 = await thumbBox(page, 3);
  await drag(page, { x: b1.x + 30, y: b1.y + 20 }, { x: b3.x + 30, y: b3.y + 20 }, { steps: 12 });
  let d = await deckOf(page);
  assert.deepEqual(d.slides.map((s) => s.notes), ['b', 'a', 'c', 'd'], 'slide 1 dropped on 3 becomes the second');
  assert.equal(d.cur, 1);
  assert.equal(await page.evaluate(() => document.querySelector('#notes').value), 'a');
  const b4 = await thumbBox(page, 4), b2 = await thumbBox(page, 2);
  await drag(page, { x: b4.x + 30, y: b4.y + 20 }, { x: b2.x + 30, y: b2.y + 20 }, { steps: 12 });
  d = await deckOf(page);
  assert.deepEqual(d.slides.map((s) => s.notes), ['b', 'd', 'a', 'c']);
  // A click without movement only makes the slide current.
  const b3b = await thumbBox(page, 3);
  await page.mouse.click(b3b.x + 30, b3b.y + 20);
  d = await deckOf(page);
  assert.equal(d.cur, 2);
  assert.deepEqual(d.slides.map((s) => s.notes), ['b', 'd', 'a', 'c']);
  // Undo puts the order back.
  await page.click('#tb-deck [data-c="undo"]');
  assert.deepEqual((await deckOf(page)).slides.map((s) => s.notes), ['b', 'a', 'c', 'd']);
}

export async function undoRedo(page) {
  await openDeck(page, { slides: [{ els: [rect('r', 100, 100, 200, 100)] }] });
  const c = await stageXY(page, 200, 150);
  await drag(page, c, { x: c.x + 100 * c.sc, y: c.y });
  await page.click('#tb-deck [data-c="rotR"]');
  let r = await elOf(page, 'r');
  const moved = r.x;
  near([moved], [200]);
  assert.equal(r.rot, 90);
  await page.click('#tb-deck [data-c="undo"]');
  r = await elOf(page, 'r');
  assert.deepEqual([r.x, r.rot], [moved, undefined]);
  await page.click('#tb-deck [data-c="undo"]');
  assert.equal((await elOf(page, 'r')).x, 100);
  await page.click('#tb-deck [data-c="redo"]');
  await page.click('#tb-deck [data-c="redo"]');
  r = await elOf(page, 'r');
  assert.deepEqual([r.x, r.rot], [moved, 90]);
  assert.equal(await page.evaluate(() => selId), null, 'undo clears the selection');
}

export async function slideCommands(page) {
  await openDeck(page, { slides: [
    { notes: 'one', els: [
      { id: 'a', t: 'text', x: 10, y: 10, w: 100, h: 40, html: 'Satu' },
      { id: 'b', t: 'text', x: 10, y: 60, w: 100, h: 40, html: '' },
      { id: 'c', t: 'text', x: 10, y: 110, w: 100, h: 40, html: 'Dua' },
      rect('s', 300, 300, 50, 50),
      { id: 'd', t: 'text', x: 10, y: 160, w: 100, h: 40, html: 'Tiga' }] },
    { notes: 'two', bg: '#ff0000' }] });
  // Layout change: texts go into the new text boxes in order, the rest follow.
  await menuPick(page, 'Slide', 'Ubah tata letak…');
  await page.click('.menu .mi:has(.ml:text-is("Judul saja"))');
  let d = await deckOf(page);
  const els = d.slides[0].els;
  assert.deepEqual(els.map((e) => e.t), ['shape', 'text', 'text', 'text']);
  assert.deepEqual(els.slice(1).map((e) => e.html), ['Satu', 'Dua', 'Tiga']);
  assert.deepEqual([els[1].x, els[1].y, els[1].fs, els[1].ph], [60, 36, 40, 'Judul slide']);
  // A theme clears custom backgrounds.
  await page.selectOption('#kTheme', '3');
  d = await deckOf(page);
  assert.equal(d.theme, 3);
  assert.deepEqual(d.slides.map((s) => s.bg), [null, null]);
  // Deleting: the only slide is refused; the last slide's removal makes the new last current.
  await page.click('#thumbs .th:nth-child(2) .tbox');
  await page.click('#tb-deck [data-c="delSlide"]');
  d = await deckOf(page);
  assert.deepEqual([d.slides.length, d.cur], [1, 0]);
  await page.click('#tb-deck [data-c="delSlide"]');
  assert.equal((await deckOf(page)).slides.length, 1);
  assert.equal(await page.evaluate(() => document.querySelector('#toast').textContent), 'Presentasi minimal punya satu slide');
  // New slide from a layout goes after the current one.
  await page.click('#tb-deck [data-c="newSlide"]');
  await page.click('.menu .mi:has(.ml:text-is("Judul dan isi"))');
  d = await deckOf(page);
  assert.deepEqual([d.slides.length, d.cur, d.slides[1].els[1].html], [2, 1, '<ul><li><br></li></ul>']);
  // Hiding through the thumbnail's context menu.
  await rightClick(page, '#thumbs .th:nth-child(1) .tbox');
  await page.click('.menu .mi:has(.ml:text-is("Sembunyikan slide"))');
  d = await deckOf(page);
  assert.deepEqual([d.cur, d.slides[0].hid], [0, 1]);
  assert.match(await page.evaluate(() => document.querySelector('#stL').textContent), /^Slide 1 dari 2 · Tema Pasir · tersembunyi$/);
  assert.equal(await page.evaluate(() => document.querySelector('#thumbs .th:nth-child(1)').classList.contains('hid')), true);
}

export async function clipboardCascade(page) {
  await openDeck(page, { slides: [{ els: [rect('r', 100, 100, 80, 60)] }] });
  const c = await stageXY(page, 140, 130);
  await page.mouse.click(c.x, c.y);
  await menuPick(page, 'Edit', 'Salin objek');
  await menuPick(page, 'Edit', 'Tempel objek');
  await menuPick(page, 'Edit', 'Tempel objek');
  const els = (await deckOf(page)).slides[0].els;
  assert.deepEqual(els.map((e) => [e.x, e.y]), [[100, 100], [120, 120], [140, 140]]);
  assert.equal(new Set(els.map((e) => e.id)).size, 3);
}

// What is stored and read back on reload is the same deck.
export async function reloadKeepsDeck(page) {
  const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
  await openDeck(page, { title: 'Rapat', theme: 5, ft: { num: 1, date: 1, txt: 'RW 05', skip1: 1 }, slides: [
    { notes: 'catatan <b>x</b>', tr: 'push', els: [
      { id: 'a', t: 'text', x: 1, y: 2, w: 300, h: 80, html: '<b>Judul</b> <i>miring</i>', fs: 40, b: 1, al: 'center', ph: 'p', ff: 'Georgia', va: 'middle', lh: 1.5, fill: '#eeeeee', c: '#112233', nw: 1, rot: 15, op: 0.5, sh: 1, ln: '#000', lw: 2.5, ld: 'dash', an: { t: 'fade', o: 2 } },
      { id: 'l', t: 'line', x: 500, y: 400, w: -200, h: -30, ae: 1, as: 1, ln: '#ff0000', lw: 4 },
      { id: 'p', t: 'img', x: 10, y: 10, w: 50, h: 50, src: PNG, fit: 'fill', fh: 1, rad: 10 },
      { id: 't', t: 'tbl', x: 5, y: 5, w: 400, h: 100, cells: [['<b>A</b>', 'B'], ['1', '2']], hdr: 0, band: 1, fs: 16, al: 'right', fill: '#00ff00' },
    ] },
    { hid: 1, bg: '#abcdef', els: [rect('s', 0, 0, 960, 540, { shape: 'heart', nf: 1, html: 'h' })] }] });
  // Edit through the UI so the stored deck is what the editor made.
  const c = await stageXY(page, 350, 90);
  await page.mouse.click(c.x, c.y);
  await page.click('#tb-deck [data-c="rotR"]');
  const before = await deckOf(page);
  assert.equal(before.slides[0].els[3].rot, 90);
  const id = await page.evaluate(async () => {
    window.__DOVIRA_READY = false;
    if (typeof CUR === 'object' && CUR && CUR.deck) {
      // The page's own auto-save writes the work state (web storage or the shell's state file).
      await persist();
      if (saving) await saving;
      if (typeof markClean === 'function') markClean('deck');
      return CUR.deck;
    }
    // Without work items, the state is written here as the auto-save writes it.
    persistBlocked = true;
    localStorage.setItem('dovira-v1', JSON.stringify({ schema: 3, app: 'deck', recent: [{ id: 'deck1', app: 'deck', title: '', at: Date.now(), data: S.deck }] }));
    return 'deck1';
  });
  await page.reload();
  await page.waitForFunction(() => window.__DOVIRA_READY === true);
  const after = await page.evaluate((id) => {
    const it = RECENT.find((x) => x.id === id);
    return it && JSON.parse(JSON.stringify({ ...it.data }));
  }, id);
  assert.deepEqual(after, before);
}

// Undo steps hold references to pictures, not their data.
export async function snapshotsSkipPictures(page) {
  const big = 'data:image/png;base64,' + 'A'.repeat(400000);
  await openDeck(page, { slides: [{ els: [{ id: 'p', t: 'img', x: 10, y: 10, w: 50, h: 50, src: big }, rect('r', 200, 200, 50, 50)] }] });
  const c = await stageXY(page, 225, 225);
  await page.mouse.click(c.x, c.y);
  await page.click('#tb-deck [data-c="rotR"]');
  const r = await page.evaluate(() => ({ n: H.deck.u.length, len: deckStepText(H.deck.u[0]).length, stored: JSON.stringify({ d: S.deck }).length,
    copy: clone(S.deck).slides[0].els[0].src.length }));
  assert.equal(r.n, 1);
  assert.ok(r.len < 2000, 'snapshot length ' + r.len);
  assert.ok(r.stored > 400000, 'the work state still carries the picture');
  assert.ok(r.copy > 400000, 'a copy of the deck carries the picture');
  await page.click('#tb-deck [data-c="undo"]');
  const src = await page.evaluate(() => S.deck.slides[0].els[0].src.length);
  assert.equal(src, big.length, 'undo puts the picture back');
}

// The page's global key handler passes slide keys to deckKey; without it the test does.
async function routeKeys(page) {
  await page.evaluate(() => {
    if (window.__deckKeys || typeof pageKey === 'function') return;
    window.__deckKeys = true;
    document.addEventListener('keydown', (e) => { if (!e.defaultPrevented) deckKey(e); });
  });
}

export async function keyboard(page) {
  await openDeck(page, { slides: [{ els: [rect('r', 100, 100, 80, 60, { html: 'x' }),
    { id: 't', t: 'tbl', x: 400, y: 100, w: 200, h: 80, cells: [['a', 'b'], ['c', 'd']] }] }] });
  await routeKeys(page);
  const c = await stageXY(page, 140, 130);
  await page.mouse.click(c.x, c.y);
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Shift+ArrowDown');
  let r = await elOf(page, 'r');
  assert.deepEqual([r.x, r.y], [103, 110]);
  assert.equal(await page.evaluate(() => H.deck.u.length), 4, 'one undo step per key press');
  await page.keyboard.press('Control+]');
  assert.equal((await elOf(page, 'r')).fs, 26);
  await page.keyboard.press('Control+d');
  let els = (await deckOf(page)).slides[0].els;
  assert.deepEqual([els.length, els[2].x, els[2].y], [3, 123, 130]);
  await page.keyboard.press('Delete');
  assert.equal((await deckOf(page)).slides[0].els.length, 2);
  await page.keyboard.press('Control+z');
  assert.equal((await deckOf(page)).slides[0].els.length, 3);
  // Enter edits the selected element's text; Escape ends editing.
  const only = await stageXY(page, 110, 115);
  await page.mouse.click(only.x, only.y);
  await page.keyboard.press('Enter');
  await page.keyboard.type('yz');
  await page.keyboard.press('Escape');
  assert.equal((await elOf(page, 'r')).html, 'xyz');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => selId), null);
  // Tab walks the table's cells; past the last one it adds a row.
  const d = await stageXY(page, 550, 160);
  await page.mouse.dblclick(d.x, d.y);
  await page.keyboard.press('Tab');
  await page.keyboard.type('N');
  await page.keyboard.press('Escape');
  const t = await elOf(page, 't');
  assert.deepEqual(t.cells, [['a', 'b'], ['c', 'd'], ['N', '']]);
  assert.equal(t.h, 120);
}

async function dlgOk(page, fill = async () => {}, button = '.dlg .btn.pri') {
  await page.waitForSelector('.dlg');
  // The dialog moves focus to its first field shortly after opening; fill only after that, as a
  // person would, so the move cannot land in the middle of a fill.
  await page.waitForFunction(() => { const d = document.querySelector('.dlg'); return !!d && d.contains(document.activeElement); });
  await fill();
  await page.click(button);
  await page.waitForSelector('.dlg', { state: 'detached' });
}

export async function dialogsAndFormat(page) {
  await openDeck(page, { slides: [{ els: [rect('r', 100, 100, 80, 60), { id: 'l', t: 'line', x: 500, y: 400, w: -100, h: 40 }] }, {}] });
  // Table dialog: empty and zero entries count as the defaults.
  await page.click('#tb-deck [data-c="addTbl"]');
  await dlgOk(page, async () => { await fillField(page, '#tCols', ''); await fillField(page, '#tRows', '0'); });
  let t = (await deckOf(page)).slides[0].els[2];
  assert.deepEqual([t.t, t.cells.length, t.cells[0].length, t.w, t.h, t.x, t.y, t.hdr, t.band], ['tbl', 4, 3, 800, 184, 80, 178, 1, 1]);
  // Outline dialog: an invalid width becomes 2; "Tanpa garis" removes the outline.
  const c = await stageXY(page, 110, 110);
  await page.mouse.click(c.x, c.y);
  await menuPick(page, 'Format', 'Garis tepi…');
  await dlgOk(page, async () => { await fillField(page, '#oW', '99'); await page.selectOption('#oD', 'dot'); });
  let r = await elOf(page, 'r');
  assert.deepEqual([r.ln, r.lw, r.ld], ['#1f2328', 2, 'dot']);
  await menuPick(page, 'Format', 'Garis tepi…');
  await dlgOk(page, async () => {}, '.dlg .btn:has-text("Tanpa garis")');
  r = await elOf(page, 'r');
  assert.deepEqual([r.ln, r.lw, r.ld], [undefined, undefined, undefined]);
  // Opacity: 35 % transparency.
  await menuPick(page, 'Format', 'Transparansi…');
  await dlgOk(page, async () => { await page.evaluate(() => { const i = document.querySelector('#opN'); i.value = '35'; i.dispatchEvent(new Event('input')); }); });
  assert.equal((await elOf(page, 'r')).op, 0.65);
  // Alignment on the slide, and for a line its drawn extent.
  await menuPick(page, 'Format', 'Rata kanan slide');
  assert.equal((await elOf(page, 'r')).x, 880);
  const l = await stageXY(page, 450, 420);
  await page.mouse.click(l.x, l.y);
  await menuPick(page, 'Format', 'Rata kiri slide');
  await menuPick(page, 'Format', 'Rata bawah slide');
  const ln = await elOf(page, 'l');
  assert.deepEqual([ln.x, ln.y], [100, 500]);
  // Animations: order numbers follow the choices; the order dialog swaps and renumbers.
  await page.click('#tb-deck [data-c="anim"]');
  await page.click('.menu .mi:has(.ml:text-is("Pudar"))');
  const rr = await page.evaluate(() => { const e = getEl('r'); const s = document.querySelector('#stage').getBoundingClientRect(); return { x: s.left + (e.x + 20) * sc, y: s.top + (e.y + 20) * sc }; });
  await page.mouse.click(rr.x, rr.y);
  await page.click('#tb-deck [data-c="anim"]');
  await page.click('.menu .mi:has(.ml:text-is("Perbesar"))');
  assert.deepEqual([(await elOf(page, 'l')).an, (await elOf(page, 'r')).an], [{ t: 'fade', o: 1 }, { t: 'zoom', o: 2 }]);
  await menuPick(page, 'Slide', 'Urutan animasi…');
  await page.waitForSelector('.dlg .anl');
  assert.match(await textOf(page, '.dlg .anl'), /1\s*Garis — Pudar.*2\s*Persegi — Perbesar/s);
  await page.click('.dlg .anl li:nth-child(2) [data-act="up"]');
  assert.match(await textOf(page, '.dlg .anl'), /1\s*Persegi — Perbesar.*2\s*Garis — Pudar/s);
  await page.click('.dlg .anl li:nth-child(1) [data-act="del"]');
  await page.click('.dlg .btn:has-text("Selesai")');
  assert.deepEqual([(await elOf(page, 'l')).an, (await elOf(page, 'r')).an], [{ t: 'fade', o: 1 }, undefined]);
  // Transition to all slides, then the footer; a footer with nothing to show is removed.
  await menuPick(page, 'Slide', 'Transisi…');
  await dlgOk(page, async () => { await page.selectOption('#trSel', 'push'); }, '.dlg .btn:has-text("Terapkan ke semua slide")');
  assert.deepEqual((await deckOf(page)).slides.map((s) => s.tr), ['push', 'push']);
  assert.match(await textOf(page, '#stL'), /· transisi Dorong$/);
  await menuPick(page, 'Sisipkan', 'Nomor slide & catatan kaki…');
  await dlgOk(page, async () => { await setChecked(page, '#fNum', true); await fillField(page, '#fTxt', '  Rapat  '); });
  assert.deepEqual((await deckOf(page)).ft, { num: 1, date: 0, txt: 'Rapat', skip1: 1 });
  await menuPick(page, 'Sisipkan', 'Nomor slide & catatan kaki…');
  await dlgOk(page, async () => { await setChecked(page, '#fNum', false); await fillField(page, '#fTxt', ''); });
  assert.equal((await deckOf(page)).ft, undefined);
  // Format painter: copies the captured keys, removes those the source lacked.
  await page.evaluate(() => { const e = getEl('r'); e.fill = '#00ff00'; e.sh = 1; e.fs = 40; delete e.op; renderStage(); });
  const tr = await page.evaluate(() => { const s = document.querySelector('#stage').getBoundingClientRect(); const e = curSlide().els[2]; return { x: s.left + (e.x + 10) * sc, y: s.top + (e.y + 10) * sc }; });
  const r2 = await page.evaluate(() => { const e = getEl('r'); const s = document.querySelector('#stage').getBoundingClientRect(); return { x: s.left + (e.x + 20) * sc, y: s.top + (e.y + 20) * sc }; });
  await page.mouse.click(r2.x, r2.y);
  await page.click('#tb-deck [data-c="painter"]');
  await page.mouse.click(tr.x, tr.y);
  t = (await deckOf(page)).slides[0].els[2];
  assert.deepEqual([t.fill, t.sh, t.fs, t.al], ['#00ff00', 1, 40, 'left']);
}

// A picture pasted from the clipboard is scaled into 640 x 400 and centred; a broken one is refused.
export async function pastePicture(page) {
  await openDeck(page, { slides: [{ els: [] }] });
  const paste = (good) => page.evaluate(async (good) => {
    const cv = document.createElement('canvas');
    cv.width = 1280; cv.height = 400;
    const blob = good ? await new Promise((ok) => cv.toBlob(ok, 'image/png')) : new Blob(['not a picture'], { type: 'image/png' });
    const dt = new DataTransfer();
    dt.items.add(new File([blob], 'x.png', { type: 'image/png' }));
    document.querySelector('#stage').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true }));
  }, good);
  await paste(true);
  await page.waitForFunction(() => S.deck.slides[0].els.length === 1);
  const e = (await deckOf(page)).slides[0].els[0];
  assert.deepEqual([e.t, e.x, e.y, e.w, e.h], ['img', 160, 170, 640, 200]);
  assert.match(e.src, /^data:image\/png;base64,/);
  await paste(false);
  await page.waitForFunction(() => document.querySelector('#toast').textContent === 'Gambar tidak bisa ditempel');
  assert.equal((await deckOf(page)).slides[0].els.length, 1);
}

// Formatting while editing applies to the selected text; without a selection to the element.
export async function inlineFormatting(page) {
  await openDeck(page, { slides: [{ els: [{ id: 'a', t: 'text', x: 100, y: 100, w: 500, h: 100, html: 'satu dua' }] }] });
  const a = await stageXY(page, 300, 150);
  await page.mouse.dblclick(a.x, a.y);
  await page.evaluate(() => {
    const tx = document.querySelector('#stage [data-id="a"] .tx');
    const r = document.createRange();
    r.setStart(tx.firstChild, 5); r.setEnd(tx.firstChild, 8);
    const s = getSelection(); s.removeAllRanges(); s.addRange(r);
  });
  await page.click('#tb-deck [data-c="b"]');
  await page.selectOption('#kFs', '40');
  const out = await stageXY(page, 800, 450);
  await page.mouse.click(out.x, out.y);
  let el = await elOf(page, 'a');
  assert.match(el.html, /^satu <span style="font-size: 40px;?"><b>dua<\/b><\/span>$|^satu <b><span style="font-size: 40px;?">dua<\/span><\/b>$/);
  assert.equal(el.fs, 24);
  // Without editing: bold and size apply to the whole element.
  await page.mouse.click(a.x, a.y);
  await page.click('#tb-deck [data-c="b"]');
  await page.selectOption('#kFs', '32');
  el = await elOf(page, 'a');
  assert.deepEqual([el.b, el.fs], [1, 32]);
  // Italic without editing asks for a double click.
  await page.click('#tb-deck [data-c="i"]');
  assert.equal(await page.evaluate(() => document.querySelector('#toast').textContent), 'Ketuk kotak teks dua kali, lalu pilih teksnya');
}

// An edit redraws the thumbnail of its own slide only.
export async function thumbnailsRedrawOnlyChanged(page) {
  await openDeck(page, { slides: Array.from({ length: 6 }, (_, i) => ({ els: [rect('r' + i, 100, 100, 80, 60)] })) });
  await page.click('#thumbs .th:nth-child(3) .tbox');
  const n = await page.evaluate(async () => {
    let redrawn = new Set();
    const mo = new MutationObserver((ms) => ms.forEach((m) => { if (m.target.classList.contains('slide')) redrawn.add(m.target.closest('.th').dataset.i); }));
    mo.observe(document.querySelector('#thumbs'), { childList: true, subtree: true });
    DECKACT.rotR();
    selId = 'r2';
    DECKACT.rotR();
    await new Promise((ok) => setTimeout(ok, 400));
    mo.disconnect();
    return [...redrawn];
  });
  assert.deepEqual(n, ['2']);
}

// The notes field edits the current slide's notes and follows slide changes even while focused.
export async function speakerNotes(page) {
  await openDeck(page, { slides: [{ notes: 'satu' }, { notes: 'dua' }] });
  await page.click('#notes');
  await page.keyboard.press('End');
  await page.keyboard.type(' <b>x</b>');
  const b2 = await thumbBox(page, 2);
  await page.mouse.click(b2.x + 30, b2.y + 20);
  assert.equal(await page.evaluate(() => document.querySelector('#notes').value), 'dua');
  await page.click('#notes');
  await page.keyboard.press('End');
  await page.keyboard.type('!');
  const d = await deckOf(page);
  assert.deepEqual(d.slides.map((s) => s.notes), ['satu <b>x</b>', 'dua!']);
}

// The editor stays within the load limits, so nothing is cut when the deck is read back.
export async function limits(page) {
  await openDeck(page, { slides: [
    { els: [{ id: 't', t: 'tbl', x: 0, y: 0, w: 400, h: 500, cells: Array.from({ length: 50 }, () => Array(20).fill('')) }] },
    ...Array.from({ length: 499 }, () => ({})),
  ] });
  const dims = await page.evaluate(() => { selId = 't'; deckTableOp('rb'); deckTableOp('cr'); const e = getEl('t'); return [e.cells.length, e.cells[0].length]; });
  assert.deepEqual(dims, [50, 20]);
  assert.match(await textOf(page, '#toast'), /^Tabel maksimal 50 baris dan 20 kolom$/);
  await page.click('#tb-deck [data-c="dupSlide"]');
  assert.equal((await deckOf(page)).slides.length, 500);
  assert.equal(await textOf(page, '#toast'), 'Presentasi maksimal 500 slide');
}


// Keys this far apart or more count as a pause in typing (the list waits a quarter second).
const TYPING_PAUSE = 100;

// Thumbnails follow every kind of change, and an update of the list compares and draws only what
// a change touched: an edit, a move, a delete, a copy or a paste makes at most two slides' keys
// and draws at most the slides it changed (undo, redo and a theme change compare every slide).
export async function thumbnailsFollowCommands(page) {
  const N = 30;
  await openDeck(page, { slides: Array.from({ length: N }, (_, i) => ({ bg: i % 2 ? '#fff3d6' : '#dff0ff', els: [
    { id: 't' + i, t: 'text', x: 60, y: 40, w: 840, h: 90, html: 'Isi ' + (i + 1) }, rect('r' + i, 100, 200, 200, 100)] })) });
  // Counts while the list is brought up to date: keys made (a slide written out) and drawings.
  // Text typed on the stage is counted too: when each key went in and when a thumbnail was drawn.
  await page.evaluate(() => {
    const C = window.__thumbs = { keys: [], draws: 0, updates: 0, typed: [], drawn: [] };
    document.addEventListener('input', (e) => {
      if (e.target.closest && e.target.closest('#stage')) C.typed.push(performance.now());
    }, true);
    let inside = false;
    const js = JSON.stringify;
    JSON.stringify = function (v, ...rest) {
      if (inside && v && typeof v === 'object' && Array.isArray(v.els)) C.keys[C.keys.length - 1]++;
      return js.call(this, v, ...rest);
    };
    const update = renderThumbs;
    renderThumbs = (...a) => {
      C.updates++;
      C.keys.push(0);
      inside = true;
      try { return update(...a); } finally { inside = false; }
    };
    const draw = renderSlide;
    renderSlide = (s, box, ...rest) => {
      if (box.closest('#thumbs')) { C.draws++; C.drawn.push(performance.now()); }
      return draw(s, box, ...rest);
    };
  });
  // Settled: every entry near the list's view is drawn, and each drawing shows its slide as it is.
  const settled = () => page.waitForFunction(() => {
    if (deckThumbQueue.size || deckThumbTimer) return false;
    const list = document.getElementById('thumbs'), v = list.getBoundingClientRect();
    const probe = document.createElement('div');
    return [...list.querySelectorAll(':scope > .th')].every((th, i) => {
      const r = th.getBoundingClientRect();
      const near = r.bottom > v.top - DECK_THUMB_NEAR && r.top < v.bottom + DECK_THUMB_NEAR;
      if (th.dataset.wait) return !near;
      const box = th.querySelector('.slide');
      renderSlide.call(null, S.deck.slides[i], probe);
      return th.querySelector('.n').textContent === String(i + 1) && +th.dataset.i === i
        && box.innerHTML === probe.innerHTML && box.style.background === probe.style.background;
    });
  }, null, { timeout: 60000 });
  await settled();
  const fresh = () => page.evaluate(() => { Object.assign(window.__thumbs, { keys: [], draws: 0, updates: 0, typed: [], drawn: [] }); });
  const counts = () => page.evaluate(() => window.__thumbs);
  const clickStage = async (x, y) => { const p = await stageXY(page, x, y); await page.mouse.click(p.x, p.y); };
  const ROWS = [
    ['text edited on the stage', async () => {
      await page.click('#thumbs .th:nth-child(3) .tbox');
      await settled();
      await fresh();
      const p = await stageXY(page, 480, 85);
      await page.mouse.dblclick(p.x, p.y);
      await page.waitForFunction(() => !!editingTx);
      await page.keyboard.press('End');
      await page.keyboard.type(' baru');
      await clickStage(930, 520);
      await page.waitForFunction(() => !editingTx && /baru/.test(S.deck.slides[2].els[0].html));
      await page.waitForFunction(() => /baru/.test(document.querySelector('#thumbs .th:nth-child(3) .slide').textContent));
    }, 2, 1],
    ['undo from the toolbar', async () => {
      await page.click('#tb-deck [data-c="undo"]');
      await page.waitForFunction(() => S.deck.slides[2].els[0].html === 'Isi 3');
    }, N, 1],
    ['redo with Ctrl+Y', async () => {
      await clickStage(930, 520);
      await page.keyboard.press('Control+y');
      await page.waitForFunction(() => /baru/.test(S.deck.slides[2].els[0].html));
    }, N, 1],
    ['slide moved down from the toolbar', async () => {
      await page.click('#tb-deck [data-c="downSlide"]');
      await page.waitForFunction(() => S.deck.cur === 3 && /baru/.test(S.deck.slides[3].els[0].html));
    }, 2, 0],
    ['slide deleted from the toolbar', async () => {
      await page.click('#thumbs .th:nth-child(2) .tbox');
      await page.click('#tb-deck [data-c="delSlide"]');
      await page.waitForFunction((n) => S.deck.slides.length === n - 1, N);
    // The entry that comes near the list's view in place of the deleted one is drawn.
    }, 2, 1],
    ['slide duplicated from the toolbar', async () => {
      await page.click('#tb-deck [data-c="dupSlide"]');
      await page.waitForFunction((n) => S.deck.slides.length === n && S.deck.cur === 2, N);
    }, 2, 1],
    ['shape copied and pasted onto another slide with the keys', async () => {
      await clickStage(200, 250);
      await page.waitForFunction(() => !!getEl(selId) && getEl(selId).t === 'shape');
      await page.keyboard.press('Control+c');
      await page.click('#thumbs .th:nth-child(5) .tbox');
      await page.waitForFunction(() => S.deck.cur === 4);
      await clickStage(930, 520);
      await page.keyboard.press('Control+v');
      await page.waitForFunction(() => S.deck.slides[4].els.length === 3);
      await page.waitForFunction(() => document.querySelectorAll('#thumbs .th:nth-child(5) .slide > .el').length === 3);
    }, 2, 1],
    ['theme chosen in its select', async () => {
      await page.selectOption('#kTheme', '2');
      await page.waitForFunction(() => S.deck.theme === 2 && S.deck.slides.every((s) => s.bg === null));
    }, N, N],
  ];
  for (const [what, run, keys, draws] of ROWS) {
    await fresh();
    await run();
    await settled();
    const c = await counts();
    assert.ok(c.updates > 0, what + ': the list was not brought up to date');
    assert.ok(Math.max(...c.keys) <= keys, what + ': slides written out per update ' + JSON.stringify(c.keys));
    // The list waits for typing to pause before it draws: no thumbnail is drawn soon after a key.
    // Keys sent as fast as the driver can still reach a loaded page far apart, and the list then
    // rightly draws once per pause as well; only those pauses add to the drawings allowed.
    const gaps = c.typed.slice(1).map((t, i) => Math.round(t - c.typed[i]));
    const pauses = gaps.filter((g) => g >= TYPING_PAUSE).length;
    for (const t of c.drawn) {
      const last = c.typed.filter((k) => k <= t).pop();
      assert.ok(last === undefined || t - last >= TYPING_PAUSE,
        what + ': a thumbnail drawn ' + Math.round(t - last) + ' ms after a key typed; keys apart ' + JSON.stringify(gaps));
    }
    assert.ok(c.draws <= draws + pauses, what + ': thumbnails drawn ' + c.draws + '; keys apart ' + JSON.stringify(gaps));
  }
  assert.deepEqual(await page.evaluate(() => S.deck.slides.map((s) => s.els[0].html).filter((h) => /baru/.test(h))), ['Isi 3 baru']);
}
