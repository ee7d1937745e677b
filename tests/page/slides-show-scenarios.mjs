// Slideshow scenarios, driven through the keys, the toolbar, the menu bar and the pointer. Shared by
// the Chromium run and the WebKitGTK run inside the real shell.
import assert from 'node:assert/strict';
import { openDeck, menuPick } from './slides-helpers.mjs';

const txt = (id, x, html, an) => ({ id, t: 'text', x, y: 40, w: 200, h: 60, html, fs: 24, ...(an ? { an } : {}) });

// Four slides: two entrances on the first (orders 2 and 1), the second hidden, notes on the last.
export const SHOW_DECK = {
  title: 'Tayang',
  slides: [
    { bg: '#ffffff', notes: 'Sapa hadirin', els: [txt('a', 20, 'Satu'), txt('late', 300, 'Kedua muncul', { t: 'fade', o: 2 }),
      txt('early', 600, 'Pertama muncul', { t: 'flyL', o: 1 })] },
    { bg: '#eeeeee', hid: 1, notes: '', els: [txt('h', 20, 'Rahasia')] },
    { bg: '#ffeecc', tr: 'push', notes: '', els: [txt('c', 20, 'Tiga')] },
    { bg: '#ccffee', tr: 'fade', notes: 'Penutup', els: [txt('d', 20, 'Empat')] },
  ],
};

export const showState = (page) => page.evaluate(() => {
  const ov = document.querySelector('#show');
  const layer = document.querySelector('#showSlide').lastElementChild;
  return {
    open: !ov.hidden, i: SHOW.i, step: SHOW.step, counter: document.querySelector('#showN').textContent,
    text: layer ? layer.textContent : '', waiting: layer ? Array.from(layer.querySelectorAll('.showwait')).map((e) => e.dataset.id) : [],
    blank: !document.querySelector('#showBlank').hidden, pv: ov.classList.contains('pv'), pen: ov.classList.contains('pen'),
    top: document.querySelector('#showTop').textContent, notes: document.querySelector('#showNt').textContent,
    fs: !!(document.fullscreenElement || document.webkitFullscreenElement), cur: S.deck.cur,
  };
});

const waitShow = (page, open) => page.waitForFunction((o) => !document.querySelector('#show').hidden === o, open);

// F5 from the editor, then every step: entrances in their order, hidden slide skipped, back
// fully revealed, typed numbers, Home and End, the end writing the slide back.
export async function keysThroughTheShow(page) {
  await openDeck(page, SHOW_DECK);
  await page.evaluate(() => { S.deck.cur = 3; renderDeck(); document.querySelector('#stage').focus(); });
  await page.keyboard.press('F5');
  await waitShow(page, true);
  let s = await showState(page);
  assert.equal(s.i, 0, 'F5 starts at the first slide');
  assert.equal(s.counter, '1 / 3');
  assert.deepEqual(s.waiting.sort(), ['early', 'late']);

  await page.keyboard.press('ArrowRight');
  s = await showState(page);
  assert.deepEqual(s.waiting, ['late'], 'the order-1 entrance comes first');
  await page.keyboard.press(' ');
  s = await showState(page);
  assert.deepEqual(s.waiting, []);
  await page.keyboard.press('PageDown');
  s = await showState(page);
  assert.equal(s.i, 2, 'the hidden slide is skipped');
  assert.equal(s.counter, '2 / 3');
  await page.keyboard.press('ArrowLeft');
  s = await showState(page);
  assert.equal(s.i, 0);
  assert.deepEqual(s.waiting, [], 'going back shows every entrance');
  await page.keyboard.press('Backspace');
  s = await showState(page);
  assert.deepEqual(s.waiting, ['late'], 'back hides the last revealed');

  await page.keyboard.press('3');
  await page.keyboard.press('Enter');
  s = await showState(page);
  assert.equal(s.i, 2, 'typed 3 shows the third slide');
  assert.equal(s.step, 0);
  await page.keyboard.press('9');
  await page.keyboard.press('9');
  await page.keyboard.press('Enter');
  s = await showState(page);
  assert.equal(s.i, 3, 'typed 99 shows the last slide');
  assert.equal(s.counter, '3 / 3');
  await page.keyboard.press('Home');
  s = await showState(page);
  assert.equal(s.i, 0);
  assert.deepEqual(s.waiting.sort(), ['early', 'late']);
  await page.keyboard.press('2');
  await page.keyboard.press('Enter');
  s = await showState(page);
  assert.equal(s.i, 1, 'a typed number may show a hidden slide');
  assert.equal(s.counter, '2 / 4', 'a hidden slide counts over all slides, never "5 / 4"');
  await page.keyboard.press('End');
  s = await showState(page);
  assert.equal(s.i, 3);

  // Blank screens: a navigation key only removes them.
  await page.keyboard.press('b');
  assert.equal((await showState(page)).blank, true);
  await page.keyboard.press('ArrowRight');
  s = await showState(page);
  assert.equal(s.blank, false);
  assert.equal(s.open, true, 'the key only removed the black screen');
  await page.keyboard.press('w');
  assert.equal((await showState(page)).blank, true);
  await page.keyboard.press('w');
  assert.equal((await showState(page)).blank, false);

  // Next on the last slide ends the show; the editor shows that slide.
  await page.keyboard.press('ArrowRight');
  await waitShow(page, false);
  s = await showState(page);
  assert.equal(s.cur, 3);
  assert.equal(await page.evaluate(() => S.deck.cur), 3);

  // Shift+F5 starts at the current slide; Escape ends at the slide shown.
  await page.evaluate(() => { S.deck.cur = 2; renderDeck(); document.querySelector('#stage').focus(); });
  await page.keyboard.press('Shift+F5');
  await waitShow(page, true);
  assert.equal((await showState(page)).i, 2);
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Escape');
  await waitShow(page, false);
  assert.equal(await page.evaluate(() => S.deck.cur), 0, 'the last shown slide is written back');
}

