// Shared scenarios and helpers for the slide editor tests. Every helper takes a page-like object
// (evaluate, mouse, locator/$) so the same scenarios can drive other engines.

// Shows the slide editor with a deck loaded through the page's load rules.
export async function openDeck(page, deck = {}) {
  await page.evaluate((d) => {
    const data = sanitizeDeck(d);
    if (typeof applyApp === 'function' && typeof setApp === 'function') {
      applyApp('deck', data);
      setApp('deck');
    } else {
      S.app = 'deck';
      S.deck = data;
      document.body.classList.remove('onhome');
      document.body.dataset.app = 'deck';
      document.querySelectorAll('.app').forEach((a) => a.classList.toggle('on', a.id === 'app-deck'));
      H.deck = { u: [], r: [] };
      selId = null;
      renderDeck();
    }
  }, deck);
  await page.waitForFunction(() => document.querySelector('#stage').getBoundingClientRect().width > 100);
  // A deck brought into sight gets its slide list a frame after its stage: the list is there once
  // the current slide's entry holds a drawing of that slide.
  await page.waitForFunction(() => {
    const th = document.querySelectorAll('#thumbs > .th')[S.deck.cur];
    return !!th && th.querySelector('.slide').dvS === S.deck.slides[S.deck.cur];
  });
  await page.evaluate(() => { fitStage(); renderStage(); });
}

export const deckOf = (page) => page.evaluate(() => JSON.parse(JSON.stringify({ ...S.deck })));

// The screen point of a stage point (stage units).
export async function stageXY(page, x, y) {
  return page.evaluate(([x, y]) => {
    const r = document.querySelector('#stage').getBoundingClientRect();
    return { x: r.left + x * sc, y: r.top + y * sc, sc };
  }, [x, y]);
}

export async function drag(page, from, to, opts = {}) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  const steps = opts.steps || 6;
  if (opts.shift) await page.keyboard.down('Shift');
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
  }
  await page.mouse.up();
  if (opts.shift) await page.keyboard.up('Shift');
}

// The screen centre of a handle of the selection.
export async function handleXY(page, h) {
  return page.evaluate((h) => {
    const r = document.querySelector(`#stage .hd[data-h="${h}"]`).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, h);
}

export const el = (x, y, w, h, more = {}) => ({ t: 'shape', shape: 'rect', x, y, w, h, html: '', ...more });

// Rotates the selected element by dragging its rotation handle to a pointer at `deg` degrees
// (clockwise from straight up) around the element's centre.
export async function rotateTo(page, deg, shift = false) {
  const c = await page.evaluate(() => {
    const e = getEl(selId);
    const r = document.querySelector('#stage').getBoundingClientRect();
    return { x: r.left + (e.x + e.w / 2) * sc, y: r.top + (e.y + e.h / 2) * sc };
  });
  const h = await handleXY(page, 'rot');
  const a = (deg - 90) * Math.PI / 180;
  await drag(page, h, { x: c.x + Math.cos(a) * 150, y: c.y + Math.sin(a) * 150 }, { shift });
}

export async function menuPick(page, bar, item) {
  await page.click(`#mb-deck .mb:text-is("${bar}")`);
  await page.click(`.menu .mi:has(.ml:text-is("${item}"))`);
}

export async function thumbBox(page, n) {
  return (await page.$(`#thumbs .th:nth-child(${n}) .tbox`)).boundingBox();
}
