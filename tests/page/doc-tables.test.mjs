// Document tables, pictures and the export's engine-dependent parts in Chromium, through the shared
// scenarios.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { TABLE_SCENARIOS } from './doc-tables-scenarios.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

function adapt(page) {
  return {
    run: (fn, arg) => page.evaluate(fn, arg),
    click: (css) => page.click(css),
    type: (text) => page.keyboard.type(text),
    press: (chord) => page.keyboard.press(chord),
    wait: (ms) => page.waitForTimeout(ms),
    waitForSelector: (css) => page.waitForSelector(css),
    waitForFunction: (fn, arg, opts) => page.waitForFunction(fn, arg, opts),
    mouse: page.mouse,
    keyboard: page.keyboard,
  };
}

for (const [name, run] of Object.entries(TABLE_SCENARIOS)) {
  test(name, async () => {
    const page = await openPage(browser, server.url);
    try {
      await run(adapt(page));
      assert.deepEqual(page.errors.map(String), []);
    } finally {
      await page.context().close();
    }
  });
}
