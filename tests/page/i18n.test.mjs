// The interface languages: the table, the translation rules, switching by the flags over a page with
// a document, a sheet, a deck and notes open, what is never translated, and a switch made in another
// window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { openPage, pageOrigin, useBrowser } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';
import { openSheet, book, typeIn } from './grid-helpers.mjs';
import { openDeck } from './slides-helpers.mjs';

const KEYS = JSON.parse(readFileSync(new URL('./fixtures/i18n-keys.json', import.meta.url), 'utf8'));

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const open = (setup = {}) => openPage(browser, server.url, pageSetup({ items: false, ...setup }));
const flag = (page, l) => page.click(`#langs button[data-l=${l}]`);

// Every text node and interface attribute of the page (user content included), with option values.
const snapshot = (page) => page.evaluate(() => {
  const out = [];
  const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  for (let n = walk.currentNode; n; n = walk.nextNode()) {
    if (n.nodeType === 3) {
      if (n.data.trim()) out.push(n.data);
    } else {
      for (const a of ['title', 'placeholder', 'aria-label', 'data-ph']) if (n.hasAttribute(a)) out.push(a + '=' + n.getAttribute(a));
      if (n.nodeName === 'OPTION') out.push('value=' + n.value);
    }
  }
  return out;
});

test('the table: 1,029 rows in the key order, three texts each; later rows win; keys longest first', async () => {
  const page = await open();
  const t = await page.evaluate(() => ({
    rows: I18N.map((r) => r.slice()),
    kolom: [DICT.en.get('Kolom'), DICT.ms.get('Kolom')],
    trkeys: TRKEYS.slice(),
  }));
  assert.equal(KEYS.length, 1029);
  assert.deepEqual(t.rows.slice(0, 1029).map((r) => r[0]), KEYS);
  for (const r of t.rows) {
    assert.equal(r.length, 3, JSON.stringify(r));
    for (const s of r) assert.ok(typeof s === 'string' && s.trim() !== '' && s === s.trim(), JSON.stringify(r));
  }
  // Rows added after the first table bring new keys only.
  const extra = t.rows.slice(1029).map((r) => r[0]);
  assert.equal(new Set([...KEYS, ...extra]).size, new Set(KEYS).size + extra.length);
  assert.deepEqual(t.kolom, ['Column', 'Lajur']);
  assert.equal(KEYS.filter((k) => k === 'Kolom').length, 2);
  // Longest first; keys of equal length in table order.
  const order = new Map();
  t.rows.forEach((r, i) => { if (!order.has(r[0])) order.set(r[0], i); });
  for (let i = 1; i < t.trkeys.length; i++) {
    const a = t.trkeys[i - 1], b = t.trkeys[i];
    assert.ok(a.length > b.length || (a.length === b.length && order.get(a) < order.get(b)), `${a} before ${b}`);
  }
  assert.equal(t.trkeys.length, order.size);
  await page.context().close();
});

