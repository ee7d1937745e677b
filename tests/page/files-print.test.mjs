// Printing in Chromium: the preview's pages printed to PDF are the pages the preview shows.
import { test } from 'node:test';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openPage, useBrowser, chromiumPage as adapt } from './harness.mjs';
import { PAPERS, previewPaper, checkPdf } from './files-print-cases.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

test('every paper and orientation prints the previewed pages exactly', async () => {
  const page = await openPage(browser, server.url);
  const dir = mkdtempSync(join(tmpdir(), 'dovira-print-'));
  try {
    // The print area must stay filled while the PDF is made: the browser's own print is held back.
    await page.evaluate(() => { window.print = () => { window.__printCalls = (window.__printCalls || 0) + 1; }; });
    const p = adapt(page);
    for (const [sz, w, h] of PAPERS) {
      for (const or of ['p', 'l']) {
        const pages = await previewPaper(p, sz, or);
        await page.click('#pvPrint');
        await page.waitForFunction((n) => window.__printCalls === n, PAPERS.indexOf(PAPERS.find((x) => x[0] === sz)) * 2 + (or === 'l' ? 2 : 1));
        const file = join(dir, `${sz}-${or}.pdf`);
        writeFileSync(file, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
        checkPdf(file, pages, or === 'l' ? [h, w] : [w, h], await p.run(() => pvConf('doc')));
        await page.keyboard.press('Escape');
      }
    }
  } finally {
    await page.context().close();
  }
});
