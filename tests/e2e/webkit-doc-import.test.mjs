// Word 97-2003 documents made by LibreOffice, in WebKitGTK inside the real shell: opened with Buka
// through the GTK file dialog, typed in, saved as .docx through the GTK save dialog, and read back by
// LibreOffice with every word kept.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { answerDialog, waitFor } from './driver.mjs';
import { webkitScenarios } from './webkit-page.mjs';
import { SOFFICE, soffice, KOTAK, CATATAN, loBody, sameWords, docPageWords } from '../page/doc-fixtures.mjs';

const dir = mkdtempSync(join(tmpdir(), 'dovira-wkdoc-'));

// LibreOffice's .doc of a flat OpenDocument source.
function loDoc(name, src) {
  const file = join(dir, name + '.fodt');
  writeFileSync(file, src);
  return soffice(dir, file, 'doc:MS Word 97', 'doc');
}

async function openWithBuka(p, file, name) {
  await p.run(() => { showHome(); return true; });
  await p.click('#bOpen');
  await answerDialog('Buka berkas', [{ key: 'ctrl+l' }, { type: file }, { key: 'Return' }]);
  await p.waitForFunction((n) => S.app === 'doc' && document.getElementById('toast').textContent.includes('Dibuka: ' + n), name);
}

// Saves through the header's save menu and the GTK dialog; answers LibreOffice's text as words.
async function savedDocxWords(p, file) {
  await p.click('#bSave');
  await p.click('.menu .mi:has-text(".docx")');
  await answerDialog('Simpan berkas', [{ key: 'ctrl+a' }, { type: file }, { key: 'Return' }]);
  await waitFor(() => existsSync(file) && readFileSync(file).subarray(0, 2).toString() === 'PK', { message: 'the saved .docx' });
  await p.waitForFunction(() => !UNSAVED.doc);
  return readFileSync(soffice(dir, file, 'txt:Text (encoded):UTF8', 'txt'), 'utf8').replace(/^\uFEFF/, '').split(/\s+/).filter(Boolean);
}

const words = async (p) => (await docPageWords(p)).split(/[\s\u00a0\u2003]+/).filter(Boolean);

const SCENARIOS = {
  async 'a Word 97 document with text boxes opens with Buka, each box after its paragraph; typed and saved as .docx, LibreOffice reads every word'(p) {
    const file = loDoc('kotak', KOTAK);
    const lo = await loBody(p, dir, file);
    await openWithBuka(p, file, 'kotak.doc');
    assert.deepEqual(await words(p), lo.words);
    assert.equal(await p.run(() => document.getElementById('toast').textContent), lo.hdrBoxes + ' kotak teks tidak ditampilkan · Dibuka: kotak.doc');
    await p.waitForFunction(() => document.activeElement && document.activeElement.id === 'page');
    await p.click('#page > p:last-of-type');
    await p.press('End');
    await p.type(' Ditambah.');
    assert.match(await p.run(() => document.querySelector('#page > p:last-of-type').innerText), /penutup\. Ditambah\.$/);
    assert.deepEqual(await savedDocxWords(p, join(dir, 'kotak-simpan.docx')), [...lo.words, 'Ditambah.']);
  },

  async 'a Word 97 document with comments and notes opens with Buka: the comments are counted, each note keeps its mark and its text; saved as .docx, every word stays'(p) {
    const file = loDoc('catatan', CATATAN);
    const lo = await loBody(p, dir, file);
    await openWithBuka(p, file, 'catatan.doc');
    assert.equal(await p.run(() => document.getElementById('toast').textContent), lo.comments + ' komentar tidak ditampilkan · Dibuka: catatan.doc');
    const got = await p.run(() => {
      const pg = document.getElementById('page');
      return {
        marks: Array.from(pg.querySelectorAll('sup')).map((x) => x.textContent),
        notes: pg.lastElementChild.tagName === 'OL' ? Array.from(pg.lastElementChild.children).map((li) => li.innerText) : [],
      };
    });
    assert.deepEqual(got.marks, lo.notes.map((x, i) => String(i + 1)));
    assert.deepEqual(got.notes, lo.notes);
    await p.click('#page > p:first-child');
    await p.press('End');
    await p.type(' tambahan');
    assert.match(await p.run(() => document.querySelector('#page > p').innerText), /pertama\. tambahan$/);
    // (A note's mark is saved as a superscript number joined to the word before it.)
    const saved = (await savedDocxWords(p, join(dir, 'catatan-simpan.docx'))).map((w) => w.replace(/^(.*\D)\d+([.,]?)$/, '$1$2'));
    sameWords([...lo.words, 'tambahan', ...lo.notes.join(' ').split(/\s+/)], saved.join(' '));
  },
};

webkitScenarios(SCENARIOS, { windowManager: true, skipIf: async () => (SOFFICE ? null : 'LibreOffice (soffice) is not installed') });