test('tr1 and trS: whole keys, " · " parts, numeric prefixes, prefix keys, texts without letters', async () => {
  const page = await open();
  const cases = [
    ['en', 'Dokumen tanpa judul', 'Document untitled'],
    ['ms', 'Dokumen tanpa judul', 'Dokumen tanpa tajuk'],
    ['en', '5 menit lalu', '5 minutes ago'],
    ['ms', '5 menit lalu', '5 minit lalu'],
    ['en', '1 jam lagi', 'In 1 hour'],
    ['en', '12,5 %', '12,5 %'],
    ['en', '1.234 kata · 5.678 karakter', '1.234 words · 5.678 characters'],
    ['ms', '1.234 kata · 5.678 karakter', '1.234 perkataan · 5.678 aksara'],
    ['en', 'Esc · Keluar', 'Esc · Exit'],
    ['en', 'Beranda · Rapat RT 05', 'Home · Rapat RT 05'],
    ['en', 'Berkas tidak bisa dibuka: Disk penuh', 'File could not be opened: Disk penuh'],
    ['ms', 'Berkas tidak bisa dibuka: Disk penuh', 'Fail tidak dapat dibuka: Disk penuh'],
    ['en', 'Kolom', 'Column'],
    ['ms', 'Kolom', 'Lajur'],
    ['en', '  Beranda ', '  Home '],
    ['en', 'Rapat warga', 'Rapat warga'],
    ['en', 'Pembaruan 2.7.0 siap · aktif saat Dovira dibuka berikutnya', 'Update 2.7.0 ready · active the next time Dovira opens'],
    ['en', 'Pembaruan gagal: Tidak ada pembaruan aplikasi', 'Update failed: No app update'],
    ['en', 'Slide 3 dari 5', 'Slide 3 of 5'],
    ['ms', 'Slide 3 dari 5', 'Slaid 3 daripada 5'],
    ['en', '(Tidak ada catatan untuk slide ini)', '(No notes for this slide)'],
    ['en', 'Minggu', 'Sunday'],
    ['en', 'Minggu ini', 'This week'],
    ['id', 'Beranda', 'Beranda'],
  ];
  const got = await page.evaluate((cs) => cs.map(([l, s]) => { LANG = l; const t = trS(s); LANG = 'id'; return t; }), cases);
  assert.deepEqual(got, cases.map((c) => c[2]));
  // tr1 itself: null when no rule applies; composition stops three levels down.
  const raw = await page.evaluate(() => [tr1('Rapat warga', DICT.en, 0), tr1('Kolom', DICT.en, 5), tr1('Beranda · Beranda', DICT.en, 3),
    tr1('5 xyz', DICT.en, 0), typeof window.trS]);
  assert.deepEqual(raw, [null, 'Column', null, null, 'function']);
  await page.context().close();
});

