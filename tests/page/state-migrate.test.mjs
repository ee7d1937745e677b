// Loading the stored work state: schema history, backups before migrating, the load-error path
// that switches auto-save off, and reading stored items.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const today = () => new Date().toISOString().slice(0, 10);
const open = (setup) => openPage(browser, server.url, pageSetup(setup));
const LS = 'dovira-v1';

test('migrate: table of schema versions', async () => {
  const page = await open({});
  const r = await page.evaluate(() => {
    const run = (o) => { try { const v = migrate(o); return { schema: v.schema, n: v.recent.length, app: 'app' in v }; } catch (e) { return { err: e.message }; } };
    return [
      run({}), run({ schema: 0 }), run({ schema: 'x' }), run({ schema: 1, doc: { html: '<p>a</p>' } }), run({ schema: 2, doc: { html: '<p>a</p>' } }),
      run({ schema: 3, recent: [] }), run({ schema: 4 }), run({ schema: 2.5 }), run({ schema: -1 }),
    ];
  });
  assert.deepEqual(r, [
    { schema: 3, n: 0, app: false }, { schema: 3, n: 0, app: false }, { schema: 3, n: 0, app: false },
    { schema: 3, n: 1, app: false }, { schema: 3, n: 1, app: false },
    { schema: 3, n: 0, app: false },
    { err: 'Data dibuat oleh versi Dovira yang lebih baru' },
    { err: 'Tidak ada migrasi dari versi 2.5' },
    { err: 'Tidak ada migrasi dari versi -1' },
  ]);
  await page.context().close();
});

test('browser start-up: old states are backed up, then upgraded; the former key is read as fallback', async () => {
  const cases = [
    { key: 'tamvela-v1', state: { doc: { title: 'Lama', html: '<p>lama</p>' } }, tag: 'v1' },
    { key: LS, state: { schema: 0, doc: { title: 'Nol', html: '<p>nol</p>' } }, tag: 'v1' },
    { key: LS, state: { schema: 'x', doc: { title: 'Teks', html: '<p>t</p>' } }, tag: 'v1' },
    { key: LS, state: { schema: 2, app: 'doc', doc: { title: 'Dua', html: '<p>dua</p>' } }, tag: 'v2' },
  ];
  for (const c of cases) {
    const text = JSON.stringify(c.state);
    const t0 = Date.now();
    const page = await open({ storage: { [c.key]: text } });
    const r = await page.evaluate((tag) => ({
      backup: localStorage.getItem('dovira-v1-cadangan-' + tag),
      recent: RECENT.map((it) => ({ id: it.id, app: it.app, title: it.title, at: it.at })),
      blocked: persistBlocked, dialogs: document.querySelectorAll('.dlg').length,
    }), c.tag + '-' + today());
    assert.equal(r.backup, text, c.key + ' ' + text);
    assert.equal(r.blocked, false);
    assert.equal(r.dialogs, 0);
    const doc = r.recent.find((it) => it.app === 'doc');
    assert.ok(doc, 'doc item migrated');
    assert.equal(doc.title, c.state.doc.title);
    assert.match(doc.id, /^[0-9a-z]{1,7}$/);
    assert.ok(doc.at >= t0 - 5000 && doc.at <= Date.now());
    // The upgraded state is written back at once under the current key.
    await page.waitForFunction(() => { const s = JSON.parse(localStorage.getItem('dovira-v1') || '{}'); return s.schema === 3; });
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('dovira-v1')));
    assert.deepEqual(stored.recent.map((it) => it.id), r.recent.map((it) => it.id));
    await page.context().close();
  }
});

test('unreadable stored states: dialog, auto-save off, stored text never overwritten', async () => {
  const cases = [
    { text: JSON.stringify({ schema: 5, recent: [] }), msg: 'Data dibuat oleh versi Dovira yang lebih baru' },
    { text: JSON.stringify({ schema: 2.5 }), msg: 'Tidak ada migrasi dari versi 2.5' },
    { text: '{"schema":3,"recent":[', msg: null },
    { text: '[1,2]', msg: 'Data tidak valid' },
  ];
  for (const c of cases) {
    const page = await open({ storage: { [LS]: c.text, 'tamvela-v1': JSON.stringify({ doc: { html: '<p>x</p>' } }) } });
    await page.waitForSelector('.dlg');
    const r = await page.evaluate(() => ({ title: document.querySelector('.dlg h3').textContent,
      paras: [...document.querySelectorAll('.dlg .db p')].map((p) => p.textContent),
      buttons: [...document.querySelectorAll('.dlg .acts .btn')].map((b) => b.textContent), blocked: persistBlocked, recent: RECENT.length,
      status: document.getElementById('stR').textContent }));
    assert.equal(r.title, 'Data tersimpan tidak bisa dibuka');
    if (c.msg) assert.equal(r.paras[0], c.msg);
    assert.equal(r.paras[1], 'Data lama tidak diubah. Penyimpanan otomatis dimatikan sementara agar data lama tidak tertimpa.');
    assert.deepEqual(r.buttons, ['Mengerti']);
    assert.equal(r.blocked, true);
    // While nothing is written the status line says so, never that the work was saved.
    assert.equal(r.status, 'Penyimpanan otomatis mati');
    assert.equal(r.recent, 0);
    assert.equal(await page.evaluate(() => window.__DOVIRA_READY), true, 'the page does not wait for the dialog');
    await page.evaluate(async () => {
      __setDoc('<p>baru</p>', 'Baru');
      CUR.doc = 'n1';
      document.body.classList.remove('onhome');
      persistSoon();
      await persist();
    });
    await page.waitForTimeout(800);
    assert.equal(await page.evaluate(() => localStorage.getItem('dovira-v1')), c.text);
    assert.equal(await page.evaluate(() => document.getElementById('stR').textContent), 'Penyimpanan otomatis mati');
    await page.context().close();
  }
});

