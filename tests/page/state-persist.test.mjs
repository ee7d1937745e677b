// Auto-save of the work state: 700 ms debounce, one write in flight, deltas with several windows,
// failure handling, sticky-note windows, and the document window's close sequence.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { pageSetup, showDoc } from './shell-double.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const open = (setup) => openPage(browser, server.url, pageSetup(setup));
const saves = (page) => page.evaluate(() => __SHELL_DOUBLE__.callsOf('state_save').map((c) => JSON.parse(c.args.data)));

test('browser: edits are written 700 ms after the last change, flags set, status updated', async () => {
  const page = await open({});
  await showDoc(page, 'd1', '<p>halo</p>', 'Halo');
  await page.evaluate(() => { localStorage.removeItem('dovira-v1'); $('#stR').textContent = ''; });
  const t = await page.evaluate(async () => {
    const seen = [];
    const start = performance.now();
    persistSoon();
    await new Promise((ok) => setTimeout(ok, 400));
    seen.push(['400', localStorage.getItem('dovira-v1') !== null]);
    persistSoon();
    await new Promise((ok) => setTimeout(ok, 450));
    seen.push(['850', localStorage.getItem('dovira-v1') !== null]);
    while (localStorage.getItem('dovira-v1') === null && performance.now() - start < 3000) await new Promise((ok) => setTimeout(ok, 10));
    return { seen, after: performance.now() - start, flags: [DIRTY.doc, UNSAVED.doc] };
  });
  assert.deepEqual(t.seen, [['400', false], ['850', false]]);
  assert.ok(t.after >= 1090 && t.after < 3000, 'written 700 ms after the second change: ' + t.after);
  assert.deepEqual(t.flags, [false, true], 'DIRTY folded into the list, UNSAVED kept for the file');
  const r = await page.evaluate(() => ({ st: JSON.parse(localStorage.getItem('dovira-v1')), stR: $('#stR').textContent }));
  assert.equal(r.st.schema, 3);
  assert.equal(r.st.app, 'doc');
  assert.deepEqual(r.st.recent.map((it) => [it.id, it.app, it.title]), [['d1', 'doc', 'Halo']]);
  assert.equal(r.stR, 'Disimpan otomatis di perangkat ini');
  // On the home view a change does not mark the shown app.
  const home = await page.evaluate(() => { document.body.classList.add('onhome'); UNSAVED.doc = false; persistSoon(); return UNSAVED.doc; });
  assert.equal(home, false);
  await page.context().close();
});

test('single flight: requests during a save collapse into exactly one more save, and wait for it', async () => {
  const page = await open({ shell: {} });
  await showDoc(page, 'd1', '<p>a</p>');
  const r = await page.evaluate(async () => {
    const D = __SHELL_DOUBLE__;
    const before = D.callsOf('state_save').length;
    D.hold('state_save');
    const p1 = persist();
    // Changed while the first write is in flight: the callers below ask for this change to be kept.
    __setDoc('<p>b</p>', '');
    let done2 = false;
    const p2 = persist().then(() => { done2 = true; });
    const p3 = persist();
    await new Promise((ok) => setTimeout(ok, 50));
    const during = D.callsOf('state_save').length - before;
    D.release('state_save');
    D.hold('state_save');
    await p1;
    await new Promise((ok) => setTimeout(ok, 50));
    // The second write is held: a caller of the second request is still waiting.
    const waited = !done2 && D.callsOf('state_save').length - before === 2;
    D.release('state_save');
    await p2;
    await p3;
    const last = JSON.parse(D.callsOf('state_save').at(-1).args.data);
    return {
      during, waited, total: D.callsOf('state_save').length - before, saving: saving === null,
      last: last.recent.find((it) => it.id === 'd1').data.html,
    };
  });
  assert.deepEqual(r, { during: 1, waited: true, total: 2, saving: true, last: '<p>b</p>' });
  await page.context().close();
});

