// Open, save and print in WebKitGTK inside the real shell, through the shared scenarios, and the
// open button through the shell's own GTK file dialog.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import XLSX from 'xlsx';
import { answerDialog, waitFor } from './driver.mjs';
import { webkitScenarios } from './webkit-page.mjs';
import { retypeTitle } from './deck-steps.mjs';
import { FILE_SCENARIOS } from '../page/files-scenarios.mjs';
import { protoWorkbook, docx } from '../page/hostile-files.mjs';
import { makeDeck, noisePng } from '../page/pptx-decks.mjs';
import { loProfile } from '../fixtures/office-profile.mjs';

const dir = mkdtempSync(join(tmpdir(), 'dovira-wkfiles-'));
const scenarioPdf = join(dir, 'scenario.pdf');
const csv = join(dir, 'Anggaran kas.csv');
writeFileSync(csv, 'Bulan;Jumlah\nJanuari;1250\n');
const xlsx = join(dir, 'Buku kas.xlsx');
const english = join(dir, 'Cash report.docx');
const letter = join(dir, 'Surat balasan.docx');
const book = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['halo', 2], ['dunia', 3]]), 'Data');
writeFileSync(xlsx, XLSX.write(book, { type: 'buffer', bookType: 'xlsx' }));
const proto = join(dir, 'proto.xlsx');
writeFileSync(proto, await protoWorkbook());
// A long document, and the same under another name to be cancelled.
const LONG = 20000;
const longDoc = join(dir, 'panjang.docx');
const longAgain = join(dir, 'panjang lagi.docx');
writeFileSync(longDoc, await docx(Array.from({ length: LONG }, (_, i) => `<w:p><w:r><w:t>Paragraf ${i + 1}</w:t></w:r></w:p>`).join('')));
writeFileSync(longAgain, readFileSync(longDoc));
// Three slides: a small picture kept as it is, a wide one drawn smaller, one cropped by a quarter.
const deckFile = join(dir, 'Rapat kuartal.pptx');
writeFileSync(deckFile, await makeDeck({ slides: 3, pic: (i) => [noisePng(40, 30, 1), noisePng(1800, 60, 2), noisePng(200, 100, 3)][i],
  crop: (i) => (i === 2 ? 'l="25000"' : null) }));

