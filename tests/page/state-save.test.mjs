// The single file writer and its routes (save_to, save_file, a host's downloads, browser download),
// Save over the remembered file, marking clean what was written, and picture input.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { pageSetup, showDoc as showDocItem } from './shell-double.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const open = (setup, extra = {}) => openPage(browser, server.url, { ...pageSetup(setup), ...extra });
// A shown document item with unsaved changes, and the primary formats.
const showDoc = async (page, id, html, title = '') => {
  await showDocItem(page, id, html, title);
  await page.evaluate(() => {
    UNSAVED.doc = true;
    // The primary formats, unless the page already has its own writers.
    const stand = [
      { label: 'Word', hint: '.docx', fn: () => saveFile(fname('docx'), new Blob(['docx-bytes'])) },
      { label: 'Halaman web', hint: '.html', fn: () => saveFile(fname('html'), '<p>web</p>', 'text/html') },
    ];
    if (typeof FORMATS === 'undefined') window.FORMATS = { doc: stand };
    else if (typeof buildDocx !== 'function' || typeof docHTMLFile !== 'function') FORMATS.doc.splice(0, 2, ...stand);
  });
};

test('browser: Save downloads a file named by the title; forbidden characters removed', async () => {
  const cases = [
    { title: 'Laporan: Q1?', name: 'Laporan Q1.docx' },
    { title: '', name: 'Tanpa judul.docx' },
    { title: ' a\\b/c*d"e<f>g|h ', name: 'abcdefgh.docx' },
    { title: '???', name: 'Tanpa judul.docx' },
  ];
  const page = await open({});
  for (const c of cases) {
    await showDoc(page, 'd1', '<p>isi</p>', c.title);
    const [dl, ok] = await Promise.all([page.waitForEvent('download'), page.evaluate(() => saveNow())]);
    assert.equal(dl.suggestedFilename(), c.name, JSON.stringify(c));
    assert.equal(ok, true);
    const r = await page.evaluate(() => ({ toast: $('#toast').textContent, unsaved: UNSAVED.doc }));
    assert.deepEqual(r, { toast: 'Mengunduh ' + c.name, unsaved: false });
  }
  assert.equal(await page.evaluate(() => { document.body.classList.add('onhome'); return saveNow(); }), false, 'nothing to save on the home view');
  await page.context().close();
});

test('shell: Save writes over the remembered file with save_to; other exports ask with save_file', async () => {
  const page = await open({ shell: { answers: { save_file: '/home/u/Dok/Laporan.html' } } });
  await showDoc(page, 'd1', '<p>isi</p>', 'Laporan');
  let r = await page.evaluate(async () => {
    S.doc.file = '/home/u/Dok/Lap oran#1.docx';
    const D = __SHELL_DOUBLE__;
    D.calls.length = 0;
    const ok = await saveNow();
    return { ok, calls: D.calls.map((c) => [c.cmd, c.headers]), bytes: D.calls[0].bytes.length, toast: $('#toast').textContent,
      unsaved: UNSAVED.doc, saveTo: SAVE_TO, file: S.doc.file };
  });
  assert.equal(r.ok, true);
  assert.deepEqual(r.calls, [['save_to', { 'x-path': encodeURIComponent('/home/u/Dok/Lap oran#1.docx') }]]);
  assert.ok(r.bytes > 0);
  assert.equal(r.toast, 'Tersimpan: /home/u/Dok/Lap oran#1.docx');
  assert.deepEqual([r.unsaved, r.saveTo, r.file], [false, null, '/home/u/Dok/Lap oran#1.docx']);

  // Exporting as .html: the save dialog is used, the remembered .docx path is neither used nor changed.
  r = await page.evaluate(async () => {
    const D = __SHELL_DOUBLE__;
    D.calls.length = 0;
    UNSAVED.doc = true;
    const ok = await FORMATS.doc[1].fn();
    return { ok, calls: D.calls.map((c) => [c.cmd, c.headers]), file: S.doc.file, toast: $('#toast').textContent };
  });
  assert.equal(r.ok, true);
  assert.deepEqual(r.calls, [['save_file', { 'x-filename': encodeURIComponent('Laporan.html') }]]);
  assert.equal(r.file, '/home/u/Dok/Lap oran#1.docx');
  assert.equal(r.toast, 'Tersimpan: /home/u/Dok/Laporan.html');

  // The one-shot path is taken by the first saveFile call only, whatever its name.
  r = await page.evaluate(async () => {
    const D = __SHELL_DOUBLE__;
    D.calls.length = 0;
    SAVE_TO = '/home/u/a.docx';
    await saveFile('grafik.png', new Blob(['p']));
    await saveFile('Laporan.docx', new Blob(['d']));
    return D.calls.map((c) => c.cmd);
  });
  assert.deepEqual(r, ['save_file', 'save_file']);
  await page.context().close();
});