test('the shell gets the state text as the body when it says it takes it, else as { data }; same text either way', async () => {
  for (const [features, raw] of [[undefined, true], [['multiwin', 'notes', 'opendoc'], false]]) {
    const page = await open({ shell: features ? { features } : {} });
    await showDoc(page, 'd1', '<p>ä ✓ "kutip" \\ \u{1F600}</p>', 'Teks');
    const r = await page.evaluate(async () => {
      const D = __SHELL_DOUBLE__;
      D.calls.length = 0;
      await persist();
      const c = D.callsOf('state_save')[0];
      return { raw: !!c.raw, hasBytes: Array.isArray(c.bytes), data: c.args.data };
    });
    assert.equal(r.raw, raw, 'features ' + features);
    assert.equal(r.hasBytes, raw);
    const st = JSON.parse(r.data);
    assert.ok(st.recent.some((it) => it.data && /ä ✓ "kutip" \\ \u{1F600}/u.test(it.data.html)), 'the text survives the body: ' + r.data.slice(0, 200));
    await page.context().close();
  }
});

test('a large text goes in pieces: never a surrogate pair cut, the cuts read as each piece is sent, joined it is the text; the shell stores it whole', async () => {
  const page = await open({ shell: { features: ['notes', 'opendoc', 'rawsave'] } });
  const cuts = await page.evaluate(() => {
    const bad = [];
    const dec = new TextDecoder('utf-8', { fatal: true });
    const big = '\u{1F600}'.repeat(700000);
    for (const parts of [[big], ['a', big], ['ab', big, 'c'], ['{"x":', 'a'.repeat(SEND_PART - 6), big, 'z'.repeat(SEND_PART)], ['z'.repeat(SEND_PART)], ['x']]) {
      // The plan reads no character (that joins every part's pieces at once); each piece reads
      // the characters at its own two cuts.
      let reads = 0;
      const charAt = String.prototype.charCodeAt;
      String.prototype.charCodeAt = function (...a) { reads++; return charAt.apply(this, a); };
      let plan;
      try { plan = sendPlan(parts); } finally { String.prototype.charCodeAt = charAt; }
      if (reads) bad.push('plan read ' + reads + ' characters');
      const pieces = plan.map((p) => sendPiece(parts, p));
      if (pieces.join('') !== parts.join('')) bad.push('join ' + parts.length);
      for (const p of pieces) {
        if (p.length > SEND_PART + 1 || !p.length) bad.push('size ' + p.length);
        try { dec.decode(new TextEncoder().encode(p)); } catch (e) { bad.push('cut pair'); }
        if (/[\ud800-\udbff]$|^[\udc00-\udfff]/.test(p)) bad.push('lone half');
      }
    }
    return bad;
  });
  assert.deepEqual(cuts, []);
  await showDoc(page, 'd1', '<p>kecil</p>', 'Kecil');
  const r = await page.evaluate(async () => {
    const D = __SHELL_DOUBLE__;
    // A large item in the list, as an earlier session left it (7 characters of text each time).
    RECENT.push({ id: 'besar', app: 'doc', title: 'Besar', at: 1, data: { title: 'Besar', html: '<p>' + 'ä\u{1F600}"\\'.repeat(600000) + '</p>' } });
    D.calls.length = 0;
    await persist();
    return { parts: D.callsOf('state_save').map((c) => c.args.part), same: D.state === JSON.stringify({ schema: SCHEMA, app: S.app, recent: RECENT }),
      status: $('#stR').textContent };
  });
  assert.deepEqual(r.parts, Array.from({ length: 17 }, (_, i) => (i + 1) + '/17'),
    'over 4.2 million characters in pieces of a quarter of a million');
  assert.ok(r.same, 'the joined pieces are the full text');
  assert.equal(r.status, 'Tersimpan otomatis');
  // A piece the shell refuses fails the save, which says so.
  const failed = await page.evaluate(async () => {
    const D = __SHELL_DOUBLE__;
    let n = 0;
    D.on('state_save', () => { if (++n === 2) throw 'Data tidak valid'; return null; });
    persistSoon();
    await new Promise((ok) => setTimeout(ok, 900));
    while (saving) await saving;
    return { n, status: $('#stR').textContent };
  });
  assert.deepEqual(failed, { n: 2, status: 'Belum tersimpan otomatis' });
  await page.context().close();
});

