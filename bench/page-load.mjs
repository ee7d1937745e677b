// Prints how long the built page takes from navigation to window.__DOVIRA_READY in Chromium
// (browser mode and with the shell's bridge double), and the shipped page's raw and brotli sizes.
// Usage: node bench/page-load.mjs [runs]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { startServer, launchBrowser, APP_DIR } from '../tests/page/harness.mjs';
import { pageSetup } from '../tests/page/shell-double.mjs';

const runs = Math.max(1, Number(process.argv[2]) || 10);
const html = readFileSync(join(APP_DIR, 'index.html'));
const br = brotliCompressSync(html, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: html.length } });
console.log(`index.html raw ${html.length} bytes, brotli ${br.length} bytes`);

const server = await startServer();
const browser = await launchBrowser();
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
try {
  for (const [mode, setup] of [['browser', null], ['shell double', pageSetup({ shell: {}, items: false })]]) {
    const times = [];
    for (let i = 0; i < runs; i++) {
      const ctx = await browser.newContext();
      if (setup) await ctx.addInitScript(setup.init);
      // Note the page clock (0 = navigation start) at the moment the page sets its readiness flag.
      await ctx.addInitScript(() => {
        let v;
        Object.defineProperty(window, '__DOVIRA_READY', { configurable: true,
          get: () => v, set: (x) => { if (x === true && window.__readyAt === undefined) window.__readyAt = performance.now(); v = x; } });
      });
      const page = await ctx.newPage();
      await page.goto(server.url + '/index.html', { waitUntil: 'commit' });
      await page.waitForFunction(() => window.__DOVIRA_READY === true, null, { timeout: 20000, polling: 'raf' });
      times.push(await page.evaluate(() => window.__readyAt));
      await ctx.close();
    }
    console.log(`chromium ${mode}: ready after ${median(times).toFixed(0)} ms median of ${runs} (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)})`);
  }
} finally {
  await browser.close();
  await server.close();
}
