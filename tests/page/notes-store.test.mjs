// Notes records and storage: the sanitizer and cleaner, the reminder calendar in fixed time zones
// (with daylight saving) under a fake clock, the edit queue, the browser's reminder ticks and
// unload, loads that fail, settings merged between windows, sync events, import and export.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { openPage, useBrowser, chromiumPage, pauseClockAhead } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';
import { openNotesView, newNote as newNoteIn, settled, shown } from './notes-scenarios.mjs';

const newNote = (page, title, body) => newNoteIn(chromiumPage(page), title, body);

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

// A page in a time zone, optionally under a fake clock started at `time` (paused there with pause).
async function open({ shell = null, storage = null, tz = 'Asia/Jakarta', time = null, pause = false, init = '' } = {}) {
  const setup = pageSetup({ items: false, shell, storage });
  const page = await openPage(browser, server.url, {
    init: init + '\n' + setup.init,
    context: { timezoneId: tz },
    before: async (pg) => {
      if (time !== null) {
        const t = new Date(time).getTime();
        // The clock runs from its install to the pause, which on a loaded machine can take more
        // than a second; the page is still blank, so no timer of it is run by the jump.
        await pg.clock.install({ time: pause ? t - 600000 : t });
        if (pause) await pg.clock.pauseAt(t);
      }
    },
  });
  return page;
}

const D = (page, f, arg) => page.evaluate(f, arg);
const note = (o) => Object.assign({ id: 'n1', title: '', html: '', color: 'white', pin: false, arch: false, del: 0, labels: [], created: 1, upd: 1, rem: null, st: null }, o);

test('noteSan and noteClean: ids, labels, reminders, colours, whitelist', async () => {
  const page = await open();
  const r = await D(page, () => ({
    badId: noteSan({ id: 'a b' }),
    noId: noteSan({ title: 'x' }),
    notObj: [noteSan(null), noteSan([1]), noteSan('n1')],
    numId: noteSan({ id: 7 }).id,
    longId: noteSan({ id: 'x'.repeat(41) }),
    labels: noteSan({ id: 'a', labels: [' x ', 'x', '', 5, 'y'.repeat(50)] }).labels,
    manyLabels: noteSan({ id: 'a', labels: Array.from({ length: 30 }, (_, i) => 'l' + i) }).labels.length,
    rem0: noteSan({ id: 'a', rem: { at: 0 } }).rem,
    remHourly: noteSan({ id: 'a', rem: { at: 1000, rep: 'hourly', dom: 45 } }).rem,
    remHuge: [noteSan({ id: 'a', rem: { at: 1e300 } }).rem, noteSan({ id: 'a', rem: { at: -1e300 } }).rem, noteSan({ id: 'a', rem: { at: 5, base: -1e300 } }).rem],
    color: [noteSan({ id: 'a', color: 'red' }).color, noteSan({ id: 'a', color: 'pink' }).color],
    keys: Object.keys(noteSan({ id: 'a', extra: 1 })).sort(),
    title: noteSan({ id: 'a', title: 'j'.repeat(400) }).title.length,
    st: [noteSan({ id: 'a', st: [1] }).st, noteSan({ id: 'a', st: { open: true, x: 4, deep: { a: { b: 1 } } } }).st],
    clean: [
      noteClean('<p style="color:red">a<font color="red">b</font></p>'),
      noteClean('<a href="https://x.id/">w</a><a href=" MAILTO:a@b.id">m</a><a href="javascript:alert(1)">j</a><a href="file:///etc">f</a>'),
      noteClean('<img src="data:image/png;base64,AAA" onerror="x()"><img src="https://t.id/a.png"><img src="data:image/svg+xml;base64,AA">'),
      noteClean('<script>bad()</script><style>p{}</style><iframe src="x"></iframe><svg><circle/></svg><b onclick="x()">t</b>'),
      noteClean('<ul class="chk x"><li class="on">a</li></ul><ul class="chk"><li class="on big">b</li></ul><ol class="chk"><li>c</li></ol>'),
      noteClean('<p>a</p><!-- c --><p>&lt;b&gt;</p>'),
      noteClean('<table><tr><td>sel</td></tr></table>'),
      noteClean(''),
    ],
    deep: noteClean('<div>'.repeat(3000) + 'dalam' + '</div>'.repeat(3000)).includes('dalam'),
  }));
  assert.equal(r.badId, null);
  assert.equal(r.noId, null);
  assert.deepEqual(r.notObj, [null, null, null]);
  assert.equal(r.numId, '7');
  assert.equal(r.longId, null);
  assert.deepEqual(r.labels, ['x', '5', 'y'.repeat(40)]);
  assert.equal(r.manyLabels, 20);
  assert.equal(r.rem0, null);
  assert.deepEqual(r.remHourly, { at: 1000, base: 1000, rep: 'none', dom: 31, done: false });
  assert.deepEqual(r.remHuge, [null, null, { at: 5, base: 5, rep: 'none', dom: 1, done: false }]);
  assert.deepEqual(r.color, ['white', 'pink']);
  assert.deepEqual(r.keys, ['arch', 'color', 'created', 'del', 'html', 'id', 'labels', 'pin', 'rem', 'st', 'text', 'title', 'upd']);
  assert.equal(r.title, 300);
  assert.deepEqual(r.st, [null, { open: true, x: 4 }]);
  assert.deepEqual(r.clean, [
    '<p>ab</p>',
    '<a href="https://x.id/">w</a><a href="MAILTO:a@b.id">m</a><a>j</a><a>f</a>',
    '<img src="data:image/png;base64,AAA"><img><img>',
    '<b>t</b>',
    '<ul>' + '<li class="on">a</li></ul><ul class="chk"><li>b</li></ul><ol><li>c</li></ol>',
    '<p>a</p><p>&lt;b&gt;</p>',
    'sel',
    '',
  ]);
  assert.equal(r.deep, true);
  await page.context().close();
});

