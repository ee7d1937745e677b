// The document editor in Chromium, through the shared scenarios.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser, chromiumPage } from './harness.mjs';
import { DOC_SCENARIOS } from './docs-scenarios.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

for (const [name, run] of Object.entries(DOC_SCENARIOS)) {
  test(name, async () => {
    const page = await openPage(browser, server.url);
    try {
      await run(chromiumPage(page));
      assert.deepEqual(page.errors.map(String), []);
    } finally {
      await page.context().close();
    }
  });
}
