// The update side of the page with the shell double: the settings dialog from the "⋯" menu, checks,
// prompts, downloads, the schedule and the merge of saved settings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const NOW = Date.now();
// Checked an hour-long period ago at most: no automatic check starts while a test runs.
const STORED = { mode: 'ask', when: 'hourly', last_check: NOW, extra: 'kept' };

async function open(answers = {}, stored = STORED) {
  const page = await openPage(browser, server.url, pageSetup({
    items: false,
    shell: { answers: { settings_load: JSON.stringify(stored), ...answers } },
  }));
  // The stored settings file, shared by every save of this page (as the shell keeps it).
  await page.evaluate((text) => {
    window.__settingsFile = text;
    __SHELL_DOUBLE__.on('settings_load', () => window.__settingsFile);
    __SHELL_DOUBLE__.on('settings_save', (a) => { window.__settingsFile = a.data; return null; });
  }, JSON.stringify(stored));
  await page.waitForFunction(() => Dovira.info !== null);
  return page;
}

const file = (page) => page.evaluate(() => JSON.parse(window.__settingsFile));
const calls = (page, cmd) => page.evaluate((c) => __SHELL_DOUBLE__.callsOf(c).map((x) => x.args), cmd);
const toastText = (page) => page.evaluate(() => document.getElementById('toast').textContent);
// A message is shown for a few seconds only: on a loaded machine it can be gone again before the
// test looks. Its text stays, so the test empties it before the step and waits for a new one.
const clearToast = (page) => page.evaluate(() => { document.getElementById('toast').textContent = ''; });
const toastShown = (page) => page.waitForFunction(() => document.getElementById('toast').textContent !== '');
const dialogTitle = (page) => page.evaluate(() => { const d = document.querySelectorAll('.dlg h3'); return d.length ? d[d.length - 1].textContent : null; });

async function openSettings(page) {
  await page.click('#bMore');
  await page.click('.menu .mi:has-text("Pengaturan pembaruan")');
  await page.waitForSelector('.dlg .upd');
}

async function manualCheck(page, answer) {
  await page.evaluate((a) => __SHELL_DOUBLE__.answer('update_check', a), answer);
  await openSettings(page);
  await page.click('#uNow');
}