test('several windows: deltas carry open and touched items, drops and clear; a failed delta is sent again', async () => {
  const page = await open({ shell: { label: 'w2' } });
  await page.evaluate(() => {
    __SHELL_DOUBLE__.calls.length = 0;
    RECENT.push({ id: 'old', app: 'doc', title: 'Lama', at: 1, data: { title: 'Lama', html: '<p>lama</p>' } });
    RECENT.push({ id: 'gone', app: 'doc', title: 'Tutup', at: 2, data: { title: 'Tutup', html: '<p>t</p>' } });
    OPEN.doc.push('tab2');
  });
  await showDoc(page, 'd1', '<p>satu</p>', 'Satu');
  await page.evaluate(() => { TOUCH.add('gone'); DROP.add('x1'); CLEAR = true; __SHELL_DOUBLE__.answer('state_save', { reject: 'Disk penuh' }); });
  await page.evaluate(() => persist());
  let r = await page.evaluate(() => ({ touch: [...TOUCH], drop: [...DROP], clear: CLEAR, stR: $('#stR').textContent, toast: $('#toast').textContent }));
  assert.deepEqual(r, { touch: ['gone'], drop: ['x1'], clear: true, stR: 'Belum tersimpan otomatis', toast: 'Penyimpanan otomatis gagal. Gunakan Simpan sebagai.' });
  // The failure toast shows once in the page's life.
  await page.evaluate(() => { $('#toast').textContent = ''; return persist(); });
  assert.equal(await page.evaluate(() => $('#toast').textContent), '');
  await page.evaluate(() => { __SHELL_DOUBLE__.answer('state_save', null); return persist(); });
  const all = await saves(page);
  assert.equal(all.length, 3);
  for (const d of all) {
    assert.equal(d.schema, 3);
    assert.equal(d.delta, true);
    assert.deepEqual(d.cur, ['d1', 'tab2']);
    assert.deepEqual(d.recent.map((it) => it.id).sort(), ['d1', 'gone']);
    assert.deepEqual(d.drop, ['x1']);
    assert.equal(d.clear, true);
  }
  r = await page.evaluate(() => ({ touch: TOUCH.size, drop: DROP.size, clear: CLEAR, stR: $('#stR').textContent }));
  assert.deepEqual(r, { touch: 0, drop: 0, clear: false, stR: 'Tersimpan otomatis' });
  await page.evaluate(() => persist());
  const last = (await saves(page)).pop();
  assert.deepEqual(last.recent.map((it) => it.id), ['d1']);
  assert.deepEqual([last.drop, last.clear], [[], false]);
  await page.context().close();
});

test('several windows: long texts of items another window holds are never quoted for this window\'s deltas', async () => {
  const page = await open({ shell: { label: 'w2' } });
  await page.evaluate(() => {
    RECENT.push({ id: 'lain', app: 'doc', title: 'Lain', at: 1, data: { title: 'Lain', html: '<p>' + 'x'.repeat(2000000) + '</p>' } });
    const js = JSON.stringify;
    window.__quoted = 0;
    JSON.stringify = function (v, ...rest) {
      if (typeof v === 'string' && v.length >= 1024) window.__quoted += v.length;
      return js.call(this, v, ...rest);
    };
  });
  await showDoc(page, 'd1', '<p>satu</p>', 'Satu');
  await page.evaluate(() => { DIRTY.doc = true; return persist(); });
  await page.evaluate(() => { DIRTY.doc = true; return persist(); });
  const r = await page.evaluate(() => ({ quoted: window.__quoted, sent: __SHELL_DOUBLE__.callsOf('state_save').length }));
  assert.equal(r.quoted, 0);
  assert.ok(r.sent >= 2, 'saves sent: ' + r.sent);
  assert.deepEqual((await saves(page)).pop().recent.map((it) => it.id), ['d1']);
  await page.context().close();
});

