// Large decks keep the window answering: opened with Buka, the slide list comes a few entries and
// thumbnails per task and every thumbnail arrives; the auto-save after the open quotes the pictures
// a slice per task and stores the deck whole; Save marks the deck saved without writing its
// pictures out in full.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { makeDeck, noisePng } from './pptx-decks.mjs';
import { openDeck, stageXY } from './slides-helpers.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const ANSWER_MS = 120000;

async function chooseFile(page, name, body) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#bOpen')]);
  await chooser.setFiles({ name, mimeType: 'application/octet-stream', buffer: body }, { timeout: ANSWER_MS });
}

const opened = (page, n) => page.waitForFunction((n) => S.app === 'deck'
  && new RegExp('^' + n + ' slide dibuka').test(document.getElementById('toast').textContent), n, { timeout: ANSWER_MS });

// Counts per task (a microtask ends a task's count): entries added to the slide list and
// thumbnails drawn, each drawing made to take 5 ms; and reads of a .pptx file's bytes on the page.
const COUNT_TASKS = () => {
  const P = window.__tasks = { added: [0], draws: [0], reads: 0 };
  let open = false;
  const task = () => {
    if (open) return;
    open = true;
    P.added.push(0);
    P.draws.push(0);
    queueMicrotask(() => { open = false; });
  };
  new MutationObserver((ms) => {
    let n = 0;
    for (const m of ms) for (const x of m.addedNodes) if (x.classList && x.classList.contains('th')) n++;
    P.added.push(n);
  }).observe(document.getElementById('thumbs'), { childList: true });
  const draw = renderSlide;
  renderSlide = (s, box, ...rest) => {
    if (box.closest('#thumbs')) {
      task();
      P.draws[P.draws.length - 1]++;
      const t = performance.now();
      while (performance.now() - t < 5) { /* a slow picture */ }
    }
    return draw(s, box, ...rest);
  };
  const read = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function () {
    if (/\.pptx$/i.test(this.name || '')) P.reads++;
    return read.call(this);
  };
};