test('the settings dialog opens from the "⋯" menu, follows the schedule choice and saves merged by key', async () => {
  const page = await open({ app_info: { can_rollback: true, content_version: '2.7.0', features: ['multiwin', 'notes', 'opendoc'], just_updated: false, os: 'linux', shell_version: '1.0.0' } },
    { ...STORED, beta: false, skip: '2.8.0', last_notes: 'Baru\n<b>tebal</b>' });
  try {
    await openSettings(page);
    const line = await page.textContent('.dlg .upd p');
    assert.match(line, /^Versi isi 2\.7\.0 · aplikasi 1\.0\.0 · terakhir dicek: /);
    assert.ok(await page.isVisible('#uBack'), 'rollback offered while a bundle is active');
    assert.ok(await page.isVisible('#uNotes'));
    assert.equal(await page.isVisible('#uDay'), false, 'no day for hourly checks');
    assert.equal(await page.isVisible('#uTime'), false);
    await page.selectOption('#uWhen', 'weekly');
    assert.ok(await page.isVisible('#uDay'));
    assert.ok(await page.isVisible('#uTime'));
    await page.selectOption('#uWhen', 'daily');
    assert.equal(await page.isVisible('#uDay'), false);
    await page.selectOption('#uWhen', 'weekly');
    await page.selectOption('#uDay', '3');
    await page.fill('#uTime', '');
    await page.check('input[name="um"][value="manual"]');
    // Another window checks meanwhile: its last_check must survive this window's save.
    await page.evaluate(() => { const f = JSON.parse(window.__settingsFile); f.last_check = 42; f.mode = 'auto'; window.__settingsFile = JSON.stringify(f); });
    await page.click('.dlg button[data-r="ok"]');
    await page.waitForFunction(() => /Pengaturan pembaruan disimpan/.test(document.getElementById('toast').textContent));
    await page.waitForFunction(() => JSON.parse(window.__settingsFile).when === 'weekly');
    const saved = await file(page);
    assert.equal(saved.mode, 'manual', 'what this window changed wins');
    assert.equal(saved.day, 3);
    assert.equal(saved.time, '12:00', 'an empty time is noon');
    assert.equal(saved.last_check, 42, 'what only the other window changed stays');
    assert.equal(saved.extra, 'kept', 'keys the page does not know stay');
    assert.equal(saved.skip, '2.8.0', 'saving without changing beta keeps the skipped version');
    // Changing the beta box clears the skipped version.
    await openSettings(page);
    await page.check('#uBeta');
    await page.click('.dlg button[data-r="ok"]');
    await page.waitForFunction(() => JSON.parse(window.__settingsFile).beta === true);
    assert.equal((await file(page)).skip, '');
    // "Yang baru" shows the notes escaped, with line breaks.
    await openSettings(page);
    await page.click('#uNotes');
    await page.waitForFunction(() => /Yang baru di versi 2\.7\.0/.test(document.querySelector('.dlg h3')?.textContent || ''));
    const html = await page.innerHTML('.dlg .db');
    assert.ok(html.includes('Baru<br>&lt;b&gt;tebal&lt;/b&gt;'), html);
    await page.keyboard.press('Escape');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('a manual check prompts, downloads on "Perbarui" and offers the reload', async () => {
  const page = await open();
  try {
    await manualCheck(page, { content: { critical: false, notes: 'Satu\nDua', size: 5242880, version: '2.7.0' }, shell: null });
    await page.waitForFunction(() => /Versi baru tersedia: 2\.7\.0/.test(document.querySelector('.dlg h3')?.textContent || ''));
    const body = await page.innerHTML('.dlg .db');
    assert.ok(body.includes('Satu<br>Dua'));
    assert.equal(await page.textContent('.dlg .updsub'), 'Ukuran 5.0 MB. Pekerjaan Anda tidak terganggu.');
    assert.ok(await page.isVisible('.dlg button[data-r="extra"]'), '"Lewati versi ini" for an ordinary update');
    assert.ok(await page.evaluate(() => document.getElementById('bMore').classList.contains('dot')));
    await page.evaluate(() => __SHELL_DOUBLE__.answer('update_download', null));
    await page.click('.dlg button[data-r="ok"]');
    await page.waitForFunction(() => /Pembaruan siap/.test(document.querySelector('.dlg h3')?.textContent || ''));
    assert.deepEqual(await calls(page, 'update_download'), [{ version: '2.7.0', beta: false }]);
    assert.equal(await page.evaluate(() => document.getElementById('bMore').classList.contains('dot')), false);
    await page.click('.dlg button[data-r="no"]');
    await page.waitForFunction(() => JSON.parse(window.__settingsFile).last_notes === 'Satu\nDua');
    assert.ok((await file(page)).last_check >= NOW);
  } finally {
    await page.context().close();
  }
});

test('check outcomes: up to date, a failed content check, refusals and skipped versions', async () => {
  const cases = [
    { name: 'nothing new', answer: { content: null, shell: null }, toast: /^Dovira sudah versi terbaru$/, saved: true },
    { name: 'content check failed', answer: { content: null, content_error: 'Tidak bisa terhubung ke server. Periksa koneksi internet Anda.', shell: null },
      toast: /^Tidak bisa memeriksa pembaruan: Tidak bisa terhubung/, saved: false },
    { name: 'both sides failed', answer: { reject: 'Manifest pembaruan tidak dikenal' }, toast: /^Tidak bisa memeriksa pembaruan: Manifest pembaruan tidak dikenal$/, saved: false },
    { name: 'the skipped version', skip: '2.7.0', answer: { content: { critical: false, notes: '', size: 0, version: '2.7.0' }, shell: null }, toast: /^Dovira sudah versi terbaru$/, saved: true },
  ];
  for (const c of cases) {
    const page = await open({}, { ...STORED, last_check: 7, skip: c.skip || '' });
    try {
      await clearToast(page);
      await manualCheck(page, c.answer);
      await toastShown(page);
      assert.match(await toastText(page), c.toast, c.name);
      await page.waitForTimeout(100);
      assert.equal((await file(page)).last_check !== 7, c.saved, c.name + ': last_check stored');
    } finally {
      await page.context().close();
    }
  }
});

test('a critical offer is prompted even when skipped, without "Lewati versi ini"; size 0 is "kecil"', async () => {
  const page = await open({}, { ...STORED, skip: '2.7.0' });
  try {
    await manualCheck(page, { content: { critical: true, notes: '', size: 0, version: '2.7.0' }, shell: null });
    await page.waitForFunction(() => /Pembaruan penting: 2\.7\.0/.test(document.querySelector('.dlg h3')?.textContent || ''));
    assert.equal(await page.isVisible('.dlg button[data-r="extra"]'), false);
    const body = await page.textContent('.dlg .db');
    assert.ok(body.includes('Perbaikan dan peningkatan.'));
    assert.ok(body.includes('Ukuran kecil. Pekerjaan Anda tidak terganggu.'));
  } finally {
    await page.context().close();
  }
});

test('"Lewati versi ini" stores the version and clears the dot; a failed download keeps the offer', async () => {
  const page = await open();
  try {
    await manualCheck(page, { content: { critical: false, notes: '', size: 1, version: '2.7.0' }, shell: null });
    await page.waitForSelector('.dlg button[data-r="extra"]');
    await page.click('.dlg button[data-r="extra"]');
    await page.waitForFunction(() => JSON.parse(window.__settingsFile).skip === '2.7.0');
    assert.equal(await page.evaluate(() => Dovira.pending), null);
    assert.equal(await page.evaluate(() => document.getElementById('bMore').classList.contains('dot')), false);

    await manualCheck(page, { content: { critical: false, notes: '', size: 1, version: '2.8.0' }, shell: null });
    await page.waitForFunction(() => /2\.8\.0/.test(document.querySelector('.dlg h3')?.textContent || ''));
    await page.evaluate(() => __SHELL_DOUBLE__.answer('update_download', { reject: 'Tanda tangan pembaruan tidak sah' }));
    await page.click('.dlg button[data-r="ok"]');
    await page.waitForFunction(() => /^Unduhan pembaruan gagal: Tanda tangan pembaruan tidak sah$/.test(document.getElementById('toast').textContent));
    assert.equal(await page.evaluate(() => Dovira.pending && Dovira.pending.u.version), '2.8.0');
    assert.equal(await page.evaluate(() => document.querySelector('.ov')), null);
  } finally {
    await page.context().close();
  }
});

test('automatic checks: manual mode prompts only a critical offer, auto mode downloads quietly', async () => {
  const content = { critical: false, notes: 'n', size: 10, version: '2.7.0' };
  const shell = { critical: true, notes: '', version: '1.1.0' };
  // Manual mode, an automatic check: the critical shell offer is the one held for the user.
  let page = await open({}, { ...STORED, mode: 'manual' });
  try {
    await page.evaluate((a) => { __SHELL_DOUBLE__.answer('update_check', a); Dovira.idleAt = 0; }, { content, shell });
    await page.evaluate(() => Dovira.check({ auto: true }));
    await page.waitForFunction(() => /Pembaruan penting: 1\.1\.0/.test(document.querySelector('.dlg h3')?.textContent || ''));
    const body = await page.textContent('.dlg .db');
    assert.ok(body.includes('Pembaruan aplikasi — Dovira akan ditutup sebentar lalu dibuka lagi. Pekerjaan disimpan dulu.'));
    // "Perbarui" saves the work and asks the shell to install; a failure is shown.
    await page.evaluate(() => __SHELL_DOUBLE__.answer('shell_update_install', { reject: 'Tidak ada pembaruan aplikasi' }));
    await page.click('.dlg button[data-r="ok"]');
    await page.waitForFunction(() => /^Pembaruan gagal: Tidak ada pembaruan aplikasi$/.test(document.getElementById('toast').textContent));
    assert.deepEqual(await calls(page, 'shell_update_install'), [{ beta: false }]);
  } finally {
    await page.context().close();
  }
  // Manual mode with nothing critical: nothing is shown.
  page = await open({}, { ...STORED, mode: 'manual' });
  try {
    await page.evaluate((a) => { __SHELL_DOUBLE__.answer('update_check', a); Dovira.idleAt = 0; }, { content, shell: null });
    await page.evaluate(() => Dovira.check({ auto: true }));
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => document.querySelector('.ov')), null);
    assert.equal(await page.evaluate(() => Dovira.pending), null);
  } finally {
    await page.context().close();
  }
  // Auto mode: the content update downloads quietly and the shell offer waits, with the dot.
  page = await open({}, { ...STORED, mode: 'auto' });
  try {
    // The user is at work all along, as in a quick run: on a loaded machine the page's check each
    // minute could find them idle and show the waiting offer before the test's click on "⋯".
    await page.evaluate((a) => { __SHELL_DOUBLE__.answer('update_check', a); __SHELL_DOUBLE__.answer('update_download', null); Dovira.idleAt = Infinity; }, { content, shell: { ...shell, critical: false } });
    await page.evaluate(() => Dovira.check({ auto: true }));
    await page.waitForFunction(() => /^Pembaruan 2\.7\.0 siap · aktif saat Dovira dibuka berikutnya$/.test(document.getElementById('toast').textContent));
    assert.equal(await page.evaluate(() => Dovira.pending && Dovira.pending.kind), 'shell');
    assert.ok(await page.evaluate(() => document.getElementById('bMore').classList.contains('dot')));
    assert.equal(await page.evaluate(() => document.querySelector('.ov')), null, 'no prompt now');
    await page.click('#bMore');
    await page.waitForSelector('.menu .mi:has-text("Pengaturan pembaruan") .mh:has-text("● baru")');
  } finally {
    await page.context().close();
  }
});

test('a prompt waits until the user is idle and no dialog is open', async () => {
  const page = await open({}, { ...STORED, mode: 'ask' });
  try {
    await page.evaluate(() => __SHELL_DOUBLE__.answer('update_check', { content: { critical: false, notes: '', size: 1, version: '2.7.0' }, shell: null }));
    await page.keyboard.press('Shift');
    await page.evaluate(() => Dovira.check({ auto: true }));
    assert.equal(await page.evaluate(() => document.querySelector('.ov')), null, 'the user just typed');
    assert.ok(await page.evaluate(() => Dovira.pending && !Dovira.pending.shown));
    await page.evaluate(() => { Dovira.idleAt = Date.now() - 31000; Dovira.flush(); });
    await page.waitForFunction(() => /Versi baru tersedia: 2\.7\.0/.test(document.querySelector('.dlg h3')?.textContent || ''));
    await page.keyboard.press('Escape');
    // "Nanti": still pending and marked shown, so the tick does not prompt again.
    await page.evaluate(() => Dovira.flush());
    assert.equal(await page.evaluate(() => document.querySelector('.ov')), null);
    assert.ok(await page.evaluate(() => Dovira.pending.shown));
  } finally {
    await page.context().close();
  }
});

test('due: hourly, daily and weekly schedules', async () => {
  const page = await open();
  try {
    const results = await page.evaluate(() => {
      const at = (y, mo, d, h, mi) => new Date(y, mo - 1, d, h, mi).getTime();
      // 2026-12-14 is a Monday.
      const cases = [
        { name: 'hourly, 59 minutes after the last check', s: { when: 'hourly', last_check: at(2026, 12, 14, 8, 0) }, now: at(2026, 12, 14, 8, 59), due: false },
        { name: 'hourly, an hour after the last check', s: { when: 'hourly', last_check: at(2026, 12, 14, 8, 0) }, now: at(2026, 12, 14, 9, 0), due: true },
        { name: 'daily at 12:00, before noon', s: { when: 'daily', time: '12:00', last_check: at(2026, 12, 13, 13, 0) }, now: at(2026, 12, 14, 11, 0), due: false },
        { name: 'daily at 12:00, just after noon', s: { when: 'daily', time: '12:00', last_check: at(2026, 12, 13, 13, 0) }, now: at(2026, 12, 14, 12, 1), due: true },
        { name: 'daily with no time, never checked', s: { when: 'daily', time: '', last_check: 0 }, now: at(2026, 12, 14, 12, 1), due: true },
        { name: 'weekly Monday 12:00, checked after last Monday\'s slot', s: { when: 'weekly', day: 1, time: '12:00', last_check: at(2026, 12, 7, 12, 30) }, now: at(2026, 12, 14, 9, 0), due: false },
        { name: 'weekly Monday 12:00, last Monday\'s slot missed', s: { when: 'weekly', day: 1, time: '12:00', last_check: at(2026, 12, 7, 11, 30) }, now: at(2026, 12, 14, 9, 0), due: true },
        { name: 'weekly Monday 12:00, this Monday\'s slot reached', s: { when: 'weekly', day: 1, time: '12:00', last_check: at(2026, 12, 7, 12, 30) }, now: at(2026, 12, 14, 12, 0), due: true },
        { name: 'only when the app opens', s: { when: 'open', last_check: 0 }, now: at(2026, 12, 14, 12, 0), due: false },
      ];
      const keep = Dovira.settings;
      const out = cases.map((c) => {
        Dovira.settings = Object.assign({}, UPD_DEFAULT, c.s);
        return { name: c.name, due: Dovira.due(c.now), want: c.due };
      });
      Dovira.settings = keep;
      return out;
    });
    assert.equal(results.length, 9);
    for (const r of results) assert.equal(r.due, r.want, r.name);
  } finally {
    await page.context().close();
  }
});

test('the built page begins with the declaration and names its version, as a bundle must', async () => {
  const res = await fetch(server.url + '/index.html');
  const html = await res.text();
  assert.ok(html.startsWith('<!DOCTYPE html>'));
  assert.ok(html.includes('<meta name="dovira-version" content="2.6.0">\n</head>'));
});

test('"Cek sekarang" pressed while the page checks by itself answers once that check is over', async () => {
  const page = await open();
  try {
    await page.evaluate(() => {
      __SHELL_DOUBLE__.answer('update_check', { content: null, shell: null });
      __SHELL_DOUBLE__.hold('update_check');
      window.__auto = Dovira.check();
    });
    await openSettings(page);
    await page.click('#uNow');
    await page.waitForFunction(() => !document.querySelector('.dlg .upd'));
    assert.equal((await calls(page, 'update_check')).length, 1, 'the asked check waits for the one going');
    await clearToast(page);
    await page.evaluate(() => __SHELL_DOUBLE__.release('update_check'));
    await toastShown(page);
    assert.match(await toastText(page), /^Dovira sudah versi terbaru$/);
    assert.equal((await calls(page, 'update_check')).length, 2);
  } finally {
    await page.context().close();
  }
});