test('shell: save_file answers, cancels and failures', async () => {
  const page = await open({ shell: {} });
  await showDoc(page, 'd1', '<p>isi</p>', 'Surat');
  const cases = [
    { answer: '/home/u/Surat.docx', ok: true, file: '/home/u/Surat.docx', unsaved: false, toast: 'Tersimpan: /home/u/Surat.docx' },
    { answer: 'content://media/doc/7', ok: true, file: undefined, unsaved: false, toast: 'Tersimpan: Surat.docx' },
    { answer: null, ok: false, file: undefined, unsaved: true, toast: '' },
    { answer: { reject: 'Izin ditolak (os error 13)' }, ok: undefined, file: undefined, unsaved: true, toast: 'Gagal menyimpan: Tidak ada izin — Izin ditolak (os error 13)' },
  ];
  for (const c of cases) {
    const r = await page.evaluate(async (c) => {
      delete S.doc.file;
      UNSAVED.doc = true;
      $('#toast').textContent = '';
      __SHELL_DOUBLE__.answer('save_file', c.answer);
      const ok = await saveFile(fname('docx'), new Blob(['x']));
      return { ok, file: S.doc.file, unsaved: UNSAVED.doc, toast: $('#toast').textContent };
    }, c);
    assert.deepEqual(r, { ok: c.ok, file: c.file, unsaved: c.unsaved, toast: c.toast }, JSON.stringify(c.answer));
  }
  // A failing save_to leaves the work unsaved.
  const r = await page.evaluate(async () => {
    __SHELL_DOUBLE__.answer('save_to', { reject: 'Folder tidak ada' });
    S.doc.file = '/x/Surat.docx';
    UNSAVED.doc = true;
    const ok = await saveNow();
    return { ok, unsaved: UNSAVED.doc, toast: $('#toast').textContent };
  });
  assert.deepEqual(r, { ok: false, unsaved: true, toast: 'Gagal menyimpan: Folder tidak ada' });
  await page.context().close();
});

test('a save that ends after its dialog marks clean what was exported, not what is on screen', async () => {
  const page = await open({ shell: { answers: { save_file: '/home/u/Satu.docx' } } });
  await showDoc(page, 'd1', '<p>satu</p>', 'Satu');
  // Edited while the dialog was open: still unsaved, the last saved content is the exported one.
  let r = await page.evaluate(async () => {
    const D = __SHELL_DOUBLE__;
    D.hold('save_file');
    const p = saveFile(fname('docx'), new Blob(['x']));
    await new Promise((ok) => setTimeout(ok, 30));
    __setDoc('<p>satu, lalu diubah</p>', 'Satu');
    UNSAVED.doc = true;
    D.release('save_file');
    const ok = await p;
    return { ok, unsaved: UNSAVED.doc, orig: ORIG.doc && ORIG.doc.html, file: S.doc.file };
  });
  assert.deepEqual(r, { ok: true, unsaved: true, orig: '<p>satu</p>', file: '/home/u/Satu.docx' });

  // Switched to the spreadsheet meanwhile: the document is marked clean, the sheet stays unsaved.
  r = await page.evaluate(async () => {
    const D = __SHELL_DOUBLE__;
    UNSAVED.doc = true;
    UNSAVED.sheet = true;
    D.hold('save_file');
    const p = saveFile(fname('docx'), new Blob(['x']));
    await new Promise((ok) => setTimeout(ok, 30));
    S.app = 'sheet';
    D.release('save_file');
    await p;
    const out = { doc: UNSAVED.doc, sheet: UNSAVED.sheet };
    S.app = 'doc';
    return out;
  });
  assert.deepEqual(r, { doc: false, sheet: true });

  // The exported item went to a background tab: that tab is marked clean and gets the path.
  r = await page.evaluate(async () => {
    const D = __SHELL_DOUBLE__;
    D.answer('save_file', '/home/u/Satu-2.docx');
    UNSAVED.doc = true;
    D.hold('save_file');
    const p = saveFile(fname('docx'), new Blob(['x']));
    await new Promise((ok) => setTimeout(ok, 30));
    TABS.d1 = { data: JSON.parse(JSON.stringify(S.doc)), unsaved: true, orig: null, h: null };
    __setDoc('<p>dua</p>', 'Dua');
    CUR.doc = 'd2';
    UNSAVED.doc = true;
    D.release('save_file');
    await p;
    return { tab: [TABS.d1.unsaved, TABS.d1.data.file, TABS.d1.orig && TABS.d1.orig.html], shown: [UNSAVED.doc, S.doc.file || null] };
  });
  assert.deepEqual(r, { tab: [false, '/home/u/Satu-2.docx', '<p>satu, lalu diubah</p>'], shown: [true, null] });
  await page.context().close();
});