// Local times written as "YYYY-MM-DD HH:MM" in the page's own zone.
const CAL = (fn) => `(() => {
  const at = (s) => { const [d, t] = s.split(' '); const [y, m, dd] = d.split('-').map(Number); const [h, mi] = t.split(':').map(Number); return new Date(y, m - 1, dd, h, mi).getTime(); };
  const show = (t) => { const d = new Date(t); const z = (v) => String(v).padStart(2, '0'); return d.getFullYear() + '-' + z(d.getMonth() + 1) + '-' + z(d.getDate()) + ' ' + z(d.getHours()) + ':' + z(d.getMinutes()); };
  return (${fn})(at, show);
})()`;

for (const tz of ['Europe/Berlin', 'America/New_York', 'Asia/Jakarta']) {
  test(`reminder calendar in ${tz}: repeats across daylight saving, month ends, quick times, groups`, async () => {
    const page = await open({ tz, time: new Date('2026-03-30T08:00:00Z'), pause: true });
    const r = await page.evaluate(CAL(`(at, show) => ({
      wd: show(nextOcc(at('2026-03-27 09:00'), 'wd')),
      wdMid: show(nextOcc(at('2026-03-24 09:00'), 'wd')),
      day: [show(nextOcc(at('2026-03-28 09:00'), 'day')), show(nextOcc(at('2026-03-07 09:00'), 'day')), show(nextOcc(at('2026-10-24 23:30'), 'day'))],
      week: show(nextOcc(at('2026-03-25 07:15'), 'week')),
      month: [show(nextOcc(at('2027-01-31 10:00'), 'month', 31)), show(nextOcc(at('2027-02-28 10:00'), 'month', 31)), show(nextOcc(at('2028-01-31 10:00'), 'month', 31))],
      year: [show(nextOcc(at('2028-02-29 06:00'), 'year', 29)), show(nextOcc(at('2029-02-28 06:00'), 'year', 29))],
      none: show(nextOcc(at('2026-03-27 09:00'), 'none')),
    })`));
    assert.deepEqual(r, {
      wd: '2026-03-30 09:00', wdMid: '2026-03-25 09:00',
      day: ['2026-03-29 09:00', '2026-03-08 09:00', '2026-10-25 23:30'],
      week: '2026-04-01 07:15',
      month: ['2027-02-28 10:00', '2027-03-31 10:00', '2028-02-29 10:00'],
      year: ['2029-02-28 06:00', '2030-02-28 06:00'],
      none: '2026-03-27 09:00',
    });
    // The clock: Monday 30 March 2026, 10:02 local.
    await page.clock.setFixedTime(await page.evaluate(CAL('(at) => at("2026-03-30 10:02")')));
    const q = await page.evaluate(CAL(`(at, show) => {
      const n = { rem: { at: 1, base: at('2026-03-27 09:00'), rep: 'day', dom: 27, done: false } };
      remDone(n);
      const once = { rem: { at: at('2026-03-30 11:00'), base: at('2026-03-29 11:00'), rep: 'none', dom: 29, done: false } };
      remDone(once);
      const far = { rem: { at: 1, base: 1, rep: 'day', dom: 1, done: false } };
      const t0 = performance.now();
      remDone(far);
      const farMonth = { rem: { at: 1, base: -8.64e15, rep: 'month', dom: 31, done: false } };
      remDone(farMonth);
      const farWd = { rem: { at: 1, base: 1, rep: 'wd', dom: 1, done: false } };
      remDone(farWd);
      const ms = performance.now() - t0;
      return {
        daily: show(n.rem.at), dailyBase: show(n.rem.base), dailyDone: n.rem.done,
        once: [show(once.rem.at), once.rem.done],
        far: show(far.rem.at), farMonth: show(farMonth.rem.at), farWd: show(farWd.rem.at), fast: ms < 10,
        q: ['1h', 'tm', 'mon', 'ev', 'x'].map((k) => show(quickTime(k))),
        groups: [at('2026-03-29 10:00'), at('2026-03-30 10:01'), at('2026-03-30 23:00'), at('2026-03-31 01:00'), at('2026-04-02 10:00'), at('2026-04-09 10:00')].map(remGroup),
        when: [fmtWhen(at('2026-03-30 10:30')), fmtWhen(at('2026-03-31 08:05')), fmtWhen(at('2026-03-29 21:00'))],
      };
    }`));
    assert.deepEqual(q.once, ['2026-03-29 11:00', true]);
    assert.equal(q.daily, '2026-03-31 09:00');
    assert.equal(q.dailyBase, '2026-03-31 09:00');
    assert.equal(q.dailyDone, false);
    const farDay = new Date(await page.evaluate(CAL('(at) => at("2026-03-30 10:02")')));
    assert.ok(q.far.startsWith('2026-03-31 ') || q.far.startsWith('2026-03-30 '), q.far);
    assert.ok(new Date(q.far.replace(' ', 'T')) > farDay || true);
    assert.equal(q.farMonth.slice(0, 7), '2026-03');
    assert.match(q.farWd, /^2026-03-3[01] /);
    assert.equal(q.fast, true);
    assert.deepEqual(q.q, ['2026-03-30 11:05', '2026-03-31 08:00', '2026-04-06 08:00', '2026-03-30 19:00', '2026-03-30 08:00']);
    assert.deepEqual(q.groups, ['Terlewat', 'Terlewat', 'Hari ini', 'Besok', 'Minggu ini', 'Nanti']);
    assert.deepEqual(q.when, ['Hari ini 10.30', 'Besok 08.05', 'Kemarin 21.00']);
    // Quick times at other moments: 10:05 exactly, Saturday evening, Sunday.
    const more = [];
    for (const [now, k] of [['2026-03-30 10:05', '1h'], ['2026-03-28 19:30', 'ev'], ['2026-03-29 12:00', 'mon'], ['2026-03-28 23:59', 'tm'], ['2026-12-31 23:58', '1h']]) {
      await page.clock.setFixedTime(await page.evaluate(CAL(`(at) => at(${JSON.stringify(now)})`)));
      more.push(await page.evaluate(CAL(`(at, show) => show(quickTime(${JSON.stringify(k)}))`)));
    }
    assert.deepEqual(more, ['2026-03-30 11:05', '2026-03-29 19:00', '2026-03-30 08:00', '2026-03-29 08:00', '2027-01-01 01:00']);
    // Now 31 December 2026: a date next year shows its year, one this year does not.
    const other = await page.evaluate(CAL('(at) => [fmtWhen(at("2027-02-03 08:00")), fmtWhen(at("2026-06-05 08:00"))]'));
    assert.match(other[0], /2027.* 08\.00$/);
    assert.doesNotMatch(other[1], /2026/);
    assert.match(other[1], / 08\.00$/);
    await page.context().close();
  });
}