test('one window in the shell writes the full state; emptied items are dropped', async () => {
  const page = await open({ shell: { features: ['notes'] } });
  await showDoc(page, 'd1', '<p>isi</p>', 'Isi');
  await page.evaluate(() => { DIRTY.doc = true; return persist(); });
  let st = (await saves(page)).pop();
  assert.deepEqual(Object.keys(st), ['schema', 'app', 'recent']);
  assert.deepEqual(st.recent.map((it) => it.id), ['d1']);
  await page.evaluate(() => { __setDoc('<p><br></p>'); DIRTY.doc = true; return persist(); });
  st = (await saves(page)).pop();
  assert.deepEqual(st.recent, []);
  assert.deepEqual(await page.evaluate(() => [...DROP]), ['d1']);
  await page.context().close();
});

test('list limits: 25 others kept beside the current items, newest first; ids listed once', async () => {
  const page = await open({});
  const r = await page.evaluate(() => {
    for (let i = 0; i < 40; i++) RECENT.push({ id: 'r' + i, app: 'doc', title: 't', at: 1000 + i, data: { html: '<p>x</p>' } });
    RECENT.push({ id: 'cur', app: 'doc', title: 't', at: 1, data: { html: '<p>c</p>' } });
    __setDoc('<p>c</p>');
    CUR.doc = 'cur';
    OPEN.doc.push('cur', 'r3');
    syncRecent();
    return { ids: RECENT.map((it) => it.id), cur: curIds() };
  });
  assert.equal(r.ids.length, 26);
  assert.equal(r.ids[0], 'r39');
  assert.equal(r.ids[24], 'r15');
  assert.equal(r.ids[25], 'cur', 'the current item is kept although it is the oldest');
  assert.deepEqual(r.cur, ['cur', 'r3']);
  await page.context().close();
});

test('refreshRecent: saves first, then merges the shell store without dropped or own items', async () => {
  const stored = { schema: 3, app: 'doc', recent: [
    { id: 'mine', app: 'doc', at: 50, data: { title: 'Lama', html: '<p>lama</p>' } },
    { id: 'other', app: 'doc', at: 40, data: { title: 'Lain', html: '<p>lain</p>' } },
    { id: 'dropped', app: 'doc', at: 30, data: { title: 'Hapus', html: '<p>h</p>' } },
  ] };
  const page = await open({ shell: {} });
  await showDoc(page, 'mine', '<p>baru</p>', 'Baru');
  const r = await page.evaluate(async (stored) => {
    const D = __SHELL_DOUBLE__;
    D.calls.length = 0;
    D.on('state_load', () => JSON.stringify(stored));
    D.hold('state_save');
    const done = refreshRecent();
    // Deleted here while the save is in flight: the store does not know yet.
    DROP.add('dropped');
    await new Promise((ok) => setTimeout(ok, 30));
    const loadsDuringSave = D.callsOf('state_load').length;
    D.release('state_save');
    await done;
    return { loadsDuringSave, order: D.calls.map((c) => c.cmd), recent: RECENT.map((it) => [it.id, it.title]) };
  }, stored);
  assert.equal(r.loadsDuringSave, 0);
  assert.deepEqual(r.order, ['state_save', 'state_load']);
  assert.deepEqual(r.recent.map((x) => x[0]).sort(), ['mine', 'other']);
  assert.equal(r.recent.find((x) => x[0] === 'mine')[1], 'Baru', 'own open item keeps its live content');
  await page.context().close();
});

