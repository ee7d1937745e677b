// Printing and handed files in WebKitGTK inside the real shell: the PDF the shell prints on the
// page's paper, and files named on the command line. (One shell session at a time: a second
// instance would hand its arguments to the first.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, existsSync, statSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { oneParagraphDocx as docx } from '../fixtures/docs/one-paragraph.mjs';
import { WebKitPage } from './webkit-page.mjs';
import { startSession, freshHome, waitFor } from './driver.mjs';
import { PAPERS, previewPaper, checkPdf } from '../page/files-print-cases.mjs';

test('WebKitGTK: every paper and orientation prints the previewed pages exactly', async () => {
  const h = freshHome();
  const out = join(h.home, 'out.pdf');
  const session = await startSession({ env: { ...h.env, DOVIRA_PRINT_TO_FILE: out } });
  try {
    const p = await new WebKitPage(session).open();
    await p.run(() => { window.__printed = 0; addEventListener('afterprint', () => { window.__printed++; }); return true; });
    for (const [sz, w, hgt] of PAPERS) {
      for (const or of ['p', 'l']) {
        rmSync(out, { force: true });
        const pages = await previewPaper(p, sz, or);
        const before = await p.run(() => window.__printed);
        await p.click('#pvPrint');
        await p.waitForFunction((n) => window.__printed > n, before, { timeout: 60000 });
        await waitFor(() => existsSync(out) && statSync(out).size > 0, { message: 'the PDF file' });
        checkPdf(out, pages, or === 'l' ? [hgt, w] : [w, hgt], await p.run(() => pvConf('doc')));
        await p.press('Escape');
      }
    }
  } finally {
    await session.close();
  }
});


// The first file goes to the main window, each further one to a document window of its own, in
// order; each page opens its file in the app that reads it, or says it cannot.
test('WebKitGTK: files named on the command line open in their windows, in order, each in its app', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'dovira-open-'));
  const files = {
    'satu.txt': 'isi teks satu', 'Tiga.MARKDOWN': '# Judul tiga', 'enam.docx': await docx('isi enam'), 'data.tsv': 'a\tb',
  };
  for (const [n, v] of Object.entries(files)) writeFileSync(join(dir, n), v);
  const h = freshHome();
  const session = await startSession({ env: h.env, args: Object.keys(files).map((n) => join(dir, n)) });
  try {
    const p = await new WebKitPage(session).open();
    const handles = await waitFor(async () => {
      const all = await session.cmd('GET', '/window/handles');
      return all.length === 4 && all;
    }, { timeout: 60000, message: 'four windows' });
    const seen = {};
    for (const handle of handles) {
      await session.cmd('POST', '/window', { handle });
      await session.waitReady();
      // A window has done with its file when it says it opened it or cannot.
      await p.waitForFunction(() => /^(Dibuka|Format belum didukung): /.test(document.getElementById('toast').textContent), null, { timeout: 30000 });
      const st = await p.run(() => ({
        titles: OPEN.doc.map((id) => (id === CUR.doc ? S.doc : TABS[id].data).title),
        shown: OPEN.doc.length ? document.getElementById('page').innerText.trim() : document.getElementById('toast').textContent,
        file: S.doc.file || null,
      }));
      seen[await session.exec('return window.__SHELL__.window.label')] = st;
    }
    const labels = Object.keys(seen).sort((a, b) => (a === 'main' ? -1 : b === 'main' ? 1 : Number(a.slice(1)) - Number(b.slice(1))));
    // Only a file in the app's own format is remembered for Ctrl+S.
    assert.deepEqual(labels.map((l) => seen[l]), [
      { titles: ['satu'], shown: 'isi teks satu', file: null },
      { titles: ['Tiga'], shown: 'Judul tiga', file: null },
      { titles: ['enam'], shown: 'isi enam', file: join(dir, 'enam.docx') },
      { titles: [], shown: 'Format belum didukung: data.tsv', file: null },
    ], JSON.stringify(seen));
  } finally {
    await session.close();
  }
});