test('saved names: a project marks all three apps, a chart picture none', async () => {
  const page = await open({});
  const r = await page.evaluate(() => {
    const all = () => ['doc', 'sheet', 'deck'].map((a) => UNSAVED[a]);
    S.app = 'sheet';
    Object.assign(UNSAVED, { doc: true, sheet: true, deck: true });
    savedOK('proyek.DOVIRA.JSON');
    const json = all();
    Object.assign(UNSAVED, { doc: true, sheet: true, deck: true });
    savedOK('grafik.PNG');
    const png = all();
    savedOK('tabel.csv');
    return { json, png, csv: all() };
  });
  assert.deepEqual(r, { json: [false, false, false], png: [true, true, true], csv: [true, false, true] });
  await page.context().close();
});

test("browser with a host's downloads service: its refusals and the fallback", async () => {
  const page = await open({}, {});
  await page.close();
  const ctx = await browser.newContext();
  await ctx.addInitScript(pageSetup({}).init);
  await ctx.addInitScript(() => {
    window.__dlMode = 'ok';
    window.__dlSaved = [];
    window.use = async (name) => (name === 'downloads' ? {
      save: async ({ filename, data }) => {
        if (window.__dlMode === 'ok') { window.__dlSaved.push([filename, data.size]); return; }
        throw Object.assign(new Error('no'), { code: window.__dlMode });
      },
    } : null);
  });
  const p = await ctx.newPage();
  await p.goto(server.url + '/index.html');
  await p.waitForFunction(() => window.__DOVIRA_READY === true && DL !== null);
  await showDoc(p, 'd1', '<p>x</p>', 'Host');
  const cases = [
    ['ok', true, 'Tersimpan: Host.docx'],
    ['declined', undefined, 'Penyimpanan dibatalkan'],
    ['rate_limited', undefined, 'Tunggu sebentar lalu coba lagi'],
    ['host_unavailable', undefined, 'Aplikasi ini tidak bisa menyimpan berkas. Buka di browser atau komputer.'],
    ['rejected_extension', undefined, 'Format ini tidak bisa diunduh di sini'],
    ['extension_not_enabled', undefined, 'Format ini tidak bisa diunduh di sini'],
  ];
  for (const [mode, ok, toast] of cases) {
    const r = await p.evaluate(async (mode) => {
      window.__dlMode = mode;
      UNSAVED.doc = true;
      const ok = await saveFile(fname('docx'), new Blob(['abc']));
      return { ok, toast: $('#toast').textContent, unsaved: UNSAVED.doc };
    }, mode);
    assert.deepEqual(r, { ok, toast, unsaved: mode !== 'ok' }, mode);
  }
  assert.deepEqual(await p.evaluate(() => window.__dlSaved), [['Host.docx', 3]]);
  // Another refusal falls back to the browser's own download.
  const [dl, ok] = await Promise.all([p.waitForEvent('download'), p.evaluate(() => { window.__dlMode = 'weird'; return saveFile('a.txt', 'x', 'text/plain'); })]);
  assert.equal(dl.suggestedFilename(), 'a.txt');
  assert.equal(ok, true);
  await ctx.close();
});

