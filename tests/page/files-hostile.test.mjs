// Hostile files through the open button: each answers (opened, cut with a message naming the cut,
// or refused with its reason), the page's shared objects stay as they were, and nothing a file
// holds runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { openPage, useBrowser } from './harness.mjs';
import { HOSTILE, protoWorkbook, docx, xlsx } from './hostile-files.mjs';
import { makeDeck, manyShapes } from './pptx-decks.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

// A file that answers later than this has frozen its reader.
const ANSWER_MS = 60000;

async function chooseFile(page, name, body) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#bOpen')]);
  await chooser.setFiles({ name, mimeType: 'application/octet-stream', buffer: body }, { timeout: ANSWER_MS });
}

const shared = () => JSON.stringify([Object.getOwnPropertyNames(Object.prototype).sort(),
  Object.getOwnPropertyNames(Array.prototype).sort(), ({}).c === undefined, [].c === undefined]);

for (const row of HOSTILE) {
  test(`hostile file ${row.name} (${row.what}) answers with its message`, async () => {
    const body = await row.make();
    const page = await openPage(browser, server.url);
    try {
      const before = await page.evaluate(shared);
      await chooseFile(page, row.name, body);
      await page.waitForFunction((src) => new RegExp(src).test(document.getElementById('toast').textContent), row.answer.source,
        { timeout: ANSWER_MS, polling: 100 });
      // A cut is said as soon as the start of a long document shows: what opened is looked at once it is whole.
      await page.waitForFunction(() => typeof docLoading !== 'function' || !docLoading(), null, { timeout: ANSWER_MS, polling: 100 });
      if (row.check) assert.equal(await page.evaluate(row.check), true, 'what opened');
      assert.equal(await page.evaluate(shared), before, 'shared prototypes unchanged');
      assert.equal(await page.evaluate(() => window.__ran), undefined);
      assert.deepEqual(page.errors.map(String), []);
    } finally {
      await page.context().close();
    }
  });
}