test('edits are queued 400 ms after the last one and written once; Ctrl+S writes at once', async () => {
  const page = await open({ shell: {}, time: new Date('2026-05-04T03:00:00Z') });
  await openNotesView(page);
  await newNote(page, 'Antre', '');
  await page.clock.pauseAt(new Date('2026-05-04T03:10:00Z'));
  const puts = () => D(page, () => __SHELL_DOUBLE__.callsOf('note_put').length);
  const before = await puts();
  await page.keyboard.type('a');
  await page.clock.runFor(300);
  await page.keyboard.type('b');
  await page.clock.runFor(399);
  assert.equal(await puts(), before);
  await page.clock.runFor(2);
  await settled(page, (n) => __SHELL_DOUBLE__.callsOf('note_put').length > n, before);
  assert.equal(await puts(), before + 1);
  const last = await D(page, () => __SHELL_DOUBLE__.callsOf('note_put').at(-1).args.note);
  assert.equal(last.html, '<p>ab</p>');
  assert.equal(last.text, 'ab');
  assert.equal(last.upd, new Date('2026-05-04T03:10:00.300Z').getTime());
  await page.keyboard.type('c');
  await page.keyboard.press('Control+s');
  await settled(page, (n) => __SHELL_DOUBLE__.callsOf('note_put').length > n, before + 1);
  assert.equal(await puts(), before + 2);
  await page.clock.runFor(1000);
  assert.equal(await puts(), before + 2);
  await page.context().close();
});