test('shell start-up: failing backup stops the migration and blocks auto-save', async () => {
  const state = JSON.stringify({ schema: 2, doc: { html: '<p>a</p>' } });
  const page = await open({ shell: { state, answers: { state_backup: { reject: 'Disk penuh (os error 28)' } } } });
  await page.waitForSelector('.dlg');
  assert.equal(await page.evaluate(() => document.querySelector('.dlg .db p').textContent), 'Ruang penyimpanan penuh — Disk penuh (os error 28)');
  assert.equal(await page.evaluate(() => persistBlocked), true);
  assert.equal(await page.evaluate(() => document.getElementById('stR').textContent), 'Penyimpanan otomatis mati');
  await page.evaluate(() => persist());
  assert.equal(await page.evaluate(() => __SHELL_DOUBLE__.callsOf('state_save').length), 0);
  await page.context().close();
});

test('shell start-up with several windows: every migrated item travels with the first delta', async () => {
  const state = JSON.stringify({ schema: 2, app: 'sheet', doc: { title: 'Satu', html: '<p>satu</p>' } });
  const page = await open({ shell: { state } });
  await page.waitForFunction(() => __SHELL_DOUBLE__.callsOf('state_save').length >= 1);
  const r = await page.evaluate(() => ({
    calls: __SHELL_DOUBLE__.calls.map((c) => c.cmd).filter((c) => c.startsWith('state_')),
    backups: __SHELL_DOUBLE__.backups, first: JSON.parse(__SHELL_DOUBLE__.callsOf('state_save')[0].args.data),
    recent: RECENT.map((it) => it.id), touch: TOUCH.size,
  }));
  assert.deepEqual(r.calls.slice(0, 3), ['state_load', 'state_backup', 'state_save']);
  assert.deepEqual(r.backups, [{ tag: 'v2-' + today(), data: state }]);
  assert.equal(r.first.delta, true);
  assert.equal(r.first.schema, 3);
  assert.ok(r.recent.length >= 1);
  assert.deepEqual(r.first.recent.map((it) => it.id), r.recent);
  assert.equal(r.touch, 0);
  await page.context().close();
});

test('reading stored items: ids cleaned, times checked, first 100 taken, blanks dropped', async () => {
  const items = [
    { id: 'a b/c', app: 'doc', at: 5, data: { html: '<p>1</p>' } },
    { app: 'doc', at: 'kemarin', data: { html: '<p>2</p>' } },
    { id: '/// ', app: 'doc', at: 3, data: { html: '<p>3</p>' } },
    { id: 'x'.repeat(30), app: 'doc', at: 2, data: { html: '<p>4</p>' } },
    { id: 'bad', app: 'notes', at: 1, data: {} },
    { id: 'nodata', app: 'doc', at: 1 },
    'text', null,
  ];
  for (let i = 0; i < 150; i++) items.push({ id: 'n' + i, app: 'doc', at: 1000 - i, data: { html: i % 2 ? '<p><br></p>' : '<p>v' + i + '</p>' } });
  const t0 = Date.now();
  const page = await open({ storage: { [LS]: JSON.stringify({ schema: 3, app: 'doc', recent: items }) } });
  // Read as stored: the home view shows the list sorted by time.
  const r = await page.evaluate(() => readRecent(JSON.parse(localStorage.getItem('dovira-v1'))).map((it) => ({ id: it.id, at: it.at, title: it.title })));
  assert.equal(r[0].id, 'abc');
  assert.equal(r[0].at, 5);
  assert.match(r[1].id, /^[0-9a-z]{1,7}$/);
  assert.ok(r[1].at >= t0 && r[1].at <= Date.now(), 'a text time becomes now');
  assert.match(r[2].id, /^[0-9a-z]{1,7}$/);
  assert.notEqual(r[2].id, r[1].id);
  assert.equal(r[3].id, 'x'.repeat(20));
  // 4 good ones + the first 96 of the 150 (entries that are not items do not count), then blank ones dropped.
  const kept = r.slice(4).map((x) => x.id);
  assert.deepEqual(kept, Array.from({ length: 96 }, (_, i) => 'n' + i).filter((_, i) => i % 2 === 0));
  assert.equal(r.length, 4 + 48);
  await page.context().close();
});

