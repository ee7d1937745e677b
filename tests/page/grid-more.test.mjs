// More spreadsheet scenarios in Chromium (the same steps run in WebKitGTK).
import { test, before, after } from 'node:test';
import { startServer, launchBrowser, openPage } from './harness.mjs';
import * as sc from './grid-more-scenarios.mjs';

let srv;
let browser;
before(async () => { srv = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser.close(); await srv.close(); });

for (const [name, f] of Object.entries(sc)) {
  test(name, async () => {
    const page = await openPage(browser, srv.url);
    await f(page);
  });
}
