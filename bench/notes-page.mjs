// Prints how long the page takes to load a notes store of 5000 notes of 1 KB and show the notes
// view: in Chromium with the shell's bridge double, in Chromium from web storage, and with --shell
// inside the real shell (WebKitGTK through WebKitWebDriver; run it under a display and a session bus).
// Usage: node bench/notes-page.mjs [runs] [--shell]
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, launchBrowser } from '../tests/page/harness.mjs';
import { pageSetup } from '../tests/page/shell-double.mjs';
import { benchArgs, median, inFreshShells } from './shell-runs.mjs';

const [runs, withShell] = benchArgs(5);

// 5000 notes of about 1 KB each, as the page writes them: plain paragraphs and some check lists.
const para = 'Rapat koordinasi membahas jadwal kegiatan, pembagian tugas, dan anggaran. ';
const notes = Array.from({ length: 5000 }, (_, i) => {
  const html = i % 3 ? '<p>' + para.repeat(12).slice(0, 900) + '</p>'
    : '<p>' + para.repeat(6).slice(0, 500) + '</p><ul class="chk"><li class="on">Undangan</li><li>Konsumsi</li><li>Dokumentasi</li></ul>';
  return { id: 'n' + i.toString(36), title: 'Catatan ' + i, html, text: '', color: 'yellow', pin: i % 50 === 0, arch: false, del: 0,
    labels: i % 7 ? [] : ['Kantor'], created: 1.7e12 + i, upd: 1.7e12 + i * 1000, rem: null, st: null };
});
const bytes = JSON.stringify(notes).length;
console.log(`store: ${notes.length} notes, ${(bytes / 1024 / 1024).toFixed(1)} MiB of JSON`);

const report = (what, xs) => console.log(`${what}: median ${median(xs).toFixed(0)} ms of ${xs.length}`
  + ` (min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)}) (goal <= 300 ms)`);

// In the page: the store loaded through the page's own start-up, then the view opened and drawn.
const MEASURE = `(async () => {
  const t0 = performance.now();
  NREADY = null;
  await notesReady();
  const t1 = performance.now();
  await openNotes();
  await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
  const t2 = performance.now();
  return { load: t1 - t0, total: t2 - t0, count: NOTES.length };
})()`;

const server = await startServer();
const browser = await launchBrowser();
try {
  for (const mode of ['shell double', 'browser']) {
    const load = [];
    const total = [];
    for (let i = 0; i < runs; i++) {
      const setup = mode === 'browser'
        ? pageSetup({ items: false, storage: { 'dvr-notes': JSON.stringify({ notes, cfg: {} }) } })
        : pageSetup({ items: false, shell: { notes } });
      const ctx = await browser.newContext({ viewport: { width: 1280, height: 820 } });
      await ctx.addInitScript(setup.init);
      const page = await ctx.newPage();
      await page.goto(server.url + '/index.html');
      await page.waitForFunction(() => window.__DOVIRA_READY === true && typeof NOTES !== 'undefined' && NOTES.length === 5000, null, { timeout: 60000 });
      const r = await page.evaluate(MEASURE);
      if (r.count !== 5000) throw new Error('loaded ' + r.count + ' notes');
      load.push(r.load);
      total.push(r.total);
      await ctx.close();
    }
    report(`chromium ${mode}: load 5000 notes`, load);
    report(`chromium ${mode}: load and show the notes view`, total);
  }
} finally {
  await browser.close();
  await server.close();
}

if (withShell) {
  const load = [];
  const total = [];
  await inFreshShells(runs, async (s) => {
    const r = await s.execAsync(`return await ${MEASURE};`).catch((e) => ({ error: String(e) }));
    if (!r || r.error || r.count !== 5000) {
      console.log('shell: the notes store did not load', r && (r.error || r.count));
      return false;
    }
    load.push(r.load);
    total.push(r.total);
    return true;
  }, ({ dataDir }) => {
    mkdirSync(dataDir, { recursive: true });
    writeFileSync(join(dataDir, 'notes.json'), JSON.stringify({ cfg: {}, notes, v: 1 }));
  });
  if (load.length) {
    report('shell (WebKitGTK): load 5000 notes', load);
    report('shell (WebKitGTK): load and show the notes view', total);
  }
}
