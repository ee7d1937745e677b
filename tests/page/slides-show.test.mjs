// The slideshow in Chromium under a fake clock: the shared scenarios, full screen and the clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser, pauseClockAhead } from './harness.mjs';
import { openDeck } from './slides-helpers.mjs';
import * as sc from './slides-show-scenarios.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const fresh = () => openPage(browser, server.url, { before: (p) => p.clock.install({ time: new Date('2026-03-30T10:00:00Z') }) });

function run(name, scenario) {
  test(name, async () => {
    const page = await fresh();
    try {
      await scenario(page);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });
}

run('keys through the show: entrances in order, hidden slides, numbers, blank screens, the end', sc.keysThroughTheShow);
run('toolbar, menus, presenter view, clicks, swipes and the pen', sc.controlsPenAndPointer);
run('a deck with every slide hidden does not play', sc.allHiddenDoesNotPlay);

test('full screen: entered on F5, leaving it ends the show once, a late event spares the next show', async () => {
  const page = await fresh();
  try {
    await openDeck(page, sc.SHOW_DECK);
    await page.evaluate(() => document.querySelector('#stage').focus());
    await page.keyboard.press('F5');
    await page.waitForFunction(() => document.fullscreenElement === document.querySelector('#show'));
    await page.evaluate(() => {
      window.__ends = 0;
      const end = renderDeck;
      // Counts the show's endings through the editor redraw they make.
      window.renderDeck = function () { window.__ends++; return end.apply(this, arguments); };
    });
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction(() => document.querySelector('#show').hidden);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.equal(await page.evaluate(() => window.__ends), 1, 'ended exactly once');
    assert.equal(await page.evaluate(() => S.deck.cur), 2);

    // A new show started while the old one's exit is still on its way is not ended by it.
    await page.keyboard.press('F5');
    await page.waitForFunction(() => document.fullscreenElement === document.querySelector('#show'));
    await page.evaluate(() => { showEnd(); play(0); });
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    // The window's resize after the old exit may come late too (as on a loaded machine).
    await page.evaluate(() => window.dispatchEvent(new Event('resize')));
    assert.equal(await page.evaluate(() => !document.querySelector('#show').hidden), true, 'the new show runs');
    await page.evaluate(() => showEnd());

    // Escape first switches the pen off, then ends the show. (WebKitGTK keeps Escape in full
    // screen for itself: there it always leaves full screen, which ends the show.)
    await page.evaluate(() => play(0));
    await page.keyboard.press('d');
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => [SHOW.pen, SHOW.open]), [false, true]);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => SHOW.open), false);

    // The presenter clock: whole minutes and two-digit seconds. The fake clock is paused first: the
    // time the test's calls take on a loaded machine would count too.
    await pauseClockAhead(page);
    await page.evaluate(() => play(0, true));
    await page.clock.runFor(125000);
    assert.equal(await page.evaluate(() => document.querySelector('#showTm').textContent), '2:05');
    await page.keyboard.press('Escape');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});
