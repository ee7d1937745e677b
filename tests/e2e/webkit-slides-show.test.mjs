// The slideshow in WebKitGTK inside the real shell under a window manager: the shared scenarios,
// and F5 putting the window itself in full screen (_NET_WM_STATE_FULLSCREEN) until the show ends.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { freshHome, startSession, startWindowManager, waitFor, visibleWindows } from './driver.mjs';
import { WebKitPage } from './webkit-page.mjs';
import { openDeck } from '../page/slides-helpers.mjs';
import * as sc from '../page/slides-show-scenarios.mjs';

let session, page, wm;
before(async () => {
  const { env } = freshHome();
  wm = await startWindowManager(env);
  session = await startSession({ env });
  page = await new WebKitPage(session).open();
});
after(async () => {
  await session?.close();
  wm?.stop();
});

// True when a visible window of the shell is in full screen, as the window manager records it.
function fullScreenWindow() {
  return visibleWindows('.').some((id) => {
    try {
      return execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8' }).includes('_NET_WM_STATE_FULLSCREEN');
    } catch {
      return false;
    }
  });
}

// A fresh page, the show deck, F5 from the stage, and the window in full screen.
async function showFromF5() {
  await page.reload();
  await openDeck(page, sc.SHOW_DECK);
  await page.evaluate(() => document.querySelector('#stage').focus());
  await page.keyboard.press('F5');
  await waitFor(() => fullScreenWindow(), { timeout: 10000, message: 'a full-screen window' });
}

// Escape ends the show, and the window leaves full screen.
async function escapeFromShow() {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.querySelector('#show').hidden);
  await waitFor(() => !fullScreenWindow(), { timeout: 10000, message: 'the window out of full screen' });
}

// The pointer, pen and menu scenarios run in Chromium only: nothing there differs by engine.
for (const name of ['keysThroughTheShow']) {
  test(`WebKitGTK: ${name}`, async () => {
    await page.reload();
    await sc[name](page);
  });
}

test('WebKitGTK: F5 puts the window in full screen; leaving it ends the show once', async () => {
  await showFromF5();
  assert.equal((await sc.showState(page)).fs, true);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.evaluate(() => {
    window.__ends = 0;
    const end = renderDeck;
    window.renderDeck = function () { window.__ends++; return end.apply(this, arguments); };
  });
  await escapeFromShow();
  await page.wait(300);
  assert.equal(await page.evaluate(() => window.__ends), 1, 'ended exactly once');
  assert.equal(await page.evaluate(() => S.deck.cur), 2);
});

test('WebKitGTK: F5 right after a show ends by the keys starts a show that stays', async () => {
  await showFromF5();
  // End, then one more step past the last slide ends the show; F5 at once starts the next one
  // while the first one's exit from full screen is still on its way.
  await page.keyboard.press('End');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('F5');
  await page.wait(1500);
  assert.equal(await page.evaluate(() => SHOW.open && !document.querySelector('#show').hidden), true, 'the new show runs');
  await escapeFromShow();
});
