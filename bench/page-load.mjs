// Prints how long the built page takes from navigation to window.__DOVIRA_READY in Chromium
// (browser mode and with the shell's bridge double) and, with --shell, inside the real shell
// (WebKitGTK, through WebKitWebDriver; run it under a display and a session bus), and the shipped
// page's raw and brotli sizes. Usage: node bench/page-load.mjs [runs] [--shell]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { startServer, launchBrowser, APP_DIR } from '../tests/page/harness.mjs';
import { pageSetup } from '../tests/page/shell-double.mjs';
import { benchArgs, median, inFreshShells } from './shell-runs.mjs';

const [runs, withShell] = benchArgs(10);
const html = readFileSync(join(APP_DIR, 'index.html'));
const br = brotliCompressSync(html, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: html.length } });
console.log(`index.html raw ${html.length} bytes, brotli ${br.length} bytes`);

const report = (what, all) => {
  const times = all.filter((t) => typeof t === 'number');
  if (!times.length) { console.log(`${what}: no readiness time reported`); return; }
  console.log(`${what}: ready after ${median(times).toFixed(0)} ms median of ${times.length}`
    + ` (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)})`);
};

// The page notes its own clock (0 = its navigation start) when it sets the readiness flag.
const server = await startServer();
const browser = await launchBrowser();
try {
  for (const [mode, setup] of [['browser', null], ['shell double', pageSetup({ shell: {}, items: false })]]) {
    const times = [];
    for (let i = 0; i < runs; i++) {
      const ctx = await browser.newContext();
      if (setup) await ctx.addInitScript(setup.init);
      const page = await ctx.newPage();
      await page.goto(server.url + '/index.html', { waitUntil: 'commit' });
      await page.waitForFunction(() => window.__DOVIRA_READY === true, null, { timeout: 20000 });
      times.push(await page.evaluate(() => window.__DOVIRA_READY_AT));
      await ctx.close();
    }
    report(`chromium ${mode}`, times);
  }
} finally {
  await browser.close();
  await server.close();
}

if (withShell) {
  const times = [];
  // The built-in page is reached through the loader; its clock starts at its own navigation.
  const ran = await inFreshShells(runs, async (s) => { times.push(await s.exec('return window.__DOVIRA_READY_AT')); });
  if (ran) report('shell (WebKitGTK, index.html after boot.html)', times);
}
