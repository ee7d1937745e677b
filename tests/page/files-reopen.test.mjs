// Opening a file that already has an item goes to that item instead of adding a second one to the
// recent list: in a browser the same picked file (name, size, modification time), in the shell the
// same path. Its content comes from the file unless it holds changes not yet saved; then the user
// chooses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { oneParagraphDocx as docx } from '../fixtures/docs/one-paragraph.mjs';
import { openPage, useBrowser } from './harness.mjs';
import { shellDouble } from './shell-double.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });


async function choose(page, how, path) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), how()]);
  await chooser.setFiles(path);
}

const pageText = (page) => page.evaluate(() => document.getElementById('page').innerText);
const docEntries = (page) => page.evaluate(() => { syncRecent(); return RECENT.filter((x) => x.app === 'doc').length; });
const onHome = (page) => page.waitForFunction(() => document.body.classList.contains('onhome'));

test('browser: the same picked file goes back to its item; changes not yet saved are kept or dropped as the user says', async () => {
  const dir = await mkdtemp(join(tmpdir(), 'dovira-reopen-'));
  const surat = join(dir, 'surat.txt');
  const lain = join(dir, 'lain.txt');
  await writeFile(surat, 'isi surat lama');
  await writeFile(lain, 'isi lain');
  const page = await openPage(browser, server.url);
  try {
    await choose(page, () => page.keyboard.press('Control+o'), surat);
    await page.waitForFunction(() => /isi surat lama/.test(document.getElementById('page').innerText));
    const id = await page.evaluate(() => CUR.doc);
    await page.keyboard.press('Control+w');
    await onHome(page);
    await choose(page, () => page.keyboard.press('Control+o'), surat);
    await page.waitForFunction(() => /isi surat lama/.test(document.getElementById('page').innerText) && !document.body.classList.contains('onhome'));
    assert.equal(await page.evaluate(() => CUR.doc), id, 'the file opens into its item');
    assert.equal(await docEntries(page), 1, 'one recent entry for one file');

    // A change not yet saved, then another file, so the first waits in the background.
    await page.click('#page');
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' tambahan');
    await page.waitForFunction(() => UNSAVED.doc);
    await choose(page, () => page.click('#bOpen'), lain);
    await page.waitForFunction(() => /isi lain/.test(document.getElementById('page').innerText));

    await choose(page, () => page.click('#bOpen'), surat);
    await page.waitForSelector('.ov .dlg');
    assert.match(await page.innerText('.ov .dlg'), /Berkas ini sudah terbuka[\s\S]*belum disimpan/);
    assert.equal(await page.evaluate(() => CUR.doc), id, 'the question is asked over the item');
    await page.click('.ov .dlg [data-r=no]');
    await page.waitForFunction(() => !document.querySelector('.ov'));
    assert.match(await pageText(page), /isi surat lama tambahan/, 'kept changes stay');
    assert.deepEqual(await page.evaluate(() => [CUR.doc, OPEN.doc.length, UNSAVED.doc]), [id, 2, true]);

    await choose(page, () => page.click('#bOpen'), surat);
    await page.waitForSelector('.ov .dlg');
    await page.click('.ov .dlg [data-r=ok]');
    await page.waitForFunction(() => !document.querySelector('.ov') && !/tambahan/.test(document.getElementById('page').innerText));
    assert.match(await pageText(page), /isi surat lama/);
    assert.deepEqual(await page.evaluate(() => [CUR.doc, OPEN.doc.length, UNSAVED.doc]), [id, 2, false]);
    assert.equal(await docEntries(page), 2, 'two files, two entries');
    await page.waitForFunction(() => document.activeElement && document.activeElement.closest && !!document.activeElement.closest('#page'));
    await page.keyboard.type('Z');
    assert.match(await pageText(page), /Z/, 'typing goes on in the page');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('shell: a saved letter, closed and opened again by its path, is one item holding the file as it is now', async () => {
  const page = await openPage(browser, server.url, shellDouble({
    files: { '/rumah/u/surat.txt': 'isi lama' },
    answers: { save_file: '/rumah/u/surat.docx' },
  }));
  try {
    await page.evaluate(() => { __SHELL_DOUBLE__.answer('pick_open_file', ['/rumah/u/surat.txt', 'surat.txt']); return true; });
    await page.click('#bOpen');
    await page.waitForFunction(() => /isi lama/.test(document.getElementById('page').innerText));
    const id = await page.evaluate(() => CUR.doc);
    await page.click('#page');
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' disunting');
    await page.waitForFunction(() => UNSAVED.doc);
    // Saved right after typing, before the typing has settled (on a loaded machine the save can end
    // first): the settling that follows leaves the letter saved, so closing it goes home at once.
    await page.evaluate(() => { clearTimeout(docTimer); return true; });
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => !UNSAVED.doc && S.doc.file === '/rumah/u/surat.docx');
    await page.evaluate(() => { docSettle(CUR.doc); return true; });
    assert.match(await page.textContent('#stL'), /^3 kata/);
    assert.equal(await page.evaluate(() => UNSAVED.doc), false, 'saved stays saved');
    await page.keyboard.press('Control+w');
    await onHome(page);

    // Another program changed the file meanwhile; the dialog names it with a doubled separator.
    const bytes = [...await docx('isi terbaru')];
    await page.evaluate((b) => {
      __SHELL_DOUBLE__.on('read_open_file', () => new Uint8Array(b));
      __SHELL_DOUBLE__.answer('pick_open_file', ['/rumah/u//surat.docx', 'surat.docx']);
      return true;
    }, bytes);
    await page.click('#bOpen');
    await page.waitForFunction(() => /isi terbaru/.test(document.getElementById('page').innerText));
    assert.deepEqual(await page.evaluate(() => [CUR.doc, OPEN.doc.length, UNSAVED.doc]), [id, 1, false]);
    assert.equal(await docEntries(page), 1, 'one recent entry for one file');
    assert.equal(await page.evaluate(() => __SHELL_DOUBLE__.callsOf('bind_path').at(-1).args.id), id);

    // Opened again while shown and unchanged: read afresh, still one tab.
    await page.evaluate(async (b) => {
      const again = await (async () => b)();
      __SHELL_DOUBLE__.on('read_open_file', () => new Uint8Array(again));
      return true;
    }, [...await docx('isi ketiga')]);
    await page.keyboard.press('Control+o');
    await page.waitForFunction(() => /isi ketiga/.test(document.getElementById('page').innerText));
    assert.deepEqual(await page.evaluate(() => [CUR.doc, OPEN.doc.length, UNSAVED.doc]), [id, 1, false]);
    assert.equal(await docEntries(page), 1);

    // A file that no longer reads leaves the item as it was.
    await page.evaluate(() => { __SHELL_DOUBLE__.on('read_open_file', () => new Uint8Array([80, 75, 1, 2])); return true; });
    await page.click('#bOpen');
    await page.waitForFunction(() => /^Berkas tidak bisa dibuka: surat\.docx/.test(document.getElementById('toast').textContent));
    assert.match(await pageText(page), /isi ketiga/);
    assert.deepEqual(await page.evaluate(() => [CUR.doc, OPEN.doc.length, UNSAVED.doc, /isi ketiga/.test(JSON.stringify(RECENT))]), [id, 1, false, true]);
    assert.equal(await docEntries(page), 1);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});
