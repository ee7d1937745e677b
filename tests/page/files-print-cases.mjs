// Printing checks shared by Chromium (page.pdf) and WebKitGTK (the shell printing to a PDF file):
// for every paper and orientation the PDF holds exactly the previewed pages, each of the paper's
// size and with the previewed page's text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { openDoc } from './docs-scenarios.mjs';

export const PAPERS = [['A4', 210, 297], ['F4', 215, 330], ['Legal', 216, 356]];

const rows = Array.from({ length: 40 }, (_, i) => `<tr><td>Baris ${i + 1}</td><td>Nilai ${i * 7}</td></tr>`).join('');
export const PRINT_DOC = '<h1>Laporan Cetak</h1>'
  + Array.from({ length: 14 }, (_, i) => `<p>Paragraf ${i + 1} berisi teks yang cukup panjang untuk memenuhi beberapa baris di halaman cetak ini.</p>`).join('')
  + `<table><thead><tr><th>Kolom A</th><th>Kolom B</th></tr></thead><tbody>${rows}</tbody></table>`
  + '<ol>' + Array.from({ length: 30 }, (_, i) => `<li>Butir ${i + 1}</li>`).join('') + '</ol><p>Penutup.</p>';

// Shows the document with a header and page numbers, opens the preview and sets the paper.
export async function previewPaper(p, sz, or) {
  await p.run(openDoc, PRINT_DOC);
  await p.run(() => { S.doc.ps = Object.assign(dps(), { hdr: 'Kop Laporan', pn: 'fc', pnf: 'hn', pn1: 1 }); applyDocPage(); return true; });
  await p.click('#page');
  await p.press('Control+p');
  await p.waitForSelector('#pv');
  await p.waitForFunction(() => / halaman$/.test((document.getElementById('pvInfo') || {}).textContent || ''));
  for (const [id, v] of [['#pvSz', sz], ['#pvOr', or]]) {
    await p.run(() => { const f = document.querySelector('#pvPages .pvpg'); if (f) f.dataset.old = '1'; return true; });
    await p.selectOption(id, v);
    await p.waitForFunction(() => !document.querySelector('#pvPages .pvpg[data-old]') && / halaman$/.test(document.getElementById('pvInfo').textContent));
  }
  // Each line of a page separately: engines join neighbouring positioned lines differently.
  return p.run(() => Array.from(document.querySelectorAll('#pvPages .ppg')).map((g) => { g.parentElement.style.contentVisibility = 'visible'; return g; }).map((g) => Array.from(g.querySelectorAll('.pbody, .phx')).map((e) => e.innerText).join('\n')));
}

// Words in order of reading can differ (a header drawn above the body comes later in the page's
// markup), so the pages are compared as sorted lists of words; list numbers are drawn, not text.
const words = (t) => t.split(/\s+/).filter((w) => w && !/^\d+\.$/.test(w)).sort().join(' ');

// Every word of a printed page as {t, x0, y0, x1, y1} in millimetres from the paper's top left.
function pdfWords(file, page) {
  const xml = execFileSync('pdftotext', ['-bbox', '-f', String(page), '-l', String(page), file, '-']).toString();
  const mm = (pt) => Number(pt) * 25.4 / 72;
  return Array.from(xml.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g))
    .map((m) => ({ t: m[5], x0: mm(m[1]), y0: mm(m[2]), x1: mm(m[3]), y1: mm(m[4]) }));
}

// Compares a PDF file with the previewed pages; with the page's margins (pvConf), also checks that
// the text keeps within the side margins and that nothing is printed above the header's line.
export function checkPdf(file, pages, [w, h], margins) {
  const info = execFileSync('pdfinfo', [file]).toString();
  const count = Number(/Pages:\s+(\d+)/.exec(info)[1]);
  assert.equal(count, pages.length, 'one printed page per previewed page');
  const size = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
  const pts = (mm) => (mm * 72) / 25.4;
  assert.ok(Math.abs(Number(size[1]) - pts(w)) < 1.5 && Math.abs(Number(size[2]) - pts(h)) < 1.5, `${size[0]} for ${w} × ${h} mm`);
  for (let i = 0; i < count; i++) {
    const text = execFileSync('pdftotext', ['-f', String(i + 1), '-l', String(i + 1), file, '-']).toString();
    assert.equal(words(text), words(pages[i]), `text of page ${i + 1}`);
    if (!margins) continue;
    const { ml, mr, mt } = margins;
    const all = pdfWords(file, i + 1);
    const out = all.filter((x) => x.x0 < ml - 1 || x.x1 > w - mr + 1 || x.y0 < Math.max(4, mt / 2 - 2.5) - 1);
    assert.deepEqual(out, [], `page ${i + 1}: words outside the margins ${ml}, ${mr} mm (top ${mt} mm)`);
  }
  return count;
}