test('flags: id → en → id → ms → id over a page with a document, a sheet, a deck and notes restores every text; user content never translated', async () => {
  const page = await open();
  // The flags, with the stored choice.
  assert.deepEqual(await page.evaluate(() => $$('#langs button').map((b) => [b.dataset.l, b.title, b.classList.contains('on'), !!b.querySelector('svg')])),
    [['id', 'Bahasa Indonesia', true, true], ['en', 'English', false, true], ['ms', 'Bahasa Melayu', false, true]]);
  // A note, then the three apps with typed content.
  await page.click('#home .card[data-app=note]');
  await page.waitForSelector('#nview .nview, #nview #nNav, #nNav');
  await page.evaluate(async () => {
    const n = noteSan({ id: 'n1', title: 'Beranda', html: '<p>Kolom Dokumen tanpa judul</p>', labels: ['Catatan'] });
    NOTES.unshift(n);
    await notePut(n);
    NV.cur = 'n1';
    nRender();
  });
  await page.click('#bHome');
  await page.click('#home .card[data-app=doc]');
  await page.waitForFunction(() => document.activeElement === $('#page'));
  await page.keyboard.type('Beranda Dokumen tanpa judul');
  await page.fill('#fname', 'Dokumen rapat');
  await page.press('#fname', 'Enter');
  await openSheet(page, { sheets: [
    { name: 'Lembar1', cells: { '0,0': { v: 'Kolom' }, '0,1': { v: '=Lembar2!A1' } } },
    { name: 'Lembar2', cells: { '0,0': { v: '7' } } },
  ], active: 0 });
  await typeIn(page, 'A2', 'Beranda');
  await openDeck(page, { slides: [{ els: [{ t: 'text', x: 60, y: 60, w: 400, h: 80, html: 'Beranda' }], notes: 'Kolom dan Beranda' }] });
  await page.evaluate(() => setApp('doc'));
  await page.click('#page');
  await page.keyboard.press('Control+End');

  const before = await snapshot(page);
  const user = () => page.evaluate(() => ({
    doc: $('#page').textContent,
    cells: [S.sheet.sheets[0].cells[CK(0, 0)].v, S.sheet.sheets[0].cells[CK(1, 0)].v],
    slide: S.deck.slides[0].els[0].html,
    notes: $('#notes').value,
    tabs: $$('#ftabs .ft').map((t) => [t.title, t.querySelector('span').textContent]),
    fname: $('#fname').value,
  }));
  const typed = await user();
  assert.equal(typed.doc, 'Beranda Dokumen tanpa judul');
  assert.deepEqual(typed.tabs, [['Dokumen rapat', 'Dokumen rapat']]);

  await flag(page, 'en');
  const en = await page.evaluate(() => ({
    lang: [LANG, document.documentElement.lang, localStorage.getItem('dvr-lang'), $('#langs .on').dataset.l],
    save: $('#bSave .t').textContent, saveTitle: $('#bSave').title, home: $('#bHome').title,
    block: $$('#dBlock option').map((o) => [o.textContent, o.value]),
    speaker: $('#notes').placeholder,
    sheets: S.sheet.sheets.map((s) => s.name), formula: S.sheet.sheets[0].cells[CK(0, 1)].v,
    focus: document.activeElement === $('#page'),
  }));
  assert.deepEqual(en.lang, ['en', 'en', 'en', 'en']);
  assert.equal(en.save, 'Save as');
  assert.equal(en.saveTitle, 'Save as (Ctrl+Shift+S)');
  assert.equal(en.home, 'Home');
  assert.deepEqual(en.block[0], ['Paragraph', 'p']);
  assert.equal(en.speaker, 'Speaker notes for this slide…');
  assert.deepEqual(en.sheets, ['Sheet1', 'Sheet2']);
  assert.equal(en.formula, '=Sheet2!A1');
  assert.ok(en.focus, 'the keys stay in the document after a flag click');
  // Typed content, file tab titles and the file name as they were.
  assert.deepEqual(await user(), typed);
  // Typing after the switch goes into the document, as typed.
  await page.keyboard.type(' Kolom');
  assert.equal(await page.evaluate(() => $('#page').textContent), 'Beranda Dokumen tanpa judul Kolom');
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => $('#page').textContent === 'Beranda Dokumen tanpa judul');
  // The word count follows a moment after a change; on a loaded machine it may still show a
  // count taken while " Kolom" was being typed.
  await page.waitForFunction(() => /^4 /.test($('#stL').textContent));

  await flag(page, 'id');
  assert.deepEqual(await snapshot(page), before);
  await flag(page, 'ms');
  const ms = await page.evaluate(() => [$('#bSave').title, S.sheet.sheets.map((s) => s.name).join(), $('#hNav button[data-h=home]').textContent]);
  assert.deepEqual(ms, ['Simpan sebagai (Ctrl+Shift+S)', 'Helaian1,Helaian2', 'Laman Utama']);
  assert.deepEqual(await user(), typed);
  await flag(page, 'id');
  assert.deepEqual(await snapshot(page), before);
  assert.equal(await page.evaluate(() => S.sheet.sheets[0].cells[CK(0, 1)].v), '=Lembar2!A1');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('while English is on: changed and added texts are translated, options keep Indonesian values, user parts of messages stay', async () => {
  const page = await open();
  await flag(page, 'en');
  const r = await page.evaluate(async () => {
    const tick = () => new Promise((ok) => setTimeout(ok, 0));
    const out = {};
    $('#stL').textContent = 'Beranda';
    await tick();
    out.status = $('#stL').textContent;
    $('#stL').textContent = '12,5 %';
    await tick();
    out.digits = $('#stL').textContent;
    const sel = document.createElement('select');
    sel.id = 'tSel';
    sel.innerHTML = '<option>Kolom</option><option>Tutup</option><option value="x">Beranda</option>';
    document.body.appendChild(sel);
    await tick();
    out.options = Array.from(sel.options).map((o) => [o.textContent, o.value]);
    const b = document.createElement('button');
    b.setAttribute('title', 'Beranda');
    document.body.appendChild(b);
    await tick();
    b.setAttribute('title', 'Tutup');
    await tick();
    out.title = b.title;
    toast('Berkas tidak bisa dibuka: ' + userText('Dokumen rapat.pptx'));
    await tick();
    out.toast = $('#toast').textContent;
    toast('Tersimpan: ' + userText('Kolom Beranda.docx'));
    await tick();
    out.toast2 = $('#toast').textContent;
    return out;
  });
  assert.deepEqual(r, {
    status: 'Home', digits: '12,5 %',
    options: [['Column', 'Kolom'], ['Close', 'Tutup'], ['Home', 'x']],
    title: 'Close',
    toast: 'File could not be opened: Dokumen rapat.pptx',
    toast2: 'Saved: Kolom Beranda.docx',
  });
  // Back in Indonesian: the texts added meanwhile show their source again.
  await flag(page, 'id');
  assert.deepEqual(await page.evaluate(() => [$('#stL').textContent, $$('#tSel option').map((o) => o.textContent).join(), $('#toast').textContent]),
    ['12,5 %', 'Kolom,Tutup,Beranda', 'Tersimpan: Kolom Beranda.docx']);
  await page.context().close();
});

test('the open failure toast keeps the file name as written (the opener\'s own message)', async () => {
  const page = await open();
  await flag(page, 'en');
  await page.evaluate(() => openFailed('Dokumen rapat.pptx', null));
  await page.waitForFunction(() => $('#toast').textContent === 'File could not be opened: Dokumen rapat.pptx');
  await page.evaluate(() => openFileObj(new File(['x'], 'Catatan.xyz')));
  await page.waitForFunction(() => /: Catatan\.xyz$/.test($('#toast').textContent));
  assert.doesNotMatch(await page.evaluate(() => $('#toast').textContent), /Format belum/);
  await page.context().close();
});

test('recent titles and untitled work: user titles as written, made-up titles translated', async () => {
  const at = Date.now() - 3 * 86400e3;
  const recent = [{ id: 'a', app: 'doc', title: 'Dokumen rapat', at, data: { title: 'Dokumen rapat', html: '<p>x</p>' } }];
  const page = await open({ storage: { 'dovira-v1': JSON.stringify({ schema: 3, app: 'doc', recent }) } });
  await flag(page, 'en');
  const r = await page.evaluate(() => $$('#recent .rtx b').map((b) => b.textContent));
  assert.deepEqual(r, ['Dokumen rapat']);
  await page.click('#home .card[data-app=doc]');
  await page.waitForFunction(() => $('#ftabs .ft span'));
  assert.deepEqual(await page.evaluate(() => [$('#ftabs .ft span').textContent, $('#ftabs .ft').title, $('#ftabs .ft [data-x]').title]),
    ['Document untitled', 'Document untitled', 'Close']);
  await page.context().close();
});

test('the chosen language comes back after a reload; in Indonesian no text is translated and nothing observes', async () => {
  const page = await open();
  await flag(page, 'ms');
  await page.reload();
  await page.waitForFunction(() => window.__DOVIRA_READY === true);
  assert.deepEqual(await page.evaluate(() => [LANG, $('#bSave .t').textContent, $('#langs .on').dataset.l]), ['ms', 'Simpan sebagai', 'ms']);
  assert.equal(await page.evaluate(() => $('#hNav button[data-h=home]').textContent), 'Laman Utama');
  await flag(page, 'id');
  const calls = await page.evaluate(async () => {
    let n = 0;
    const real = trTree;
    window.trTree = (x) => { n++; return real(x); };
    $('#stL').textContent = 'Beranda';
    document.body.appendChild(document.createElement('div')).textContent = 'Kolom';
    await new Promise((ok) => setTimeout(ok, 0));
    window.trTree = real;
    return [n, $('#stL').textContent, trS('Kolom')];
  });
  assert.deepEqual(calls, [0, 'Beranda', 'Kolom']);
  // A stored value other than en or ms gives Indonesian.
  await page.evaluate(() => localStorage.setItem('dvr-lang', 'fr'));
  await page.reload();
  await page.waitForFunction(() => window.__DOVIRA_READY === true);
  assert.equal(await page.evaluate(() => LANG), 'id');
  await page.context().close();
});

test('a switch in one window is followed by another of the same page, which writes nothing back', async () => {
  const page = await open();
  const other = await page.context().newPage();
  await other.goto(pageOrigin(page) + '/index.html');
  await other.waitForFunction(() => window.__DOVIRA_READY === true);
  await other.evaluate(() => {
    window.__writes = 0;
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k, v) { if (k === 'dvr-lang') window.__writes++; return set.call(this, k, v); };
  });
  await flag(page, 'en');
  await other.waitForFunction(() => LANG === 'en' && $('#bSave .t').textContent === 'Save as');
  await flag(page, 'id');
  await other.waitForFunction(() => LANG === 'id' && $('#bSave .t').textContent === 'Simpan sebagai');
  assert.deepEqual(await other.evaluate(() => [window.__writes, $('#langs .on').dataset.l]), [0, 'id']);
  await page.context().close();
});