test('a deck of 300 slides opened with Buka: its slide list comes a few thumbnails per task, and every thumbnail arrives', async () => {
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(COUNT_TASKS);
    await chooseFile(page, 'Panjang.pptx', await makeDeck({ slides: 2, ids: 300 }));
    await opened(page, 300);
    await page.waitForFunction(() => document.querySelectorAll('#thumbs > .th').length === 300, null, { timeout: ANSWER_MS });
    // Scrolled through, every thumbnail is drawn with its slide and number.
    const box = await page.evaluate(() => document.getElementById('thumbs').clientHeight);
    for (let y = 0; ; y += box) {
      const end = await page.evaluate((y) => { const t = document.getElementById('thumbs'); t.scrollTop = y; return t.scrollTop + t.clientHeight >= t.scrollHeight - 1; }, y);
      await page.waitForFunction(() => {
        const t = document.getElementById('thumbs').getBoundingClientRect();
        return [...document.querySelectorAll('#thumbs > .th')].every((th) => {
          const r = th.getBoundingClientRect();
          return r.bottom < t.top || r.top > t.bottom || !th.dataset.wait;
        });
      }, null, { timeout: ANSWER_MS });
      if (end) break;
    }
    const r = await page.evaluate(() => ({
      tasks: window.__tasks,
      texts: [...document.querySelectorAll('#thumbs > .th')].map((th, i) => (th.querySelector('.n').textContent === String(i + 1)
        ? th.querySelector('.slide').textContent : 'number ' + th.querySelector('.n').textContent)),
    }));
    // The list names slide 1 again after slide 2.
    const want = (i) => 'Slide ' + (i === 1 ? 2 : 1) + ': ringkasan kuartal';
    const wrong = r.texts.map((t, i) => (t.startsWith(want(i)) ? null : i + 1 + ': ' + t.slice(0, 40))).filter(Boolean);
    assert.deepEqual(wrong, [], 'thumbnails not drawn with their slide');
    assert.ok(Math.max(...r.tasks.added) <= 100, 'entries added in one task: ' + Math.max(...r.tasks.added));
    assert.ok(Math.max(...r.tasks.draws) <= 3, 'thumbnails drawn in one task: ' + JSON.stringify(r.tasks.draws.filter(Boolean)));
    assert.equal(r.tasks.reads, 0, 'the file is read by the reader, not on the page');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// Quoting made slow (1 ms per 32,768 characters) and counted per task.
const SLOW_QUOTES = () => {
  const P = window.__quotes = { per: [0] };
  let open = false;
  const js = JSON.stringify;
  JSON.stringify = function (v, ...rest) {
    if (typeof v === 'string' && v.length >= 1024) {
      if (!open) { open = true; P.per.push(0); queueMicrotask(() => { open = false; }); }
      P.per[P.per.length - 1] += v.length;
      const t = performance.now();
      while (performance.now() - t < v.length / 32768) { /* a slow machine */ }
    }
    return js.call(this, v, ...rest);
  };
};

const storedDeck = () => {
  const st = JSON.parse(localStorage.getItem('dovira-v1') || 'null');
  const it = st && st.recent.find((x) => x.app === 'deck');
  return it ? { id: it.id, slides: it.data.slides.map((s) => ({ texts: s.els.map((e) => e.html || ''), pics: s.els.filter((e) => e.t === 'img').map((e) => e.src) })) } : null;
};

test('the auto-save after opening a deck of a large picture quotes it a slice per task; an edit of one slide is stored and a reload restores the deck whole', async () => {
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(SLOW_QUOTES);
    await chooseFile(page, 'Foto.pptx', await makeDeck({ slides: 3, pic: (i) => (i === 0 ? noisePng(800, 800, 3) : null) }));
    await opened(page, 3);
    await page.waitForFunction(() => persistTimer === null && saving === null && localStorage.getItem('dovira-v1') !== null
      && JSON.parse(localStorage.getItem('dovira-v1')).recent.some((x) => x.app === 'deck'), null, { timeout: ANSWER_MS });
    const pic = await page.evaluate(() => S.deck.slides[0].els.find((e) => e.t === 'img').src);
    assert.ok(pic.length > 2000000, 'a picture of ' + pic.length + ' characters');
    const per = await page.evaluate(() => window.__quotes.per);
    assert.ok(Math.max(...per) <= 600000, 'characters quoted in one task: ' + JSON.stringify(per.filter(Boolean)));
    let st = await page.evaluate(storedDeck);
    assert.equal(st.slides.length, 3);
    assert.deepEqual(st.slides[0].pics, [pic]);

    // One slide's title edited on the stage.
    await page.click('#thumbs > .th:nth-child(2) .tbox');
    await page.waitForFunction(() => S.deck.cur === 1);
    const title = await page.evaluate(() => {
      const el = S.deck.slides[1].els.find((e) => /ringkasan/.test(e.html || ''));
      const r = document.querySelector(`#stage [data-id="${el.id}"]`).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.mouse.dblclick(title.x, title.y);
    await page.waitForFunction(() => !!editingTx);
    await page.keyboard.press('End');
    await page.keyboard.type(' diubah');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => {
      const st = JSON.parse(localStorage.getItem('dovira-v1') || 'null');
      const it = st && st.recent.find((x) => x.app === 'deck');
      return !!it && it.data.slides[1].els.some((e) => /ringkasan kuartal diubah/.test(e.html || ''));
    }, null, { timeout: ANSWER_MS });
    st = await page.evaluate(storedDeck);
    assert.deepEqual(st.slides[0].pics, [pic], 'the picture stays');
    assert.deepEqual(page.errors.map(String), []);

    // After a reload the item opens from the home view with every slide and the picture.
    await page.reload();
    await page.waitForFunction(() => window.__DOVIRA_READY === true, null, { timeout: ANSWER_MS });
    const back = await page.evaluate((id) => {
      const it = RECENT.find((x) => x.id === id);
      openItem('deck', it);
      return { n: S.deck.slides.length, pic: S.deck.slides[0].els.find((e) => e.t === 'img').src, title: S.deck.slides[1].els.map((e) => e.html || '').join('|') };
    }, st.id);
    assert.equal(back.n, 3);
    assert.equal(back.pic, pic);
    assert.match(back.title, /ringkasan kuartal diubah/);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('Save of a deck of large pictures marks it saved without writing the pictures out; content saved while edited keeps its pictures', async () => {
  const page = await openPage(browser, server.url, { context: { acceptDownloads: true } });
  try {
    await chooseFile(page, 'Foto.pptx', await makeDeck({ slides: 2, pic: (i) => noisePng(600, 600, i + 5) }));
    await opened(page, 2);
    await page.waitForFunction(() => persistTimer === null && saving === null, null, { timeout: ANSWER_MS });
    assert.equal(await page.evaluate(() => UNSAVED.deck === false && JSON.stringify(ORIG.deck) === JSON.stringify(S.deck)), true,
      'the opened deck is its saved content');
    await page.evaluate(() => { S.deck.slides[1].notes = 'baru'; persistSoon(); });
    assert.equal(await page.evaluate(() => UNSAVED.deck), true);
    // Every text of a deck JSON.stringify writes is measured; none may carry the pictures.
    await page.evaluate(() => {
      const js = JSON.stringify;
      window.__longest = 0;
      JSON.stringify = function (...a) {
        const out = js.apply(this, a);
        if (typeof out === 'string' && a[0] && Array.isArray(a[0].slides)) window.__longest = Math.max(window.__longest, out.length);
        return out;
      };
    });
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: ANSWER_MS }), page.keyboard.press('Control+s')]);
    assert.equal(download.suggestedFilename(), 'Foto.pptx');
    await page.waitForFunction(() => UNSAVED.deck === false, null, { timeout: ANSWER_MS });
    const r = await page.evaluate(() => {
      const text = contentText(S.deck, 'deck');
      const back = contentOf(text, 'deck');
      return { longest: window.__longest, same: JSON.stringify(back) === JSON.stringify(S.deck),
        pics: back.slides.map((s) => s.els.filter((e) => e.t === 'img').map((e) => e.src.slice(0, 22))) };
    });
    assert.ok(r.longest < 200000, 'longest text written: ' + r.longest);
    assert.equal(r.same, true, 'the content read back is the deck');
    assert.deepEqual(r.pics, [['data:image/png;base64,'], ['data:image/png;base64,']]);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// Counts per task (a microtask ends a task's count) the slide keys made: each is a slide's text with
// its pictures as references.
const COUNT_KEYS = () => {
  const K = window.__keys = { per: [0], total: 0 };
  let open = false;
  const refs = slideRefs;
  slideRefs = (s) => {
    if (!open) { open = true; K.per.push(0); queueMicrotask(() => { open = false; }); }
    K.per[K.per.length - 1]++;
    K.total++;
    return refs(s);
  };
};

test('undo, redo and a theme change in a deck of 500 slides make the keys of the changed slides only, and give the deck back exactly', async () => {
  const page = await openPage(browser, server.url);
  try {
    const pic = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
    await openDeck(page, { slides: Array.from({ length: 500 }, (_, i) => ({ bg: '#fff4e0', notes: 'Catatan ' + i, els: [
      { id: 'k' + i, t: 'shape', shape: 'rect', x: 100, y: 100, w: 200, h: 100, html: 'Kotak ' + i },
      { id: 't' + i, t: 'text', x: 400, y: 40, w: 400, h: 80, html: 'Slide <b>' + (i + 1) + '</b>', fs: 32 },
      { id: 'p' + i, t: 'img', x: 400, y: 200, w: 100, h: 100, src: pic },
    ] })) });
    await page.evaluate(() => { S.deck.cur = 3; renderStage(); renderThumbs(); });
    // Every entry of the list is made and every key is known before counting.
    await page.waitForFunction(() => document.querySelectorAll('#thumbs > .th').length === 500, null, { timeout: ANSWER_MS });
    await page.waitForFunction(() => S.deck.slides.every((s) => deckKeys.has(s)), null, { timeout: ANSWER_MS });
    await page.evaluate(COUNT_KEYS);
    const deck = () => page.evaluate(() => JSON.parse(JSON.stringify({ ...S.deck })));
    // The keys the command's own task made (keys still missing are made in later tasks).
    const keysOf = async (f) => {
      await page.evaluate(() => { window.__keys.per = [0]; });
      await f();
      return page.evaluate(() => window.__keys.per[1] || 0);
    };
    const was = await deck();
    const c = await stageXY(page, 200, 150);
    await page.mouse.click(c.x, c.y);
    assert.equal(await page.evaluate(() => selId), 'k3');
    await page.keyboard.press('ArrowRight');
    const moved = await deck();
    assert.ok(moved.slides[3].els[0].x > 100, 'the arrow key moved the shape');
    const undo = await keysOf(() => page.click('#tb-deck [data-c="undo"]'));
    assert.deepEqual(await deck(), { ...was, cur: 3 }, 'undo gives back the deck before the move');
    const redo = await keysOf(() => page.keyboard.press('Control+y'));
    assert.deepEqual(await deck(), moved, 'redo gives back the moved deck');
    // A theme change: the keys it drops are made again a slice per task; the keys go back to the
    // slide.
    await page.mouse.click(c.x, c.y);
    const theme = await keysOf(() => page.selectOption('#kTheme', '2'));
    await page.waitForFunction(() => S.deck.slides.every((s) => deckKeys.has(s)), null, { timeout: ANSWER_MS });
    const per = await page.evaluate(() => window.__keys.per);
    assert.ok(per.length > 5 && Math.max(...per) <= 100, 'keys made per task: ' + per.join(' '));
    await page.keyboard.press('ArrowDown');
    const themed = await deck();
    assert.equal(themed.theme, 2);
    assert.ok(themed.slides.every((s) => s.bg === null), 'the slides follow the theme');
    assert.ok(themed.slides[3].els[0].y > 100, 'the key after the theme change moved the shape');
    await page.click('#tb-deck [data-c="undo"]');
    assert.equal((await deck()).slides[3].els[0].y, 100);
    const themeUndo = await keysOf(() => page.click('#tb-deck [data-c="undo"]'));
    assert.deepEqual(await deck(), moved, 'undo gives back the deck before the theme');
    const themeRedo = await keysOf(() => page.click('#tb-deck [data-c="redo"]'));
    assert.equal((await deck()).theme, 2);
    await page.click('#tb-deck [data-c="redo"]');
    assert.deepEqual(await deck(), themed, 'redo gives back the deck of the theme and the key');
    for (const [what, n] of [['undo', undo], ['redo', redo], ['theme', theme], ['theme undo', themeUndo], ['theme redo', themeRedo]]) {
      assert.ok(n <= 4, `${what} made ${n} slide keys`);
    }
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});