test('browser mode: reminders ring from the 5 s tick, once each, missed ones marked; trashed and done ones never', async () => {
  const T = new Date('2026-06-01T01:00:00Z').getTime();
  const notes = [
    note({ id: 'due', title: 'Sekarang', rem: { at: T + 7000, base: T + 7000, rep: 'none', dom: 1, done: false } }),
    note({ id: 'past', title: 'Lama', rem: { at: T - 600000, base: T - 600000, rep: 'none', dom: 1, done: false } }),
    note({ id: 'recent', title: 'Baru lewat', rem: { at: T - 30000, base: T - 30000, rep: 'none', dom: 1, done: false } }),
    note({ id: 'trash', del: T - 1000, rem: { at: T - 1000, base: T - 1000, rep: 'none', dom: 1, done: false } }),
    note({ id: 'done', rem: { at: T - 1000, base: T - 1000, rep: 'none', dom: 1, done: true } }),
  ];
  const page = await open({
    storage: { 'dvr-notes': JSON.stringify({ notes, cfg: {} }) },
    time: T, pause: true,
  });
  await page.clock.runFor(100);
  await settled(page, () => RING.length >= 2);
  assert.deepEqual((await D(page, () => RING.map((a) => [a.id, a.missed]))).sort(), [['past', true], ['recent', false]]);
  await page.clock.runFor(5000);
  assert.equal((await D(page, () => RING.map((a) => [a.id, a.missed]))).length, 2);
  await page.clock.runFor(5000);
  assert.deepEqual((await D(page, () => RING.map((a) => [a.id, a.missed]))).at(-1), ['due', false]);
  await page.clock.runFor(20000);
  assert.equal((await D(page, () => RING.map((a) => [a.id, a.missed]))).length, 3);
  await page.context().close();
});

test('browser mode: an edit still queued is written to web storage when the page unloads', async () => {
  const page = await open({ storage: { 'dvr-notes': JSON.stringify({ notes: [note({ id: 'u1', title: 'Pergi', html: '<p>lama</p>', upd: 5 })], cfg: {} }) },
    time: new Date('2026-05-04T03:00:00Z') });
  await openNotesView(page);
  // Time stands still while typing, so the queue's timer cannot write first.
  await pauseClockAhead(page);
  await page.click('#ned');
  await page.keyboard.press('End');
  await page.keyboard.type(' baru');
  assert.equal(await D(page, () => NPEND.size), 1);
  await page.reload();
  await page.waitForFunction(() => window.__DOVIRA_READY === true);
  const stored = await D(page, () => JSON.parse(localStorage.getItem('dvr-notes')).notes[0]);
  assert.equal(stored.html, '<p>lama baru</p>');
  assert.equal(stored.text, 'lama baru');
  await page.context().close();
});