test('the shell: the notes settings carry the language; a switch followed from another window saves nothing', async () => {
  const page = await open({ shell: {} });
  await page.waitForFunction(() => __SHELL_DOUBLE__.callsOf('notes_cfg').length >= 1);
  const before = await page.evaluate(() => __SHELL_DOUBLE__.callsOf('notes_cfg').length);
  await flag(page, 'en');
  await page.waitForFunction((n) => __SHELL_DOUBLE__.callsOf('notes_cfg').length > n, before);
  assert.equal(await page.evaluate(() => __SHELL_DOUBLE__.callsOf('notes_cfg').at(-1).args.cfg.lang), 'en');
  // The same switch arriving from another window: applied, not saved again.
  const n = await page.evaluate(() => __SHELL_DOUBLE__.callsOf('notes_cfg').length);
  await page.evaluate(() => window.dispatchEvent(new StorageEvent('storage', { key: 'dvr-lang', newValue: 'ms' })));
  await page.waitForTimeout(100);
  assert.deepEqual(await page.evaluate(() => [LANG, __SHELL_DOUBLE__.callsOf('notes_cfg').length, $('#bSave').title]),
    ['ms', n, 'Simpan sebagai (Ctrl+Shift+S)']);
  await page.context().close();
});

test('the shell\'s own messages are translated inside the page\'s message; the system\'s own words stay', async () => {
  const page = await open({ shell: {} });
  await page.click('#home .card[data-app=doc]');
  await page.waitForFunction(() => document.activeElement === $('#page'));
  await page.keyboard.type('Surat');
  const failedSave = async (l, reject, want) => {
    await flag(page, l);
    await page.evaluate((r) => { $('#toast').textContent = ''; __SHELL_DOUBLE__.answer('save_file', { reject: r }); }, reject);
    await page.keyboard.press('Control+Shift+s');
    await page.waitForFunction(() => $('#toast').textContent !== '');
    await page.waitForTimeout(50);
    assert.equal(await page.evaluate(() => $('#toast').textContent), want, l);
  };
  await failedSave('en', 'Tidak bisa menulis berkas: Permission denied (os error 13)',
    'Failed to save: Could not write the file: Permission denied — Permission denied (os error 13)');
  await failedSave('ms', 'Folder berkas sudah tidak ada. Gunakan Simpan sebagai.',
    'Gagal menyimpan: Folder fail sudah tiada. Gunakan Simpan sebagai.');
  await failedSave('id', 'Berkas tidak diizinkan', 'Gagal menyimpan: Berkas tidak diizinkan');
  // The common system errors get the page's own words, in the page's language, before the system's.
  const systemErrors = [
    ['id', 'Tidak bisa menulis berkas: No space left on device (os error 28)',
      'Gagal menyimpan: Tidak bisa menulis berkas: Ruang penyimpanan penuh — No space left on device (os error 28)'],
    ['en', 'Tidak bisa menulis berkas: No space left on device (os error 28)',
      'Failed to save: Could not write the file: Storage is full — No space left on device (os error 28)'],
    ['ms', 'Tidak bisa menulis berkas: Read-only file system (os error 30)',
      'Gagal menyimpan: Tidak dapat menulis fail: Storan hanya boleh dibaca — Read-only file system (os error 30)'],
    ['en', 'Tidak bisa menulis berkas: No such file or directory (os error 2)',
      'Failed to save: Could not write the file: File or folder not found — No such file or directory (os error 2)'],
    ['ms', 'Operation not permitted (os error 1)', 'Gagal menyimpan: Tiada kebenaran — Operation not permitted (os error 1)'],
    ['id', 'Tidak bisa menulis berkas: Input/output error (os error 5)',
      'Gagal menyimpan: Tidak bisa menulis berkas: Input/output error (os error 5)'],
  ];
  for (const [l, reject, want] of systemErrors) await failedSave(l, reject, want);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('presenter view: the speaker\'s notes and the next slide as written, the panel\'s own texts translated', async () => {
  const page = await open();
  await openDeck(page, { slides: [
    { els: [{ t: 'text', x: 60, y: 60, w: 400, h: 80, html: 'Beranda' }], notes: 'Kolom dan Beranda' },
    { els: [{ t: 'text', x: 60, y: 60, w: 400, h: 80, html: 'Kolom' }] },
  ] });
  await flag(page, 'en');
  await page.evaluate(() => play(0, true));
  await page.waitForFunction(() => $('#showTop').textContent === 'Slide 1 of 2');
  assert.deepEqual(await page.evaluate(() => [$('#showNt').textContent, $('#showNx').textContent, $('#showX').textContent]),
    ['Kolom dan Beranda', 'Kolom', 'Esc · Exit']);
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => $('#showTop').textContent === 'Slide 2 of 2');
  assert.deepEqual(await page.evaluate(() => [$('#showNt').textContent, $('#showNx').textContent]),
    ['(No notes for this slide)', 'End of slideshow']);
  await page.keyboard.press('Escape');
  await page.context().close();
});

test('default sheet names follow the language with the formulas that refer to them; the auto-save stays exact', async () => {
  const page = await open();
  await openSheet(page, { sheets: [
    { name: 'Lembar1', cells: { '0,0': { v: '=Lembar2!A1+SUM(Lembar2!A:A)' }, '0,1': { v: '=A1*2' } } },
    { name: 'Lembar2', cells: { '0,0': { v: '7' } } },
    { name: 'Data', cells: { '0,0': { v: "='Lembar1'!A1" } } },
    { name: 'sheet4', cells: {} },
  ], active: 0 });
  await typeIn(page, 'C1', '5');
  // The state written once, so the auto-save holds the cells' texts.
  await page.evaluate(() => persist());
  const names = () => page.evaluate(() => [S.sheet.sheets.map((s) => s.name), S.sheet.sheets[0].cells[CK(0, 0)].v,
    S.sheet.sheets[2].cells[CK(0, 0)].v, $$('#sheetTabs [data-i]').map((b) => b.firstChild.textContent)]);
  await flag(page, 'en');
  await page.evaluate(() => persist());
  assert.deepEqual(await names(), [['Sheet1', 'Sheet2', 'Data', 'Sheet4'], '=Sheet2!A1+SUM(Sheet2!A:A)', '=Sheet1!A1',
    ['Sheet1', 'Sheet2', 'Data', 'Sheet4']]);
  assert.equal(await page.evaluate(() => cellVal(0, 0, 0)), 14);
  const saved = await page.evaluate(() => JSON.parse(localStorage.getItem('dovira-v1')).recent.find((it) => it.app === 'sheet').data.sheets[0].cells['0,0'].v);
  assert.equal(saved, '=Sheet2!A1+SUM(Sheet2!A:A)');
  await flag(page, 'ms');
  await page.evaluate(() => persist());
  assert.deepEqual((await names())[0], ['Helaian1', 'Helaian2', 'Data', 'Helaian4']);
  await flag(page, 'id');
  await page.evaluate(() => persist());
  assert.deepEqual((await names()).slice(0, 3), [['Lembar1', 'Lembar2', 'Data', 'Lembar4'], '=Lembar2!A1+SUM(Lembar2!A:A)', '=Lembar1!A1']);
  await page.waitForTimeout(50);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('the loader says "Membuka Dovira…" in the stored language', async () => {
  const seen = [];
  for (const [lang, text, attr] of [[null, 'Membuka Dovira…', 'id'], ['en', 'Opening Dovira…', 'en'], ['ms', 'Membuka Dovira…', 'ms'], ['xx', 'Membuka Dovira…', 'id']]) {
    // A shell whose bundle answer never comes keeps the loader on screen.
    const init = `window.__SHELL__ = { core: { invoke: () => new Promise(() => {}) } };`
      + (lang ? `localStorage.setItem('dvr-lang', ${JSON.stringify(lang)});` : '');
    const page = await openPage(browser, server.url, { init, path: 'boot.html', waitReady: false });
    seen.push(await page.evaluate(() => [document.getElementById('bootMsg').textContent, document.documentElement.lang]));
    await page.context().close();
  }
  assert.deepEqual(seen, [['Membuka Dovira…', 'id'], ['Opening Dovira…', 'en'], ['Membuka Dovira…', 'ms'], ['Membuka Dovira…', 'id']]);
});

// The home view's recent list in each language, switched with the flags: the relative times with
// their singular and plural, the app badges and the dates of older work.
test('recent list: "1 minute ago" and "5 minutes ago", badges and dates follow the language', async () => {
  const now = Date.now();
  const page = await open();
  await page.evaluate((now) => {
    const at = (ms) => now - ms;
    RECENT = [
      { id: 'a', app: 'doc', title: 'Surat', at: at(61e3), data: { title: 'Surat', html: '<p>a</p>' } },
      { id: 'b', app: 'sheet', title: 'Anggaran', at: at(5 * 60e3 + 1e3), data: null },
      { id: 'c', app: 'deck', title: 'Rapat', at: at(3600e3 + 1e3), data: null },
      { id: 'd', app: 'doc', title: 'Laporan', at: at(3 * 3600e3 + 1e3), data: { title: 'Laporan', html: '<p>d</p>' } },
      { id: 'e', app: 'doc', title: 'Lama', at: new Date(2024, 2, 5, 12).getTime(), data: { title: 'Lama', html: '<p>e</p>' } },
    ];
    renderHome();
  }, now);
  const rows = () => page.evaluate(() => [...document.querySelectorAll('#recent .ritem')].map((r) => [r.querySelector('.badge').textContent,
    r.querySelector('small').textContent.split(' · ')[1]]));
  const want = {
    id: [['DOK', '1 menit lalu'], ['LK', '5 menit lalu'], ['PRS', '1 jam lalu'], ['DOK', '3 jam lalu'], ['DOK', '5 Maret 2024']],
    en: [['DOC', '1 minute ago'], ['SHT', '5 minutes ago'], ['PRE', '1 hour ago'], ['DOC', '3 hours ago'], ['DOC', '5 March 2024']],
    ms: [['DOK', '1 minit lalu'], ['HMP', '5 minit lalu'], ['PSB', '1 jam lalu'], ['DOK', '3 jam lalu'], ['DOK', '5 Mac 2024']],
  };
  for (const l of ['en', 'ms', 'id', 'en']) {
    await flag(page, l);
    await page.waitForFunction((l) => document.documentElement.lang === l, l);
    // The observer translates the redrawn rows on its own turn.
    await page.waitForFunction((w) => JSON.stringify([...document.querySelectorAll('#recent .ritem')].map((r) => [r.querySelector('.badge').textContent,
      r.querySelector('small').textContent.split(' · ')[1]])) === w, JSON.stringify(want[l])).catch(() => {});
    assert.deepEqual(await rows(), want[l], l);
  }
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

// A file refused by a reader: the message and the reader's reason are translated, the file's name
// is left as it is. Opened the way the user opens it, through the open button's file input.
test('a refused file names its reason in the interface language', async () => {
  const cases = [
    { lang: 'en', want: 'File could not be opened: Dokumen rapat.pptx (the zip archive is damaged)' },
    { lang: 'ms', want: 'Fail tidak dapat dibuka: Dokumen rapat.pptx (arkib zip rosak)' },
    { lang: 'id', want: 'Berkas tidak bisa dibuka: Dokumen rapat.pptx (arsip zip rusak)' },
  ];
  for (const c of cases) {
    const page = await open();
    await flag(page, c.lang);
    await page.setInputFiles('#fileIn', { name: 'Dokumen rapat.pptx', mimeType: 'application/octet-stream', buffer: Buffer.from([80, 75, 3, 4, 20, 0, 0, 0]) });
    await page.waitForFunction((w) => document.getElementById('toast').textContent.replace(/[\u2066-\u2069]/g, '') === w, c.want)
      .catch(() => {});
    assert.equal(await page.evaluate(() => document.getElementById('toast').textContent.replace(/[\u2066-\u2069]/g, '')), c.want, c.lang);
    await page.context().close();
  }
});
