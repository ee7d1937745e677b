// The slide editor's scenarios in WebKitGTK, inside the real shell.
import { test, before, after } from 'node:test';
import { freshHome, startSession } from './driver.mjs';
import { WebKitPage } from './webkit-page.mjs';
import * as SCENARIOS from '../page/slides-scenarios.mjs';

let session, page;
before(async () => {
  session = await startSession({ env: freshHome().env });
  page = await new WebKitPage(session).open();
});
after(async () => { await session?.close(); });

for (const [name, scenario] of Object.entries(SCENARIOS)) {
  if (typeof scenario !== 'function') continue;
  test(`WebKitGTK: ${name}`, async () => {
    await page.reload();
    await scenario(page);
  });
}
