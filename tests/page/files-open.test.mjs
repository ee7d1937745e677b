// Opening and saving in Chromium: the browser's picker and downloads, and the shell's native dialog
// and handed files through the shell test double; the header buttons, the "⋯" menu and the keys.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { oneParagraphDocx as docx } from '../fixtures/docs/one-paragraph.mjs';
import { openPage, useBrowser } from './harness.mjs';
import { shellDouble } from './shell-double.mjs';
import { makeDeck } from './pptx-decks.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });


// Presses a chord (or clicks a control) and picks the given file in the browser's chooser.
async function choose(page, how, name, body) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), how()]);
  await chooser.setFiles({ name, mimeType: 'application/octet-stream', buffer: Buffer.isBuffer(body) ? body : Buffer.from(body) });
}

const toastHas = (page, re) => page.waitForFunction((src) => new RegExp(src).test(document.getElementById('toast').textContent), re.source);

test('browser: the open button offers each context its extensions; every accepted file opens in its app', async () => {
  const page = await openPage(browser, server.url);
  try {
    await choose(page, () => page.keyboard.press('Control+o'), 'catatan.txt', 'baris satu');
    assert.equal(await page.evaluate(() => document.getElementById('fileIn').accept),
      '.docx,.doc,.html,.htm,.txt,.md,.xlsx,.xls,.xlsm,.ods,.csv,.pptx,.json');
    await page.waitForFunction(() => S.app === 'doc' && /baris satu/.test(document.getElementById('page').innerText));
    for (const [name, body, want] of [
      ['Notes.MARKDOWN', '# Judul md', /Judul md/],
      ['laman.html', '<p>isi <b>laman</b></p><script>window.__ran = 1</script>', /isi laman/],
      ['laman2.htm', '<p>isi htm</p>', /isi htm/],
      ['tulis.md', '* butir', /butir/],
      ['surat.docx', await docx('isi surat'), /isi surat/],
    ]) {
      await choose(page, () => page.click('#bOpen'), name, body);
      await page.waitForFunction((src) => new RegExp(src).test(document.getElementById('page').innerText), want.source);
      await page.waitForTimeout(400);
      assert.equal(await page.evaluate(() => UNSAVED.doc), false, name + ' opens saved');
    }
    assert.equal(await page.evaluate(() => window.__ran), undefined, 'an opened page never runs its script');
    assert.equal(await page.evaluate(() => OPEN.doc.length), 6);
    await choose(page, () => page.click('#bOpen'), 'data.tsv', 'a\tb');
    await toastHas(page, /^Format belum didukung: data\.tsv$/);
    await choose(page, () => page.click('#bOpen'), 'angka.csv', 'a;b\n1;2');
    await page.waitForFunction(() => S.app === 'sheet' && /^Dibuka: angka\.csv$/.test(document.getElementById('toast').textContent));
    assert.equal(await page.evaluate(() => [cur().cells[CK(1, 1)].v, UNSAVED.sheet]).then(JSON.stringify), '["2",false]');

    await page.evaluate(() => { openItem('sheet', null); return true; });
    await choose(page, () => page.click('#bOpen'), 'rusak.json', '{bukan json');
    assert.equal(await page.evaluate(() => document.getElementById('fileIn').accept), '.xlsx,.xls,.xlsm,.ods,.csv');
    await toastHas(page, /^Berkas tidak bisa dibuka: rusak\.json$/);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('browser: the project is saved from any app under the document title and opens back', async () => {
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(() => {
      openItem('doc', null);
      docLoadHTML('<p>isi proyek</p>');
      S.doc.title = 'a/b';
      persistSoon();
      openItem('sheet', null);
      const sh = newSheet('Lembar1');
      sh.cells[CK(0, 0)] = { v: 'sel proyek' };
      applyApp('sheet', { title: '', sheets: [sh], active: 0 });
      setApp('sheet');
      return true;
    });
    await page.click('#bSave');
    const labels = await page.$$eval('.menu .mi', (bs) => bs.map((b) => b.innerText.replace(/\s+/g, ' ').trim()));
    assert.deepEqual(labels, ['Simpan sebagai Excel .xlsx', 'Simpan sebagai CSV (Excel Indonesia) .csv', 'Simpan sebagai PDF lewat Cetak', 'Proyek Dovira (semua) .json']);
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('.menu .mi:has-text("Proyek Dovira")')]);
    assert.equal(dl.suggestedFilename(), 'ab.dovira.json');
    const text = await readFile(await dl.path(), 'utf8');
    const o = JSON.parse(text);
    assert.equal(o.app, 'dovira');
    assert.equal(o.schema, 2);
    await page.waitForFunction(() => !UNSAVED.sheet && !UNSAVED.doc);

    await page.evaluate(() => {
      const sh = newSheet('Lembar1');
      sh.cells[CK(0, 0)] = { v: 'diubah' };
      applyApp('sheet', { title: '', sheets: [sh], active: 0 });
      persistSoon();
      return true;
    });
    await choose(page, () => page.click('#bOpen'), 'ab.dovira.json', text);
    await page.click('.ov .dlg [data-r=ok]');
    await toastHas(page, /^Proyek dibuka$/);
    const st = await page.evaluate(() => ({ app: S.app, cell: cur().cells[CK(0, 0)].v, doc: S.doc.html, unsaved: [UNSAVED.doc, UNSAVED.sheet] }));
    assert.deepEqual(st, { app: 'doc', cell: 'sel proyek', doc: '<p>isi proyek</p>', unsaved: [false, false] });
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('shell: the native dialog opens and binds a file; handed files open in order; failures name the file', async () => {
  const files = { '/rumah/u/satu.txt': 'isi satu', '/rumah/u/tiga.txt': 'isi tiga', '/rumah/u/surat.txt': 'isi surat' };
  const page = await openPage(browser, server.url, shellDouble({
    files,
    answers: { take_open_files: [['/rumah/u/satu.txt', 'satu.txt'], ['/rumah/u/dua.txt', 'dua.txt'], ['/rumah/u/tiga.txt', 'tiga.txt']] },
  }));
  try {
    // The binding follows the whole open, which ends a task or more after the text shows.
    await page.waitForFunction(() => OPEN.doc.length === 2 && /isi tiga/.test(document.getElementById('page').innerText)
      && __SHELL_DOUBLE__.callsOf('bind_path').length === 2);
    const handed = await page.evaluate(() => ({
      reads: __SHELL_DOUBLE__.callsOf('read_open_file').map((c) => c.args.path),
      binds: __SHELL_DOUBLE__.callsOf('bind_path').map((c) => c.args),
      ids: OPEN.doc.slice(),
    }));
    assert.deepEqual(handed.reads, ['/rumah/u/satu.txt', '/rumah/u/dua.txt', '/rumah/u/tiga.txt']);
    assert.deepEqual(handed.binds.map((b) => b.path), ['/rumah/u/satu.txt', '/rumah/u/tiga.txt']);
    assert.deepEqual(handed.binds.map((b) => b.id), handed.ids);

    await page.evaluate(() => { __SHELL_DOUBLE__.answer('pick_open_file', ['/rumah/u/surat.txt', 'surat.txt']); return true; });
    await page.click('#bOpen');
    await page.waitForFunction(() => /isi surat/.test(document.getElementById('page').innerText)
      && __SHELL_DOUBLE__.callsOf('bind_path').length === 3);
    const pick = await page.evaluate(() => __SHELL_DOUBLE__.callsOf('pick_open_file')[0].args);
    assert.deepEqual(pick, { kind: 'doc', label: 'Dokumen (*.docx *.doc *.html *.htm *.txt *.md)' });
    assert.equal(await page.evaluate(() => __SHELL_DOUBLE__.callsOf('bind_path').at(-1).args.id === CUR.doc), true);

    await page.evaluate(() => { __SHELL_DOUBLE__.answer('pick_open_file', { reject: 'Dialog tidak bisa dibuka' }); return true; });
    await page.keyboard.press('Control+o');
    await toastHas(page, /^Dialog tidak bisa dibuka$/);
    await page.evaluate(() => { __SHELL_DOUBLE__.answer('pick_open_file', ['/rumah/u/hilang.txt', 'hilang.txt']); return true; });
    await page.click('#bOpen');
    await toastHas(page, /^Berkas tidak bisa dibuka: hilang\.txt$/);
    await page.evaluate(() => { __SHELL_DOUBLE__.answer('pick_open_file', null); return true; });
    const before = await page.evaluate(() => __SHELL_DOUBLE__.calls.length);
    await page.click('#bOpen');
    await page.waitForFunction((n) => __SHELL_DOUBLE__.callsOf('pick_open_file').length === 4, before);
    assert.equal(await page.evaluate(() => OPEN.doc.length), 3, 'a cancelled dialog opens nothing');
  } finally {
    await page.context().close();
  }
});

test('header buttons, the "⋯" menu and the keys each do their part', async () => {
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(() => { openItem('doc', null); docLoadHTML('<p>pertama</p>'); persistSoon(); return true; });
    await page.click('#bNew');
    assert.equal(await page.evaluate(() => OPEN.doc.length), 2);
    await page.keyboard.type('kedua');
    assert.match(await page.evaluate(() => document.getElementById('page').innerText), /kedua/, 'typing goes on in the new document');
    await page.click('#bQSave');
    await page.waitForFunction(() => /belum tersedia|Mengunduh|Tersimpan/.test(document.getElementById('toast').textContent));
    await page.keyboard.press('Control+Shift+s');
    await page.waitForFunction(() => /belum tersedia|Mengunduh|Tersimpan/.test(document.getElementById('toast').textContent));

    await page.click('#bMore');
    const items = await page.$$eval('.menu > *', (els) => els.map((e) => (e.classList.contains('sep') ? '-' : e.querySelector('.ml').textContent)));
    assert.deepEqual(items, ['Jendela baru', '-', 'Cetak / PDF', 'Tampilan aplikasi', 'Pintasan keyboard', 'Tentang Dovira', '-', 'Kosongkan “Terakhir dikerjakan”']);
    await page.click('.menu .mi:has-text("Cetak / PDF")');
    await page.waitForSelector('#pv');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('pv'));

    await choose(page, () => page.keyboard.press('Control+o'), 'ketiga.txt', 'isi ketiga');
    await page.waitForFunction(() => /isi ketiga/.test(document.getElementById('page').innerText));

    await page.click('#bMore');
    await page.click('.menu .mi:has-text("Kosongkan")');
    await page.waitForSelector('.ov .dlg');
    assert.match(await page.innerText('.ov .dlg'), /Kosongkan daftar\?/);
    await page.click('.ov .dlg [data-r=ok]');
    await toastHas(page, /^Daftar dikosongkan$/);
    assert.deepEqual(await page.evaluate(() => ({ home: document.body.classList.contains('onhome'), recent: RECENT.length, open: OPEN.doc.length, clear: CLEAR })),
      { home: true, recent: 0, open: 0, clear: true });
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// After Buka the keys go to the slide editor, not back to the open button (a Space would open the
// dialog again): through the browser's picker and through the shell's dialog.
test('a deck opened with the open button takes the keys in the slide editor', async () => {
  const deck = await makeDeck({ slides: 2 });
  for (const how of ['browser', 'shell']) {
    const page = await openPage(browser, server.url, how === 'shell' ? shellDouble({}) : {});
    try {
      await page.click('#home .card[data-app=deck]');
      if (how === 'browser') await choose(page, () => page.click('#bOpen'), 'rapat.pptx', deck);
      else {
        await page.evaluate((b64) => {
          __SHELL_DOUBLE__.answer('pick_open_file', ['/rumah/u/rapat.pptx', 'rapat.pptx']);
          __SHELL_DOUBLE__.on('read_open_file', () => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
          return true;
        }, deck.toString('base64'));
        await page.click('#bOpen');
      }
      await page.waitForFunction(() => S.app === 'deck' && S.deck.slides.length === 2 && /2 slide dibuka/.test(document.getElementById('toast').textContent));
      await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'stage');
      await page.keyboard.press('Control+m');
      await page.waitForSelector('.menu');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('.menu'));
      assert.deepEqual(page.errors.map(String), [], how);
    } finally {
      await page.context().close();
    }
  }
});

// A deck the shell read reaches its reader as the bytes themselves: made into a File first, WebKitGTK
// copies them to another process in the page's task (a large deck held the window for most of a
// second) and the reader reads them back from there.
test('a deck opened through the shell\'s dialog goes to its reader without a File or Blob made of its bytes', async () => {
  const deck = await makeDeck({ slides: 3 });
  const page = await openPage(browser, server.url, shellDouble({}));
  try {
    await page.click('#home .card[data-app=deck]');
    await page.evaluate((b64) => {
      window.__wrapped = [];
      const holds = (parts) => Array.isArray(parts) && parts.some((p) => (p instanceof Uint8Array || p instanceof ArrayBuffer) && p.byteLength === atob(b64).length);
      const F = window.File, B = window.Blob;
      window.File = class extends F { constructor(parts, ...rest) { if (holds(parts)) window.__wrapped.push('File'); super(parts, ...rest); } };
      window.Blob = class extends B { constructor(parts, ...rest) { if (holds(parts)) window.__wrapped.push('Blob'); super(parts, ...rest); } };
      __SHELL_DOUBLE__.answer('pick_open_file', ['/rumah/u/rapat.pptx', 'rapat.pptx']);
      __SHELL_DOUBLE__.on('read_open_file', () => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
      return true;
    }, deck.toString('base64'));
    await page.click('#bOpen');
    await page.waitForFunction(() => S.app === 'deck' && S.deck.slides.length === 3 && /^3 slide dibuka/.test(document.getElementById('toast').textContent));
    assert.deepEqual(await page.evaluate(() => window.__wrapped), []);
    assert.match(await page.evaluate(() => S.deck.slides[1].els.map((e) => e.html || '').join(' ')), /Slide 2: ringkasan kuartal/);
    await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'stage');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});
