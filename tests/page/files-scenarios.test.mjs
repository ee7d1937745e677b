// Open, save and print in Chromium, through the shared scenarios.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { FILE_SCENARIOS, adapt } from './files-scenarios.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

for (const [name, run] of Object.entries(FILE_SCENARIOS)) {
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
