// Prints how long setLang takes over a page with a document (80 paragraphs), a sheet (300 rows of
// 8 filled cells) and a deck (12 slides) open, switching id → en → id → ms → id, and how typing 200
// characters into the document costs with Indonesian on (no observer: no translation call at all)
// and with English on (the observer sees each keystroke and skips the document). In Chromium, and
// with --shell inside the real shell (WebKitGTK through WebKitWebDriver; run it under a display and
// a session bus).
// Usage: node bench/lang.mjs [runs] [--shell]
import { existsSync } from 'node:fs';
import { startServer, launchBrowser } from '../tests/page/harness.mjs';

const args = process.argv.slice(2);
const runs = Math.max(1, Number(args.find((a) => /^\d+$/.test(a))) || 5);
const withShell = args.includes('--shell');

// Runs in the page: opens the three apps with content, then measures.
const MEASURE = `(async () => {
  const frame = () => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
  const para = 'Rapat koordinasi membahas jadwal kegiatan, pembagian tugas, dan anggaran tahun depan.';
  const doc = blankOf('doc');
  doc.html = Array.from({ length: 80 }, (_, i) => '<p>' + (i + 1) + '. ' + para + '</p>').join('');
  applyApp('doc', doc);
  setApp('doc');
  const cells = {};
  for (let r = 0; r < 300; r++) for (let c = 0; c < 8; c++) cells[r + ',' + c] = { v: c === 7 ? '=SUM(A' + (r + 1) + ':F' + (r + 1) + ')' : String(r * 8 + c) };
  applyApp('sheet', sanitizeSheet({ sheets: [{ name: 'Lembar1', cells }, { name: 'Lembar2', cells: {} }], active: 0 }));
  setApp('sheet');
  await frame();
  const slides = Array.from({ length: 12 }, (_, i) => ({ els: [
    { t: 'text', x: 60, y: 40, w: 800, h: 90, html: 'Judul slide ' + (i + 1) },
    { t: 'text', x: 60, y: 160, w: 800, h: 300, html: '<ul><li>' + para + '</li><li>' + para + '</li></ul>' }], notes: para }));
  applyApp('deck', sanitizeDeck({ slides }));
  setApp('deck');
  await frame();
  setApp('doc');
  await frame();
  const nodes = document.body.getElementsByTagName('*').length;
  const switches = {};
  for (const l of ['en', 'id', 'ms', 'id']) {
    const t0 = performance.now();
    setLang(l);
    const t = performance.now() - t0;
    (switches[l] = switches[l] || []).push(t);
    await frame();
  }
  // Typing: 200 characters into the document, in Indonesian and then in English.
  const page = document.getElementById('page');
  const typing = {};
  for (const l of ['id', 'en']) {
    setLang(l);
    await frame();
    page.focus();
    const sel = getSelection();
    sel.selectAllChildren(page.lastElementChild);
    sel.collapseToEnd();
    let calls = 0;
    const real = trTree;
    window.trTree = (x) => { calls++; return real(x); };
    const t0 = performance.now();
    for (let i = 0; i < 200; i++) {
      document.execCommand('insertText', false, i % 6 === 5 ? ' ' : 'k');
      await Promise.resolve();
    }
    await new Promise((ok) => setTimeout(ok, 0));
    const t = performance.now() - t0;
    window.trTree = real;
    typing[l] = { ms: t, calls };
  }
  setLang('id');
  return { nodes, switches, typing };
})()`;

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

function report(where, results) {
  const all = { en: [], id: [], ms: [] };
  for (const r of results) for (const [l, ts] of Object.entries(r.switches)) all[l].push(...ts);
  console.log(`${where}: page of ${results[0].nodes} elements`);
  for (const l of ['en', 'ms', 'id']) {
    const xs = all[l];
    console.log(`  setLang("${l}"): median ${median(xs).toFixed(1)} ms of ${xs.length} (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)}) (goal <= 100 ms)`);
  }
  for (const l of ['id', 'en']) {
    const ms = median(results.map((r) => r.typing[l].ms));
    const calls = median(results.map((r) => r.typing[l].calls));
    console.log(`  typing 200 characters with "${l}" on: median ${ms.toFixed(1)} ms; translation calls by the observer: ${calls}${l === 'id' ? ' (goal 0: no observer)' : ''}`);
  }
}

const server = await startServer();
const browser = await launchBrowser();
try {
  const results = [];
  for (let i = 0; i < runs; i++) {
    const ctx = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const page = await ctx.newPage();
    await page.goto(server.url + '/index.html');
    await page.waitForFunction(() => window.__DOVIRA_READY === true);
    results.push(await page.evaluate(MEASURE));
    await ctx.close();
  }
  report('chromium', results);
} finally {
  await browser.close();
  await server.close();
}

if (withShell) {
  const { freshHome, startSession, sleep, BINARY } = await import('../tests/e2e/driver.mjs');
  if (!existsSync(BINARY)) {
    console.log(`shell: no binary at ${BINARY}`);
  } else {
    const results = [];
    for (let i = 0; i < runs; i++) {
      const { env } = freshHome();
      const s = await startSession({ env });
      try {
        await s.navigate('dovira://localhost/boot.html');
        await s.waitReady();
        const r = await s.execAsync(`return await ${MEASURE};`).catch((e) => ({ error: String(e) }));
        if (!r || r.error) {
          console.log('shell: the measure failed', r && r.error);
          break;
        }
        results.push(r);
      } finally {
        await s.close();
      }
      await sleep(1000);
    }
    if (results.length) report('shell (WebKitGTK)', results);
  }
}