const NATIVE = {
  async 'Buka goes through the GTK file dialog: the picked file opens, cancelling changes nothing'(p) {
    await p.run(() => { showHome(); return true; });
    await p.click('#bOpen');
    await answerDialog('Buka berkas', [{ key: 'ctrl+l' }, { type: csv }, { key: 'Return' }]);
    await p.waitForFunction(() => S.app === 'sheet' && /Anggaran kas\.csv/.test(document.getElementById('toast').textContent));
    assert.deepEqual(await p.run(() => [dispText(0, 0, 0), dispText(0, 1, 0), dispText(0, 1, 1)]), ['Bulan', 'Januari', '1250']);
    await p.waitForFunction(() => document.activeElement && document.activeElement.id === 'gridwrap');

    const before = await p.run(() => JSON.stringify(S.sheet));
    await p.click('#bOpen');
    await answerDialog('Buka berkas', [{ key: 'Escape' }]);
    // The page takes the keys back once the shell answers that nothing was picked.
    await p.waitForFunction(() => document.activeElement && document.activeElement.id === 'gridwrap');
    assert.equal(await p.run(() => JSON.stringify(S.sheet)), before);
    assert.equal(await p.run(() => S.app), 'sheet');
  },

  async 'in English the GTK file dialogs speak English (Open, and Save as from the header menu); back in Indonesian, Indonesian'(p) {
    await p.run(() => { showHome(); return true; });
    await p.click('#langs button[data-l=en]');
    try {
      // The language reaches the shell with the notes settings.
      await p.run(() => nCfgChain.then(() => LANG));
      await p.click('#bOpen');
      await answerDialog('Open file', [{ key: 'Escape' }]);
      await p.wait(300);
      // Save as, through the header menu, into a file the user names.
      await p.run(() => { openItem('doc', null); return true; });
      await p.click('#page');
      await p.type('Laporan kas');
      await p.click('#bSave');
      assert.equal(await p.run(() => document.querySelector('.menu .mi').textContent.trim().split('.docx')[0]), 'Save as Word');
      await p.click('.menu .mi');
      await answerDialog('Save file', [{ key: 'ctrl+a' }, { type: english }, { key: 'Return' }]);
      await waitFor(() => existsSync(english) && readFileSync(english).subarray(0, 2).toString() === 'PK',
        { message: 'the file saved through the English dialog' });
    } finally {
      await p.click('#langs button[data-l=id]');
      await p.run(() => nCfgChain.then(() => LANG));
    }
    await p.click('#bOpen');
    await answerDialog('Buka berkas', [{ key: 'Escape' }]);
    await p.wait(300);
  },

  async 'a saved letter, closed and opened again through Buka, goes back to its item: one recent entry for one file'(p) {
    await p.run(() => { showHome(); openItem('doc', null); return true; });
    await p.click('#page');
    await p.type('Surat untuk dibuka lagi');
    await p.click('#bSave');
    await p.click('.menu .mi');
    await answerDialog('Simpan berkas', [{ key: 'ctrl+a' }, { type: letter }, { key: 'Return' }]);
    await p.waitForFunction((f) => !UNSAVED.doc && S.doc.file === f, letter);
    const id = await p.run(() => CUR.doc);
    await p.press('Control+w');
    await p.waitForFunction(() => onHome());
    const entries = () => p.run((f) => { syncRecent(); return RECENT.filter((it) => it.app === 'doc' && it.data && it.data.file === f).map((it) => it.id); }, letter);
    assert.deepEqual(await entries(), [id]);
    await p.click('#bOpen');
    await answerDialog('Buka berkas', [{ key: 'ctrl+l' }, { type: letter }, { key: 'Return' }]);
    await p.waitForFunction(() => !onHome() && /Surat untuk dibuka lagi/.test(document.getElementById('page').innerText));
    assert.equal(await p.run(() => CUR.doc), id, 'the file opens into its item');
    assert.deepEqual(await entries(), [id], 'no second recent entry');
    assert.equal(await p.run(() => OPEN.doc.filter((x) => x === CUR.doc).length), 1);
  },

  async 'a workbook opened with Buka is read in the reader worker: the page never runs the spreadsheet library; typing goes on in it'(p) {
    // The large libraries wait in the page until page code first reads their globals; workbooks
    // are parsed by the reader worker, so the page's copy of the spreadsheet library stays waiting.
    const waiting = () => p.run(() => ['XLSX', 'cptable', 'PptxGenJS', 'mammoth'].filter((n) => !!Object.getOwnPropertyDescriptor(window, n)?.get));
    assert.deepEqual(await waiting(), ['XLSX', 'cptable', 'PptxGenJS', 'mammoth']);
    await p.run(() => { showHome(); return true; });
    await p.click('#bOpen');
    await answerDialog('Buka berkas', [{ key: 'ctrl+l' }, { type: xlsx }, { key: 'Return' }]);
    await p.waitForFunction(() => S.app === 'sheet' && cur().cells[CK(1, 0)]?.v === 'dunia');
    assert.deepEqual(await waiting(), ['XLSX', 'cptable', 'PptxGenJS', 'mammoth']);
    assert.equal(await p.run(() => ' a\u00a0'.trim() + String(String.prototype.trim).includes('[native code]')), 'atrue');
    await p.waitForFunction(() => document.activeElement && document.activeElement.id === 'gridwrap');
    await p.type('7');
    await p.press('Enter');
    assert.equal(await p.run(() => cur().cells[CK(0, 0)].v), '7');
  },

  async 'a presentation opened with Buka is read in the reader worker: slides, notes, tables and pictures (kept, drawn smaller, cropped) come in'(p) {
    await p.run(() => { showHome(); return true; });
    await p.click('#bOpen');
    await answerDialog('Buka berkas', [{ key: 'ctrl+l' }, { type: deckFile }, { key: 'Return' }]);
    await p.waitForFunction(() => S.app === 'deck' && /^3 slide dibuka$/.test(document.getElementById('toast').textContent), null,
      { timeout: 60000 }).catch(async (e) => {
      throw new Error(e.message + ': ' + await p.run(() => S.app + ' / ' + document.getElementById('toast').textContent));
    });
    const slides = await p.run(() => S.deck.slides.map((s) => ({
      title: s.els.find((e) => e.t === 'text').html.replace(/<[^>]*>/g, ''),
      notes: s.notes,
      cells: s.els.find((e) => e.t === 'tbl').cells[1][2],
      pics: s.els.filter((e) => e.t === 'img').map((e) => [e.src.slice(0, 22), imageSize(picHead(e.src))]),
    })));
    assert.deepEqual(slides.map((s) => s.title), ['Slide 1: ringkasan kuartal', 'Slide 2: ringkasan kuartal', 'Slide 3: ringkasan kuartal']);
    assert.equal(slides[2].notes, 'Catatan slide 3: poin utama dan waktu.');
    assert.equal(slides[0].cells, '12 &amp; 2');
    assert.deepEqual(slides.map((s) => s.pics), [
      [['data:image/png;base64,', { w: 40, h: 30 }]],
      [['data:image/png;base64,', { w: 1600, h: 53 }]],
      [['data:image/png;base64,', { w: 150, h: 100 }]],
    ]);
  },

  async 'a presentation opened with Buka takes an edit, is saved through the GTK dialog, and LibreOffice and Buka read the edit back'(p) {
    await p.run(() => { showHome(); return true; });
    await p.click('#bOpen');
    await answerDialog('Buka berkas', [{ key: 'ctrl+l' }, { type: deckFile }, { key: 'Return' }]);
    await p.waitForFunction(() => S.app === 'deck' && /^3 slide dibuka$/.test(document.getElementById('toast').textContent), null, { timeout: 60000 });
    await retypeTitle(p, 'Rapat diubah', 0);
    const saved = join(dir, 'Rapat diubah.pptx');
    await p.click('#bSave');
    await p.click('.menu .mi');
    await answerDialog('Simpan berkas', [{ key: 'ctrl+a' }, { type: saved }, { key: 'Return' }]);
    await waitFor(() => existsSync(saved) && readFileSync(saved).subarray(0, 2).toString() === 'PK', { message: 'the saved deck' });
    await p.waitForFunction(() => !UNSAVED.deck);
    execFileSync('soffice', [loProfile(join(dir, 'lo-profile')), '--headless', '--norestore', '--convert-to', 'pdf',
      '--outdir', join(dir, 'lo-out'), saved], { stdio: 'pipe', timeout: 280000 });
    const text = execFileSync('pdftotext', [join(dir, 'lo-out', 'Rapat diubah.pdf'), '-'], { encoding: 'utf8' });
    for (const t of ['Rapat diubah', 'Slide 2: ringkasan kuartal', 'Slide 3: ringkasan kuartal', 'Pendapatan naik', 'Target', '12 & 2']) {
      assert.ok(text.includes(t), `LibreOffice reads "${t}" in: ${text}`);
    }
    assert.ok(!text.includes('Slide 1: ringkasan'), 'the old title is gone');
    // Opened again through Buka: the edit comes back from the file.
    await p.press('Control+w');
    await p.waitForFunction(() => onHome());
    await p.click('#bOpen');
    await answerDialog('Buka berkas', [{ key: 'ctrl+l' }, { type: saved }, { key: 'Return' }]);
    await p.waitForFunction(() => S.app === 'deck' && /^3 slide dibuka$/.test(document.getElementById('toast').textContent), null, { timeout: 60000 });
    assert.deepEqual(await p.run(() => S.deck.slides.map((s) => s.els.filter((e) => e.t === 'text')[0].html.replace(/<[^>]*>/g, ''))),
      ['Rapat diubah', 'Slide 2: ringkasan kuartal', 'Slide 3: ringkasan kuartal']);
  },

  async 'a long Word file opened through Buka shows its start at once, takes keys while the rest goes in and ends after its last paragraph; Batal on the next one brings back what was shown'(p) {
    await p.run(() => { showHome(); return true; });
    await p.click('#bOpen');
    await answerDialog('Buka berkas', [{ key: 'ctrl+l' }, { type: longDoc }, { key: 'Return' }]);
    await p.waitForFunction(() => S.app === 'doc' && docLoading() && /Paragraf 1/.test(document.getElementById('page').textContent), null, { timeout: 120000 });
    await p.run(() => {
      window.__inputs = [];
      document.getElementById('page').addEventListener('input', () => window.__inputs.push(docLoading()));
      return true;
    });
    await p.click('#page p');
    await p.press('Home');
    await p.type('Halo ');
    await p.waitForFunction(() => document.getElementById('toast').textContent === 'Dibuka: panjang.docx', null, { timeout: 300000 });
    const whole = await p.run(() => {
      const pg = document.getElementById('page');
      const gap = pg.getBoundingClientRect().bottom - pg.lastElementChild.getBoundingClientRect().bottom;
      return [pg.querySelectorAll('p').length, pg.firstElementChild.textContent, pg.lastElementChild.textContent, docLoading(),
        window.__inputs.some((x) => x === true), pg.style.minHeight, gap > 0 && gap < parseFloat(getComputedStyle(pg).paddingBottom) + 40];
    });
    // The height the page held ahead of its content while the rest went in is given back: it ends
    // right after its last paragraph again, at the paper's own least height.
    assert.deepEqual(whole, [LONG, 'Halo Paragraf 1', 'Paragraf ' + LONG, false, true, '297mm', true]);
    await p.press('End');
    await p.type('!');
    assert.equal(await p.run(() => document.getElementById('page').firstElementChild.textContent), 'Halo Paragraf 1!');

    // Cancelled while it goes in: the document shown before comes back whole, and the keys go on in it.
    await p.click('#bOpen');
    await answerDialog('Buka berkas', [{ key: 'ctrl+l' }, { type: longAgain }, { key: 'Return' }]);
    await p.waitForFunction(() => docLoading() && !!document.getElementById('openBusy'), null, { timeout: 120000 });
    await p.click('#openBusy .btn');
    await p.waitForFunction(() => document.getElementById('toast').textContent === 'Pembukaan dibatalkan: panjang lagi.docx', null, { timeout: 120000 });
    await p.waitForFunction(() => !docLoading(), null, { timeout: 300000 });
    const back = await p.run(() => {
      const pg = document.getElementById('page');
      return [pg.querySelectorAll('p').length, pg.firstElementChild.textContent, !!document.getElementById('openBusy'), pg.style.minHeight,
        document.activeElement === pg];
    });
    assert.deepEqual(back, [LONG, 'Halo Paragraf 1!', false, '297mm', true]);
  },

  async 'a workbook with a note on a cell named __proto__ opens through Buka and leaves the page\'s prototypes as they were'(p) {
    const shared = () => p.run(() => JSON.stringify([Object.getOwnPropertyNames(Object.prototype).sort(),
      Object.getOwnPropertyNames(Array.prototype).sort(), ({}).c === undefined, [].c === undefined]));
    const before = await shared();
    await p.run(() => { showHome(); return true; });
    await p.click('#bOpen');
    await answerDialog('Buka berkas', [{ key: 'ctrl+l' }, { type: proto }, { key: 'Return' }]);
    // The reader worker compiles the spreadsheet library first: on a loaded machine that takes a while.
    await p.waitForFunction(() => S.app === 'sheet' && /^Dibuka: proto\.xlsx$/.test(document.getElementById('toast').textContent), null,
      { timeout: 60000 }).catch(async (e) => {
      throw new Error(e.message + ': ' + await p.run(() => S.app + ' / ' + document.getElementById('toast').textContent));
    });
    assert.equal(await p.run(() => cur().cells[CK(0, 0)].v), 'a');
    assert.equal(await shared(), before);
    await p.waitForFunction(() => document.activeElement && document.activeElement.id === 'gridwrap');
  },
};

webkitScenarios({ ...FILE_SCENARIOS, ...NATIVE }, { env: { DOVIRA_PRINT_TO_FILE: scenarioPdf }, windowManager: true });
