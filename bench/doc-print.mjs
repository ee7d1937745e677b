// Print preview timings: a 100-page document with tables and pictures, and a 5000 × 20 sheet, from
// Ctrl+P to the counted pages, in Debian's Chromium and (with --shell) in WebKitGTK inside the real
// shell. Goals: the document within 1 s in Chromium and 1.5 s in WebKitGTK; the sheet within 2 s.
// Usage: node bench/doc-print.mjs [runs] [--shell]
import { startServer, launchBrowser, openPage, chromiumPage as adapt } from '../tests/page/harness.mjs';
import { openDoc } from '../tests/page/docs-scenarios.mjs';

const args = process.argv.slice(2);
const RUNS = Number(args.find((a) => /^\d+$/.test(a))) || 3;
const withShell = args.includes('--shell');

// About a page each: a heading, six paragraphs, a table of eight rows and, every third page, a picture.
function bigDoc(pic) {
  const para = '<p>' + 'Lorem ipsum dolor sit amet, consectetur adipiscing elit sed do eiusmod tempor. '.repeat(3) + '</p>';
  const rows = Array.from({ length: 8 }, (_, r) => `<tr><td>Baris ${r + 1}</td><td>${r * 13}</td><td>Keterangan</td></tr>`).join('');
  return Array.from({ length: 100 }, (_, i) => `<h2>Bagian ${i + 1}</h2>${para.repeat(5)}`
    + `<table><thead><tr><th>Nama</th><th>Nilai</th><th>Catatan</th></tr></thead><tbody>${rows}</tbody></table>`
    + (i % 3 === 0 ? `<p><img src="${pic}" style="width:40%"></p>` : para)).join('');
}

// 5000 x 20 cells as stored ("row,column" keys); the page takes them in with cellsFromStore.
function sheetCells() {
  const cells = {};
  for (let r = 0; r < 5000; r++) for (let c = 0; c < 20; c++) cells[`${r},${c}`] = { v: c === 0 ? `Baris ${r + 1}` : String(r * c) };
  return cells;
}

async function timePreview(p) {
  await p.run(() => { window.__t0 = performance.now(); return true; });
  await p.press('Control+p');
  await p.waitForFunction(() => / halaman$/.test((document.getElementById('pvInfo') || {}).textContent || ''), null, { timeout: 60000 });
  const r = await p.run(() => ({ ms: performance.now() - window.__t0, pages: document.querySelectorAll('#pvPages .ppg').length }));
  await p.press('Escape');
  await p.waitForFunction(() => !document.getElementById('pv'));
  return r;
}

async function measure(p, label) {
  const pic = await p.run(() => {
    const c = document.createElement('canvas');
    c.width = 600;
    c.height = 300;
    const g = c.getContext('2d');
    g.fillStyle = '#4a7bd0';
    g.fillRect(0, 0, 600, 300);
    return c.toDataURL('image/png');
  });
  await p.run(openDoc, bigDoc(pic));
  await p.click('#page h2');
  const doc = [];
  for (let i = 0; i < RUNS; i++) doc.push(await timePreview(p));
  await p.run((cells) => {
    const sh = newSheet('Lembar1');
    sh.cells = cellsFromStore(cells);
    openItem('sheet', null);
    applyApp('sheet', { title: '', sheets: [sh], active: 0 });
    setApp('sheet');
    document.getElementById('gridwrap').focus();
    return true;
  }, sheetCells());
  const sheet = [];
  for (let i = 0; i < RUNS; i++) sheet.push(await timePreview(p));
  const med = (a) => { const s = a.map((x) => x.ms).sort((x, y) => x - y); return s[s.length >> 1]; };
  console.log(`${label}: document preview ${med(doc).toFixed(0)} ms (${doc[0].pages} pages; runs ${doc.map((x) => x.ms.toFixed(0)).join(', ')})`);
  console.log(`${label}: 5000 × 20 sheet preview ${med(sheet).toFixed(0)} ms (${sheet[0].pages} pages; runs ${sheet.map((x) => x.ms.toFixed(0)).join(', ')})`);
}

const server = await startServer();
const browser = await launchBrowser();
try {
  const page = await openPage(browser, server.url);
  await measure(adapt(page), 'Chromium');
} finally {
  await browser.close();
  await server.close();
}

if (withShell) {
  const { freshHome, startSession } = await import('../tests/e2e/driver.mjs');
  const { WebKitPage } = await import('../tests/e2e/webkit-page.mjs');
  const s = await startSession({ env: freshHome().env });
  try {
    await measure(await new WebKitPage(s).open(), 'WebKitGTK');
  } finally {
    await s.close();
  }
}