test('pictures: small files kept as read, large ones scaled; unreadable ones reported', async () => {
  const page = await open({});
  const r = await page.evaluate(async () => {
    const make = async (w, h, type) => {
      const c = document.createElement('canvas');
      c.width = w; c.height = h;
      const g = c.getContext('2d');
      g.fillStyle = '#3a6'; g.fillRect(0, 0, w, h); g.fillStyle = '#c33'; g.fillRect(w / 4, h / 4, w / 2, h / 2);
      const blob = await new Promise((ok) => c.toBlob(ok, type, 0.9));
      return new File([blob], 'p', { type });
    };
    const small = await make(1000, 500, 'image/png');
    const smallUrl = await new Promise((ok) => { const fr = new FileReader(); fr.onload = () => ok(fr.result); fr.readAsDataURL(small); });
    const a = await readImage(small);
    const b = await readImage(await make(3200, 1600, 'image/jpeg'));
    const c = await readImage(await make(2000, 400, 'image/webp'));
    let bad = null;
    try { await readImage(new File(['not a picture'], 'x.png', { type: 'image/png' })); } catch (e) { bad = 'rejected'; }
    return { a: [a.w, a.h, a.src === smallUrl], b: [b.w, b.h, b.src.slice(0, 15)], c: [c.w, c.h, c.src.slice(0, 14)], bad };
  });
  assert.deepEqual(r.a, [1000, 500, true]);
  assert.deepEqual(r.b, [1600, 800, 'data:image/jpeg']);
  assert.deepEqual(r.c, [1600, 320, 'data:image/png']);
  assert.equal(r.bad, 'rejected');

  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.evaluate(() => { window.__pick = pickImage(); })]);
  await chooser.setFiles({ name: 'rusak.png', mimeType: 'image/png', buffer: Buffer.from('rusak') });
  assert.equal(await page.evaluate(() => window.__pick), null);
  assert.equal(await page.evaluate(() => $('#toast').textContent), 'Gambar tidak bisa dibaca');
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAEUlEQVR4nGP4z8DwHwyBNAMAPXUH+ab1ZvMAAAAASUVORK5CYII=', 'base64');
  const [ch2] = await Promise.all([page.waitForEvent('filechooser'), page.evaluate(() => { window.__pick = pickImage(); })]);
  await ch2.setFiles({ name: 'kecil.png', mimeType: 'image/png', buffer: png });
  assert.deepEqual(await page.evaluate(async () => { const r = await window.__pick; return [r.w, r.h, r.src.slice(0, 22)]; }), [2, 1, 'data:image/png;base64,']);
  // Closing the picker without a file answers null.
  const [ch3] = await Promise.all([page.waitForEvent('filechooser'), page.evaluate(() => { window.__pick = pickImage(); })]);
  assert.ok(ch3);
  assert.equal(await page.evaluate(() => { $('#imgIn').dispatchEvent(new Event('cancel')); return window.__pick; }), null);
  await page.context().close();
});

test('helpers: dataBlob, fileExt, shownPath, new windows and claims', async () => {
  const page = await open({});
  const r = await page.evaluate(async () => {
    const b = dataBlob('data:text/plain;base64,aGFsbw==');
    const d = dataBlob('data:;base64,AAE=');
    newWindow();
    return { b: [b.type, await b.text()], d: [d.type, d.size],
      ext: ['/a/b.DOCX', 'x.tar.gz', 'noext', 'a.', '/a.b/c', 'a.d-x', null].map(fileExt),
      shown: [shownPath('content://x/1', 'n.docx'), shownPath('/home/n.docx', 'n.docx')], toast: $('#toast').textContent };
  });
  assert.deepEqual(r.b, ['text/plain', 'halo']);
  assert.deepEqual(r.d, ['application/octet-stream', 2]);
  assert.deepEqual(r.ext, ['docx', 'gz', '', '', '', '', '']);
  assert.deepEqual(r.shown, ['n.docx', '/home/n.docx']);
  assert.equal(r.toast, 'Jendela baru hanya tersedia di aplikasi desktop terbaru');
  await page.context().close();

  const shell = await open({ shell: { answers: { new_window: { reject: 'gagal' } } } });
  const s = await shell.evaluate(async () => {
    CUR.doc = 'a'; OPEN.doc.push('a', 'b'); CUR.deck = 'k';
    claimNow();
    await newWindow();
    await new Promise((ok) => setTimeout(ok, 10));
    return { claim: __SHELL_DOUBLE__.callsOf('claim').pop().args, toast: $('#toast').textContent };
  });
  assert.deepEqual(s, { claim: { ids: ['a', 'k', 'b'] }, toast: 'Jendela baru gagal dibuka: gagal' });
  await shell.context().close();
});
