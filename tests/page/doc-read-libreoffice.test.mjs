// Word 97-2003 documents that LibreOffice Writer from Debian makes (text boxes, shapes, notes, comments,
// outline headings, a drop cap), opened through the open button and compared with LibreOffice's own
// reading of the same file. Apart from the reading rules in doc-read, so that neither file runs for
// long on a loaded machine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openPage, useBrowser } from './harness.mjs';
import { streamsOf, writeStreams, SOFFICE, soffice, readWord, openThrough, SAMPUL, loReading, sameWords, docPageWords, coverParts, KOTAK, CATATAN, loBody } from './doc-fixtures.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });
let dir;
before(() => { dir = mkdtempSync(join(tmpdir(), 'dovira-doc-read-lo-')); });
after(() => { if (dir && !process.env.DOVIRA_KEEP) rmSync(dir, { recursive: true, force: true }); });

const read = (page, bytes) => readWord(page, bytes, 'doc');

// Changes a file's streams: fn(streams) edits them in place.
function patch(bytes, fn) {
  const s = streamsOf(bytes);
  fn(s);
  return writeStreams(s);
}

async function openedText(page, name) {
  await page.waitForFunction((n) => document.getElementById('toast').textContent.includes('Dibuka: ' + n), name);
  return page.evaluate(() => ({ text: document.getElementById('page').innerText, html: document.getElementById('page').innerHTML, ps: S.doc.ps, focus: document.activeElement && document.activeElement.id }));
}

test('a LibreOffice Word 97 document with a text box, a shape, notes, outline headings and a drop cap opens as LibreOffice reads it', { skip: SOFFICE ? false : 'LibreOffice (soffice) is not installed' }, async () => {
  const src = join(dir, 'sampul.fodt');
  writeFileSync(src, SAMPUL);
  const file = soffice(dir, src, 'doc:MS Word 97', 'doc');
  const lo = loReading(dir, file);
  const page = await openPage(browser, server.url);
  await openThrough(page, 'sampul.doc', readFileSync(file));
  await openedText(page, 'sampul.doc');
  sameWords(lo.words, await docPageWords(page));
  const got = await coverParts(page);
  assert.equal(got.headings, lo.headings, 'headings');
  assert.deepEqual(got.marks, ['1', '2']);
  assert.deepEqual(got.notes, ['Catatan kaki satu.', 'Catatan akhir dua.']);
  assert.match(got.text, /Dahulu kala/);
  assert.deepEqual(page.errors.map(String), []);
});

// The page's words in order (a note's mark standing apart).
const pageWords = async (page) => (await docPageWords(page)).split(/[\s\u00a0\u2003]+/).filter(Boolean);

// Saves the open document through the save menu as .docx and answers LibreOffice's text of it as
// words.
async function savedDocxWords(page, dir, name) {
  await page.click('#bSave');
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('.menu .mi:has-text(".docx")')]);
  const file = join(dir, name);
  writeFileSync(file, readFileSync(await dl.path()));
  return readFileSync(soffice(dir, file, 'txt:Text (encoded):UTF8', 'txt'), 'utf8').replace(/^\uFEFF/, '').split(/\s+/).filter(Boolean);
}

// Where a .doc's blocks are: the pair i of the file information block.
function docPair(wd, i) {
  const csw = wd.readUInt16LE(32);
  const lw = 34 + 2 * csw + 2;
  const at = lw + 4 * wd.readUInt16LE(34 + 2 * csw) + 2 + 8 * i;
  return [wd.readUInt32LE(at), wd.readUInt32LE(at + 4)];
}