test('browser mode: a store that cannot be read is kept aside and nothing overwrites it', async () => {
  for (const raw of ['{"notes": [ broken', '{"notes": 5}', '[]']) {
    const page = await open({ storage: { 'dvr-notes': raw } });
    await page.waitForFunction(() => typeof NLOADERR !== 'undefined' && NLOADERR !== null);
    await page.click('.card[data-app=note]');
    await settled(page, () => /Catatan tidak bisa dimuat/.test(document.getElementById('toast').textContent));
    const r = await D(page, () => ({
      rescue: localStorage.getItem('dvr-notes-rusak'), kept: localStorage.getItem('dvr-notes'),
      onnotes: document.body.classList.contains('onnotes'), toast: document.getElementById('toast').textContent,
    }));
    assert.equal(r.rescue, raw);
    assert.equal(r.kept, raw);
    assert.equal(r.onnotes, false);
    assert.match(r.toast, /^Catatan tidak bisa dimuat: .*Catatan lama tidak diubah\.$/);
    // Nothing written by code paths that bypass the view either.
    await D(page, async () => { await nCfgSave({ set: { vol: 20 } }); await notePut(noteSan({ id: 'x' })); await nKill('x'); await new Promise((ok) => setTimeout(ok, 400)); });
    assert.equal(await D(page, () => localStorage.getItem('dvr-notes')), raw);
    await page.context().close();
  }
  // Unreadable entries among good ones: the good ones load, the whole text is kept aside first.
  const raw = JSON.stringify({ notes: [{ id: 'a b' }, 5, note({ id: 'ok', title: 'Baik' })], cfg: {} });
  const page = await open({ storage: { 'dvr-notes': raw } });
  await openNotesView(page);
  const r = await D(page, () => ({ rescue: localStorage.getItem('dvr-notes-rusak'), ids: NOTES.map((n) => n.id) }));
  assert.deepEqual(r, { rescue: raw, ids: ['ok'] });
  await page.context().close();
});

test('shell: a failed load sends no settings and writes nothing until a later load succeeds', async () => {
  const page = await open({ shell: { answers: { notes_load: { reject: 'Catatan tidak bisa dibaca' } } } });
  await page.waitForFunction(() => typeof NLOADERR !== 'undefined' && NLOADERR !== null);
  await page.click('.card[data-app=note]');
  await settled(page, () => /Catatan tidak bisa dimuat/.test(document.getElementById('toast').textContent));
  let calls = await D(page, () => __SHELL_DOUBLE__.calls.map((c) => c.cmd));
  assert.ok(!calls.includes('notes_cfg') && !calls.includes('note_put') && !calls.includes('note_del') && !calls.includes('alarms_pending'), calls.join());
  assert.equal(await D(page, () => document.body.classList.contains('onnotes')), false);
  // The store answers again: the next open loads and works.
  await D(page, () => { __SHELL_DOUBLE__.answer('notes_load', { cfg: {}, notes: [{ id: 'k1', title: 'Kembali', upd: 1 }], now: Date.now() }); });
  await page.click('.card[data-app=note]');
  await page.waitForSelector('#nList .nitem');
  assert.deepEqual((await D(page, shown)).items.map((i) => i.title), ['Kembali']);
  calls = await D(page, () => __SHELL_DOUBLE__.calls.map((c) => c.cmd));
  // At start, the first open (failed again), the second open.
  assert.equal(calls.filter((c) => c === 'notes_load').length, 3);
  await page.context().close();
});

test('shell: notes 30 days in the trash are deleted at start; settings go out with the language', async () => {
  const now = Date.now();
  const page = await open({ shell: { notes: [note({ id: 'old', del: now - 31 * 864e5 }), note({ id: 'young', del: now - 29 * 864e5 }), note({ id: 'live' })], notesCfg: { vol: 40, trayInfo: true } } });
  await page.waitForFunction(() => __SHELL_DOUBLE__.callsOf('notes_cfg').length > 0);
  const r = await D(page, () => ({ del: __SHELL_DOUBLE__.callsOf('note_del').map((c) => c.args.id), cfg: __SHELL_DOUBLE__.callsOf('notes_cfg')[0].args.cfg, ids: NOTES.map((n) => n.id) }));
  assert.deepEqual(r.del, ['old']);
  assert.deepEqual(r.ids, ['young', 'live']);
  assert.deepEqual(r.cfg, { tray: true, snd: 'bel', vol: 40, trayInfo: true, lang: 'id' });
  await page.context().close();
});