// The toolbar button and the menu entries start the show; the pen, presenter view and pointer.
export async function controlsPenAndPointer(page) {
  await openDeck(page, SHOW_DECK);
  await page.evaluate(() => { S.deck.cur = 2; renderDeck(); });
  await page.click('#tb-deck [data-c="play"]');
  await waitShow(page, true);
  assert.equal((await showState(page)).i, 2, 'the toolbar plays from the current slide');
  await page.keyboard.press('Escape');
  await waitShow(page, false);

  await menuPick(page, 'Tampilan', 'Tayangkan dari awal');
  await waitShow(page, true);
  assert.equal((await showState(page)).i, 0);
  await page.keyboard.press('Escape');
  await waitShow(page, false);

  await page.evaluate(() => { S.deck.cur = 3; renderDeck(); });
  await menuPick(page, 'Tampilan', 'Tayangkan dengan tampilan penyaji');
  await waitShow(page, true);
  let s = await showState(page);
  assert.equal(s.pv, true);
  assert.equal(s.top, 'Slide 3 dari 3');
  assert.equal(s.notes, 'Penutup');
  assert.match(await page.evaluate(() => document.querySelector('#showNx').textContent), /Akhir tayangan/);
  await page.keyboard.press('v');
  assert.equal((await showState(page)).pv, false);

  // Clicks: back in the left third, forward in the right two-thirds; a 40 px swipe is a click.
  const W = await page.evaluate(() => window.innerWidth);
  const H = await page.evaluate(() => window.innerHeight);
  await page.mouse.click(W * 0.1, H / 2);
  assert.equal((await showState(page)).i, 2);
  await page.mouse.move(W * 0.8, H / 2);
  await page.mouse.down();
  await page.mouse.move(W * 0.8 - 40, H / 2);
  await page.mouse.up();
  assert.equal((await showState(page)).i, 3, 'a short swipe released on the right goes forward');
  await page.mouse.move(W * 0.3, H / 2);
  await page.mouse.down();
  await page.mouse.move(W * 0.3 + 120, H / 2);
  await page.mouse.up();
  assert.equal((await showState(page)).i, 2, 'a swipe to the right goes back');

  // The pen draws and keeps clicks from navigating; E clears; D turns it off.
  await page.keyboard.press('d');
  s = await showState(page);
  assert.equal(s.pen, true);
  await page.mouse.move(W * 0.5, H * 0.5);
  await page.mouse.down();
  await page.mouse.move(W * 0.6, H * 0.55);
  await page.mouse.move(W * 0.7, H * 0.6);
  await page.mouse.up();
  const inked = () => page.evaluate(() => {
    const c = document.querySelector('#showInk');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    for (let i = 3; i < d.length; i += 4) if (d[i]) return true;
    return false;
  });
  assert.equal(await inked(), true);
  assert.equal((await showState(page)).i, 2, 'drawing does not navigate');
  await page.keyboard.press('e');
  assert.equal(await inked(), false);
  await page.keyboard.press('d');
  s = await showState(page);
  assert.equal(s.pen, false);
  assert.equal(s.open, true);
  await page.click('#showX');
  await waitShow(page, false);
  assert.equal(await page.evaluate(() => S.deck.cur), 2);
}

export async function allHiddenDoesNotPlay(page) {
  await openDeck(page, { slides: [{ hid: 1, els: [] }, { hid: 1, els: [] }] });
  await page.evaluate(() => document.querySelector('#stage').focus());
  await page.keyboard.press('F5');
  await page.waitForFunction(() => document.querySelector('#toast').textContent === 'Semua slide disembunyikan');
  assert.equal((await showState(page)).open, false);
  // Started on a hidden slide: the next visible one, else the one before.
  await openDeck(page, { slides: [{ els: [] }, { hid: 1, els: [] }, { els: [] }, { hid: 1, els: [] }] });
  await page.evaluate(() => { play(1); });
  assert.equal((await showState(page)).i, 2);
  await page.evaluate(() => { showEnd(); play(3); });
  assert.equal((await showState(page)).i, 2);
  await page.evaluate(() => showEnd());
}