test('sanitizeState frame: any value in, three documents out; shared rules and helpers', async () => {
  const page = await open({});
  const r = await page.evaluate(() => {
    const keys = (o) => Object.keys(o).sort();
    const bad = [null, undefined, 5, 'x', [], { doc: 5, sheet: [], deck: 'x' }].map((v) => {
      try { const o = sanitizeState(v); return keys(o).join() + ':' + ['doc', 'sheet', 'deck'].every((a) => o[a] && typeof o[a] === 'object' && o[a].title === ''); } catch (e) { return 'threw ' + e.message; }
    });
    const long = sanitizeState({ doc: { title: 't'.repeat(300), file: 'f'.repeat(4096), html: '<p>a</p>' },
      sheet: { title: 42, file: '/a/b.xlsx' }, deck: { title: null, file: 7 } });
    return {
      bad,
      doc: [long.doc.title.length, 'file' in long.doc],
      sheet: [long.sheet.title, long.sheet.file],
      deck: [long.deck.title, 'file' in long.deck],
      color: ['#abc', '#ABCDEF12', '#ab', '#abcdefabc', 'red', '#ggg', 5, null].map(COLOR),
      num: [[3], ['4.5'], [Infinity, 1], [NaN, 2], ['x', 3], [null, 4], [true, 5], [''], [[7], 8], [undefined]].map((a) => NUM(...a)),
    };
  });
  for (const b of r.bad) assert.equal(b, 'deck,doc,sheet:true');
  assert.deepEqual(r.doc, [200, false]);
  assert.deepEqual(r.sheet, ['42', '/a/b.xlsx']);
  assert.deepEqual(r.deck, ['', false]);
  assert.deepEqual(r.color, ['#abc', '#ABCDEF12', null, null, null, null, null, null]);
  assert.deepEqual(r.num, [3, 4.5, 1, 2, 3, 4, 5, 0, 8, 0]);
  await page.context().close();
});

test('start-up order: app_info first, flags from features, ready before notes, updates and handed files', async () => {
  const stand = `
    window.__order = [];
    const rec = (n) => () => { window.__order.push(n + (window.__DOVIRA_READY ? ':ready' : '')); };
    window.notesBoot = Object.assign(rec('notesBoot'), { standIn: true });
    window.openSystemFiles = Object.assign(rec('openSystemFiles'), { standIn: true });
    window.setLang = Object.assign(rec('setLang'), { standIn: true });
    window.LANG = 'id';
    window.Dovira = { afterInit: Object.assign(rec('afterInit'), { standIn: true }) };
  `;
  const cases = [
    { features: ['multiwin', 'notes', 'opendoc'], flags: [true, true, false], mobile: false },
    { features: ['mobile'], flags: [false, false, true], mobile: true },
    { answer: { reject: 'rusak' }, flags: [false, false, false], mobile: false },
    { answer: { features: 'multiwin' }, flags: [false, false, false], mobile: false },
  ];
  for (const c of cases) {
    const shell = c.answer ? { answers: { app_info: c.answer } } : { features: c.features };
    const setup = pageSetup({ shell });
    const page = await openPage(browser, server.url, { init: stand + '\n' + setup.init });
    await page.waitForTimeout(50);
    const r = await page.evaluate(() => ({
      cmds: __SHELL_DOUBLE__.calls.map((x) => x.cmd).filter((x) => x === 'app_info' || x === 'state_load'),
      flags: [MULTI, OPENDOC, MOBILE], mobile: document.body.classList.contains('mobile'), order: window.__order,
      real: [notesBoot.standIn, openSystemFiles.standIn, setLang.standIn, !!Dovira.afterInit.standIn],
    }));
    // The notes start-up, which runs after the page is ready, asks app_info once more for its own
    // feature, and so does the page's own update side (where it replaced the stand-in).
    assert.deepEqual(r.cmds.slice(0, 2), ['app_info', 'state_load']);
    assert.ok(r.cmds.slice(2).every((x) => x === 'app_info') && r.cmds.length <= (r.real[3] ? 3 : 4), JSON.stringify(r.cmds));
    assert.deepEqual(r.flags, c.flags, JSON.stringify(c));
    assert.equal(r.mobile, c.mobile);
    // Names the page has declared itself replace the stand-ins; only the stand-ins report their order.
    const want = [r.real[2] && 'setLang', r.real[0] && 'notesBoot:ready', r.real[3] && 'afterInit:ready', r.real[1] && 'openSystemFiles:ready'].filter(Boolean);
    assert.deepEqual(r.order.filter((x) => want.includes(x)), want);
    await page.context().close();
  }
  // A focus of a window on the home view reads the shared list again.
  const page = await open({ shell: {} });
  const loads = await page.evaluate(async () => {
    const n = __SHELL_DOUBLE__.callsOf('state_load').length;
    window.dispatchEvent(new Event('focus'));
    await new Promise((ok) => setTimeout(ok, 50));
    return __SHELL_DOUBLE__.callsOf('state_load').length - n;
  });
  assert.equal(loads, 1);
  await page.context().close();
});