test('sticky-note windows never write the work state and run only their own start-up', async () => {
  const cases = [
    { label: 'sticky-n_1-x', sticky: 'n_1-x' },
    { label: 'sticky-' + 'a'.repeat(41), sticky: null },
    { label: 'sticky-a/b', sticky: null },
    { label: 'w3', sticky: null },
  ];
  for (const c of cases) {
    const page = await openPage(browser, server.url, {
      ...pageSetup({ shell: { label: c.label } }),
      waitReady: false,
    });
    await page.waitForFunction(() => typeof STICKY_ID !== 'undefined');
    await page.waitForTimeout(100);
    const r = await page.evaluate(async () => {
      S.doc = S.doc || { title: '', html: '<p>x</p>' };
      await persist();
      return { id: STICKY_ID, winl: WINL, blocked: persistBlocked, ready: window.__DOVIRA_READY, saves: __SHELL_DOUBLE__.callsOf('state_save').length,
        loads: __SHELL_DOUBLE__.callsOf('state_load').length };
    });
    assert.equal(r.id, c.sticky, c.label);
    assert.equal(r.winl, c.label);
    if (c.sticky) assert.deepEqual([r.blocked, r.saves, r.loads], [true, 0, 0]);
    else assert.deepEqual([r.blocked, r.loads], [false, 1]);
    assert.equal(r.ready, true);
    await page.context().close();
  }
});

test('close sequence: unsaved tabs, refusal, waiting for the last save, staying in the tray', async () => {
  const page = await open({ shell: {} });
  await showDoc(page, 'd1', '<p>a</p>', 'A');
  // Nothing unsaved, no tray: the state is written before the window goes.
  let r = await page.evaluate(async () => {
    const D = __SHELL_DOUBLE__;
    D.calls.length = 0; D.win.length = 0;
    const res = await D.requestClose();
    return { res, order: D.calls.map((c) => c.cmd), win: D.win };
  });
  assert.deepEqual(r.res, { prevented: false, destroyed: true });
  assert.deepEqual(r.order, ['state_save', 'keep_running', 'plugin:window|destroy']);

  // Unsaved and the user refuses: the window is shown, the close cancelled, the shell told.
  r = await page.evaluate(async () => {
    const D = __SHELL_DOUBLE__;
    D.calls.length = 0; D.win.length = 0;
    UNSAVED.doc = true;
    window.confirmClose = async () => false;
    const res = await D.requestClose();
    return { res, order: D.calls.map((c) => c.cmd), win: D.win };
  });
  assert.deepEqual(r.res, { prevented: true, destroyed: false });
  assert.deepEqual(r.order, ['plugin:window|show', 'quit_cancel']);

  // The question failing counts as agreement; a save in flight is awaited before keep_running.
  r = await page.evaluate(async () => {
    const D = __SHELL_DOUBLE__;
    D.calls.length = 0; D.win.length = 0;
    window.confirmClose = async () => { throw new Error('boom'); };
    D.hold('state_save');
    const p = persist();
    persist();
    const closing = D.requestClose();
    await new Promise((ok) => setTimeout(ok, 50));
    const early = D.calls.map((c) => c.cmd);
    D.release('state_save');
    await p;
    await new Promise((ok) => setTimeout(ok, 20));
    D.release('state_save');
    const res = await closing;
    return { early, res, order: D.calls.map((c) => c.cmd) };
  });
  assert.ok(!r.early.includes('keep_running'), 'keep_running waits for the saves: ' + r.early);
  assert.deepEqual(r.res, { prevented: false, destroyed: true });
  assert.equal(r.order.filter((c) => c === 'state_save').length, 2);
  assert.deepEqual(r.order.slice(-2), ['keep_running', 'plugin:window|destroy']);

  // Reminders ahead: the window hides and the notes view gives way to the home view.
  r = await page.evaluate(async () => {
    const D = __SHELL_DOUBLE__;
    D.calls.length = 0; D.win.length = 0;
    UNSAVED.doc = false;
    window.confirmClose = async () => true;
    D.answer('keep_running', true);
    document.body.classList.add('onnotes');
    window.nFlush = async () => { D.calls.push({ cmd: 'nFlush' }); };
    const res = await D.requestClose();
    return { res, order: D.calls.map((c) => c.cmd), notes: document.body.classList.contains('onnotes') };
  });
  assert.deepEqual(r.res, { prevented: true, destroyed: false });
  // Going home writes the work state again; the window hides all the same.
  assert.deepEqual(r.order.slice(0, 3), ['nFlush', 'state_save', 'keep_running']);
  assert.ok(r.order.includes('plugin:window|hide'), r.order.join());
  assert.equal(r.notes, false);

  // Closed while the page is still starting (it has not yet heard that the shell keeps notes): the
  // shell is asked, and the window still stays hidden for the reminders ahead.
  r = await page.evaluate(async () => {
    const D = __SHELL_DOUBLE__;
    D.calls.length = 0; D.win.length = 0;
    NFEAT = false;
    const res = await D.requestClose();
    return { res, order: D.calls.map((c) => c.cmd) };
  });
  assert.deepEqual(r.res, { prevented: true, destroyed: false });
  assert.ok(r.order.includes('keep_running') && r.order.includes('plugin:window|hide'), r.order.join());
  await page.context().close();
});