test('text boxes of a LibreOffice Word 97 document follow the paragraphs that anchor them, as LibreOffice places them', { skip: SOFFICE ? false : 'LibreOffice (soffice) is not installed' }, async () => {
  const src = join(dir, 'kotak.fodt');
  writeFileSync(src, KOTAK);
  const file = soffice(dir, src, 'doc:MS Word 97', 'doc');
  const page = await openPage(browser, server.url);
  const lo = await loBody(page, dir, file);
  assert.ok(lo.words.join(' ').includes('Jangkar satu. Isi kotak pertama baris kedua kotak Paragraf tengah.'), lo.words.join(' '));
  await openThrough(page, 'kotak.doc', readFileSync(file));
  await openedText(page, 'kotak.doc');
  assert.deepEqual(await pageWords(page), lo.words);
  // The header's text box is named where the document opens.
  assert.equal(await page.evaluate(() => document.getElementById('toast').textContent), lo.hdrBoxes + ' kotak teks tidak ditampilkan · Dibuka: kotak.doc');
  // The box in the cell stays in its cell.
  assert.match(await page.evaluate(() => document.querySelector('#page td').innerText), /^sel kiri\s+kotak dalam sel$/);

  // Anchors that name no shape, and boxes named only by their shapes' text ids: every word stays.
  const bytes = readFileSync(file);
  const cases = [
    ['anchors naming no shape: the boxes follow the body', (s) => {
      const [fc, lcb] = docPair(s.WordDocument, 40);
      const n = (lcb - 4) / 30;
      for (let k = 0; k < n; k++) s['1Table'].writeInt32LE(0x7FFFFFF0 - k, fc + 4 * (n + 1) + 26 * k);
    }, [...lo.plain, ...lo.boxed]],
    ['box entries naming no shape: found by the text ids', (s) => {
      const [fc, lcb] = docPair(s.WordDocument, 56);
      const n = (lcb - 4) / 26;
      for (let k = 0; k < n; k++) s['1Table'].writeInt32LE(0, fc + 4 * (n + 1) + 22 * k + 14);
    }, lo.words],
  ];
  for (const [name, fn, want] of cases) {
    const got = await read(page, patch(bytes, fn));
    assert.ok(!got.error, name + ': ' + got.error);
    const words = await page.evaluate((h) => { const d = document.createElement('div'); d.innerHTML = h; for (const b of d.querySelectorAll('p,td')) b.after(' '); return d.textContent; }, got.html);
    assert.deepEqual(words.split(/\s+/).filter(Boolean), want, name);
  }

  // Typing goes on after the last box's anchor; saved as .docx, LibreOffice reads every word.
  await page.click('#page > p:last-of-type');
  await page.keyboard.press('End');
  await page.keyboard.type(' Ditambah.');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'page');
  const saved = await savedDocxWords(page, dir, 'kotak-simpan.docx');
  assert.deepEqual(saved, [...lo.words, 'Ditambah.']);
  assert.deepEqual(page.errors.map(String), []);
});

test('a LibreOffice Word 97 document with comments and notes: the comments are counted in the opening message, each note keeps its mark and its text', { skip: SOFFICE ? false : 'LibreOffice (soffice) is not installed' }, async () => {
  const src = join(dir, 'catatan.fodt');
  writeFileSync(src, CATATAN);
  const file = soffice(dir, src, 'doc:MS Word 97', 'doc');
  const page = await openPage(browser, server.url);
  const lo = await loBody(page, dir, file);
  assert.equal(lo.notes.length, 5, 'LibreOffice reads five notes');
  assert.equal(lo.comments, 8, 'LibreOffice reads eight comments');
  await openThrough(page, 'catatan.doc', readFileSync(file));
  await openedText(page, 'catatan.doc');
  assert.equal(await page.evaluate(() => document.getElementById('toast').textContent), lo.comments + ' komentar tidak ditampilkan · Dibuka: catatan.doc');
  const got = await page.evaluate(() => {
    const p = document.getElementById('page');
    const body = p.cloneNode(true);
    const list = body.lastElementChild;
    if (list && list.tagName === 'OL') list.remove();
    for (const s of body.querySelectorAll('sup')) s.remove();
    for (const b of body.querySelectorAll('p,li,td')) b.after(' ');
    return {
      marks: Array.from(p.querySelectorAll('sup')).map((x) => x.textContent),
      notes: p.lastElementChild.tagName === 'OL' ? Array.from(p.lastElementChild.children).map((li) => li.innerText) : [],
      words: body.textContent.split(/[\s\u00a0\u2003]+/).filter(Boolean),
    };
  });
  assert.deepEqual(got.marks, lo.notes.map((x, i) => String(i + 1)));
  assert.deepEqual(got.notes, lo.notes);
  assert.deepEqual(got.words, lo.words);

  // Typing after a mark goes on in the document; saved as .docx, LibreOffice reads every word, the
  // notes' texts included.
  await page.click('#page > p:first-child');
  await page.keyboard.press('End');
  await page.keyboard.type(' tambahan');
  assert.match(await page.evaluate(() => document.querySelector('#page > p').innerText), /pertama\. tambahan$/);
  const saved = await savedDocxWords(page, dir, 'catatan-simpan.docx');
  // (A note's mark is saved as a superscript number joined to the word before it.)
  const unmarked = saved.map((w) => w.replace(/^(.*\D)\d+([.,]?)$/, '$1$2'));
  sameWords([...lo.words, 'tambahan', ...lo.notes.join(' ').split(/\s+/)], unmarked.join(' '));
  assert.deepEqual(page.errors.map(String), []);
});
