// The spreadsheet's main editing scenarios in WebKitGTK (MiniBrowser through WebKitWebDriver, on
// its own virtual display).
import { test, before, after } from 'node:test';
import { startServer } from './harness.mjs';
import { webkitAvailable, startDriver, openWebKitPage } from './slides-webdriver.mjs';
import * as sc from './grid-scenarios.mjs';

const skip = !webkitAvailable() && 'WebKitWebDriver, MiniBrowser or xvfb-run missing';
let srv;
let driver;
before(async () => { if (!skip) { srv = await startServer(); driver = await startDriver(); } });
after(async () => { driver?.stop(); await srv?.close(); });

for (const [name, f] of Object.entries(sc)) {
  test('WebKitGTK: ' + name, { skip, timeout: 120000 }, async () => {
    const page = await openWebKitPage(driver, srv.url + '/index.html');
    try { await f(page); } finally { await page.close(); }
  });
}