test('browser: leaving with unsaved work asks first; the state is written on unload', async () => {
  const page = await open({});
  await showDoc(page, 'd1', '<p>belum</p>', 'Belum');
  await page.evaluate(() => { UNSAVED.doc = true; localStorage.removeItem('dovira-v1'); });
  const prompt = await page.evaluate(() => {
    const e = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  });
  assert.equal(prompt, true);
  assert.ok(await page.evaluate(() => localStorage.getItem('dovira-v1') !== null), 'written at once');
  const quiet = await page.evaluate(() => {
    UNSAVED.doc = false;
    const e = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  });
  assert.equal(quiet, false);
  // Only the shown documents count here; background tabs are asked about when closing.
  const tabOnly = await page.evaluate(() => {
    TABS.t9 = { data: { html: '<p>x</p>' }, unsaved: true };
    const e = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  });
  assert.equal(tabOnly, false);
  await page.context().close();
});

test('nothing is written before the stored state has been read', async () => {
  const stored = JSON.stringify({ schema: 3, app: 'doc', recent: [{ id: 'keep', app: 'doc', at: 9, data: { title: 'Simpan', html: '<p>s</p>' } }] });
  // The stored state is answered only when the test says so, however long the page takes to start.
  const setup = pageSetup({ shell: { features: ['notes'], answers: { state_load: stored } } });
  const page = await openPage(browser, server.url, { ...setup, init: setup.init + "\nwindow.__SHELL_DOUBLE__.hold('state_load');", waitReady: false });
  await page.waitForFunction(() => typeof S === 'object' && S.doc !== null && __SHELL_DOUBLE__.callsOf('state_load').length === 1);
  const early = await page.evaluate(async () => {
    const ready = window.__DOVIRA_READY === true;
    await persist();
    persistLater();
    return { ready, saves: __SHELL_DOUBLE__.callsOf('state_save').length };
  });
  assert.deepEqual(early, { ready: false, saves: 0 });
  await page.evaluate(() => __SHELL_DOUBLE__.release('state_load'));
  await page.waitForFunction(() => window.__DOVIRA_READY === true);
  const r = await page.evaluate(async () => {
    await persist();
    return { recent: RECENT.map((it) => it.id), saved: __SHELL_DOUBLE__.callsOf('state_save').map((c) => JSON.parse(c.args.data).recent.map((it) => it.id)) };
  });
  assert.deepEqual(r.recent, ['keep']);
  assert.ok(r.saved.length >= 1);
  for (const ids of r.saved) assert.deepEqual(ids, ['keep']);
  await page.context().close();
});