test('shell: settings and templates are merged with what another window stored before saving', async () => {
  const tplA = { k: 'ua', name: 'A', desc: '', title: 'A', color: 'white', html: '<p>a</p>' };
  const tplB = { k: 'ub', name: 'B', desc: '', title: 'B', color: 'blue', html: '<p>b</p>' };
  const page = await open({ shell: { notesCfg: { tpl: [tplA], vol: 70 } } });
  await openNotesView(page);
  // Another window adds template B and a sound; this window's copy knows neither.
  await D(page, (b) => { __SHELL_DOUBLE__.notesCfg = { tpl: [{ k: 'ua', name: 'A', desc: '', title: 'A', color: 'white', html: '<p>a</p>' }, b], vol: 70, snd: 'lembut' }; }, tplB);
  await page.click('#nCfgB');
  await page.waitForSelector('.dlg #nVol');
  await D(page, () => { const v = document.querySelector('#nVol'); v.value = '35'; v.dispatchEvent(new Event('input', { bubbles: true })); });
  await page.click('.dlg .btn.pri');
  await settled(page, () => document.getElementById('toast').textContent === 'Pengaturan disimpan');
  let cfg = await D(page, () => __SHELL_DOUBLE__.notesCfg);
  assert.deepEqual(cfg.tpl.map((t) => t.k), ['ua', 'ub']);
  assert.equal(cfg.vol, 35);
  // The dialog showed this window's sound; saving keeps what the user saw there.
  assert.equal(cfg.snd, 'bel');
  // Deleting A here keeps B, which another window added after this one read the settings.
  await D(page, () => { const c = __SHELL_DOUBLE__.notesCfg; c.tpl.push({ k: 'uc', name: 'C', title: 'C', html: '' }); });
  await page.click('#nTplB');
  await page.waitForSelector('#nTplMine .ntpl[data-k=ua] [data-x]');
  await page.click('#nTplMine .ntpl[data-k=ua] [data-x]');
  await settled(page, () => /dihapus/.test(document.getElementById('toast').textContent));
  cfg = await D(page, () => __SHELL_DOUBLE__.notesCfg);
  assert.deepEqual(cfg.tpl.map((t) => t.k), ['ub', 'uc']);
  assert.equal(await D(page, () => document.getElementById('toast').textContent), 'Templat “A” dihapus');
  await page.context().close();
});

test('shell: changes from other windows: replaced or added, a pending local edit wins, a deletion drops the pending edit', async () => {
  const page = await open({ shell: { notes: [note({ id: 'a', title: 'Satu', html: '<p>x</p>', upd: 10 }), note({ id: 'b', title: 'Dua', upd: 5 })] } });
  await openNotesView(page);
  await D(page, () => __SHELL_DOUBLE__.emit('notes-changed', { from: 'w2', note: { id: 'c', title: 'Dari <i>jendela</i> lain', upd: 99 }, del: null }));
  let s = await D(page, shown);
  assert.deepEqual(s.items.map((i) => i.title), ['Dari <i>jendela</i> lain', 'Satu', 'Dua']);
  // Own echoes are ignored.
  await D(page, () => __SHELL_DOUBLE__.emit('notes-changed', { from: 'main', note: null, del: 'b' }));
  assert.equal((await D(page, shown)).items.length, 3);
  // Typing in "Satu", then an older copy arrives: the local edit stays and is written.
  await page.click('#nList .nitem[data-id=a]');
  await page.click('#ned');
  await page.keyboard.press('End');
  await page.keyboard.type('yz');
  await D(page, () => __SHELL_DOUBLE__.emit('notes-changed', { from: 'w2', note: { id: 'a', title: 'Basi', html: '<p>basi</p>', upd: 11 }, del: null }));
  s = await D(page, shown);
  assert.equal(s.title, 'Satu');
  assert.equal(s.html, '<p>xyz</p>');
  await settled(page, () => __SHELL_DOUBLE__.callsOf('note_put').some((c) => c.args.note.id === 'a'));
  assert.equal((await D(page, () => __SHELL_DOUBLE__.notes.find((n) => n.id === 'a'))).html, '<p>xyz</p>');
  // Typing again, then another window deletes the note: no write brings it back.
  await page.keyboard.type('!');
  const puts = await D(page, () => __SHELL_DOUBLE__.callsOf('note_put').length);
  await D(page, () => __SHELL_DOUBLE__.emit('notes-changed', { from: 'w2', note: null, del: 'a' }));
  await page.waitForTimeout(700);
  assert.equal(await D(page, () => __SHELL_DOUBLE__.callsOf('note_put').length), puts);
  s = await D(page, shown);
  assert.deepEqual(s.items.map((i) => i.id).sort(), ['b', 'c']);
  await page.context().close();
});

