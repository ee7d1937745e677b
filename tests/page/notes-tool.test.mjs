// The notes tool in Chromium through its controls: the shared scenarios in a plain browser and with
// the shell double.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser, chromiumPage } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';
import { NOTE_SCENARIOS } from './notes-scenarios.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

for (const mode of ['browser', 'shell']) {
  for (const [name, run] of Object.entries(NOTE_SCENARIOS)) {
    test(`${mode}: ${name}`, async () => {
      // The double keeps its store in the page; across reloads it lives on in sessionStorage.
      const page = await openPage(browser, server.url, pageSetup({ items: false, shell: mode === 'shell' ? { persistNotes: true } : null }));
      try {
        await run(chromiumPage(page));
        assert.deepEqual(page.errors.map(String), []);
      } finally {
        await page.context().close();
      }
    });
  }
}
