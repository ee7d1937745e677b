// Slide editor in headless Chromium: focus and caret after presses, kept text selections, table
// commands at the edited cell, animation steps, colours and theme-following shapes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage } from './harness.mjs';
import * as sc from './slides-more-scenarios.mjs';

let srv, browser;
before(async () => { srv = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await srv?.close(); });

const run = (name, f) => test(name, async () => {
  const page = await openPage(browser, srv.url);
  try {
    await f(page);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

run('a press off the text keeps typing in the box', sc.pressOffTextKeepsTyping);
run('a shape click takes the keys from the notes and the file name', sc.shapeClickTakesKeysFromFields);
run('a size on selected text keeps the selection', sc.sizeKeepsTextSelection);
run('animation order steps pass one neighbour', sc.animationOrderSteps);
run('table rows and columns from the menu at the edited cell', sc.tableMenuAtEditedCell);
run('five- and seven-digit colours fail the load rule', sc.oddColoursFailTheLoadRule);
run('toolbar shapes follow the theme', sc.themeShapes);