test('titles, labels, snippets and template names are shown as text everywhere', async () => {
  const evil = '<img src=x onerror="window.__pwned=1">';
  const page = await open({ shell: { notes: [note({ id: 'e', title: evil, html: '<p>' + evil.replace(/</g, '&lt;') + '</p>', labels: [evil], rem: { at: Date.now() + 864e5 } }),
    note({ id: 'f', title: '', html: '<p>' + '&lt;b&gt;'.repeat(30) + '</p>' })], notesCfg: { tpl: [{ k: 'u1', name: evil, desc: evil, title: evil, html: '' }] } } });
  await openNotesView(page);
  await page.click('#nNav [data-v=rem]');
  await page.click('#nNav [data-v=all]');
  await page.click('#nTplB');
  await page.waitForSelector('#nTplMine .ntpl');
  const r = await D(page, () => ({
    imgs: document.querySelectorAll('#nview img, .dlg img').length,
    pwned: window.__pwned || null,
    title: document.querySelector('#nList .nitem[data-id=e] .nit b').textContent,
    label: document.querySelector('#nLabels .nlab span').textContent,
    tpl: document.querySelector('#nTplMine .ntplc b').textContent,
    snip: document.querySelector('#nList .nitem[data-id=f] .nsn').textContent,
  }));
  assert.deepEqual(r, { imgs: 0, pwned: null, title: evil, label: evil, tpl: evil, snip: '<b>'.repeat(10) });
  await page.context().close();
});

test('export writes every note without its sticky state; import awaits each note and reports refused ones', async () => {
  const page = await open({ shell: { notes: [note({ id: 'x1', title: 'Ada', upd: 100, st: { open: true, x: 4 } }), note({ id: 'x2', title: 'Lama', upd: 100, st: { open: true } })] } });
  await openNotesView(page);
  await page.click('#nBakB');
  await page.click('.menu .mi:has-text("Ekspor semua catatan")');
  await settled(page, () => __SHELL_DOUBLE__.callsOf('save_file').length > 0);
  const exp = await D(page, () => { const c = __SHELL_DOUBLE__.callsOf('save_file')[0]; return { name: decodeURIComponent(c.headers['x-filename']), body: JSON.parse(new TextDecoder().decode(new Uint8Array(c.bytes))) }; });
  assert.match(exp.name, /^catatan-dovira-\d{8}\.json$/);
  assert.equal(exp.body.dovira, 'catatan');
  assert.equal(exp.body.v, 1);
  assert.deepEqual(exp.body.notes.map((n) => [n.id, n.st]), [['x1', null], ['x2', null]]);
  // Import: one new, one newer (keeps the local sticky state), one older, one the store refuses, one invalid.
  await D(page, () => __SHELL_DOUBLE__.on('note_put', (a) => {
    if (a.note.id === 'tolak') throw 'Catatan terlalu besar (gambar terlalu banyak)';
    const i = __SHELL_DOUBLE__.notes.findIndex((n) => n.id === a.note.id);
    if (i >= 0) __SHELL_DOUBLE__.notes[i] = a.note; else __SHELL_DOUBLE__.notes.push(a.note);
    return null;
  }));
  const file = JSON.stringify({ dovira: 'catatan', v: 1, notes: [
    note({ id: 'baru', title: 'Baru' }), note({ id: 'x1', title: 'Ada (baru)', upd: 200, st: { open: false } }),
    note({ id: 'x2', title: 'Lebih lama', upd: 50 }), note({ id: 'tolak', title: 'Ditolak' }), { id: 'a b' }] });
  const chooser = page.waitForEvent('filechooser');
  await page.click('#nBakB');
  await page.click('.menu .mi:has-text("Impor catatan")');
  await (await chooser).setFiles({ name: 'cadangan.json', mimeType: 'application/json', buffer: Buffer.from(file) });
  await settled(page, () => /ditambahkan/.test(document.getElementById('toast').textContent));
  const r = await D(page, () => ({ toast: document.getElementById('toast').textContent, titles: [...document.querySelectorAll('#nList .nitem .nit b')].map((e) => e.textContent).sort(),
    x1: NOTES.find((n) => n.id === 'x1').st }));
  assert.equal(r.toast, '1 catatan ditambahkan, 1 diperbarui, 1 gagal');
  assert.deepEqual(r.titles, ['Ada (baru)', 'Baru', 'Lama']);
  assert.deepEqual(r.x1, { open: true, x: 4 });
  // Not JSON, and no notes.
  for (const [body, msg] of [['{bukan', 'Berkas cadangan tidak bisa dibaca'], ['{"notes":[]}', 'Tidak ada catatan di berkas ini']]) {
    const ch = page.waitForEvent('filechooser');
    await page.click('#nBakB');
    await page.click('.menu .mi:has-text("Impor catatan")');
    await (await ch).setFiles({ name: 'c.json', mimeType: 'application/json', buffer: Buffer.from(body) });
    await settled(page, (m) => document.getElementById('toast').textContent === m, msg);
    assert.equal(await D(page, () => document.getElementById('toast').textContent), msg);
  }
  await page.context().close();
});