test('a workbook with a note on a cell named __proto__ opens without touching the page\'s prototypes', async () => {
  const page = await openPage(browser, server.url);
  try {
    const before = await page.evaluate(shared);
    await chooseFile(page, 'proto.xlsx', await protoWorkbook());
    await page.waitForFunction(() => S.app === 'sheet' && /^Dibuka: proto\.xlsx$/.test(document.getElementById('toast').textContent),
      null, { timeout: ANSWER_MS });
    assert.equal(await page.evaluate(() => cur().cells[CK(0, 0)].v), 'a');
    assert.equal(await page.evaluate(shared), before);
    assert.equal(await page.evaluate(() => Object.prototype.hasOwnProperty.call(Object.prototype, 'c')), false);
    assert.equal(await page.evaluate(() => document.activeElement === document.body || !!document.activeElement.closest('#sheetApp, .sheet, #grid, body')), true);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('a workbook is unpacked, cut and read in the reader worker: the page inflates nothing and makes the worker\'s script a slice per task', async () => {
  // What the page's own thread does is counted: every inflating stream it makes, and the longest text
  // it hands a Blob in one step.
  const page = await openPage(browser, server.url, { init: () => {
    const Real = window.DecompressionStream;
    window.__inflates = 0;
    window.DecompressionStream = class extends Real { constructor(...a) { super(...a); window.__inflates++; } };
    const RealBlob = window.Blob;
    window.__blobText = 0;
    window.Blob = class extends RealBlob {
      constructor(parts, o) {
        for (const x of parts || []) if (typeof x === 'string') window.__blobText = Math.max(window.__blobText, x.length);
        super(parts, o);
      }
    };
  } });
  try {
    const rows = Array.from({ length: 6000 }, (_, r) => `<row r="${r + 1}"><c r="A${r + 1}"><v>${r}</v></c><c r="B${r + 1}" t="s"><v>0</v></c></row>`).join('');
    const body = await xlsx({ rows, strings: '<si><t>teks</t></si>', sheetTail: '<mergeCells count="1"><mergeCell ref="C1:D2"/></mergeCells>' });
    // (The page tries the engine's inflater once as it starts.)
    await page.evaluate(() => { window.__inflates = 0; return true; });
    await chooseFile(page, 'panjang.xlsx', body);
    await page.waitForFunction(() => S.app === 'sheet' && /^Dibuka \(dibatasi 5\.000 baris × 156 kolom\)$/.test(document.getElementById('toast').textContent),
      null, { timeout: ANSWER_MS });
    assert.deepEqual(await page.evaluate(() => [cur().cells[CK(4999, 0)].v, cur().cells[CK(4999, 1)].v, cur().cells[CK(5000, 0)], cur().merges]),
      ['4999', 'teks', undefined, [[0, 2, 1, 3]]]);
    assert.equal(await page.evaluate(() => window.__inflates), 0, 'the page inflated a part');
    assert.ok(await page.evaluate(() => window.__blobText) <= 65536, 'a script text made into bytes in one step');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('a sheet of 100,000 cells comes into the page a slice per task; its clean copy and its stored state equal what opened', async () => {
  const row = HOSTILE.find((r) => r.name === 'ulang.ods');
  const page = await openPage(browser, server.url);
  try {
    // The most cells the page checks in one step.
    await page.evaluate(() => {
      const real = sanCells;
      window.__most = 0;
      sanCells = (cells, out) => {
        window.__most = Math.max(window.__most, cells && typeof cells === 'object' ? Object.keys(cells).length : 0);
        return real(cells, out);
      };
      return true;
    });
    await chooseFile(page, row.name, await row.make());
    await page.waitForFunction((src) => new RegExp(src).test(document.getElementById('toast').textContent), row.answer.source, { timeout: ANSWER_MS });
    await page.waitForFunction(() => persistTimer === null && saving === null, null, { timeout: ANSWER_MS });
    const got = await page.evaluate(() => {
      const n = Object.keys(cur().cells).length;
      const stored = JSON.parse(localStorage.getItem('dovira-v1') || 'null');
      const item = stored && stored.recent.find((x) => x.id === itemCur('sheet'));
      return { n, most: window.__most, copy: JSON.stringify(ORIG.sheet) === JSON.stringify(S.sheet), unsaved: tabUnsaved('sheet', itemCur('sheet')),
        stored: !!item && Object.keys(item.data.sheets[0].cells).length };
    });
    assert.ok(got.n > 99000 && got.n <= 100156, 'cells opened: ' + got.n);
    assert.ok(got.most <= 2500, 'cells checked in one step: ' + got.most);
    assert.deepEqual([got.copy, got.unsaved, got.stored], [true, false, got.n]);
    // Typing goes into the workbook just opened, and undo takes it back.
    await page.keyboard.type('77');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => cur().cells[CK(0, 0)].v), '77');
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => cur().cells[CK(0, 0)].v === '1');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('an opened workbook or deck is drawn once: no blank one is drawn before it', async () => {
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(() => {
      window.__drawn = { grid: 0, deck: 0 };
      const grid = buildGrid;
      const deck = renderDeck;
      buildGrid = (...a) => { window.__drawn.grid++; return grid(...a); };
      renderDeck = (...a) => { window.__drawn.deck++; return deck(...a); };
      return true;
    });
    const CASES = [
      { name: 'buku.xlsx', make: () => xlsx(), shown: () => S.app === 'sheet' && cur().cells[CK(0, 0)].v === 'a', drawn: { grid: 1, deck: 0 } },
      { name: 'dek.pptx', make: () => makeDeck({ slides: 3 }), shown: () => S.app === 'deck' && S.deck.slides.length === 3, drawn: { grid: 0, deck: 1 } },
    ];
    for (const c of CASES) {
      await page.evaluate(() => { window.__drawn = { grid: 0, deck: 0 }; document.getElementById('toast').textContent = ''; return true; });
      await chooseFile(page, c.name, await c.make());
      await page.waitForFunction(c.shown, null, { timeout: ANSWER_MS });
      await page.waitForFunction(() => document.getElementById('toast').textContent !== '', null, { timeout: ANSWER_MS });
      assert.deepEqual(await page.evaluate(() => window.__drawn), c.drawn, c.name);
    }
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('a change to the shared prototypes during an open refuses the file and is put back', async () => {
  const page = await openPage(browser, server.url);
  try {
    const before = await page.evaluate(shared);
    // A reader fault stood in for: the document reader adds a property to every object.
    await page.evaluate(() => {
      const real = window.txt2html;
      window.__realRun = readerRun;
      readerRun = async (...a) => { const r = await window.__realRun(...a); Object.prototype.polluted = 1; return r; };
      return !!real;
    });
    await chooseFile(page, 'catatan.txt', Buffer.from('isi'));
    await page.waitForFunction(() => /^Berkas tidak bisa dibuka: catatan\.txt \(berkas mengubah objek bersama halaman; tidak dibuka demi keamanan\)$/
      .test(document.getElementById('toast').textContent), null, { timeout: ANSWER_MS });
    await page.evaluate(() => { readerRun = window.__realRun; return true; });
    assert.equal(await page.evaluate(shared), before);
    assert.equal(await page.evaluate(() => /isi/.test(document.getElementById('page').textContent)), false, 'nothing of the file is shown');
  } finally {
    await page.context().close();
  }
});

test('an open that takes long shows its progress; Batal or Escape stops it, the open work stays and the keys go on in it', async () => {
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(() => { openItem('doc', null); return true; });
    await page.click('#page');
    await page.keyboard.type('awal');
    // The reader is held until the test lets it go, so the open is still running when it is stopped.
    await page.evaluate(() => {
      window.__realRun = readerRun;
      readerRun = (...a) => new Promise((ok, no) => {
        window.__go = () => window.__realRun(...a).then(ok, no).finally(() => { window.__done = true; });
      });
      return true;
    });
    const openHeld = async (name, stop) => {
      await page.evaluate(() => { window.__done = false; window.__go = null; return true; });
      await chooseFile(page, name, Buffer.from('a;b\n1;2\n'));
      await page.waitForFunction((n) => document.getElementById('openBusy')?.textContent.startsWith('Membuka ' + n + '…'), name);
      // The page answers while the file is being read.
      assert.equal(await page.evaluate(() => S.app), 'doc');
      await stop();
      await page.waitForFunction((n) => document.getElementById('toast').textContent === 'Pembukaan dibatalkan: ' + n, name);
      assert.equal(await page.evaluate(() => !!document.getElementById('openBusy')), false);
      // What the held reader still finishes is not shown.
      await page.evaluate(() => { window.__go(); return true; });
      await page.waitForFunction(() => window.__done === true);
      assert.deepEqual(await page.evaluate(() => [S.app, OPEN.sheet.length]), ['doc', 0]);
      await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'page');
    };
    await openHeld('lama.csv', () => page.click('#openBusy .btn'));
    await page.keyboard.type('X');
    await openHeld('lagi.csv', () => page.keyboard.press('Escape'));
    await page.keyboard.type('Y');
    assert.match(await page.evaluate(() => document.getElementById('page').textContent), /awalXY/);
    await page.evaluate(() => { readerRun = window.__realRun; return true; });
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('a document of 600,000 paragraphs opens in part while the page goes on answering keys', async () => {
  const row = HOSTILE.find((r) => r.name === 'paragraf.docx');
  const body = await row.make();
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(() => { openItem('doc', null); return true; });
    await page.click('#page');
    // Keys answered after the reader's worker gave its answer and before the document is shown:
    // the page's own part of the open leaves it free for input.
    await page.evaluate(() => {
      window.__realRun = readerRun;
      window.__readDone = false;
      window.__between = 0;
      readerRun = (...a) => window.__realRun(...a).then((r) => { window.__readDone = true; return r; });
      const shown = () => /Dibuka sebagian/.test(document.getElementById('toast').textContent);
      window.addEventListener('keydown', () => { if (window.__readDone && (!shown() || docLoading())) window.__between++; }, true);
      return true;
    });
    await chooseFile(page, row.name, body);
    const answered = () => page.evaluate((src) => new RegExp(src).test(document.getElementById('toast').textContent), row.answer.source);
    while (!(await answered()) || await page.evaluate(() => docLoading())) await page.keyboard.press('Shift');
    assert.equal(await page.evaluate(row.check), true, 'what opened');
    assert.ok(await page.evaluate(() => window.__between) > 0, 'no key was answered while the document was being built');
    await page.evaluate(() => { readerRun = window.__realRun; return true; });
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// A line of a million "[" is cut into pieces of 32,768 characters. Each piece is laid out whole, so
// the pieces go into the editor a few per task, not all the rest in one: a key typed while they go
// in lands, and the document is the same as before.
test('the pieces of a cut long line go into the editor over several tasks; a key typed meanwhile lands', async () => {
  const row = HOSTILE.find((r) => r.name === 'kurung.md');
  const body = await row.make();
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(() => {
      const pg = document.getElementById('page');
      const append = pg.append;
      window.__appends = [];
      pg.append = function (...nodes) {
        window.__appends.push(nodes.reduce((n, x) => n + x.textContent.length, 0));
        return append.apply(this, nodes);
      };
      window.__typed = [];
      pg.addEventListener('input', () => window.__typed.push(docLoading()));
      // The rest of the pieces waits for the key once the start is in: on a loaded machine the whole
      // line could go in between the test seeing the start and its key reaching the page.
      const keyIn = new Promise((ok) => pg.addEventListener('input', ok, { once: true }));
      const rest = docSliceRest;
      docSliceRest = async function (...a) {
        await keyIn;
        return rest.apply(this, a);
      };
      // Whether the first piece goes into the page in the task that brings the editor forward.
      window.__withApp = null;
      let inTask = false;
      const show = setApp;
      setApp = function (...a) {
        inTask = true;
        setTimeout(() => { inTask = false; }, 0);
        return show.apply(this, a);
      };
      new MutationObserver((recs) => {
        if (window.__withApp !== null) return;
        if (recs.some((r) => Array.from(r.addedNodes).some((x) => /^\[/.test(x.textContent)))) window.__withApp = inTask;
      }).observe(pg, { childList: true });
      return true;
    });
    await chooseFile(page, row.name, body);
    await page.waitForFunction(() => S.app === 'doc' && docLoading() && /^\[/.test(document.getElementById('page').firstElementChild.textContent));
    await page.evaluate(() => {
      const r = document.createRange();
      r.setStart(document.getElementById('page').firstElementChild.firstChild, 0);
      r.collapse(true);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
      return true;
    });
    await page.keyboard.type('X');
    await page.waitForFunction((src) => new RegExp(src).test(document.getElementById('toast').textContent) && !docLoading(),
      row.answer.source, { timeout: ANSWER_MS, polling: 100 });
    const got = await page.evaluate(() => {
      const pg = document.getElementById('page');
      return { appends: window.__appends, typed: window.__typed, withApp: window.__withApp, paras: pg.querySelectorAll('p').length, text: pg.textContent };
    });
    // However fast the machine, slices grow by half at most from one to the next: at least ten.
    assert.ok(got.appends.length >= 8, `slices after the first: ${JSON.stringify(got.appends)}`);
    assert.equal(got.typed[0], true, 'the key landed while the line was going in');
    assert.equal(got.withApp, false, 'the first piece went in with the editor\'s own first layout');
    assert.equal(got.paras, 31);
    assert.equal(got.text, 'X' + '['.repeat(1000000));
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// What follows a whole document (its record written, its counts, the opening message) runs in a
// task of its own, not in the one that puts in and lays out the last slice.
test('the last slice of a long document goes in and is laid out in a task of its own', async () => {
  const body = await docx(Array.from({ length: 6000 }, (_, i) => `<w:p><w:r><w:t>Baris ${i + 1}</w:t></w:r></w:p>`).join(''));
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(() => {
      const pg = document.getElementById('page');
      const append = pg.append;
      // Set while the task of an insertion runs (and its microtasks): a timer clears it in a later task.
      window.__inTask = false;
      window.__appends = 0;
      pg.append = function (...nodes) {
        window.__appends++;
        window.__inTask = true;
        setTimeout(() => { window.__inTask = false; }, 0);
        return append.apply(this, nodes);
      };
      const sync = syncDoc;
      window.__after = null;
      syncDoc = function (...a) {
        if (window.__after === null && window.__appends && !docLoading()) window.__after = window.__inTask;
        return sync.apply(this, a);
      };
      return true;
    });
    await chooseFile(page, 'panjang.docx', body);
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'Dibuka: panjang.docx' && !docLoading());
    const got = await page.evaluate(() => [window.__appends > 1, window.__after, document.querySelectorAll('#page p').length]);
    assert.deepEqual(got, [true, false, 6000], 'slices, the record written in the task of the last slice, paragraphs');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('a large deck is read while the page goes on answering keys', async () => {
  // 500 slides of 300 shapes each (one small slide part listed 500 times): the package is inflated
  // at once, and reading the slides takes long enough for the open's progress to show.
  const body = await makeDeck({ slides: 1, ids: 500, shapes: () => manyShapes(300) });
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(() => { openItem('doc', null); return true; });
    await page.click('#page');
    // Keys answered while the progress of the open is shown and the deck is not: the page is free
    // for input while the slides are read.
    await page.evaluate(() => {
      window.__during = 0;
      const shown = () => /slide dibuka/.test(document.getElementById('toast').textContent);
      window.addEventListener('keydown', () => { if (document.getElementById('openBusy') && !shown()) window.__during++; }, true);
      return true;
    });
    await chooseFile(page, 'besar.pptx', body);
    const answered = () => page.evaluate(() => /^500 slide dibuka$/.test(document.getElementById('toast').textContent));
    while (!(await answered())) await page.keyboard.press('Shift');
    assert.ok(await page.evaluate(() => window.__during) > 0, 'no key was answered while the deck was being read');
    assert.deepEqual(await page.evaluate(() => [S.app, S.deck.slides.length, S.deck.slides[499].els.length]), ['deck', 500, 305]);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// A long document goes into the editor a slice at a time: the start is shown at once and takes keys
// and clicks while the rest arrives, the whole document arrives, and it then types, undoes and saves
// as any other.
test('a long document is shown from its start and answers keys while the rest is laid out; typing, undo and save then work', async () => {
  const N = 20000;
  const body = await docx(Array.from({ length: N }, (_, i) => `<w:p><w:r><w:t>Paragraf ${i + 1}</w:t></w:r></w:p>`).join(''));
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(() => {
      window.__inputs = [];
      document.getElementById('page').addEventListener('input', () => window.__inputs.push(docLoading()));
      // Every message shown, kept: the one of the save can be replaced by the opening message before
      // a loaded machine lets the test read it.
      window.__toasts = [];
      const toast = document.getElementById('toast');
      new MutationObserver(() => window.__toasts.push(toast.textContent)).observe(toast, { childList: true, characterData: true, subtree: true });
      return true;
    });
    await chooseFile(page, 'panjang.docx', body);
    // The start of the document is in the editor while the rest is still coming, and has the keys:
    // a key typed at once goes into it.
    await page.waitForFunction(() => S.app === 'doc' && docLoading() && /Paragraf 1/.test(document.getElementById('page').textContent));
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'page', 'the keys are with the document');
    await page.keyboard.type('>');
    await page.click('#page p');
    await page.keyboard.press('Home');
    // Saving a document that is not whole is refused with a message (pressed first, while the
    // document is surely still coming in).
    await page.keyboard.press('Control+s');
    await page.keyboard.type('Halo ');
    await page.waitForFunction((n) => window.__toasts.some((t) => /^Dokumen masih dibuka/.test(t))
      || document.getElementById('page').children.length === n, N);
    const during = await page.evaluate(() => [window.__inputs.some((x) => x === true), window.__toasts.filter((t) => /^Dokumen masih dibuka/.test(t))]);
    assert.equal(during[0], true, 'a key was answered while the document was being laid out');
    assert.deepEqual(during[1], ['Dokumen masih dibuka. Tunggu sampai selesai, atau tekan Batal.']);
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'Dibuka: panjang.docx');
    const whole = await page.evaluate(() => {
      const pg = document.getElementById('page');
      return [pg.querySelectorAll('p').length, pg.firstElementChild.textContent, pg.lastElementChild.textContent, UNSAVED.doc, docLoading()];
    });
    assert.deepEqual(whole, [N, 'Halo >Paragraf 1', 'Paragraf ' + N, true, false], 'every paragraph, the typing kept and marked changed');
    // The page held a height ahead of its content while the rest went in: it ends again right
    // after its last paragraph, with the paper's own least height.
    assert.deepEqual(await page.evaluate(() => {
      const pg = document.getElementById('page');
      const gap = pg.getBoundingClientRect().bottom - pg.lastElementChild.getBoundingClientRect().bottom;
      return [pg.style.minHeight, gap > 0 && gap < parseFloat(getComputedStyle(pg).paddingBottom) + 40];
    }), ['297mm', true]);
    // No undo step holds a part of the document.
    await page.keyboard.press('Control+z');
    assert.equal(await page.evaluate(() => document.getElementById('page').querySelectorAll('p').length), N);
    await page.keyboard.type('X');
    await page.keyboard.press('Control+z');
    assert.equal(await page.evaluate(() => document.getElementById('page').firstElementChild.textContent), 'Halo >Paragraf 1');
    await page.keyboard.type('Y');
    const [dl] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+s')]);
    const saved = await (async () => { const c = []; for await (const x of await dl.createReadStream()) c.push(x); return Buffer.concat(c); })();
    const zip = await JSZip.loadAsync(saved);
    const xml = await zip.file('word/document.xml').async('string');
    assert.equal((xml.match(/<w:p[ >]/g) || []).length >= N, true, 'every paragraph saved');
    // Opened again, the saved file holds every paragraph and the typing.
    await page.evaluate(() => { openItem('doc', null); return true; });
    await chooseFile(page, 'lagi.docx', saved);
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'Dibuka: lagi.docx');
    assert.deepEqual(await page.evaluate(() => {
      const pg = document.getElementById('page');
      return [Array.from(pg.querySelectorAll('p')).filter((p) => /^(Halo Y>)?Paragraf \d+$/.test(p.textContent)).length, pg.firstElementChild.textContent];
    }), [N, 'Halo Y>Paragraf 1']);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('Batal while a long document is being laid out leaves no part of it: the work shown before comes back, nothing is stored', async () => {
  const row = HOSTILE.find((r) => r.name === 'paragraf.docx');
  const body = await row.make();
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(() => { openItem('doc', null); return true; });
    await page.click('#page');
    await page.keyboard.type('awal');
    const before = await page.evaluate(() => { syncRecent(); return JSON.stringify([S.app, CUR.doc, OPEN.doc]); });
    await chooseFile(page, row.name, body);
    await page.waitForFunction(() => docLoading() && document.getElementById('openBusy') && document.getElementById('page').querySelectorAll('p').length > 1);
    // Closing the document or going home while it is laid out is refused too.
    await page.keyboard.press('Control+w');
    await page.waitForFunction(() => /^Dokumen masih dibuka/.test(document.getElementById('toast').textContent) || !docLoading());
    assert.equal(await page.evaluate(() => docLoading() ? S.app : 'whole'), 'doc');
    await page.click('#openBusy .btn');
    await page.waitForFunction((n) => document.getElementById('toast').textContent === 'Pembukaan dibatalkan: ' + n, row.name);
    // The loader's next turn finds the open cancelled and adds nothing.
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(() => requestAnimationFrame(() => setTimeout(ok, 0)), 0))));
    const after = await page.evaluate(() => {
      syncRecent();
      return [JSON.stringify([S.app, CUR.doc, OPEN.doc]), document.getElementById('page').textContent, docLoading(),
        RECENT.some((x) => /paragraf/.test(x.title || '')), !!document.getElementById('openBusy')];
    });
    assert.deepEqual(after, [before, 'awal', false, false, false]);
    // Nor does the height the page held while it went in.
    assert.equal(await page.evaluate(() => document.getElementById('page').style.minHeight), '297mm');
    await page.keyboard.type('X');
    assert.equal(await page.evaluate(() => document.getElementById('page').textContent), 'awalX');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// A deck of one slide with a title.
async function oneSlideDeck(title) {
  const zip = new JSZip();
  const P = 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' +
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
  zip.file('ppt/presentation.xml', `<p:presentation ${P}><p:sldIdLst><p:sldId id="256" r:id="rId1"/></p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/></p:presentation>`);
  zip.file('ppt/_rels/presentation.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide1.xml"/></Relationships>');
  zip.file('ppt/slides/slide1.xml', `<p:sld ${P}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>` +
    '<p:sp><p:nvSpPr><p:cNvPr id="2" name="t"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="6000000" cy="1000000"/></a:xfrm></p:spPr>' +
    `<p:txBody><a:bodyPr/><a:p><a:r><a:t>${title}</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>`);
  return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' });
}

test('a presentation cancelled while its slides are read is not shown', async () => {
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(() => { openItem('doc', null); return true; });
    await page.click('#page');
    await page.keyboard.type('awal');
    // The slide reader is held until the test lets it go, so the open is still converting when it
    // is stopped.
    await page.evaluate(() => {
      window.__realPptx = readPptx;
      window.__done = false;
      readPptx = (...a) => new Promise((ok, no) => {
        window.__go = () => window.__realPptx(...a).then(ok, no).finally(() => setTimeout(() => { window.__done = true; }, 0));
      });
      return true;
    });
    await chooseFile(page, 'batal.pptx', await oneSlideDeck('Judul batal'));
    await page.waitForFunction(() => document.getElementById('openBusy')?.textContent.startsWith('Membuka batal.pptx…') && typeof window.__go === 'function');
    await page.click('#openBusy .btn');
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'Pembukaan dibatalkan: batal.pptx');
    await page.evaluate(() => { window.__go(); return true; });
    await page.waitForFunction(() => window.__done === true);
    assert.deepEqual(await page.evaluate(() => [S.app, OPEN.deck.length, JSON.stringify(S.deck || {}).includes('Judul batal')]), ['doc', 0, false]);
    assert.match(await page.evaluate(() => document.getElementById('page').textContent), /awal/);
    await page.evaluate(() => { readPptx = window.__realPptx; return true; });
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});