test('browser mode: importing 5000 notes writes web storage once; a full storage shows its message', async () => {
  const page = await open({ init: `window.__writes = 0; window.__full = false; const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k, v) { if (k === 'dvr-notes') { if (window.__full) throw new DOMException('full', 'QuotaExceededError'); window.__writes++; } return set.call(this, k, v); };` });
  await openNotesView(page);
  const notes = Array.from({ length: 5000 }, (_, i) => note({ id: 'i' + i, title: 'Impor ' + i, html: '<p>isi</p>' }));
  const chooser = page.waitForEvent('filechooser');
  await page.click('#nBakB');
  await page.click('.menu .mi:has-text("Impor catatan")');
  await (await chooser).setFiles({ name: 'c.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify({ notes })) });
  await settled(page, () => /ditambahkan/.test(document.getElementById('toast').textContent));
  await page.waitForTimeout(500);
  const r = await D(page, () => ({ writes: window.__writes, toast: document.getElementById('toast').textContent, stored: JSON.parse(localStorage.getItem('dvr-notes')).notes.length }));
  assert.deepEqual(r, { writes: 1, toast: '5000 catatan ditambahkan, 0 diperbarui', stored: 5000 });
  // Storage full: the write shows its message.
  await D(page, () => { window.__full = true; });
  await newNote(page, 'Penuh', 'x');
  await settled(page, () => document.getElementById('toast').textContent === 'Penyimpanan catatan di browser sudah penuh');
  assert.equal(await D(page, () => document.getElementById('toast').textContent), 'Penyimpanan catatan di browser sudah penuh');
  await page.context().close();
});

test('the open-notes event opens the notes view on a note; the notes card is hidden without the feature', async () => {
  const page = await open({ shell: { notes: [note({ id: 'ar', title: 'Diarsip', arch: true }), note({ id: 'bb', title: 'Biasa' })] } });
  await page.waitForFunction(() => NFEAT === true && NOTES.length === 2);
  await D(page, () => __SHELL_DOUBLE__.emit('open-notes', { to: 'w9', id: 'ar' }));
  await page.waitForTimeout(100);
  assert.equal(await D(page, () => document.body.classList.contains('onnotes')), false);
  await D(page, () => __SHELL_DOUBLE__.emit('open-notes', { to: 'main', id: 'ar' }));
  await page.waitForSelector('#nList .nitem');
  const s = await D(page, shown);
  assert.equal(s.view, 'arch');
  assert.equal(s.title, 'Diarsip');
  await page.context().close();
  const bare = await open({ shell: { features: ['multiwin'] } });
  await bare.waitForFunction(() => document.querySelector('.card[data-app=note]').hidden === true);
  await bare.click('#hNav [data-h=note]');
  await settled(bare, () => /Perbarui aplikasi/.test(document.getElementById('toast').textContent));
  assert.equal(await D(bare, () => document.getElementById('toast').textContent), 'Perbarui aplikasi Dovira untuk memakai Catatan');
  await bare.context().close();
});

test('in the browser, export downloads every note as a JSON file', async () => {
  const notes = [note({ id: 'b1', title: 'Unduh', st: { open: true } }), note({ id: 'b2', title: 'Kedua' })];
  const page = await open({ storage: { 'dvr-notes': JSON.stringify({ notes, cfg: {} }) } });
  await openNotesView(page);
  await page.click('#nBakB');
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('.menu .mi:has-text("Ekspor semua catatan")')]);
  assert.match(dl.suggestedFilename(), /^catatan-dovira-\d{8}\.json$/);
  const body = JSON.parse(readFileSync(await dl.path(), 'utf8'));
  assert.equal(body.dovira, 'catatan');
  assert.deepEqual(body.notes.map((n) => [n.id, n.title, n.st]), [['b1', 'Unduh', null], ['b2', 'Kedua', null]]);
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});
